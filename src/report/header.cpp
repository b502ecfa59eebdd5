// Number formats and the header block of every report.
#include <algorithm>
#include <cstring>

#include "config/options.h"
#include "report/report.h"

// ---------------------------------------------------------------------------
// Number formats

Format make_format(const char *pattern, int a, int b) {
  // A pattern with one conversion ignores b, so callers pass 0 for it. The size bound cuts a
  // format too long for text_.
  Format f;
  snprintf(f.text_, sizeof f.text_, pattern, a, b);
  return f;
}

// The doubled percent sign leaves a literal one: w = 32 gives "%32s".
Format format_string(int w) { return make_format("%%%ds", w, 0); }
// Width comes before precision in a format, hence the swapped arguments: p = 4, w = 15 gives
// "%15.4f".
Format format_float(int p, int w) { return make_format("%%%d.%df", w, p); }
// The "ld" requires a long argument, so callers must cast narrower integers.
Format format_int(int w) { return make_format("%%%dld", w, 0); }

// ---------------------------------------------------------------------------
// Report header

namespace {

int text_length(const char *s) { return static_cast<int>(strlen(s)); }

// Right-aligns value in at least 32 columns; a longer one is printed whole. value must not be
// null, since its length is taken. field is 0-based and printed from 1, so 0 appears as "(1)".
void print_labelled_field(FILE *f, const char *label, const char *value, int32_t field) {
  fputs(label, f);
  fprintf(f, format_string(std::max(text_length(value), 32)), value);
  fprintf(f, " (%ld)\n", static_cast<long>(field) + 1);
}

// Both branches begin with a newline because print_header leaves the input file line open. Without
// a title line only the numbers are printed, and the labels are not read.
void print_fields(FILE *f, const InputSettings &in) {
  if (in.title_line) {
    fputs("\n", f);
    print_labelled_field(f, "# Status field: ", in.status_label, in.status_field);
    print_labelled_field(f, "# First marker: ", in.first_marker_label, in.first_marker);
    print_labelled_field(f, "# Last marker:  ", in.last_marker_label, in.last_marker);
  } else {
    fprintf(f, "\n# Status field:                           %6ld\n", static_cast<long>(in.status_field) + 1);
    fprintf(f, "# First marker:                           %6ld\n", static_cast<long>(in.first_marker) + 1);
    fprintf(f, "# Last marker:                            %6ld\n", static_cast<long>(in.last_marker) + 1);
  }
}

bool shown(const SettingRow &row, const Settings &s, bool with_permutations) {
  switch (row.header.shown) {
    case Shown::always:
      return true;
    case Shown::gaps:
      return s.mining.pattern_mode == PatternMode::gaps;
    case Shown::wildcards:
      return s.mining.pattern_mode == PatternMode::wildcards;
    case Shown::optimistic:
      return s.optimistic();
    case Shown::with_permutations:
      return with_permutations;
    case Shown::within:
      return with_permutations && s.input.within_name != nullptr;
    case Shown::unless_default:
      // Compares only the number member with that of default-constructed settings, so a row using
      // this case needs its value there.
      return row.get(s).number != row.get(Settings{}).number;
  }
  return false;
}

// A settings row of the header: its label, then its value.
void print_setting(FILE *f, const SettingRow &row, const Settings &s) {
  // The row's format selects which member of v is read, so it must agree with the member that the
  // row's get fills.
  const SettingValue v = row.get(s);
  fputs(row.header.label, f);
  switch (row.header.format) {
    case HeaderFormat::real15:
      fprintf(f, format_float(s.output.precision, 15), v.real);
      break;
    case HeaderFormat::int6:
      fprintf(f, "%6ld", static_cast<long>(v.number));
      break;
    case HeaderFormat::int10:
      fprintf(f, "%10ld", static_cast<long>(v.number));
      break;
    case HeaderFormat::unsigned10:
      fprintf(f, "%10u", static_cast<unsigned>(v.number));
      break;
    case HeaderFormat::yes_when_false3:
      // Inverted: a nonzero number prints "no" and 0 prints "yes".
      fprintf(f, "%3s", v.number != 0 ? "no" : "yes");
      break;
    case HeaderFormat::keyword12:
      fprintf(f, "%12s", keyword_word(row, v.number));
      break;
    case HeaderFormat::text12:
      fprintf(f, format_string(std::max(text_length(v.text), 12)), v.text);
      break;
    case HeaderFormat::none:
      break;
  }
  fputc('\n', f);
}

}  // namespace

// Writes nothing at all when the header setting is off, so callers need not test it.
void print_header(FILE *f, const ReportContext &r, const char *title, bool with_permutations) {
  const Settings &s = r.settings;
  if (!s.output.header) return;
  fputs("# FENRO-G v2.0\n#\n", f);
  // The text from ctime ends in a newline, so the "#" after it starts the next line.
  fprintf(f, "# Date: %s#\n", ctime(&r.start));
  fprintf(f, "# %s\n#\n", title);
  fputs("# Input file: ", f);
  fprintf(f, format_string(std::max(text_length(s.input.df_name), 34)), s.input.df_name);
  print_fields(f, s.input);
  fputs("#\n", f);
  // Rows print in the order of header_rows, each one filtered by shown.
  for (const SettingRow *row : header_rows())
    if (shown(*row, s, with_permutations)) print_setting(f, *row, s);
  const Dataset &d = r.data;
  fprintf(f, "# Number of markers:                  %10ld\n", static_cast<long>(d.nmarkers));
  fputs("# Number of genotypes\n", f);
  fprintf(f, "#      disease-associated:            %10ld\n", static_cast<long>(d.naff));
  fprintf(f, "#      control:                       %10ld\n", static_cast<long>(d.nctr));
  fprintf(f, "#      total:                         %10ld\n", static_cast<long>(d.ngenos));
  fputs("#\n#\n", f);
}
