// The phases that a run and fenrog merge share: the checks between
// settings, the scoring phase's reports and the pattern list phase.
#include "run/phases.h"

#include <initializer_list>
#include <optional>

#include "base/error.h"
#include "base/names.h"
#include "report/pattern_list.h"
#include "report/plot.h"
#include "run/pipeline.h"
#include "run/location.h"
#include "run/progress.h"
#include "run/summary.h"
#include "stats/max_t.h"

namespace {

// Whether a table or the plot goes to standard output together with some
// other report.
bool table_shares_stdout(const OutputSettings &out) {
  // Counts how many of the six outputs go to standard output, the tables and the plot among them.
  // A table that is there by itself therefore gives 1, and only 2 or more means company.
  int on_stdout = 0;
  for (const Output *o : {&out.lfile, &out.rfile, &out.nfile, &out.rtfile, &out.ptfile, &out.gfile})
    on_stdout += o->to_standard() ? 1 : 0;
  // The first operand limits the ban to the two tables and the plot: the pattern list and the
  // results together on standard output count 2 but pass, while the results table and the pattern
  // list count 2 and are refused.
  return (out.rtfile.to_standard() || out.ptfile.to_standard() || out.gfile.to_standard()) && on_stdout > 1;
}

}  // namespace

// The log file is left out on purpose of the test: it records results when scoring runs, but does
// not make the phase run.
bool scoring_phase(const Settings &s) {
  const OutputSettings &out = s.output;
  return out.rfile.on() || out.nfile.on() || out.rtfile.on() || out.gfile.on();
}
bool pattern_phase(const Settings &s) { return s.output.lfile.on() || s.output.ptfile.on(); }

// Besides checking, this may change the marker layout in the settings, so it must run before
// anything reads that layout for printing.
void check_settings(Settings &s) {
  const InputSettings &in = s.input;
  OutputSettings &out = s.output;
  // A label alone is enough; -1 marks a field number that was not set.
  if (in.status_label == nullptr && in.status_field == -1) error_msg("Status field not selected");
  if (!in.title_line) {
    if (in.status_label != nullptr) error_msg("No title line, status field cannot be determined by name");
    if (in.first_marker_label != nullptr) error_msg("No title line, first marker cannot be determined by name");
    if (in.last_marker_label != nullptr) error_msg("No title line, last marker cannot be determined by name");
    // Without names the pattern list labels the markers by number.
    if (out.marker_output == MarkerOutput::horizontal) out.marker_output = MarkerOutput::numbers;
    // At most one of the two replacements happens, since the layout set by the first is not the
    // one tested here.
    if (out.marker_output == MarkerOutput::vertical) out.marker_output = MarkerOutput::compressed;
  }
  // The exact comparison works because -1.0 is a marker for "not set", not a computed value.
  if (s.mining.min_chi2 == -1.0) error_msg("Chi-squared threshold not given");
  if (s.mining.max_length == 0) error_msg("Max. pattern length not given");
  // A part run may have all of these reports off.
  if (!s.part_run() && !scoring_phase(s) && !pattern_phase(s)) error_msg("All outputs suppressed");
  if (out.nfile.on() && s.permutation.npermu == 0)
    error_msg("No permutation count given while null distribution output enabled");
  if (out.rfile.to_standard() && out.nfile.to_standard())
    error_msg("Cannot output results and null distributions to stdout at the same time");
  if (table_shares_stdout(out)) error_msg("Cannot output a table or the plot to stdout together with another report");
}

ScoringReports::ScoringReports(const ReportContext &r, Outputs &outputs) : r_(r), outputs_(outputs) {
  // The results table and the plot need every marker's results after the
  // last one.
  if (r.settings.output.gfile.on() || r.settings.output.rtfile.on() || r.settings.output.logfile.to_file())
    results_.reserve(static_cast<size_t>(r.data.nmarkers));
}

// Must be called in marker order, since rows are printed and results kept in the order of the
// calls. `sorted` is read only when the null distributions are on and no ready row is passed.
void ScoringReports::add(const MarkerResult &result, const int32_t *sorted, AccountedString *null_row) {
  const OutputSettings &out = r_.settings.output;
  Outputs &o = outputs_;
  if (out.rfile.on()) print_result_row(o.stream(Channel::results), r_, result);
  if (out.nfile.on()) {
    // The row as the marker's worker made it, or made here.
    if (null_row == nullptr) {
      // The member buffer is used again for each marker, so it has to be emptied before the row is
      // appended.
      null_row_.clear();
      append_null_row(r_, result.marker, sorted, null_row_);
      null_row = &null_row_;
    }
    o.write_later(Channel::null_distributions, *null_row);
  }
  // The same condition as for the reserve in the constructor. With none of these outputs on, the
  // results stay empty and finish() has no markers to correct or to locate.
  if (out.gfile.on() || out.rtfile.on() || out.logfile.to_file()) results_.push_back(result);
  o.check(Channel::results);
  o.check(Channel::null_distributions);
}

