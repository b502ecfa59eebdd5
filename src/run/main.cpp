// The run sequence: start-up, the output channels, the checks between
// settings, the scoring phase and the pattern list phase.
#include "run/main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <sys/stat.h>

#include "base/accounted.h"
#include "base/files.h"
#include "report/plot.h"
#include "report/report.h"
#include "report/tables.h"
#include "input/store.h"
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

char message_end() { return mfile == 1 ? '\r' : '\n'; }

namespace {

// Whether a table or the plot goes to standard output together with some
// other report.
bool table_shares_stdout() {
  const int on_stdout = (lfile == 1) + (rfile == 1) + (nfile == 1) + (rtfile == 1) + (ptfile == 1) + (gfile == 1);
  return (rtfile == 1 || ptfile == 1 || gfile == 1) && on_stdout > 1;
}

bool part_run() { return pfile != 0; }

// A part run writes its part and nothing else: the reports are the
// merge's. A report named as a file would not be written, so it is
// refused; the reports on the standard streams (the defaults) are
// dropped. A part needs the permutations that every other part draws.
void check_part_run() {
  if (!part_run()) {
    if (shard_choice != ShardChoice::all)
      error_msg("--shard and --markers choose the markers of a part: give its file with -O");
    return;
  }
  if (shard_choice == ShardChoice::all)
    error_msg("-O: a part covers a shard of the markers: give --shard K/N or --markers FIRST-LAST");
  if (seed_from_clock)
    error_msg("A part run needs a fixed seed, the same in every part: a seed taken from the clock (-r t, RNDSEED "
              "time) differs between shards; give one with -r");
  for (const int32_t mode : {lfile, rfile, nfile, rtfile, ptfile, gfile})
    if (mode == 2)
      error_msg("A part run writes its part only (-O): the reports, tables and plot come from fenrog merge; "
                "give their files to the merge");
  lfile = rfile = nfile = rtfile = ptfile = gfile = 0;
}

}  // namespace

bool scoring_phase() { return rfile != 0 || nfile != 0 || rtfile != 0 || gfile != 0; }
bool pattern_phase() { return lfile != 0 || ptfile != 0; }

void check_settings() {
  if (status_label == nullptr && status_field == -1) error_msg("Status field not selected");
  if (title_line == 0) {
    if (status_label != nullptr) error_msg("No title line, status field cannot be determined by name");
    if (first_marker_label != nullptr) error_msg("No title line, first marker cannot be determined by name");
    if (last_marker_label != nullptr) error_msg("No title line, last marker cannot be determined by name");
    if (marker_output == 1) marker_output = 3;
    if (marker_output == 2) marker_output = 4;
  }
  if (min_chi2 == -1.0) error_msg("Chi-squared threshold not given");
  if (max_length == 0) error_msg("Max. pattern length not given");
  if (!part_run() && !scoring_phase() && !pattern_phase()) error_msg("All outputs suppressed");
  if (nfile != 0 && npermu == 0) error_msg("No permutation count given while null distribution output enabled");
  if (rfile == 1 && nfile == 1) error_msg("Cannot output results and null distributions to stdout at the same time");
  if (table_shares_stdout()) error_msg("Cannot output a table or the plot to stdout together with another report");
}

ScoringReports::ScoringReports() {
  // The plot needs every marker's results after the last one.
  if (gfile != 0) results_.reserve(static_cast<size_t>(nmarkers));
}

void ScoringReports::add(const MarkerResult &result, const int32_t *sorted) {
  if (rfile != 0) print_result_row(result);
  if (nfile != 0) {
    // The row as the marker's worker made it, or made here.
    const AccountedString *row = sorted == nullptr ? permu_null_row() : nullptr;
    if (row == nullptr) {
      null_row_.clear();
      append_null_row(result.marker, sorted != nullptr ? sorted : permu_sorted_scores(), null_row_);
      row = &null_row_;
    }
    write_later(Channel::null_distributions, row->data(), row->size());
  }
  if (rtfile != 0) print_results_table_row(frt, result, npermu);
  if (gfile != 0) results_.push_back(result);
  check_channel(Channel::results);
  check_channel(Channel::null_distributions);
  check_channel(Channel::results_table);
}

void ScoringReports::finish(long double overall_p) {
  const double overall = static_cast<double>(overall_p);
  if (rfile != 0 && npermu > 0) {
    fputs("# OVERALL_P ", fr);
    fprintf(fr, format_float(precision, precision + 2), overall);
    fputs("\n", fr);
  }
  if (gfile != 0) write_plot(fg, {results_, npermu, overall});
}

