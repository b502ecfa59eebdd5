#include "main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

FILE *fl = nullptr;
FILE *fr = nullptr;
FILE *fn = nullptr;
FILE *fm = nullptr;
time_t t = 0;
char fmt[FMT_SIZE];

// ---------------------------------------------------------------------------
// Number formats

namespace {

// Formats that do not fit the 16 bytes of fmt (only for absurd widths or
// precisions) are built here instead, so the printed text stays the same.
char wide_fmt[64];

template <typename... Args>
const char *build_format(const char *pattern, Args... args) {
  const int n = snprintf(fmt, sizeof fmt, pattern, args...);
  if (n >= 0 && n < static_cast<int>(sizeof fmt)) return fmt;
  snprintf(wide_fmt, sizeof wide_fmt, pattern, args...);
  return wide_fmt;
}

}  // namespace

const char *format_string(int w) { return build_format("%%%ds", w); }
const char *format_float(int p, int w) { return build_format("%%%d.%df", w, p); }
const char *format_int(int w) { return build_format("%%%dld", w); }
int max(int a, int b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// Report header

namespace {

int text_length(const char *s) { return static_cast<int>(strlen(s)); }

void print_labelled_field(FILE *f, const char *label, const char *value, int32_t field) {
  fputs(label, f);
  fprintf(f, format_string(max(text_length(value), 32)), value);
  fprintf(f, " (%ld)\n", static_cast<long>(field) + 1);
}

const char *matching_mode_name() {
  if (matching_mode == 0) return "pessimistic";
  if (matching_mode == 1) return "conservative";
  return "optimistic";
}

}  // namespace

void print_header(FILE *f, const char *title, int flag) {
  if (header == 0) return;
  fputs("# FENRO-G v2.0\n#\n", f);
  fprintf(f, "# Date: %s#\n", ctime(&t));
  fprintf(f, "# %s\n#\n", title);
  fputs("# Input file: ", f);
  fprintf(f, format_string(max(text_length(df_name), 34)), df_name);
  if (title_line != 0) {
    fputs("\n", f);
    print_labelled_field(f, "# Status field: ", status_label, status_field);
    print_labelled_field(f, "# First marker: ", first_marker_label, first_marker);
    print_labelled_field(f, "# Last marker:  ", last_marker_label, last_marker);
  } else {
    fprintf(f, "\n# Status field:                           %6ld\n", static_cast<long>(status_field) + 1);
    fprintf(f, "# First marker:                           %6ld\n", static_cast<long>(first_marker) + 1);
    fprintf(f, "# Last marker:                            %6ld\n", static_cast<long>(last_marker) + 1);
  }
  fputs("#\n", f);
  fputs("# Chi-squared threshold:         ", f);
  fprintf(f, format_float(precision, 15), min_chi2);
  fprintf(f, "\n# Min. pattern frequency:                 %6ld\n", static_cast<long>(min_freq));
  fprintf(f, "# Max. pattern length:                    %6ld\n", static_cast<long>(max_length));
  if (pattern_mode == 0) {
    fprintf(f, "# Max. number of gaps:                    %6ld\n", static_cast<long>(max_gaps));
    fprintf(f, "# Max. gap length                         %6ld\n", static_cast<long>(max_gap_length));
  } else {
    fprintf(f, "# Max. number of wildcards:               %6ld\n", static_cast<long>(max_gaps));
  }
  fprintf(f, "# Negative associations:                     %3s\n", positive_only != 0 ? "no" : "yes");
  fprintf(f, "# Pattern matching:                 %12s\n", matching_mode_name());
  if (matching_mode == 2) {
    fprintf(f, "#       Min. matching:                    %6ld\n", static_cast<long>(min_matching));
    fprintf(f, "#       Max. missing:                     %6ld\n", static_cast<long>(max_missing));
  }
  if (flag != 0) {
    fprintf(f, "# Number of permutations:             %10ld\n", static_cast<long>(npermu));
    fprintf(f, "# Seed for random number generator:   %10u\n", static_cast<unsigned>(rndseed));
  }
  fprintf(f, "# Number of markers:                  %10ld\n", static_cast<long>(nmarkers));
  fputs("# Number of genotypes\n", f);
  fprintf(f, "#      disease-associated:            %10ld\n", static_cast<long>(naff));
  fprintf(f, "#      control:                       %10ld\n", static_cast<long>(nctr));
  fprintf(f, "#      total:                         %10ld\n", static_cast<long>(ngenos));
  fputs("#\n#\n", f);
}

// TODO(reports): the pattern list report.
void list_patterns() {}

// ---------------------------------------------------------------------------
// Run sequence

namespace {

char message_end() { return mfile == 1 ? '\r' : '\n'; }

void read_startup_files() {
  const char *profile = getenv("FENROG_PROFILE");
  if (profile != nullptr && profile[0] != '\0') read_parameters(profile);
  if (FILE *f = fopen("fenrog_profile.txt", "r")) {
    fclose(f);
    read_parameters("fenrog_profile.txt");
  }
}

FILE *open_output(const char *name, const char *failure, bool line_buffered) {
  FILE *f = fopen(name, "w");
  if (f == nullptr) error_msg2(failure, name);
  if (line_buffered) setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  return f;
}

void open_output_files() {
  if (lfile == 2) fl = open_output(lf_name, "Couldn't open pattern list file %s for writing", false);
  if (rfile == 2) fr = open_output(rf_name, "Couldn't open result file %s for writing", true);
  if (nfile == 2) fn = open_output(nf_name, "Couldn't open null distribution file %s for writing", false);
  if (mfile == 2) fm = open_output(mf_name, "Couldn't open message file %s for writing", true);
}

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
  if (lfile == 0 && nfile == 0 && rfile == 0) error_msg("All outputs suppressed");
  if (nfile != 0 && npermu == 0) error_msg("No permutation count given while null distribution output enabled");
  if (rfile == 1 && nfile == 1) error_msg("Cannot output results and null distributions to stdout at the same time");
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

void print_result_heading() {
  fputs("# Number", fr);
  if (title_line != 0) fprintf(fr, format_string(max_mk_name_length + 1), " Marker");
  if (npermu > 0) fprintf(fr, format_string(precision + 3), " Local_P_value");
  fputs("     Score\n", fr);
}

void print_result_row(int32_t i) {
  fprintf(fr, "%8ld", static_cast<long>(i) + 1);
  if (title_line != 0) fprintf(fr, format_string(max(max_mk_name_length, 6) + 1), mk_name[i]);
  if (npermu > 0) fprintf(fr, format_float(precision, max(precision + 2, 13) + 1), obs_local_pval[i]);
  fprintf(fr, " %9ld\n", static_cast<long>(obs_score[i]));
}

char null_separator() { return field_separator != '\0' ? field_separator : ' '; }

void print_null_heading() {
  const char s = null_separator();
  if (field_separator == '\0') fputs("# ", fn);
  fprintf(fn, "Number%c", s);
  if (title_line != 0) fputs("Marker", fn);
  for (int32_t j = 0; j < npermu; j += nd_step) {
    fputc(s, fn);
    fprintf(fn, format_float(precision, 1), static_cast<double>(j) / npermu);
  }
  fputs("\n", fn);
}

void print_null_row(int32_t i) {
  const char s = null_separator();
  fprintf(fn, "%ld", static_cast<long>(i) + 1);
  if (title_line != 0) fprintf(fn, "%c%s", s, mk_name[i]);
  for (int32_t j = 0; j < npermu; j += nd_step) fprintf(fn, "%c%ld", s, static_cast<long>(get_permu_score(j)));
  fputs("\n", fn);
}

void score_markers() {
  alloc_permu();
  const bool progress = mfile != 0 && npermu == 0 && (mfile == 2 || (rfile != 1 && nfile != 1));
  for (int32_t i = 0; i < nmarkers; ++i) {
    if (progress) fprintf(fm, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(nmarkers), message_end());
    calculate_local_pvalues(i);
    if (rfile != 0) print_result_row(i);
    if (nfile != 0) print_null_row(i);
  }
  if (mfile != 0) fputs("\n", fm);
  const double overall = static_cast<double>(finalize_permu());
  if (rfile != 0 && npermu > 0) {
    fputs("# OVERALL_P ", fr);
    fprintf(fr, format_float(precision, precision + 2), overall);
    fputs("\n", fr);
  }
}

}  // namespace

int run_fenrog(int argc, char **argv) {
  t = time(nullptr);
  fl = stdout;
  fr = stdout;
  fn = stdout;
  fm = stderr;
  read_startup_files();
  parse_command_line(argc, argv);
  set_context(CONTEXT_NONE, nullptr);
  if (df_name == nullptr) error_msg("No data file specified");
  open_output_files();
  check_settings();

  if (mfile != 0) fputs("Reading data\n", fm);
  read_data(df_name);
  raise_frequency_floor();

  const bool scoring = rfile != 0 || nfile != 0;
  if (mfile != 0 && scoring) fputs("Calculating scores and P values\n", fm);
  if (rfile != 0) print_header(fr, "SCORES AND P VALUES", npermu > 0);
  if (nfile != 0) print_header(fn, "SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS", 1);
  if (rfile != 0) print_result_heading();
  if (nfile != 0) print_null_heading();
  if (scoring) score_markers();
  if (rfile == 2) fclose(fr);
  if (nfile == 2) fclose(fn);

  if (lfile != 0) list_patterns();
  if (mfile != 0) fprintf(fm, "Max. dynamic memory consumption: %lu\n", static_cast<unsigned long>(mem_max_consumption));
  if (lfile == 2) fclose(fl);
  if (mfile == 2) fclose(fm);
  dispose_data();
  if (mem_allocated != 0) fprintf(stderr, "MEMORY LEAK %lu\n", static_cast<unsigned long>(mem_allocated));
  return 0;
}

#ifndef FENROG_NO_ENTRY
int main(int argc, char **argv) { return run_fenrog(argc, argv); }
#endif
