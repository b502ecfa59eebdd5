// What every report reads: the run's settings, its data set and the time
// the run started; and one marker's results as the scoring phase leaves
// them.
#pragma once

#include <cstdint>
#include <ctime>

#include "config/settings.h"
#include "input/dataset.h"

struct ReportContext {
  const Settings &settings;
  const Dataset &data;
  time_t start = 0;
};

struct MarkerResult {
  int32_t marker;   // 0-based
  int32_t score;    // observed score
  double local_p;   // local P value; meaningful only with permutations
  // The standardized score, the extrapolated local P value and the
  // corrected P value; meaningful only where the run took them.
  double standardized = 0.0;
  double local_tail_p = 0.0;
  double corrected_p = 1.0;
  // The largest chi-squared value of the strongly associated patterns
  // covering the marker (the location's profile), where the run took it.
  double profile = 0.0;
};

// Where the run places the gene: the first and last marker of the peak's
// value of the location's profile on the peak's chromosome (the point is
// their midpoint), and the interval: the first and last marker of that
// chromosome whose profile reaches 60 % of the peak, one more on each side
// within the chromosome. 0-based, last inclusive.
struct Location {
  double peak = 0.0;
  int32_t first_best = 0, last_best = 0;
  int32_t first = 0, last = 0;
};

// Whether the observed score beat every permutation: the local P value is
// then 0, below the resolution 1/permutations of the test.
inline bool beats_all_permutations(const MarkerResult &r, int32_t permutations) {
  return permutations > 0 && r.local_p == 0.0;
}
