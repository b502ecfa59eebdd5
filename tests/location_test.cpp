// The location estimate from a profile: the midpoint of the peak's
// markers, and the markers reaching 60 % of the peak with one more on each
// side, on the peak's chromosome.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/names.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "run/location.h"

namespace {

struct Case {
  const char *what;
  std::vector<double> profile;
  std::vector<const char *> chromosomes;  // empty: the input has none
  bool found;
  int32_t first_best, last_best, first, last;
};

TEST(Location, HandCases) {
  const std::vector<Case> cases = {
      {"no pattern", {0, 0, 0}, {}, false, 0, 0, 0, 0},
      {"one peak", {1, 5, 20, 13, 11.9, 2}, {}, true, 2, 2, 1, 4},
      // 12 is 60 % of 20: reached; 11.9 is not.
      {"the share reached exactly", {0, 0, 12, 20, 11.9, 0, 0}, {}, true, 3, 3, 1, 4},
      {"ties across two stretches taken together", {0, 9, 3, 9, 0, 0}, {}, true, 1, 3, 0, 4},
      {"padding clamped at the ends", {20, 19, 0}, {}, true, 0, 0, 0, 2},
      // Chromosome 2 has the peak: the values of chromosome 1 do not count,
      // nor does the padding cross into it.
      {"the peak's chromosome", {18, 18, 0, 20, 15, 0}, {"1", "1", "2", "2", "2", "2"}, true, 3, 3, 2, 5},
      {"a tie on another chromosome", {20, 0, 0, 20}, {"1", "1", "2", "2"}, true, 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    Settings settings;
    Dataset data;
    const auto n = static_cast<int32_t>(c.profile.size());
    data.allocate_markers(settings, n, !c.chromosomes.empty());
    for (int32_t m = 0; m < n && !c.chromosomes.empty(); ++m)
      data.set_marker_place(m, c.chromosomes[static_cast<size_t>(m)], 100 * (m + 1));
    const AccountedVector<double> profile(c.profile.begin(), c.profile.end());
    const std::optional<Location> l = estimate_location(profile, data);
    ASSERT_EQ(l.has_value(), c.found) << c.what;
    if (!l) continue;
    EXPECT_EQ(l->first_best, c.first_best) << c.what;
    EXPECT_EQ(l->last_best, c.last_best) << c.what;
    EXPECT_EQ(l->first, c.first) << c.what;
    EXPECT_EQ(l->last, c.last) << c.what;
  }
  release_names();
}

}  // namespace
