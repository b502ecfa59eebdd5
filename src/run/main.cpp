// The run sequence: start-up, the output channels, the checks between
// settings, the scoring phase and the pattern list phase.
#include "run/main.h"

#include "run/phases.h"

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
#include "config/out_prefix.h"
#include "config/param.h"
#include "input/reader.h"
#include "input/text.h"
#include "report/pattern_list.h"
#include "report/plot.h"
#include "run/location.h"
#include "run/merge.h"
#include "run/outputs.h"
#include "run/part.h"
#include "run/pipeline.h"
#include "run/run_log.h"
#include "run/scoring.h"
#include "stats/genotype_model.h"

// ---------------------------------------------------------------------------
// Run sequence

namespace {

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

// --pheno and --1 read the phenotypes of a fileset or a VCF; the statuses
// of a data file are its status labels.
void check_status_options(const Settings &s) {
  const InputSettings &in = s.input;
  if (in.data_source != DataSource::text_file) return;
  if (in.pheno_name != nullptr)
    error_msg("--pheno gives the statuses of a fileset or a VCF; the statuses of a data file are its status field "
              "(-k) with the labels of -u");
  if (in.status_coding == StatusCoding::zero_one)
    error_msg("--1 reads the phenotypes of a fileset or a --pheno file; the statuses of a data file are labels: "
              "give -u 1 0");
}

}  // namespace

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
// chi-squared threshold (counted in the genotype model's units: carriers,
// or carrying chromosomes).
void raise_frequency_floor(Settings &s, const Dataset &d) {
  if (!s.pessimistic()) return;
  const long double units = CopyLevels(s.mining.genotype_model).units();
  const long double n = units * d.ngenos;
  const long double naff = units * d.naff;
  const long double nctr = units * d.nctr;
  const auto chi2 = static_cast<long double>(s.mining.min_chi2);
  const long double f = chi2 * naff * n / (chi2 * naff + nctr * n);
  if (f > s.mining.min_freq) s.mining.min_freq = static_cast<int32_t>(n - truncl(n - f));
}

// The location profile that the scoring's searches raise (nullptr: none).
AccountedVector<double> *raised_profile(const Settings &s, AccountedVector<double> &profile) {
  return profile.empty() || !scoring_raises_profile(s) ? nullptr : &profile;
}

// The scoring phase: every marker's tree scored for every status column,
// the reports written marker by marker; the pattern list is searched in
// the same trees when it is asked for.
void score_markers(const Phase &p, PatternList *list) {
  const ReportContext &r = p.report;
  const Settings &s = r.settings;
  const OutputSettings &out = s.output;
  // Without permutations each marker is an update, unless the reports
  // share the message channel's standard stream.
  const bool on_channel = out.mfile.to_file() || (!out.rfile.to_standard() && !out.nfile.to_standard() &&
                                                  !out.rtfile.to_standard());
  AccountedVector<double> profile =
      wants_location(s) ? location_profile(s, r.data, p.threads) : AccountedVector<double>();
  Progress progress(p.outputs.progress_sinks(), ProgressPhase::scoring, 0, r.data.nmarkers, r.data.nmarkers,
                    on_channel);
  Scoring scoring(s, r.data, list, &progress, p.threads, raised_profile(s, profile));
  ScoringReports reports(r, p.outputs);
  for (int32_t i = 0; i < r.data.nmarkers; ++i) {
    if (s.permutation.npermu == 0) progress.marker(i);
    scoring.take(i);
    MarkerResult result{i, scoring.score(i), scoring.local_p(i)};
    if (scoring.standardizes()) {
      result.standardized = scoring.standardized(i);
      result.local_tail_p = scoring.local_tail_p(i);
    }
    if (!profile.empty()) result.profile = profile[static_cast<size_t>(i)];
    reports.add(result, scoring.sorted_scores(), scoring.null_row());
  }
  progress.finish();
  reports.finish(scoring.overall_p(), scoring.standardizes() ? &scoring.maxima() : nullptr, !profile.empty());
}

// The scoring phase of a part run: the trees of the scored markers, and
// for each reported marker its line of the part with the offers that the
// part's list took from its tree.
void score_part(const Phase &p) {
  const Settings &s = p.report.settings;
  const Dataset &d = p.report.data;
  PatternList list(s.output.pattern_list_size, s.mining.max_length);
  AccountedVector<double> profile =
      wants_location(s) ? location_profile(s, d, p.threads) : AccountedVector<double>();
  Progress progress(p.outputs.progress_sinks(), ProgressPhase::scoring, d.ranges.scored.first, d.ranges.scored.end,
                    d.nmarkers);
  Scoring scoring(s, d, &list, &progress, p.threads, raised_profile(s, profile));
  PartWriter part(p.outputs.stream(Channel::part), s, d, profile);
  part.head();
  OfferRecords taken;
  for (int32_t i = d.ranges.scored.first; i < d.ranges.scored.end; ++i) {
    if (s.permutation.npermu == 0) progress.marker(i);
    scoring.take(i, &taken);
    if (!d.ranges.reported.contains(i)) continue;
    part.marker(i, scoring, taken);
    p.outputs.check(Channel::part);
    taken.clear();
  }
  progress.finish();
  part.tail(scoring, list);
}

