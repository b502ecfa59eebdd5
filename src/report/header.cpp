// Number formats and the header block of every report.
#include "report/report.h"

#include <cstring>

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
  if (settings().missing.matching_mode == MatchingMode::pessimistic) return "pessimistic";
  if (settings().missing.matching_mode == MatchingMode::conservative) return "conservative";
  return "optimistic";
}

}  // namespace

void print_header(FILE *f, const char *title, int flag) {
  if (settings().output.header == 0) return;
  fputs("# FENRO-G v2.0\n#\n", f);
  fprintf(f, "# Date: %s#\n", ctime(&t));
  fprintf(f, "# %s\n#\n", title);
  fputs("# Input file: ", f);
  fprintf(f, format_string(max(text_length(settings().input.df_name), 34)), settings().input.df_name);
  if (settings().input.title_line != 0) {
    fputs("\n", f);
    print_labelled_field(f, "# Status field: ", settings().input.status_label, settings().input.status_field);
    print_labelled_field(f, "# First marker: ", settings().input.first_marker_label, settings().input.first_marker);
    print_labelled_field(f, "# Last marker:  ", settings().input.last_marker_label, settings().input.last_marker);
  } else {
    fprintf(f, "\n# Status field:                           %6ld\n", static_cast<long>(settings().input.status_field) + 1);
    fprintf(f, "# First marker:                           %6ld\n", static_cast<long>(settings().input.first_marker) + 1);
    fprintf(f, "# Last marker:                            %6ld\n", static_cast<long>(settings().input.last_marker) + 1);
  }
  fputs("#\n", f);
  fputs("# Chi-squared threshold:         ", f);
  fprintf(f, format_float(settings().output.precision, 15), settings().mining.min_chi2);
  fprintf(f, "\n# Min. pattern frequency:                 %6ld\n", static_cast<long>(settings().mining.min_freq));
  fprintf(f, "# Max. pattern length:                    %6ld\n", static_cast<long>(settings().mining.max_length));
  if (settings().mining.pattern_mode == PatternMode::gaps) {
    fprintf(f, "# Max. number of gaps:                    %6ld\n", static_cast<long>(settings().mining.max_gaps));
    fprintf(f, "# Max. gap length                         %6ld\n", static_cast<long>(settings().mining.max_gap_length));
  } else {
    fprintf(f, "# Max. number of wildcards:               %6ld\n", static_cast<long>(settings().mining.max_gaps));
  }
  fprintf(f, "# Negative associations:                     %3s\n", settings().mining.positive_only != 0 ? "no" : "yes");
  fprintf(f, "# Pattern matching:                 %12s\n", matching_mode_name());
  if (settings().missing.matching_mode == MatchingMode::optimistic) {
    fprintf(f, "#       Min. matching:                    %6ld\n", static_cast<long>(settings().missing.min_matching));
    fprintf(f, "#       Max. missing:                     %6ld\n", static_cast<long>(settings().missing.max_missing));
  }
  if (flag != 0) {
    fprintf(f, "# Number of permutations:             %10ld\n", static_cast<long>(settings().permutation.npermu));
    fprintf(f, "# Seed for random number generator:   %10u\n", static_cast<unsigned>(settings().permutation.rndseed));
  }
  fprintf(f, "# Number of markers:                  %10ld\n", static_cast<long>(data().nmarkers));
  fputs("# Number of genotypes\n", f);
  fprintf(f, "#      disease-associated:            %10ld\n", static_cast<long>(data().naff));
  fprintf(f, "#      control:                       %10ld\n", static_cast<long>(data().nctr));
  fprintf(f, "#      total:                         %10ld\n", static_cast<long>(data().ngenos));
  fputs("#\n#\n", f);
}
