/*
 * Standardizes integer score rows and turns the results into corrected P values. standardize_row
 * folds each row into maxima, whose entries need starting values because they are read first. MaxT
 * sorts its own copy, so it must be built after the last row.
 */
#include "stats/max_t.h"

#include <algorithm>
#include <cmath>

double standardized_score(int64_t score, int64_t sum, __int128 squares, int32_t others) {
  double sd = 0.0;
  if (others > 1) {
    // others * variance * (others - 1), exactly; never negative.
    const __int128 spread = static_cast<__int128>(others) * squares - static_cast<__int128>(sum) * sum;
    // Other scores 1 and 3 give spread 2 * 10 - 4 * 4 = 4, hence variance 4 / (2 * 1) = 2.
    sd = std::sqrt(static_cast<double>(static_cast<long double>(spread) /
                                       (static_cast<long double>(others) * (others - 1))));
  }
  const double deviation = std::max(sd, SD_FLOOR);
  const int64_t difference = static_cast<int64_t>(others) * score - sum;  // others * (score - mean)
  return static_cast<double>(difference) / (static_cast<double>(others) * deviation);
}

double standardize_row(const int32_t *row, int32_t npermu, double *maxima) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  int64_t sum = 0;
  __int128 squares = 0;
  for (size_t c = 0; c < columns; ++c) {
    sum += row[c];
    squares += static_cast<int64_t>(row[c]) * row[c];
  }
  for (size_t j = 0; j + 1 < columns; ++j) {
    const int64_t s = row[j];
    // Taking the column's own terms off the row totals leaves the others' without another pass.
    const double z = standardized_score(s, sum - s, squares - s * s, npermu);
    maxima[j] = std::max(maxima[j], z);
  }
  const int64_t x = row[npermu];
  return standardized_score(x, sum - x, squares - x * x, npermu);
}

MaxT::MaxT(std::span<const double> maxima) : ascending_(maxima.begin(), maxima.end()) {
  std::sort(ascending_.begin(), ascending_.end());
  const auto size = static_cast<int32_t>(ascending_.size());
  const auto needed = static_cast<size_t>(tail_values_needed(size));
  // Ascending order puts the largest maxima last.
  if (needed > 0) fit_ = fit_tail(std::span<const double>(ascending_).last(needed), size);
}

double MaxT::corrected_p(double z) const {
  const auto npermu = static_cast<double>(ascending_.size());
  // Ties count: maxima 1, 2, 2, 3 and z = 2 give count 3, so P is 4 / 5.
  const auto count = static_cast<double>(ascending_.end() - std::lower_bound(ascending_.begin(), ascending_.end(), z));
  if (count > 0) return (1.0 + count) / (1.0 + npermu);
  const double floor = 1.0 / (1.0 + npermu);
  if (!fit_) return floor;
  // When tail_share yields no value, the floor stands in.
  return std::min(tail_share(*fit_, static_cast<int32_t>(ascending_.size()), z).value_or(floor), floor);
}
