/*
 * Runs one analysis from start to finish: settings come from startup files and the command line,
 * the data are read, marker scores and null distributions are written, then patterns are searched
 * and listed. The steps share globals: four output streams, the settings, the marker arrays and a
 * format buffer. The aligned pattern list is made in two passes, because its column widths depend
 * on the patterns found: compute_layout measures them, then the heading and row printers follow
 * its widths. With a field separator the list is written unpadded instead. The order in run_fenrog
 * matters, since headers print counts known after the data are read.
 */
#include "main.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include <sys/stat.h>

// Pattern list, results, null distributions and messages, in this order. run_fenrog points them at
// stdout or stderr, and open_output_files replaces those whose mode is 2; the replaced ones alone
// are closed at the end.
FILE *fl = nullptr;
FILE *fr = nullptr;
FILE *fn = nullptr;
FILE *fm = nullptr;
time_t t = 0;
// Holds the printf format built last. The next build overwrites it, so a returned format must be
// used up before another is asked for, and one call must not take two of them.
char fmt[FMT_SIZE];

// ---------------------------------------------------------------------------
// Number formats

namespace {

// Formats that do not fit the 16 bytes of fmt (only for absurd widths or
// precisions) are built here instead, so the printed text stays the same.
char wide_fmt[64];

// The pattern is a printf format that itself produces a printf format, so a doubled percent sign
// comes out as one. snprintf reports the length it needed, terminator not included, so 16 or more
// means the text was cut and is built again in the larger buffer.
template <typename... Args>
const char *build_format(const char *pattern, Args... args) {
  const int n = snprintf(fmt, sizeof fmt, pattern, args...);
  if (n >= 0 && n < static_cast<int>(sizeof fmt)) return fmt;
  snprintf(wide_fmt, sizeof wide_fmt, pattern, args...);
  return wide_fmt;
}

}  // namespace

