#include "stats/ranking.h"

#include <algorithm>

namespace {

// The local counts of a row whose scores span a small range: column c's
// count is the number of columns scoring at least row[c], less one, from a
// histogram of the scores; the sorted scores are its runs.
int32_t count_by_histogram(const int32_t *row, int32_t npermu, int32_t highest, size_t range, int32_t *minima,
                           int32_t *sorted, RankScratch &scratch) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  // The histogram in four interleaved parts, so that runs of equal scores
  // do not wait on one counter.
  constexpr size_t PARTS = 4;
  const size_t bins = range + 1;
  AccountedVector<int32_t> &parts = scratch.bins;
  parts.assign(PARTS * bins, 0);
  size_t c = 0;
  for (; c + PARTS <= columns; c += PARTS)
    for (size_t k = 0; k < PARTS; ++k) ++parts[k * bins + static_cast<size_t>(highest - row[c + k]) + 1];
  for (; c < columns; ++c) ++parts[static_cast<size_t>(highest - row[c]) + 1];
  // at_least[d]: the columns that score at least highest - d + 1.
  AccountedVector<int32_t> &at_least = scratch.at_least;
  at_least.assign(bins, 0);
  for (size_t d = 1; d <= range; ++d) {
    at_least[d] = at_least[d - 1];
    for (size_t k = 0; k < PARTS; ++k) at_least[d] += parts[k * bins + d];
  }
  for (c = 0; c < columns; ++c)
    minima[c] = std::min(minima[c], at_least[static_cast<size_t>(highest - row[c]) + 1] - 1);
  for (size_t d = 0; d < range; ++d)
    std::fill(sorted + at_least[d], sorted + at_least[d + 1], highest - static_cast<int32_t>(d));
  return at_least[static_cast<size_t>(highest - row[npermu]) + 1] - 1;
}

// The same by sorting the columns (ties need no order), for a wide range.
int32_t count_by_sorting(const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted, RankScratch &scratch) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  AccountedVector<int32_t> &order = scratch.order;
  order.resize(columns);
  for (size_t c = 0; c < columns; ++c) order[c] = static_cast<int32_t>(c);
  std::sort(order.begin(), order.end(), [row](int32_t a, int32_t b) { return row[a] > row[b]; });
  int32_t observed = 0;
  size_t s = 0;
  while (s < columns) {
    size_t e = s;
    while (e + 1 < columns && row[order[e + 1]] == row[order[s]]) ++e;
    const auto count = static_cast<int32_t>(e);
    for (size_t k = s; k <= e; ++k) {
      const int32_t c = order[k];
      if (c == npermu) observed = count;
      if (count < minima[c]) minima[c] = count;
    }
    s = e + 1;
  }
  for (size_t k = 0; k < columns; ++k) sorted[k] = row[order[k]];
  return observed;
}

}  // namespace

int32_t rank_row(const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted, RankScratch &scratch) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  const auto [lowest, highest] = std::minmax_element(row, row + columns);
  const int64_t range = static_cast<int64_t>(*highest) - *lowest + 1;
  if (range <= static_cast<int64_t>(columns) + 1024)
    return count_by_histogram(row, npermu, *highest, static_cast<size_t>(range), minima, sorted, scratch);
  return count_by_sorting(row, npermu, minima, sorted, scratch);
}


long double overall_pvalue(const int32_t *minima, int32_t npermu) {
  if (npermu == 0) return 1.0L;
  long count = 0;
  for (int32_t p = 0; p < npermu; ++p)
    if (minima[p] <= minima[npermu]) ++count;
  return static_cast<long double>(count) / npermu;
}