// Call once after the last add(). The steps depend on each other: corrected p values are filled in
// before the table, log and plot use them, and the location is estimated before the plot takes it.
// Null `maxima` or zero permutations leave out the correction.
void ScoringReports::finish(long double overall_p, const AccountedVector<double> *maxima, bool with_location) {
  const Settings &s = r_.settings;
  const bool corrected = maxima != nullptr && s.permutation.npermu > 0;
  if (corrected) {
    // The largest scores of the permutations cover all markers together, so this can only be done
    // at the end; the rows that add() has already printed come too early for it.
    const MaxT max_t(*maxima);
    for (MarkerResult &result : results_) result.corrected_p = max_t.corrected_p(result.standardized);
  }
  if (s.output.rtfile.on()) {
    FILE *table = outputs_.stream(Channel::results_table);
    for (const MarkerResult &result : results_) print_results_table_row(table, r_, result, corrected);
    outputs_.check(Channel::results_table);
  }
  if (corrected) log_corrected_p(outputs_.log(), r_, results_);
  std::optional<Location> location;
  // Entry m of the profile is the m-th result added. When the condition fails, the location stays
  // empty and the plot receives it that way.
  if (with_location && s.permutation.npermu > 0 && !results_.empty()) {
    AccountedVector<double> profile(results_.size());
    for (size_t m = 0; m < results_.size(); ++m) profile[m] = results_[m].profile;
    location = estimate_location(profile, r_.data);
    log_location(outputs_.log(), r_, location);
  }
  const double overall = static_cast<double>(overall_p);
  if (s.output.rfile.on() && s.permutation.npermu > 0) {
    FILE *f = outputs_.stream(Channel::results);
    fputs("# OVERALL_P ", f);
    fprintf(f, format_float(s.output.precision, s.output.precision + 2), overall);
    fputs("\n", f);
  }
  if (s.output.gfile.on())
    write_plot(outputs_.stream(Channel::plot), {r_, results_, s.permutation.npermu, overall, corrected, location});
}

void print_scoring_headings(const ReportContext &r, const Outputs &o) {
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  FILE *results = o.stream(Channel::results);
  FILE *nulls = o.stream(Channel::null_distributions);
  if (out.rfile.on()) print_header(results, r, "SCORES AND P VALUES", s.permutation.npermu > 0);
  if (out.nfile.on()) print_header(nulls, r, "SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS", true);
  if (out.rfile.on()) print_result_heading(results, r);
  if (out.nfile.on()) print_null_heading(nulls, r);
  if (out.rtfile.on()) print_results_table_heading(o.stream(Channel::results_table));
}

// The pattern list and the messages are not among these channels, because list_patterns() may
// still write to them; finish_run() ends those.
void finish_scoring_channels(Outputs &o) {
  o.finish({Channel::results, Channel::null_distributions, Channel::results_table, Channel::plot});
}

void settle_scoring_channels(Outputs &o) {
  o.settle_apart({Channel::results, Channel::null_distributions, Channel::results_table, Channel::plot});
}

namespace {

// Searches every marker's tree into the list; the progress is the same
// whether the scoring phase searched them or this does.
void search_patterns(const Phase &p, PatternList &list, bool searched) {
  const Dataset &d = p.report.data;
  std::optional<MarkerPipeline> search;
  if (!searched)
    search.emplace(MarkerJob::search, p.report.settings, d, nullptr, p.threads,
                   worker_count(p.report.settings, p.threads, d.nmarkers), MarkerRange{0, d.nmarkers},
                   MarkerRange{0, d.nmarkers});
  Progress progress(p.outputs.progress_sinks(), ProgressPhase::listing, 0, d.nmarkers, d.nmarkers);
  // Offers are replayed in ascending marker order, whichever worker found them. When the list was
  // filled during scoring there is no pipeline, and the loop only moves the progress.
  for (int32_t i = 0; i < d.nmarkers; ++i) {
    progress.marker(i);
    if (search) search->take(i).offers.replay(list);
  }
  progress.finish();
  list.finish();
}

}  // namespace

// With a null `searched` the trees are searched here into a list that lives until the return;
// otherwise the caller's list is completed and printed. Both reports, the list and the table, come
// from that one list.
void list_patterns(const Phase &p, PatternList *searched) {
  const ReportContext &r = p.report;
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  FILE *list_file = p.outputs.stream(Channel::pattern_list);
  if (FILE *m = p.outputs.messages()) fputs("Listing patterns\n", m);
  // The list has a header of its own unless it shares standard output with
  // another report.
  const bool whole_header = out.lfile.to_file() || (!out.rfile.to_standard() && !out.nfile.to_standard());
  // With the list and the results both on standard output `whole_header` is false; with the list
  // in a file it is true, wherever the others go.
  if (out.lfile.on()) print_pattern_list_heading(list_file, r, whole_header);
  std::optional<PatternList> own;
  if (searched == nullptr) own.emplace(out.pattern_list_size, s.mining.max_length);
  PatternList &list = searched != nullptr ? *searched : *own;
  // Must come before the printing, as it also finishes the list.
  search_patterns(p, list, searched != nullptr);
  if (out.lfile.on()) print_pattern_list(list_file, r, list);
  if (out.ptfile.on()) print_pattern_table(p.outputs.stream(Channel::pattern_table), r, list);
}

// The memory line is written first because the messages channel is ended here, last of all.
void finish_run(Outputs &o) {
  if (FILE *m = o.messages())
    fprintf(m, "Max. dynamic memory consumption: %lu\n", static_cast<unsigned long>(mem_max_consumption));
  o.finish(Channel::pattern_list);
  o.finish(Channel::messages);
}

// Names are released before the test, or the memory they hold would be reported too. Any accounted
// memory still held at the call is reported, so its owners must be gone by then. The report goes
// to standard error and does not stop the run.
void check_memory_returned() {
  release_names();
  if (mem_allocated != 0) fprintf(stderr, "MEMORY LEAK %lu\n", static_cast<unsigned long>(mem_allocated));
}