const char *format_string(int w) { return build_format("%%%ds", w); }
// Precision is the first argument but the second number in the format: p = 3 and w = 15 give
// %15.3f.
const char *format_float(int p, int w) { return build_format("%%%d.%df", w, p); }
const char *format_int(int w) { return build_format("%%%dld", w); }
int max(int a, int b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// Report header

namespace {

int text_length(const char *s) { return static_cast<int>(strlen(s)); }

// The value is right-aligned in at least 32 columns; a longer one widens the line instead of being
// cut. It must not be null, as strlen reads it. Field indices count from 0 and are shown from 1,
// so 4 prints as (5).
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
  // ctime ends its text with a newline, so the # that follows starts the next line instead of
  // ending this one.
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

// ---------------------------------------------------------------------------
// Pattern list report

namespace {

// The values are indices into headings, info_width and largest, so a new entry must take the
// matching place in headings and raise NINFO.
enum class Info { aff, ctr, fa, fc, conf, ma, mc, na, nc };

constexpr Info long_info[] = {Info::aff, Info::ctr, Info::fa, Info::fc, Info::conf};
constexpr Info short_info[] = {Info::fa, Info::fc};
constexpr Info abs_info[] = {Info::ma, Info::mc, Info::na, Info::nc};
constexpr int NINFO = 9;

// The information columns of pattern_info, in the order they are printed.
std::span<const Info> info_columns() {
  switch (pattern_info) {
    case 1: return long_info;
    case 2: return short_info;
    case 3: return abs_info;
    default: return {};
  }
}

const char *info_heading(Info c) {
  static constexpr const char *headings[NINFO] = {"AFF", "CTR", "F(A)", "F(C)", "CONF", "MA", "MC", "NA", "NC"};
  return headings[static_cast<int>(c)];
}

bool is_ratio(Info c) { return c == Info::fa || c == Info::fc || c == Info::conf; }

// A relative frequency: numerator and denominator.
struct Ratio {
  long num;
  long den;
};

// With 30 of 100 affected and 10 controls having the pattern, F(A) is 30/100 and CONF is 30/(30 +
// 10) = 0.75. CONF is the default branch, so a count column passed here would be treated as CONF;
// print_info_value tests is_ratio first. Sums are formed as long.
Ratio info_ratio(Info c, const ListedPattern &p) {
  switch (c) {
    case Info::fa: return {p.aff_with, static_cast<long>(p.aff_with) + p.aff_without};
    case Info::fc: return {p.ctr_with, static_cast<long>(p.ctr_with) + p.ctr_without};
    default: return {p.aff_with, static_cast<long>(p.aff_with) + p.ctr_with};
  }
}

long info_count(Info c, const ListedPattern &p) {
  switch (c) {
    case Info::aff: return static_cast<long>(p.aff_with) + p.aff_without;
    case Info::ctr: return static_cast<long>(p.ctr_with) + p.ctr_without;
    case Info::ma: return p.aff_with;
    case Info::mc: return p.ctr_with;
    case Info::na: return p.aff_without;
    default: return p.ctr_without;
  }
}

// Text written for a relative frequency whose denominator is 0.
constexpr const char *NOT_AVAILABLE = "n/a";

// Writes an information value right-aligned in width (1: no padding);
// returns the number of characters written.
int print_info_value(Info c, const ListedPattern &p, int width) {
  if (!is_ratio(c)) return fprintf(fl, format_int(width), info_count(c, p));
  const Ratio r = info_ratio(c, p);
  // A group without members gives a zero denominator and prints as text instead of being divided.
  // The three characters fit, as compute_layout gives a ratio at least four columns.
  if (r.den == 0) return fprintf(fl, format_string(width), NOT_AVAILABLE);
  return fprintf(fl, format_float(precision, width), static_cast<double>(r.num) / static_cast<double>(r.den));
}

// 120 goes to 12 and then 1, which gives 3. Counting starts at 1 so that 0 still takes one column.
int digits(long x) {
  int n = 1;
  for (; x > 9; x /= 10) ++n;
  return n;
}

bool is_vertical() { return marker_output == 2 || marker_output == 4; }

// Blanks between columns: field_spacing, or 1 when it is 0.
int spacing() { return field_spacing != 0 ? field_spacing : 1; }

// Length of a chi-squared value as printed: the digits of its integer
// part, the point and the decimals. Taken from the printed text, so that a
// value that rounds up to a further digit still fits its column.
int printed_chi2_length(double chi2) { return snprintf(nullptr, 0, format_float(precision, 1), chi2); }

// The layout of the formatted list: widths of the information columns
// and of CHI^2 (marker fields live in mk_field_width and mk_pos).
struct ListLayout {
  int info_width[NINFO] = {};
  int chi2_width = 0;
  int row_length = 0;  // length of a row, and of the "=" rule
};

// A line of the formatted list, written with its current column known.
class Line {
 public:
  // The column advances by what was printed, not by width, so text wider than its field still
  // leaves a correct position for the next pad_to.
  void field(const char *s, int width) { column_ += fprintf(fl, format_string(width), s); }
  void pad_to(int32_t target) {
    for (; column_ < target; ++column_) fputc(' ', fl);
  }
  // The gap after a column: field_spacing blanks, at least one.
  void gap() { column_ += fprintf(fl, "%*s", spacing(), ""); }
  // Moves to the start of marker j's field.
  void to_marker_field(int32_t j) {
    // Vertical layouts go by absolute position, because neighbouring fields may touch. The others
    // need just the gap, since compute_layout placed their fields exactly one gap apart.
    if (is_vertical())
      pad_to(mk_pos[j]);
    else
      gap();
  }
  void end() {
    fputc('\n', fl);
    column_ = 0;
  }
  void track(int written) { column_ += written; }

 private:
  int column_ = 0;
};

// Last column of marker j's field, counted from 0: position 12 and width 3 end at 14.
// One-character labels go here so that they stand above right-aligned alleles.
int32_t field_end(int32_t j) { return mk_pos[j] + mk_field_width[j] - 1; }

// Label text of marker j in the separated heading: its name, or its
// number when the data have no names.
void print_separated_marker_label(int32_t j) {
  if (title_line != 0)
    fprintf(fl, "%c%s", field_separator, mk_name[j]);
  else
    fprintf(fl, "%c%ld", field_separator, static_cast<long>(j) + 1);
}

const char *allele_text(const ListedPattern &p, int32_t j) {
  // With start 5 and length 3, markers 5 to 7 read alleles[0] to alleles[2]; markers 4 and 8 get
  // the dash.
  if (j < p.start || j - p.start >= p.length) return "-";
  return allele_to_asc(p.alleles[j - p.start]);
}

// Needs the finished pattern list. The first loop starts the marker fields at the width of their
// labels, the second widens fields and columns to fit the patterns, and the last turns widths into
// positions. mk_field_width and mk_pos are overwritten on the way.
ListLayout compute_layout() {
  ListLayout layout;
  layout.chi2_width = max(5, precision + 1 + digits(0));  // the width of a value of 0
  long largest[NINFO] = {};
  for (int32_t j = 0; j < nmarkers; ++j) {
    if (marker_output == 1)
      mk_field_width[j] = mk_name_length[j];
    else if (marker_output == 3)
      mk_field_width[j] = digits(static_cast<long>(j) + 1);
    else
      mk_field_width[j] = 1;
  }
  for (int32_t k = 0; k < pattern_list_size; ++k) {
    const ListedPattern &p = *get_pattern(k);
    for (const Info c : info_columns())
      if (!is_ratio(c)) largest[static_cast<int>(c)] = std::max(largest[static_cast<int>(c)], info_count(c, p));
    layout.chi2_width = max(layout.chi2_width, printed_chi2_length(p.chi2));
    for (int32_t q = 0; q < p.length; ++q) {
      int32_t &w = mk_field_width[p.start + q];
      w = max(w, allele_length(p.alleles[q]));
    }
  }
  const int s = spacing();
  // The information columns added below stand before CHI^2 in a row, but the sum, and so the first
  // marker's position, is the same in either order.
  int32_t pos = layout.chi2_width + s;
  for (const Info c : info_columns()) {
    // A ratio lies between 0 and 1, so precision + 2 covers its digit, the point and the decimals;
    // 4 is the length of headings such as F(A). A count takes the wider of its heading and the
    // largest value found.
    const int w = is_ratio(c) ? max(4, precision + 2)
                              : max(static_cast<int>(strlen(info_heading(c))), digits(largest[static_cast<int>(c)]));
    layout.info_width[static_cast<int>(c)] = w;
    pos += w + s;
  }
  for (int32_t j = 0; j < nmarkers; ++j) {
    if (j > 0) {
      // Single-character fields of the vertical layouts stand side by
      // side when no spacing is asked for.
      const bool side_by_side =
          field_spacing == 0 && is_vertical() && mk_field_width[j - 1] == 1 && mk_field_width[j] == 1;
      // With field_spacing 0, a one-character field at 10 puts a one-character neighbour at 11,
      // but a two-character one at 10 + 1 + 1 = 12, because s is then 1.
      pos = side_by_side ? mk_pos[j - 1] + 1 : mk_pos[j - 1] + mk_field_width[j - 1] + s;
    }
    mk_pos[j] = pos;
  }
  // Columns count from 0, hence the + 1. Without markers, pos still includes the gap after CHI^2,
  // which is taken off.
  layout.row_length = nmarkers > 0 ? field_end(nmarkers - 1) + 1 : pos - s;
  return layout;
}

// Names stand upright, one character per line and aligned at the bottom. k counts from the end of
// a name: for rs12, k = 4 prints r and k = 2 prints 1, while a shorter name prints blanks until k
// reaches its length. The last character is left to print_formatted_heading, which puts it on the
// CHI^2 line.
void print_vertical_name_labels() {
  for (int32_t k = max_mk_name_length; k >= 2; --k) {
    Line line;
    for (int32_t j = 0; j < nmarkers; ++j) {
      line.pad_to(field_end(j));
      const char c = mk_name_length[j] >= k ? mk_name[j][mk_name_length[j] - k] : ' ';
      line.track(fprintf(fl, "%c", c));
    }
    line.end();
  }
}

// One label for ten markers: 10+ begins above the 0 that the heading line prints for marker 10,
// and the digits after it count on, so a 3 following 10+ is marker 13.
void print_compressed_number_labels() {
  Line line;
  line.pad_to(nmarkers > 0 ? mk_pos[0] : 0);
  for (int32_t j = 9; j < nmarkers; j += 10) {
    line.pad_to(field_end(j));
    line.track(fprintf(fl, "%ld+", static_cast<long>(j) + 1));
  }
  line.end();
}

void print_formatted_heading(const ListLayout &layout) {
  if (marker_output == 2 && max_mk_name_length > 1) print_vertical_name_labels();
  if (marker_output == 4) print_compressed_number_labels();
  Line line;
  for (const Info c : info_columns()) {
    line.field(info_heading(c), layout.info_width[static_cast<int>(c)]);
    line.gap();
  }
  line.field("CHI^2", layout.chi2_width);
  for (int32_t j = 0; j < nmarkers; ++j) {
    switch (marker_output) {
      case 1:
        line.gap();
        line.field(mk_name[j], mk_field_width[j]);
        break;
      case 3:
        line.gap();
        line.track(fprintf(fl, format_int(mk_field_width[j]), static_cast<long>(j) + 1));
        break;
      case 2:
        line.pad_to(field_end(j));
        line.track(fprintf(fl, "%c", mk_name_length[j] > 0 ? mk_name[j][mk_name_length[j] - 1] : ' '));
        break;
      case 4:
        line.pad_to(field_end(j));
        line.track(fprintf(fl, "%d", static_cast<int>((j + 1) % 10)));
        break;
      // Other values leave the markers unlabelled; the rows still print their alleles.
      default: break;
    }
  }
  line.end();
  for (int k = 0; k < layout.row_length; ++k) fputc('=', fl);
  fputc('\n', fl);
}

void print_formatted_row(const ListLayout &layout, const ListedPattern &p) {
  Line line;
  for (const Info c : info_columns()) {
    line.track(print_info_value(c, p, layout.info_width[static_cast<int>(c)]));
    line.gap();
  }
  line.track(fprintf(fl, format_float(precision, layout.chi2_width), p.chi2));
  for (int32_t j = 0; j < nmarkers; ++j) {
    line.to_marker_field(j);
    line.field(allele_text(p, j), mk_field_width[j]);
  }
  line.end();
}

void print_separated_heading() {
  for (const Info c : info_columns()) fprintf(fl, "%s%c", info_heading(c), field_separator);
  fputs("CHI^2", fl);
  for (int32_t j = 0; j < nmarkers; ++j) print_separated_marker_label(j);
  fputs("\n", fl);
}

void print_separated_row(const ListedPattern &p) {
  for (const Info c : info_columns()) {
    print_info_value(c, p, 1);
    fputc(field_separator, fl);
  }
  fprintf(fl, format_float(precision, 1), p.chi2);
  for (int32_t j = 0; j < nmarkers; ++j) fprintf(fl, "%c%s", field_separator, allele_text(p, j));
  fputs("\n", fl);
}

// The list must be allocated before the first find_patterns and finalized after the last; the
// layout and row printers read it after that. The carriage return keeps progress on one line.
void search_patterns() {
  alloc_pattern_list();
  for (int32_t i = 0; i < nmarkers; ++i) {
    if (mfile != 0) fprintf(fm, "at marker %ld/%ld\r", static_cast<long>(i) + 1, static_cast<long>(nmarkers));
    find_patterns(i, status);
  }
  if (mfile != 0) fputs("\n", fm);
  finalize_pattern_list();
}

}  // namespace

void list_patterns() {
  if (mfile != 0) fputs("Listing patterns\n", fm);
  // The full header is used when the list has its own file or stdout carries no other report.
  // Otherwise an earlier report has already had its header there, and a section title is enough.
  if (lfile == 2 || (rfile != 1 && nfile != 1))
    print_header(fl, "PATTERNS", 0);
  else
    fputs("#\n#\n# PATTERNS\n#\n", fl);
  search_patterns();
  if (field_separator == '\0') {
    const ListLayout layout = compute_layout();
    print_formatted_heading(layout);
    for (int32_t k = 0; k < pattern_list_size; ++k) print_formatted_row(layout, *get_pattern(k));
  } else {
    print_separated_heading();
    for (int32_t k = 0; k < pattern_list_size; ++k) print_separated_row(*get_pattern(k));
  }
  if (header != 0) {
    fputs("#\n", fl);
    fprintf(fl, "# Frequent patterns                   %10ld\n", static_cast<long>(nallpatterns));
    fprintf(fl, "# Strongly associated patterns        %10ld\n", static_cast<long>(npatterns));
  }
  free_pattern_list();
}

// ---------------------------------------------------------------------------
// Run sequence

char message_end() { return mfile == 1 ? '\r' : '\n'; }

namespace {

// The file named in the environment is read first, then the one in the working directory, and
// run_fenrog parses the command line after both. The working directory file is opened here just to
// see whether it exists and can be read.
void read_startup_files() {
  const char *profile = getenv("FENROG_PROFILE");
  if (profile != nullptr && profile[0] != '\0') read_parameters(profile);
  if (FILE *f = fopen("fenrog_profile.txt", "r")) {
    fclose(f);
    read_parameters("fenrog_profile.txt");
  }
}

// Whether two names denote one existing file.
bool same_file(const char *a, const char *b) {
  struct stat sa;
  struct stat sb;
  // An output that does not exist yet makes stat fail and counts as different. Comparing device
  // and inode instead of names also catches links and other spellings of a path.
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FILE *open_output(const char *name, const char *failure, bool line_buffered) {
  // Opening for writing empties the file: never do that to the data file.
  if (same_file(name, df_name)) error_msg2("Output file %s is the data file", name);
  FILE *f = fopen(name, "w");
  if (f == nullptr) error_msg2(failure, name);
  // Must come before the first write to the stream. This point relies on error_msg2 not returning,
  // since f would be null after a failed fopen.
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
    // Without names to print, the name layouts become their number counterparts, 1 to 3 and 2 to
    // 4.
    if (marker_output == 1) marker_output = 3;
    if (marker_output == 2) marker_output = 4;
  }
  if (min_chi2 == -1.0) error_msg("Chi-squared threshold not given");
  if (max_length == 0) error_msg("Max. pattern length not given");
  if (lfile == 0 && nfile == 0 && rfile == 0) error_msg("All outputs suppressed");
  if (nfile != 0 && npermu == 0) error_msg("No permutation count given while null distribution output enabled");
  // score_markers writes a result row and a null row in turn for each marker, so on one stream the
  // two tables would be interleaved.
  if (rfile == 1 && nfile == 1) error_msg("Cannot output results and null distributions to stdout at the same time");
}

// In pessimistic matching a pattern needs at least the number of carriers
// at which a pattern carried by affected genotypes only reaches the
// chi-squared threshold.
void raise_frequency_floor() {
  if (matching_mode != 0) return;
  const long double n = ngenos;
  // With k affected carriers and no control carriers, chi-squared is n * k * nctr / (naff * (n -
  // k)); setting it to min_chi2 and solving for k gives f. For 50 affected, 50 controls and a
  // threshold of 10, f is 50000 / 5500 = 9.09.
  const long double f = static_cast<long double>(min_chi2) * naff * n /
                        (static_cast<long double>(min_chi2) * naff + static_cast<long double>(nctr) * n);
  // Subtracting the truncated rest rounds f up: 100 - 90 = 10 in that example, where 9 carriers
  // reach 9.89 and 10 reach 11.1. A min_freq that is already higher stays.
  if (f > min_freq) min_freq = static_cast<int32_t>(n - truncl(n - f));
}

// A width smaller than the text has no effect, so the Marker heading takes at least 7 columns and
// the P value heading at least 14. These match the 6 + 1 and 13 + 1 in print_result_row; change
// both together.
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
  // One column per nd_step permutations, headed by its index as a fraction: 1000 permutations in
  // steps of 250 give 0, 0.25, 0.5 and 0.75. nd_step must be positive for the loop to end.
  for (int64_t j = 0; j < npermu; j += nd_step) {
    fputc(s, fn);
    fprintf(fn, format_float(precision, 1), static_cast<double>(j) / npermu);
  }
  fputs("\n", fn);
}

void print_null_row(int32_t i) {
  const char s = null_separator();
  fprintf(fn, "%ld", static_cast<long>(i) + 1);
  if (title_line != 0) fprintf(fn, "%c%s", s, mk_name[i]);
  // Uses the heading's steps, so both have the same number of score columns. get_permu_score takes
  // no marker, so the row has to be written right after calculate_local_pvalues has run for marker
  // i.
  for (int64_t j = 0; j < npermu; j += nd_step)
    fprintf(fn, "%c%ld", s, static_cast<long>(get_permu_score(static_cast<int32_t>(j))));
  fputs("\n", fn);
}

void score_markers() {
  alloc_permu();
  // Marker progress is shown in runs without permutations, and on stderr just when neither table
  // goes to stdout, because both may appear on one terminal.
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
  // Has to precede open_output_files, which passes df_name to stat.
  if (df_name == nullptr) error_msg("No data file specified");
  open_output_files();
  check_settings();

  if (mfile != 0) fputs("Reading data\n", fm);
  read_data(df_name);
  // Needs the genotype counts from read_data, and must come before the headers, which print
  // min_freq.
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
  // By now the data and the pattern list have been released, so a nonzero count is memory still
  // held. stderr is used because fm may be closed.
  if (mem_allocated != 0) fprintf(stderr, "MEMORY LEAK %lu\n", static_cast<unsigned long>(mem_allocated));
  return 0;
}

#ifndef FENROG_NO_ENTRY
// Left out when FENROG_NO_ENTRY is defined, so that a program with its own main can call
// run_fenrog.
int main(int argc, char **argv) { return run_fenrog(argc, argv); }
#endif
