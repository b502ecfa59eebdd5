// The run sequence: start-up, the output channels, the checks between
// settings, the scoring phase and the pattern list phase.
#include "run/main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "base/files.h"
#include "config/cline.h"
#include "config/param.h"
#include "input/reader.h"
#include "input/text.h"
#include "report/pattern_list.h"
#include "report/plot.h"
#include "run/merge.h"
#include "run/outputs.h"
#include "run/part.h"
#include "run/pipeline.h"
#include "run/scoring.h"

// ---------------------------------------------------------------------------
// Run sequence

namespace {

// Whether a table or the plot goes to standard output together with some
// other report.
bool table_shares_stdout(const OutputSettings &out) {
  int on_stdout = 0;
  for (const Output *o : {&out.lfile, &out.rfile, &out.nfile, &out.rtfile, &out.ptfile, &out.gfile})
    on_stdout += o->to_standard() ? 1 : 0;
  return (out.rtfile.to_standard() || out.ptfile.to_standard() || out.gfile.to_standard()) && on_stdout > 1;
}

// A part run writes its part and nothing else: the reports are the
// merge's. A report named as a file would not be written, so it is
// refused; the reports on the standard streams (the defaults) are
// dropped. A part needs the permutations that every other part draws.
void check_part_run(Settings &s) {
  if (!s.part_run()) {
    if (s.shard.shard_choice != ShardChoice::all)
      error_msg("--shard and --markers choose the markers of a part: give its file with -O");
    return;
  }
  if (s.shard.shard_choice == ShardChoice::all)
    error_msg("-O: a part covers a shard of the markers: give --shard K/N or --markers FIRST-LAST");
  if (s.permutation.seed_from_clock)
    error_msg("A part run needs a fixed seed, the same in every part: a seed taken from the clock (-r t, RNDSEED "
              "time) differs between shards; give one with -r");
  OutputSettings &out = s.output;
  const std::initializer_list<Output *> reports = {&out.lfile, &out.rfile, &out.nfile, &out.rtfile, &out.ptfile, &out.gfile};
  for (const Output *o : reports)
    if (o->to_file())
      error_msg("A part run writes its part only (-O): the reports, tables and plot come from fenrog merge; "
                "give their files to the merge");
  for (Output *o : reports) o->mode = Destination::suppressed;
}

}  // namespace

bool scoring_phase(const Settings &s) {
  const OutputSettings &out = s.output;
  return out.rfile.on() || out.nfile.on() || out.rtfile.on() || out.gfile.on();
}
bool pattern_phase(const Settings &s) { return s.output.lfile.on() || s.output.ptfile.on(); }

void check_settings(Settings &s) {
  const InputSettings &in = s.input;
  OutputSettings &out = s.output;
  if (in.status_label == nullptr && in.status_field == -1) error_msg("Status field not selected");
  if (!in.title_line) {
    if (in.status_label != nullptr) error_msg("No title line, status field cannot be determined by name");
    if (in.first_marker_label != nullptr) error_msg("No title line, first marker cannot be determined by name");
    if (in.last_marker_label != nullptr) error_msg("No title line, last marker cannot be determined by name");
    // Without names the pattern list labels the markers by number.
    if (out.marker_output == MarkerOutput::horizontal) out.marker_output = MarkerOutput::numbers;
    if (out.marker_output == MarkerOutput::vertical) out.marker_output = MarkerOutput::compressed;
  }
  if (s.mining.min_chi2 == -1.0) error_msg("Chi-squared threshold not given");
  if (s.mining.max_length == 0) error_msg("Max. pattern length not given");
  if (!s.part_run() && !scoring_phase(s) && !pattern_phase(s)) error_msg("All outputs suppressed");
  if (out.nfile.on() && s.permutation.npermu == 0)
    error_msg("No permutation count given while null distribution output enabled");
  if (out.rfile.to_standard() && out.nfile.to_standard())
    error_msg("Cannot output results and null distributions to stdout at the same time");
  if (table_shares_stdout(out)) error_msg("Cannot output a table or the plot to stdout together with another report");
}

ScoringReports::ScoringReports(const ReportContext &r, Outputs &outputs) : r_(r), outputs_(outputs) {
  // The plot needs every marker's results after the last one.
  if (r.settings.output.gfile.on()) results_.reserve(static_cast<size_t>(r.data.nmarkers));
}

void ScoringReports::add(const MarkerResult &result, const int32_t *sorted, const AccountedString *null_row) {
  const OutputSettings &out = r_.settings.output;
  Outputs &o = outputs_;
  if (out.rfile.on()) print_result_row(o.stream(Channel::results), r_, result);
  if (out.nfile.on()) {
    // The row as the marker's worker made it, or made here.
    if (null_row == nullptr) {
      null_row_.clear();
      append_null_row(r_, result.marker, sorted, null_row_);
      null_row = &null_row_;
    }
    o.write_later(Channel::null_distributions, null_row->data(), null_row->size());
  }
  if (out.rtfile.on()) print_results_table_row(o.stream(Channel::results_table), r_, result);
  if (out.gfile.on()) results_.push_back(result);
  o.check(Channel::results);
  o.check(Channel::null_distributions);
  o.check(Channel::results_table);
}