void print_scoring_headings() {
  if (rfile != 0) print_header(fr, "SCORES AND P VALUES", npermu > 0);
  if (nfile != 0) print_header(fn, "SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS", 1);
  if (rfile != 0) print_result_heading();
  if (nfile != 0) print_null_heading();
  if (rtfile != 0) print_results_table_heading(frt);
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
  if (mfile != 0) fprintf(fm, "Max. dynamic memory consumption: %lu\n", static_cast<unsigned long>(mem_max_consumption));
  finish_channel(Channel::pattern_list);
  finish_channel(Channel::messages);
  dispose_data();
  release_names();
  if (mem_allocated != 0) fprintf(stderr, "MEMORY LEAK %lu\n", static_cast<unsigned long>(mem_allocated));
}

namespace {

void read_startup_files() {
  const char *profile = getenv("FENROG_PROFILE");
  if (profile != nullptr && profile[0] != '\0') read_parameters(profile);
  if (FILE *f = fopen("fenrog_profile.txt", "r")) {
    fclose(f);
    read_parameters("fenrog_profile.txt");
  }
}

// In pessimistic matching a pattern needs at least the number of carriers
// at which a pattern carried by affected genotypes only reaches the
// chi-squared threshold.
void raise_frequency_floor() {
  if (matching_mode != 0) return;
  const long double n = ngenos;
  const long double f = static_cast<long double>(min_chi2) * naff * n /
                        (static_cast<long double>(min_chi2) * naff + static_cast<long double>(nctr) * n);
  if (f > min_freq) min_freq = static_cast<int32_t>(n - truncl(n - f));
}

void score_markers() {
  // The pattern list is searched in the trees that scoring builds.
  if (pattern_phase()) alloc_pattern_heap();
  alloc_permu(pattern_phase());
  // However the loop ends, no worker outlives it.
  const struct Workers {
    ~Workers() { stop_permu_workers(); }
  } workers;
  const bool progress =
      mfile != 0 && npermu == 0 && (mfile == 2 || (rfile != 1 && nfile != 1 && rtfile != 1));
  ScoringReports reports;
  for (int32_t i = 0; i < nmarkers; ++i) {
    if (progress) fprintf(fm, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(nmarkers), message_end());
    calculate_local_pvalues(i);
    reports.add({i, obs_score[i], obs_local_pval[i]}, nullptr);
  }
  if (mfile != 0) fputs("\n", fm);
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
  const bool progress = mfile != 0 && npermu == 0;
  tree_state::OfferRecords taken;
  for (int32_t i = scored_trees.first; i < scored_trees.end; ++i) {
    if (progress) fprintf(fm, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(nmarkers), message_end());
    calculate_local_pvalues(i, &taken);
    if (!reported_markers.contains(i)) continue;
    write_part_marker(i, taken);
    taken.clear();
  }
  if (mfile != 0) fputs("\n", fm);
  write_part_tail();
  finalize_permu();
  free_pattern_heap();
}

}  // namespace

namespace {

void run(int argc, char **argv) {
  start_run();
  read_startup_files();
  parse_command_line(argc, argv);
  set_context(CONTEXT_NONE, nullptr);
  if (df_name == nullptr) error_msg("No data file specified");
  // Every check comes before any output file is opened.
  check_part_run();
  check_settings();
  check_outputs();
  forget_inputs();
  open_outputs();

  if (mfile != 0) fputs("Reading data\n", fm);
  identify_data_inputs = part_run();
  read_data(df_name);
  // What fails from here on is the analysis's, at no line of the input.
  set_context(CONTEXT_NONE, nullptr);
  raise_frequency_floor();
  if (part_run()) {
    if (mfile != 0) fputs("Calculating scores and P values\n", fm);
    score_part();
    finish_channel(Channel::part);
    finish_run();
    return;
  }

  const bool scoring = scoring_phase();
  if (mfile != 0 && scoring) fputs("Calculating scores and P values\n", fm);
  print_scoring_headings();
  if (scoring) score_markers();
  finish_scoring_channels();

  if (pattern_phase()) list_patterns(scoring);
  finish_channel(Channel::pattern_table);
  finish_run();
}

// After a run that stopped early: the output written so far is kept, the
// files are closed and every block is given back.
void release_run() {
  abandon_outputs();
  forget_inputs();
  dispose_data();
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
