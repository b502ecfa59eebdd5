// The markers of a run: a run that writes a part (-O, --part) reports the
// markers of one shard, the K-th of N near-equal ranges (--shard K/N) or a
// range by marker numbers (--markers FIRST-LAST); any other run reports
// every marker. fenrog merge writes the reports from the parts.
#pragma once

#include <cstdint>

#include "config/settings.h"

// The markers m with first <= m < end (0-based).
struct MarkerRange {
  int32_t first = 0;
  int32_t end = 0;
  bool contains(int32_t m) const { return m >= first && m < end; }
  int32_t size() const { return end - first; }
};

// The markers a run reports, the trees it scores (every tree with a
// pattern that covers a reported marker: those that start up to
// max_length - 1 markers before), the trees the location estimate searches
// (the same with its own longest pattern) and the markers it stores (those
// the scored and the searched trees span). All four are every marker unless
// a part is written.
struct MarkerRanges {
  MarkerRange reported;
  MarkerRange scored;
  MarkerRange located;
  MarkerRange stored;
};

// The ranges of a data set of nmarkers markers; a shard beyond its markers
// is an error.
MarkerRanges marker_ranges(const Settings &settings, int32_t nmarkers);
