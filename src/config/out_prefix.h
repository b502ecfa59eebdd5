// One prefix for a run's outputs (--out PREFIX), as PLINK names them: each
// output that no switch or keyword names gets the prefix and a fixed
// suffix, and the run writes its log to PREFIX.log.
#pragma once

#include "config/settings.h"

// The suffixes of the outputs under --out.
constexpr const char *OUT_RESULTS = ".results.txt";
constexpr const char *OUT_RESULTS_TABLE = ".results.tsv";
constexpr const char *OUT_PATTERN_TABLE = ".patterns.tsv";
constexpr const char *OUT_PLOT = ".svg";
constexpr const char *OUT_PATTERN_LIST = ".patterns.txt";
constexpr const char *OUT_NULLS = ".nulls.txt";
constexpr const char *OUT_LOG = ".log";

// Names the outputs after --out, once every setting is read. The results
// report, the tables and the plot are written; the pattern list (a column
// for every marker) and the null distributions (a number for every
// permutation of every marker) only with --out-with; the message channel
// stays where it is. A part run writes its part and the log. Without
// --out nothing changes (--out-with alone is refused).
void apply_out_prefix(Settings &settings);
