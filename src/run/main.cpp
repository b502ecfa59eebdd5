// The run sequence: start-up, the output channels, the checks between
// settings, the scoring phase and the pattern list phase.
#include "run/main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "base/memory.h"
#include "base/files.h"
#include "config/cline.h"
#include "config/param.h"
#include "input/reader.h"
#include "input/text.h"
#include "report/plot.h"
#include "report/report.h"
#include "report/tables.h"
#include "run/merge.h"
#include "run/outputs.h"
#include "run/part.h"
#include "stats/permu.h"

FILE *fl = nullptr;
FILE *fr = nullptr;
FILE *fn = nullptr;
FILE *fm = nullptr;
FILE *frt = nullptr;
FILE *fpt = nullptr;
FILE *fg = nullptr;
time_t t = 0;

// ---------------------------------------------------------------------------
// Run sequence

char message_end() { return settings().output.mfile.mode == Destination::standard ? '\r' : '\n'; }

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

ScoringReports::ScoringReports() {
  // The plot needs every marker's results after the last one.
  if (settings().output.gfile.mode != Destination::suppressed) results_.reserve(static_cast<size_t>(data().nmarkers));
}

void ScoringReports::add(const MarkerResult &result, const int32_t *sorted) {
  if (settings().output.rfile.mode != Destination::suppressed) print_result_row(result);
  if (settings().output.nfile.mode != Destination::suppressed) {
    // The row as the marker's worker made it, or made here.
    const AccountedString *row = sorted == nullptr ? permu_null_row() : nullptr;
    if (row == nullptr) {
      null_row_.clear();
      append_null_row(result.marker, sorted != nullptr ? sorted : permu_sorted_scores(), null_row_);
      row = &null_row_;
    }
    write_later(Channel::null_distributions, row->data(), row->size());
  }
  if (settings().output.rtfile.mode != Destination::suppressed) print_results_table_row(frt, result, settings().permutation.npermu);
  if (settings().output.gfile.mode != Destination::suppressed) results_.push_back(result);
  check_channel(Channel::results);
  check_channel(Channel::null_distributions);
  check_channel(Channel::results_table);
}

void ScoringReports::finish(long double overall_p) {
  const double overall = static_cast<double>(overall_p);
  if (settings().output.rfile.mode != Destination::suppressed && settings().permutation.npermu > 0) {
    fputs("# OVERALL_P ", fr);
    fprintf(fr, format_float(settings().output.precision, settings().output.precision + 2), overall);
    fputs("\n", fr);
  }
  if (settings().output.gfile.mode != Destination::suppressed) write_plot(fg, {results_, settings().permutation.npermu, overall});
}

void print_scoring_headings() {
  if (settings().output.rfile.mode != Destination::suppressed) print_header(fr, "SCORES AND P VALUES", settings().permutation.npermu > 0);
  if (settings().output.nfile.mode != Destination::suppressed) print_header(fn, "SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS", 1);
  if (settings().output.rfile.mode != Destination::suppressed) print_result_heading();
  if (settings().output.nfile.mode != Destination::suppressed) print_null_heading();
  if (settings().output.rtfile.mode != Destination::suppressed) print_results_table_heading(frt);
}

void finish_scoring_channels() {
  finish_channel(Channel::results);
  finish_channel(Channel::null_distributions);
  finish_channel(Channel::results_table);
  finish_channel(Channel::plot);
}

void start_run() {
  t = time(nullptr);
  fl = stdout;
  fr = stdout;
  fn = stdout;
  fm = stderr;
  frt = fpt = fg = stdout;
}

void finish_run() {
  if (settings().output.mfile.on()) fprintf(fm, "Max. dynamic memory consumption: %lu\n", static_cast<unsigned long>(mem_max_consumption));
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
void raise_frequency_floor(Settings &s) {
  if (!s.pessimistic()) return;
  const long double n = data().ngenos;
  const auto chi2 = static_cast<long double>(s.mining.min_chi2);
  const long double f = chi2 * data().naff * n / (chi2 * data().naff + static_cast<long double>(data().nctr) * n);
  if (f > s.mining.min_freq) s.mining.min_freq = static_cast<int32_t>(n - truncl(n - f));
}

void score_markers() {
  // The pattern list is searched in the trees that scoring builds.
  if (pattern_phase(settings())) alloc_pattern_heap();
  alloc_permu(pattern_phase(settings()));
  // However the loop ends, no worker outlives it.
  const struct Workers {
    ~Workers() { stop_permu_workers(); }
  } workers;
  const bool progress =
      settings().output.mfile.on() && settings().permutation.npermu == 0 && (settings().output.mfile.mode == Destination::file || (settings().output.rfile.mode != Destination::standard && settings().output.nfile.mode != Destination::standard && settings().output.rtfile.mode != Destination::standard));
  ScoringReports reports;
  for (int32_t i = 0; i < data().nmarkers; ++i) {
    if (progress) fprintf(fm, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(data().nmarkers), message_end());
    calculate_local_pvalues(i);
    reports.add({i, obs_score[i], obs_local_pval[i]}, nullptr);
  }
  if (settings().output.mfile.on()) fputs("\n", fm);
  reports.finish(finalize_permu());
}

// The scoring phase of a part run: the trees of scored_trees, and for
// each reported marker its line of the part with the offers that the
// part's list took from its tree.
void score_part() {
  alloc_pattern_heap();
  alloc_permu(true);
  const struct Workers {
    ~Workers() { stop_permu_workers(); }
  } workers;
  write_part_head();
  const bool progress = settings().output.mfile.on() && settings().permutation.npermu == 0;
  tree_state::OfferRecords taken;
  for (int32_t i = data().ranges.scored.first; i < data().ranges.scored.end; ++i) {
    if (progress) fprintf(fm, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(data().nmarkers), message_end());
    calculate_local_pvalues(i, &taken);
    if (!data().ranges.reported.contains(i)) continue;
    write_part_marker(i, taken);
    taken.clear();
  }
  if (settings().output.mfile.on()) fputs("\n", fm);
  write_part_tail();
  finalize_permu();
  free_pattern_heap();
}

}  // namespace

namespace {

// The analysis: the data set read, then the scoring phase and the pattern
// list phase, or the part of a part run.
void analyse(Settings &s) {
  if (s.output.mfile.on()) fputs("Reading data\n", fm);
  Dataset data;
  const struct Installed {
    explicit Installed(const Dataset &d) { use_dataset(&d); }
    ~Installed() { use_dataset(nullptr); }
  } installed(data);
  read_data({s, s.output.mfile.on() ? fm : nullptr, s.part_run()}, data);
  take_positions(s, data.fields);
  raise_frequency_floor(s);
  if (s.part_run()) {
    if (s.output.mfile.on()) fputs("Calculating scores and P values\n", fm);
    score_part();
    finish_channel(Channel::part);
    return;
  }

  const bool scoring = scoring_phase(s);
  if (s.output.mfile.on() && scoring) fputs("Calculating scores and P values\n", fm);
  print_scoring_headings();
  if (scoring) score_markers();
  finish_scoring_channels();

  if (pattern_phase(s)) list_patterns(scoring);
  finish_channel(Channel::pattern_table);
}

void run(int argc, char **argv) {
  start_run();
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

  analyse(s);
  finish_run();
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
