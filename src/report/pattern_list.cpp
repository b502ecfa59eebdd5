// The pattern list report: the search over all markers and the list in
// its formatted or separated layout.
#include "report/report.h"
#include "report/tables.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "run/pipeline.h"

// ---------------------------------------------------------------------------
// Pattern list report

namespace {

enum class Info { aff, ctr, fa, fc, conf, ma, mc, na, nc };

constexpr Info long_info[] = {Info::aff, Info::ctr, Info::fa, Info::fc, Info::conf};
constexpr Info short_info[] = {Info::fa, Info::fc};
constexpr Info abs_info[] = {Info::ma, Info::mc, Info::na, Info::nc};
constexpr int NINFO = 9;

// The information columns of pattern_info, in the order they are printed.
std::span<const Info> info_columns() {
  switch (settings().output.pattern_info) {
    case PatternInfo::long_frequencies: return long_info;
    case PatternInfo::short_frequencies: return short_info;
    case PatternInfo::absolute: return abs_info;
    case PatternInfo::chi2: break;
  }
  return {};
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


int digits(long x) {
  int n = 1;
  for (; x > 9; x /= 10) ++n;
  return n;
}

bool is_vertical() { return settings().output.marker_output == MarkerOutput::vertical || settings().output.marker_output == MarkerOutput::compressed; }

// Blanks between columns: field_spacing, or 1 when it is 0.
int spacing() { return settings().output.field_spacing != 0 ? settings().output.field_spacing : 1; }

// Length of a chi-squared value as printed: the digits of its integer
// part, the point and the decimals. Taken from the printed text, so that a
// value that rounds up to a further digit still fits its column.
int printed_chi2_length(double chi2) { return snprintf(nullptr, 0, format_float(settings().output.precision, 1), chi2); }

// The layout of the formatted list: widths of the information columns
// and of CHI^2 (marker fields live in mk_field_width and mk_pos).
struct ListLayout {
  int info_width[NINFO] = {};
  int chi2_width = 0;
  int row_length = 0;  // length of a row, and of the "=" rule
  // Each marker's column: where its field starts, and its width.
  AccountedVector<int32_t> pos;
  AccountedVector<int32_t> width;
  int32_t field_end(int32_t j) const { return pos[static_cast<size_t>(j)] + width[static_cast<size_t>(j)] - 1; }
};

// A line of the formatted list, made in a text with its current column
// known and written whole at its end.
class Line {
 public:
  // The text right-aligned in width columns, as "%<width>s" writes it.
  void field(const char *s, int width) {
    const size_t n = strlen(s);
    if (static_cast<int64_t>(n) < width) blanks(width - static_cast<int>(n));
    text_.append(s, n);
  }
  void character(char c) { text_ += c; }
  // As fprintf would write it.
  void print(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const size_t at = text_.size();
    constexpr size_t ROOM = 64;
    text_.resize(at + ROOM + 1);
    const int n = vsnprintf(text_.data() + at, ROOM + 1, format, args);
    va_end(args);
    if (n > static_cast<int>(ROOM)) {
      text_.resize(at + static_cast<size_t>(n) + 1);
      vsnprintf(text_.data() + at, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    text_.resize(at + static_cast<size_t>(n > 0 ? n : 0));
  }
  void pad_to(int32_t target) {
    if (column() < target) blanks(target - column());
  }
  // The gap after a column: field_spacing blanks, at least one.
  void gap() { blanks(spacing()); }
  // Moves to the start of marker j's field.
  void to_marker_field(const ListLayout &layout, int32_t j) {
    if (is_vertical())
      pad_to(layout.pos[static_cast<size_t>(j)]);
    else
      gap();
  }
  void end() {
    text_ += '\n';
    fwrite(text_.data(), 1, text_.size(), fl);
    text_.clear();
  }

 private:
  int32_t column() const { return static_cast<int32_t>(text_.size()); }
  void blanks(int count) { text_.append(static_cast<size_t>(count), ' '); }

  AccountedString text_;
};

// An information value right-aligned in width (1: no padding).
void print_info_value(Info c, const ListedPattern &p, int width, Line &line) {
  if (!is_ratio(c)) return line.print(format_int(width), info_count(c, p));
  const Ratio r = info_ratio(c, p);
  if (r.den == 0) return line.print(format_string(width), NOT_AVAILABLE);
  line.print(format_float(settings().output.precision, width), static_cast<double>(r.num) / static_cast<double>(r.den));
}

// Label text of marker j in the separated heading: its name, or its
// number when the data have no names.
void print_separated_marker_label(int32_t j) {
  if (settings().input.title_line != 0)
    fprintf(fl, "%c%s", settings().output.field_separator, data().name(j));
  else
    fprintf(fl, "%c%ld", settings().output.field_separator, static_cast<long>(j) + 1);
}

const char *allele_text(const ListedPattern &p, int32_t j) {
  if (j < p.start || j - p.start >= p.length) return "-";
  return data().allele_text(j, p.alleles[j - p.start]);
}

ListLayout compute_layout() {
  ListLayout layout;
  layout.chi2_width = max(5, settings().output.precision + 1 + digits(0));  // the width of a value of 0
  long largest[NINFO] = {};
  AccountedVector<int32_t> &mk_pos = layout.pos;
  AccountedVector<int32_t> &mk_field_width = layout.width;
  mk_pos.resize(static_cast<size_t>(data().nmarkers));
  mk_field_width.resize(static_cast<size_t>(data().nmarkers));
  for (int32_t j = 0; j < data().nmarkers; ++j) {
    if (settings().output.marker_output == MarkerOutput::horizontal)
      mk_field_width[static_cast<size_t>(j)] = data().name_length(j);
    else if (settings().output.marker_output == MarkerOutput::numbers)
      mk_field_width[static_cast<size_t>(j)] = digits(static_cast<long>(j) + 1);
    else
      mk_field_width[static_cast<size_t>(j)] = 1;
  }
  for (int32_t k = 0; k < tree_state::listed_patterns(); ++k) {
    const ListedPattern &p = *get_pattern(k);
    for (const Info c : info_columns())
      if (!is_ratio(c)) largest[static_cast<int>(c)] = std::max(largest[static_cast<int>(c)], info_count(c, p));
    layout.chi2_width = max(layout.chi2_width, printed_chi2_length(p.chi2));
    for (int32_t q = 0; q < p.length; ++q) {
      int32_t &w = mk_field_width[static_cast<size_t>(p.start + q)];
      w = max(w, static_cast<int32_t>(strlen(data().allele_text(p.start + q, p.alleles[q]))));
    }
  }
  const int s = spacing();
  // Columns are counted in 64 bits; a row must stay within the int
  // columns that the printing tracks.
  const auto column = [](int64_t c) {
    if (c > INT32_MAX) error_msg("Pattern list rows too long for the formatted layout");
    return static_cast<int32_t>(c);
  };
  int64_t pos = int64_t{layout.chi2_width} + s;
  for (const Info c : info_columns()) {
    const int w = is_ratio(c) ? max(4, settings().output.precision + 2)
                              : max(static_cast<int>(strlen(info_heading(c))), digits(largest[static_cast<int>(c)]));
    layout.info_width[static_cast<int>(c)] = w;
    pos += int64_t{w} + s;
  }
  for (int32_t j = 0; j < data().nmarkers; ++j) {
    if (j > 0) {
      // Single-character fields of the vertical layouts stand side by
      // side when no spacing is asked for.
      const bool side_by_side =
          settings().output.field_spacing == 0 && is_vertical() && mk_field_width[static_cast<size_t>(j - 1)] == 1 && mk_field_width[static_cast<size_t>(j)] == 1;
      pos = side_by_side ? int64_t{mk_pos[static_cast<size_t>(j - 1)]} + 1 : int64_t{mk_pos[static_cast<size_t>(j - 1)]} + mk_field_width[static_cast<size_t>(j - 1)] + s;
    }
    mk_pos[static_cast<size_t>(j)] = column(pos);
  }
  layout.row_length = column(data().nmarkers > 0 ? int64_t{mk_pos.back()} + mk_field_width.back() : pos - s);
  return layout;
}

void print_vertical_name_labels(const ListLayout &layout) {
  for (int32_t k = data().max_name_length(); k >= 2; --k) {
    Line line;
    for (int32_t j = 0; j < data().nmarkers; ++j) {
      line.pad_to(layout.field_end(j));
      const char c = data().name_length(j) >= k ? data().name(j)[data().name_length(j) - k] : ' ';
      line.character(c);
    }
    line.end();
  }
}

void print_compressed_number_labels(const ListLayout &layout) {
  Line line;
  line.pad_to(data().nmarkers > 0 ? layout.pos[0] : 0);
  for (int32_t j = 9; j < data().nmarkers; j += 10) {
    line.pad_to(layout.field_end(j));
    line.print("%ld+", static_cast<long>(j) + 1);
  }
  line.end();
}

void print_formatted_heading(const ListLayout &layout) {
  if (settings().output.marker_output == MarkerOutput::vertical && data().max_name_length() > 1) print_vertical_name_labels(layout);
  if (settings().output.marker_output == MarkerOutput::compressed) print_compressed_number_labels(layout);
  Line line;
  for (const Info c : info_columns()) {
    line.field(info_heading(c), layout.info_width[static_cast<int>(c)]);
    line.gap();
  }
  line.field("CHI^2", layout.chi2_width);
  for (int32_t j = 0; j < data().nmarkers; ++j) {
    switch (settings().output.marker_output) {
      case MarkerOutput::horizontal:
        line.gap();
        line.field(data().name(j), layout.width[static_cast<size_t>(j)]);
        break;
      case MarkerOutput::numbers:
        line.gap();
        line.print(format_int(layout.width[static_cast<size_t>(j)]), static_cast<long>(j) + 1);
        break;
      case MarkerOutput::vertical:
        line.pad_to(layout.field_end(j));
        line.character(data().name_length(j) > 0 ? data().name(j)[data().name_length(j) - 1] : ' ');
        break;
      case MarkerOutput::compressed:
        line.pad_to(layout.field_end(j));
        line.character(static_cast<char>('0' + (j + 1) % 10));
        break;
      case MarkerOutput::none: break;
    }
  }
  line.end();
  for (int k = 0; k < layout.row_length; ++k) fputc('=', fl);
  fputc('\n', fl);
}

void print_formatted_row(const ListLayout &layout, const ListedPattern &p) {
  Line line;
  for (const Info c : info_columns()) {
    print_info_value(c, p, layout.info_width[static_cast<int>(c)], line);
    line.gap();
  }
  line.print(format_float(settings().output.precision, layout.chi2_width), p.chi2);
  for (int32_t j = 0; j < data().nmarkers; ++j) {
    line.to_marker_field(layout, j);
    line.field(allele_text(p, j), layout.width[static_cast<size_t>(j)]);
  }
  line.end();
}

void print_separated_heading() {
  for (const Info c : info_columns()) fprintf(fl, "%s%c", info_heading(c), settings().output.field_separator);
  fputs("CHI^2", fl);
  for (int32_t j = 0; j < data().nmarkers; ++j) print_separated_marker_label(j);
  fputs("\n", fl);
}

void print_separated_row(const ListedPattern &p) {
  Line line;
  for (const Info c : info_columns()) {
    print_info_value(c, p, 1, line);
    line.character(settings().output.field_separator);
  }
  line.print(format_float(settings().output.precision, 1), p.chi2);
  for (int32_t j = 0; j < data().nmarkers; ++j) {
    line.character(settings().output.field_separator);
    line.field(allele_text(p, j), 0);
  }
  line.end();
}

// Searches every marker's tree, unless the scoring phase has done so; the
// progress is the same either way.
void search_patterns(bool searched) {
  if (!searched) alloc_pattern_heap();
  std::optional<MarkerPipeline> search;
  if (!searched) search.emplace(MarkerJob::search, nullptr, worker_count(), MarkerRange{0, data().nmarkers}, MarkerRange{0, data().nmarkers});
  for (int32_t i = 0; i < data().nmarkers; ++i) {
    if (settings().output.mfile.mode != Destination::suppressed) fprintf(fm, "at marker %ld/%ld\r", static_cast<long>(i) + 1, static_cast<long>(data().nmarkers));
    if (search) search->take(i).offers.replay();
  }
  if (settings().output.mfile.mode != Destination::suppressed) fputs("\n", fm);
  finalize_pattern_list();
}

void print_list_heading() {
  if (settings().output.lfile.mode == Destination::file || (settings().output.rfile.mode != Destination::standard && settings().output.nfile.mode != Destination::standard))
    print_header(fl, "PATTERNS", 0);
  else
    fputs("#\n#\n# PATTERNS\n#\n", fl);
}

void print_list() {
  if (settings().output.field_separator == '\0') {
    const ListLayout layout = compute_layout();
    print_formatted_heading(layout);
    for (int32_t k = 0; k < tree_state::listed_patterns(); ++k) print_formatted_row(layout, *get_pattern(k));
  } else {
    print_separated_heading();
    for (int32_t k = 0; k < tree_state::listed_patterns(); ++k) print_separated_row(*get_pattern(k));
  }
  if (settings().output.header != 0) {
    fputs("#\n", fl);
    fprintf(fl, "# Frequent patterns                   %10ld\n", static_cast<long>(nallpatterns));
    fprintf(fl, "# Strongly associated patterns        %10ld\n", static_cast<long>(npatterns));
  }
}

}  // namespace

void list_patterns(bool searched) {
  if (settings().output.mfile.mode != Destination::suppressed) fputs("Listing patterns\n", fm);
  if (settings().output.lfile.mode != Destination::suppressed) print_list_heading();
  search_patterns(searched);
  if (settings().output.lfile.mode != Destination::suppressed) print_list();
  if (settings().output.ptfile.mode != Destination::suppressed) print_pattern_table(fpt);
  free_pattern_heap();
}