void ScoringReports::finish(long double overall_p) {
  const Settings &s = r_.settings;
  const double overall = static_cast<double>(overall_p);
  if (s.output.rfile.on() && s.permutation.npermu > 0) {
    FILE *f = outputs_.stream(Channel::results);
    fputs("# OVERALL_P ", f);
    fprintf(f, format_float(s.output.precision, s.output.precision + 2), overall);
    fputs("\n", f);
  }
  if (s.output.gfile.on()) write_plot(outputs_.stream(Channel::plot), {r_, results_, s.permutation.npermu, overall});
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

void finish_scoring_channels(Outputs &o) {
  o.finish(Channel::results);
  o.finish(Channel::null_distributions);
  o.finish(Channel::results_table);
  o.finish(Channel::plot);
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
  FILE *m = p.outputs.messages();
  for (int32_t i = 0; i < d.nmarkers; ++i) {
    if (m != nullptr) fprintf(m, "at marker %ld/%ld\r", static_cast<long>(i) + 1, static_cast<long>(d.nmarkers));
    if (search) search->take(i).offers.replay(list);
  }
  if (m != nullptr) fputs("\n", m);
  list.finish();
}

}  // namespace

void list_patterns(const Phase &p, PatternList *searched) {
  const ReportContext &r = p.report;
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  FILE *list_file = p.outputs.stream(Channel::pattern_list);
  if (FILE *m = p.outputs.messages()) fputs("Listing patterns\n", m);
  // The list has a header of its own unless it shares standard output with
  // another report.
  const bool whole_header = out.lfile.to_file() || (!out.rfile.to_standard() && !out.nfile.to_standard());
  if (out.lfile.on()) print_pattern_list_heading(list_file, r, whole_header);
  std::optional<PatternList> own;
  if (searched == nullptr) own.emplace(out.pattern_list_size, s.mining.max_length);
  PatternList &list = searched != nullptr ? *searched : *own;
  search_patterns(p, list, searched != nullptr);
  if (out.lfile.on()) print_pattern_list(list_file, r, list);
  if (out.ptfile.on()) print_pattern_table(p.outputs.stream(Channel::pattern_table), r, list);
}

void finish_run(Outputs &o) {
  if (FILE *m = o.messages())
    fprintf(m, "Max. dynamic memory consumption: %lu\n", static_cast<unsigned long>(mem_max_consumption));
  o.finish(Channel::pattern_list);
  o.finish(Channel::messages);
}

void check_memory_returned() {
  release_names();
  if (mem_allocated != 0) fprintf(stderr, "MEMORY LEAK %lu\n", static_cast<unsigned long>(mem_allocated));
}