// The pattern list that the scoring phase searched is written while the
// scoring reports reach the disk, and starts there itself before they are
// put in place. (A list that needs a search of its own waits for them to
// be in place, which a long search could otherwise hold back.) The
// reports are put in place, as they would have been before the list was
// written, even when writing it fails.
void write_searched_list(const Phase &p, PatternList &list) {
  settle_scoring_channels(p.outputs);
  try {
    list_patterns(p, &list);
  } catch (...) {
    finish_scoring_channels(p.outputs);
    throw;
  }
  p.outputs.settle_apart({Channel::pattern_list, Channel::pattern_table});
  finish_scoring_channels(p.outputs);
}

// The analysis: the data set read, then the scoring phase and the pattern
// list phase, or the part of a part run.
void analyse(Settings &s, Outputs &outputs, time_t start, RunLog &log, ThreadPool &pool) {
  FILE *m = outputs.messages();
  if (m != nullptr) fputs("Reading data\n", m);
  Dataset data;
  // The run's threads get going while the data are read: each part that
  // shares its work out would otherwise wait for the start of its own.
  const int32_t wanted = setting_threads(s.permutation.threads);
  if (wanted > 1) pool.warm(std::min(wanted, setting_threads(0)));
  // A part and the log record the inputs.
  read_data({s, m, s.part_run() || s.output.logfile.to_file(), nullptr, &pool}, data);
  // What fails from here on is the analysis's, at no line of the input.
  set_context(Context::none);
  take_positions(s, data.fields);
  raise_frequency_floor(s, data);
  log.data_read(s, data);
  Threads threads(m, &pool);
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
  if (!list) {
    finish_scoring_channels(outputs);
    if (pattern_phase(s)) list_patterns(p, nullptr);
  } else {
    write_searched_list(p, *list);
  }
  outputs.finish(Channel::pattern_table);
}

// The settings of the run: the start-up files, the command line and the
// data file's own parameter lines, checked.
void take_settings(Settings &s, ReadFiles &read, int argc, char **argv, SettingsHook hook) {
  read_startup_files(s, read);
  parse_command_line(s, read, argc, argv, read_datafile_parameters);
  set_context(Context::none, nullptr);
  apply_out_prefix(s);
  if (hook != nullptr) hook(s);
  if (s.input.df_name == nullptr) error_msg("No data file specified");
  // Every check comes before any output file is opened.
  check_part_run(s);
  check_status_options(s);
  check_settings(s);
}

void run(int argc, char **argv, SettingsHook hook) {
  const time_t start = time(nullptr);
  Settings s;
  {
    ReadFiles read;
    // Every part of the analysis shares its work out to the same threads.
    ThreadPool pool;
    Outputs outputs(s);
    RunLog log(argc, argv);
    try {
      take_settings(s, read, argc, argv, hook);
      outputs.check(read);
      outputs.open();
      log.start(outputs.log(), s);
      analyse(s, outputs, start, log, pool);
      pool.retire();
      finish_run(outputs);
      log.end(nullptr);
      outputs.finish(Channel::log);
    } catch (...) {
      keep_log(outputs, log, read, s);
    }
  }
  check_memory_returned();
}

// After a run that stopped early (its outputs abandoned as their owner
// went): every block is given back.
void release_run() {
  release_names();
  release_all_blocks();
}

// Writes the text of an early end to its stream; returns the exit status.
int finish(const RunEnd &end) {
  const bool to_output = end.stream() == RunEnd::Stream::standard_output;
  FILE *stream = to_output ? stdout : stderr;
  fputs(end.text().c_str(), stream);
  // A text longer than the stream's buffer has been written in part
  // already: a failed write then shows in the error flag alone.
  if ((fflush(stream) != 0 || ferror(stream) != 0) && to_output) {
    fputs("Write error on standard output\n", stderr);
    return EXIT_ERROR;
  }
  return end.status();
}

}  // namespace

int run_fenrog(int argc, char **argv) { return run_fenrog(argc, argv, nullptr); }

int run_fenrog(int argc, char **argv, SettingsHook hook) {
  ensure_standard_descriptors();
  try {
    if (argc >= 2 && strcmp(argv[1], MERGE_COMMAND) == 0)
      run_merge(argc - 1, argv + 1);
    else
      run(argc, argv, hook);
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
