// Run control and reports: the run sequence, the result and
// null-distribution reports, report headers and the pattern list.
#pragma once

#include "base/memory.h"
#include "fenrog.h"
#include "report/tables.h"

// The whole run; returns the exit status of a normal end.
int run_fenrog(int argc, char **argv);

// The pieces of a run that fenrog merge shares with it.

// The start time and the channels on their standard streams.
void start_run();
// Whether the run has a scoring phase (the result or null-distribution
// report, the results table or the plot) and a pattern list phase (the
// pattern list or the pattern table).
bool scoring_phase(const Settings &s);
bool pattern_phase(const Settings &s);
// The checks between settings, once every setting is known.
void check_settings(Settings &s);
// The header blocks and column headings of the scoring phase's reports.
void print_scoring_headings();
// The scoring phase's reports, written marker by marker in ascending
// order: the result row, the null-distribution row (from `sorted`, the
// npermu + 1 scores highest first, or, when it is nullptr, from the
// permutation state's sorted scores), the results table row; finish adds
// the overall P value and the plot.
class ScoringReports {
 public:
  ScoringReports();
  void add(const MarkerResult &result, const int32_t *sorted);
  void finish(long double overall_p);

 private:
  AccountedVector<MarkerResult> results_;
  AccountedString null_row_;
};
// The scoring phase's reports are complete.
void finish_scoring_channels();
// The end of every run: the memory message, the pattern list and the
// message channel finished, the data set and the names released, the
// leak check.
void finish_run();