namespace {

void read_startup_files(Settings &s, ReadFiles &read) {
  const char *profile = getenv("FENROG_PROFILE");
  if (profile != nullptr && profile[0] != '\0') read_parameters(s, read, profile);
  if (FILE *f = fopen("fenrog_profile.txt", "r")) {
    fclose(f);
    read_parameters(s, read, "fenrog_profile.txt");
  }
}

// The settings as the data set resolved them: the field positions found
// on the title line (or from the row length), with their labels.
void take_positions(Settings &s, const FieldPositions &fields) {
  InputSettings &in = s.input;
  in.status_field = fields.status_field;
  in.status_label = fields.status_label;
  in.first_marker = fields.first_marker;
  in.first_marker_label = fields.first_marker_label;
  in.last_marker = fields.last_marker;
  in.last_marker_label = fields.last_marker_label;
}

// In pessimistic matching a pattern needs at least the number of carriers
// at which a pattern carried by affected genotypes only reaches the
// chi-squared threshold.
void raise_frequency_floor(Settings &s, const Dataset &d) {
  if (!s.pessimistic()) return;
  const long double n = d.ngenos;
  const auto chi2 = static_cast<long double>(s.mining.min_chi2);
  const long double f = chi2 * d.naff * n / (chi2 * d.naff + static_cast<long double>(d.nctr) * n);
  if (f > s.mining.min_freq) s.mining.min_freq = static_cast<int32_t>(n - truncl(n - f));
}

// The scoring phase: every marker's tree scored for every status column,
// the reports written marker by marker; the pattern list is searched in
// the same trees when it is asked for.
void score_markers(const Phase &p, PatternList *list) {
  const ReportContext &r = p.report;
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  FILE *m = p.outputs.messages();
  const char end = p.outputs.message_end();
  Scoring scoring(s, r.data, list, m, end, p.threads);
  const bool progress = m != nullptr && s.permutation.npermu == 0 &&
                        (out.mfile.to_file() || (!out.rfile.to_standard() && !out.nfile.to_standard() &&
                                                 !out.rtfile.to_standard()));
  ScoringReports reports(r, p.outputs);
  for (int32_t i = 0; i < r.data.nmarkers; ++i) {
    if (progress) fprintf(m, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(r.data.nmarkers), end);
    scoring.take(i);
    reports.add({i, scoring.score(i), scoring.local_p(i)}, scoring.sorted_scores(), scoring.null_row());
  }
  if (m != nullptr) fputs("\n", m);
  reports.finish(scoring.overall_p());
}

// The scoring phase of a part run: the trees of the scored markers, and
// for each reported marker its line of the part with the offers that the
// part's list took from its tree.
void score_part(const Phase &p) {
  const Settings &s = p.report.settings;
  const Dataset &d = p.report.data;
  PatternList list(s.output.pattern_list_size, s.mining.max_length);
  FILE *m = p.outputs.messages();
  const char end = p.outputs.message_end();
  Scoring scoring(s, d, &list, m, end, p.threads);
  PartWriter part(p.outputs.stream(Channel::part), s, d);
  part.head();
  const bool progress = m != nullptr && s.permutation.npermu == 0;
  OfferRecords taken;
  for (int32_t i = d.ranges.scored.first; i < d.ranges.scored.end; ++i) {
    if (progress) fprintf(m, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(d.nmarkers), end);
    scoring.take(i, &taken);
    if (!d.ranges.reported.contains(i)) continue;
    part.marker(i, scoring, taken);
    p.outputs.check(Channel::part);
    taken.clear();
  }
  if (m != nullptr) fputs("\n", m);
  part.tail(scoring, list);
}

// The analysis: the data set read, then the scoring phase and the pattern
// list phase, or the part of a part run.
void analyse(Settings &s, Outputs &outputs, time_t start) {
  FILE *m = outputs.messages();
  if (m != nullptr) fputs("Reading data\n", m);
  Dataset data;
  read_data({s, m, s.part_run()}, data);
  // What fails from here on is the analysis's, at no line of the input.
  set_context(Context::none);
  take_positions(s, data.fields);
  raise_frequency_floor(s, data);
  Threads threads(m);
  const Phase p{{s, data, start}, outputs, threads};
  if (s.part_run()) {
    if (m != nullptr) fputs("Calculating scores and P values\n", m);
    score_part(p);
    outputs.finish(Channel::part);
    return;
  }

  const bool scoring = scoring_phase(s);
  if (m != nullptr && scoring) fputs("Calculating scores and P values\n", m);
  print_scoring_headings(p.report, outputs);
  // The pattern list is searched in the trees that scoring builds.
  std::optional<PatternList> list;
  if (scoring && pattern_phase(s)) list.emplace(s.output.pattern_list_size, s.mining.max_length);
  if (scoring) score_markers(p, list ? &*list : nullptr);
  finish_scoring_channels(outputs);

  if (pattern_phase(s)) list_patterns(p, list ? &*list : nullptr);
  outputs.finish(Channel::pattern_table);
}

// The settings of the run: the start-up files, the command line and the
// data file's own parameter lines, checked.
void take_settings(Settings &s, ReadFiles &read, int argc, char **argv) {
  read_startup_files(s, read);
  parse_command_line(s, read, argc, argv, read_datafile_parameters);
  set_context(Context::none, nullptr);
  if (s.input.df_name == nullptr) error_msg("No data file specified");
  // Every check comes before any output file is opened.
  check_part_run(s);
  check_settings(s);
}

void run(int argc, char **argv) {
  const time_t start = time(nullptr);
  Settings s;
  {
    ReadFiles read;
    take_settings(s, read, argc, argv);
    Outputs outputs(s);
    outputs.check(read);
    outputs.open();
    analyse(s, outputs, start);
    finish_run(outputs);
  }
  check_memory_returned();
}

// After a run that stopped early (its outputs abandoned as their owner
// went): every block is given back.
void release_run() {
  release_names();
  release_all_blocks();
}

// The message of an exception that is not the end of a run.
std::string unexpected_fault(const std::exception_ptr &fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc &) {
    return "Out of memory\n";
  } catch (const std::exception &e) {
    return std::string("Unexpected fault: ") + e.what() + "\n";
  } catch (...) {
  }
  return "Unexpected fault\n";
}

// Writes the text of an early end to its stream; returns the exit status.
int finish(const RunEnd &end) {
  const bool to_output = end.stream() == RunEnd::Stream::standard_output;
  FILE *stream = to_output ? stdout : stderr;
  fputs(end.text().c_str(), stream);
  if (fflush(stream) != 0 && to_output) {
    fputs("Write error on standard output\n", stderr);
    return EXIT_ERROR;
  }
  return end.status();
}

}  // namespace

int run_fenrog(int argc, char **argv) {
  ensure_standard_descriptors();
  try {
    if (argc >= 2 && strcmp(argv[1], MERGE_COMMAND) == 0)
      run_merge(argc - 1, argv + 1);
    else
      run(argc, argv);
    return 0;
  } catch (const RunEnd &end) {
    release_run();
    return finish(end);
  } catch (...) {
    // A fault from outside the program's checks (a library's) also ends
    // the run as an error does, the temporary files removed.
    release_run();
    return finish(RunEnd(unexpected_fault(std::current_exception()), EXIT_ERROR));
  }
}
