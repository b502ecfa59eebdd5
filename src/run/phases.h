// The phases that a run and fenrog merge share.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/memory.h"
#include "base/parallel.h"
#include "config/settings.h"
#include "mining/patterns.h"
#include "report/report.h"
#include "report/tables.h"
#include "run/outputs.h"

// Whether the run has a scoring phase (the result or null-distribution
// report, the results table or the plot) and a pattern list phase (the
// pattern list or the pattern table).
bool scoring_phase(const Settings &s);
bool pattern_phase(const Settings &s);
// The checks between settings, once every setting is known; they also
// resolve what follows from others (the pattern list labels markers by
// number without a title line).
void check_settings(Settings &s);
// What the phases of a run share: the reports' context, the output
// channels and the run's threads.
struct Phase {
  ReportContext report;
  Outputs &outputs;
  Threads &threads;
};

// The header blocks and column headings of the scoring phase's reports.
void print_scoring_headings(const ReportContext &r, const Outputs &o);
// The scoring phase's reports, written marker by marker in ascending
// order: the result row, the null-distribution row (the one its worker
// made, which is taken, or made here from `sorted`, the npermu + 1 scores
// highest first); finish adds the overall P value, the results table (whose
// corrected P values need every marker), the run-level lines of the log and
// the plot.
class ScoringReports {
 public:
  ScoringReports(const ReportContext &r, Outputs &outputs);
  void add(const MarkerResult &result, const int32_t *sorted, AccountedString *null_row);
  // maxima: each permutation's largest standardized score over the markers
  // (nullptr: the standardized scores are not known); with_location: the
  // results carry the location's profile.
  void finish(long double overall_p, const AccountedVector<double> *maxima, bool with_location);

 private:
  const ReportContext &r_;
  Outputs &outputs_;
  AccountedVector<MarkerResult> results_;
  AccountedString null_row_;
};
// The scoring phase's reports are complete.
void finish_scoring_channels(Outputs &o);
// The scoring phase's reports, complete, start on their way to the disk
// while the run goes on; finish_scoring_channels puts them in place.
void settle_scoring_channels(Outputs &o);
// The pattern list phase: the search (unless the scoring phase has offered
// every pattern to `searched`, or nullptr), then the pattern list and the
// pattern table.
void list_patterns(const Phase &p, PatternList *searched);
// The end of every run: the memory message, the pattern list and the
// message channel finished.
void finish_run(Outputs &o);
// Once the run has given back what it held: the names released, the leak
// check.
void check_memory_returned();
