// The run sequence: start-up, the output channels, the checks between
// settings, the scoring phase and the pattern list phase.
#include "run/main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <optional>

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

char message_end(const Settings &s) { return s.output.mfile.to_standard() ? '\r' : '\n'; }

FILE *messages(const Settings &s) { return s.output.mfile.on() ? stream(Channel::messages) : nullptr; }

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

ScoringReports::ScoringReports(const ReportContext &r) : r_(r) {
  // The plot needs every marker's results after the last one.
  if (r.settings.output.gfile.on()) results_.reserve(static_cast<size_t>(r.data.nmarkers));
}

void ScoringReports::add(const MarkerResult &result, const int32_t *sorted, const AccountedString *null_row) {
  const OutputSettings &out = r_.settings.output;
  if (out.rfile.on()) print_result_row(stream(Channel::results), r_, result);
  if (out.nfile.on()) {
    // The row as the marker's worker made it, or made here.
    if (null_row == nullptr) {
      null_row_.clear();
      append_null_row(r_, result.marker, sorted, null_row_);
      null_row = &null_row_;
    }
    write_later(Channel::null_distributions, null_row->data(), null_row->size());
  }
  if (out.rtfile.on()) print_results_table_row(stream(Channel::results_table), r_, result);
  if (out.gfile.on()) results_.push_back(result);
  check_channel(Channel::results);
  check_channel(Channel::null_distributions);
  check_channel(Channel::results_table);
}

void ScoringReports::finish(long double overall_p) {
  const Settings &s = r_.settings;
  const double overall = static_cast<double>(overall_p);
  if (s.output.rfile.on() && s.permutation.npermu > 0) {
    FILE *f = stream(Channel::results);
    fputs("# OVERALL_P ", f);
    fprintf(f, format_float(s.output.precision, s.output.precision + 2), overall);
    fputs("\n", f);
  }
  if (s.output.gfile.on()) write_plot(stream(Channel::plot), {r_, results_, s.permutation.npermu, overall});
}

void print_scoring_headings(const ReportContext &r) {
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  if (out.rfile.on()) print_header(stream(Channel::results), r, "SCORES AND P VALUES", s.permutation.npermu > 0);
  if (out.nfile.on()) print_header(stream(Channel::null_distributions), r, "SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS", true);
  if (out.rfile.on()) print_result_heading(stream(Channel::results), r);
  if (out.nfile.on()) print_null_heading(stream(Channel::null_distributions), r);
  if (out.rtfile.on()) print_results_table_heading(stream(Channel::results_table));
}

void finish_scoring_channels() {
  finish_channel(Channel::results);
  finish_channel(Channel::null_distributions);
  finish_channel(Channel::results_table);
  finish_channel(Channel::plot);
}

namespace {

// Searches every marker's tree into the list; the progress is the same
// whether the scoring phase searched them or this does.
void search_patterns(const ReportContext &r, PatternList &list, bool searched) {
  const Dataset &d = r.data;
  std::optional<MarkerPipeline> search;
  if (!searched)
    search.emplace(MarkerJob::search, r.settings, d, nullptr, worker_count(r.settings, d.nmarkers),
                   MarkerRange{0, d.nmarkers}, MarkerRange{0, d.nmarkers});
  FILE *m = messages(r.settings);
  for (int32_t i = 0; i < d.nmarkers; ++i) {
    if (m != nullptr) fprintf(m, "at marker %ld/%ld\r", static_cast<long>(i) + 1, static_cast<long>(d.nmarkers));
    if (search) search->take(i).offers.replay(list);
  }
  if (m != nullptr) fputs("\n", m);
  list.finish();
}

}  // namespace

void list_patterns(const ReportContext &r, PatternList *searched) {
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  if (FILE *m = messages(s)) fputs("Listing patterns\n", m);
  // The list has a header of its own unless it shares standard output with
  // another report.
  const bool whole_header = out.lfile.to_file() || (!out.rfile.to_standard() && !out.nfile.to_standard());
  if (out.lfile.on()) print_pattern_list_heading(stream(Channel::pattern_list), r, whole_header);
  std::optional<PatternList> own;
  if (searched == nullptr) own.emplace(out.pattern_list_size, s.mining.max_length);
  PatternList &list = searched != nullptr ? *searched : *own;
  search_patterns(r, list, searched != nullptr);
  if (out.lfile.on()) print_pattern_list(stream(Channel::pattern_list), r, list);
  if (out.ptfile.on()) print_pattern_table(stream(Channel::pattern_table), r, list);
}

