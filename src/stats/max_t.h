// Standardized scores and the single-step max-T correction. Every column
// of a marker's row (the npermu permutations and the observed status) is
// standardized against the other npermu columns: minus their mean, over
// their standard deviation (divisor npermu - 1) or 1, whichever is larger.
// The observed column's standardized score is so the marker's score
// against its permutations; every column treated by the same rule keeps
// the columns' maxima over the markers exchangeable under the null
// hypothesis. A marker's corrected P value is the share of the columns
// whose maximum reaches its observed standardized score, with the observed
// column counted: (1 + count) / (1 + npermu); beyond every permutation's
// maximum, the fitted tail of the maxima, at most 1 / (1 + npermu).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/memory.h"
#include "stats/tail_fit.h"

// The least standard deviation a score is divided by: one pattern.
constexpr double SD_FLOOR = 1.0;

// The standardized score of a column scoring `score` against `others`
// columns whose scores add up to `sum` and their squares to `squares`
// (exact integers); with fewer than two other columns the deviation is
// the floor.
double standardized_score(int64_t score, int64_t sum, __int128 squares, int32_t others);

// The standardized scores of a complete row of npermu + 1 scores (the
// observed one last): raises maxima[j] (npermu entries) to permutation j's
// standardized score where that is larger, and returns the observed
// column's.
double standardize_row(const int32_t *row, int32_t npermu, double *maxima);

// The corrected P values of a run from the permutations' maxima of the
// standardized scores over its markers.
class MaxT {
 public:
  explicit MaxT(std::span<const double> maxima);
  double corrected_p(double z) const;
  // Whether the maxima's tail was fitted (a P value below 1 / (1 + npermu)
  // needs it).
  bool fitted() const { return fit_.has_value(); }

 private:
  AccountedVector<double> ascending_;
  std::optional<TailFit> fit_;
};