void finish_run(const Settings &s) {
  if (FILE *m = messages(s))
    fprintf(m, "Max. dynamic memory consumption: %lu\n", static_cast<unsigned long>(mem_max_consumption));
  finish_channel(Channel::pattern_list);
  finish_channel(Channel::messages);
  release_names();
  if (mem_allocated != 0) fprintf(stderr, "MEMORY LEAK %lu\n", static_cast<unsigned long>(mem_allocated));
}

namespace {

void read_startup_files(Settings &s) {
  const char *profile = getenv("FENROG_PROFILE");
  if (profile != nullptr && profile[0] != '\0') read_parameters(s, profile);
  if (FILE *f = fopen("fenrog_profile.txt", "r")) {
    fclose(f);
    read_parameters(s, "fenrog_profile.txt");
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
void score_markers(const ReportContext &r, PatternList *list) {
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  FILE *m = messages(s);
  Scoring scoring(s, r.data, list, m, message_end(s));
  const bool progress = m != nullptr && s.permutation.npermu == 0 &&
                        (out.mfile.to_file() || (!out.rfile.to_standard() && !out.nfile.to_standard() &&
                                                 !out.rtfile.to_standard()));
  ScoringReports reports(r);
  for (int32_t i = 0; i < r.data.nmarkers; ++i) {
    if (progress) fprintf(m, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(r.data.nmarkers), message_end(s));
    scoring.take(i);
    reports.add({i, scoring.score(i), scoring.local_p(i)}, scoring.sorted_scores(), scoring.null_row());
  }
  if (m != nullptr) fputs("\n", m);
  reports.finish(scoring.overall_p());
}

// The scoring phase of a part run: the trees of the scored markers, and
// for each reported marker its line of the part with the offers that the
// part's list took from its tree.
void score_part(const Settings &s, const Dataset &d) {
  PatternList list(s.output.pattern_list_size, s.mining.max_length);
  FILE *m = messages(s);
  Scoring scoring(s, d, &list, m, message_end(s));
  PartWriter part(stream(Channel::part), s, d);
  part.head();
  const bool progress = m != nullptr && s.permutation.npermu == 0;
  OfferRecords taken;
  for (int32_t i = d.ranges.scored.first; i < d.ranges.scored.end; ++i) {
    if (progress) fprintf(m, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(d.nmarkers), message_end(s));
    scoring.take(i, &taken);
    if (!d.ranges.reported.contains(i)) continue;
    part.marker(i, scoring, taken);
    check_channel(Channel::part);
    taken.clear();
  }
  if (m != nullptr) fputs("\n", m);
  part.tail(scoring, list);
}

// The analysis: the data set read, then the scoring phase and the pattern
// list phase, or the part of a part run.
void analyse(Settings &s, time_t start) {
  FILE *m = messages(s);
  if (m != nullptr) fputs("Reading data\n", m);
  Dataset data;
  const struct Installed {
    explicit Installed(const Dataset &d) { use_dataset(&d); }
    ~Installed() { use_dataset(nullptr); }
  } installed(data);
  read_data({s, m, s.part_run()}, data);
  take_positions(s, data.fields);
  raise_frequency_floor(s, data);
  if (s.part_run()) {
    if (m != nullptr) fputs("Calculating scores and P values\n", m);
    score_part(s, data);
    finish_channel(Channel::part);
    return;
  }

  const ReportContext r{s, data, start};
  const bool scoring = scoring_phase(s);
  if (m != nullptr && scoring) fputs("Calculating scores and P values\n", m);
  print_scoring_headings(r);
  // The pattern list is searched in the trees that scoring builds.
  std::optional<PatternList> list;
  if (scoring && pattern_phase(s)) list.emplace(s.output.pattern_list_size, s.mining.max_length);
  if (scoring) score_markers(r, list ? &*list : nullptr);
  finish_scoring_channels();

  if (pattern_phase(s)) list_patterns(r, list ? &*list : nullptr);
  finish_channel(Channel::pattern_table);
}

void run(int argc, char **argv) {
  const time_t start = time(nullptr);
  reset_channels();
  Settings &s = process_settings();
  s = Settings{};
  read_startup_files(s);
  parse_command_line(s, argc, argv, read_datafile_parameters);
  set_context(Context::none, nullptr);
  if (s.input.df_name == nullptr) error_msg("No data file specified");
  // Every check comes before any output file is opened.
  check_part_run(s);
  check_settings(s);
  check_outputs();
  forget_inputs();
  open_outputs();

  analyse(s, start);
  finish_run(s);
}

// After a run that stopped early: the output written so far is kept, the
// files are closed and every block is given back.
void release_run() {
  abandon_outputs();
  forget_inputs();
  release_names();
  release_all_blocks();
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
  }
}
