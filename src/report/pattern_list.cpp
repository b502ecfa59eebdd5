// The pattern list report: the list in its formatted or separated layout.
#include "report/pattern_list.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "base/error.h"

// ---------------------------------------------------------------------------
// Pattern list report

namespace {

enum class Info { aff, ctr, fa, fc, conf, ma, mc, na, nc };

constexpr Info long_info[] = {Info::aff, Info::ctr, Info::fa, Info::fc, Info::conf};
constexpr Info short_info[] = {Info::fa, Info::fc};
constexpr Info abs_info[] = {Info::ma, Info::mc, Info::na, Info::nc};
constexpr int NINFO = 9;

// The information columns of pattern_info, in the order they are printed.
std::span<const Info> info_columns(PatternInfo info) {
  switch (info) {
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

// The layout of the formatted list: widths of the information columns
// and of CHI^2, and each marker's column.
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
  // spacing: the blanks of a gap between columns; vertical: whether marker
  // fields stand at fixed columns (the vertical label layouts).
  Line(int spacing, bool vertical) : spacing_(spacing), vertical_(vertical) {}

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
  void gap() { blanks(spacing_); }
  // Moves to the start of marker j's field.
  void to_marker_field(const ListLayout &layout, int32_t j) {
    if (vertical_)
      pad_to(layout.pos[static_cast<size_t>(j)]);
    else
      gap();
  }
  void end(FILE *f) {
    text_ += '\n';
    fwrite(text_.data(), 1, text_.size(), f);
    text_.clear();
  }
  // The text so far, as it stands.
  void append(const char *s, size_t n) { text_.append(s, n); }
  const AccountedString &text() const { return text_; }
  int32_t column() const { return static_cast<int32_t>(text_.size()); }

 private:
  void blanks(int count) { text_.append(static_cast<size_t>(count), ' '); }

  const int spacing_;
  const bool vertical_;
  AccountedString text_;
};

// The marker fields of a formatted row that shows no marker's alleles,
// from the column where they start, and where each marker's part of the
// text starts (nmarkers + 1 offsets): a row is a stretch of them, its
// pattern's fields, and the rest of them.
struct BlankMarkers {
  int32_t column = -1;  // the column they start at (-1: not made yet)
  AccountedString text;
  AccountedVector<size_t> at;
};

// One writing of the list to a file.
class ListWriter {
 public:
  ListWriter(FILE *f, const ReportContext &r, const PatternList &list)
      : f_(f), r_(r), out_(r.settings.output), data_(r.data), list_(list), info_(info_columns(out_.pattern_info)) {}

  void write() {
    if (out_.field_separator == '\0') {
      const ListLayout layout = compute_layout();
      print_formatted_heading(layout);
      BlankMarkers blank;
      for (int32_t k = 0; k < list_.size(); ++k) print_formatted_row(layout, list_[k], blank);
    } else {
      print_separated_heading();
      for (int32_t k = 0; k < list_.size(); ++k) print_separated_row(list_[k]);
    }
    if (out_.header) {
      fputs("#\n", f_);
      fprintf(f_, "# Frequent patterns                   %10ld\n", static_cast<long>(list_.frequent()));
      fprintf(f_, "# Strongly associated patterns        %10ld\n", static_cast<long>(list_.strong()));
    }
  }

 private:
  bool is_vertical() const {
    return out_.marker_output == MarkerOutput::vertical || out_.marker_output == MarkerOutput::compressed;
  }
  // Blanks between columns: field_spacing, or 1 when it is 0.
  int spacing() const { return out_.field_spacing != 0 ? out_.field_spacing : 1; }
  Line line() const { return Line(spacing(), is_vertical()); }

  // Length of a chi-squared value as printed: the digits of its integer
  // part, the point and the decimals. Taken from the printed text, so that
  // a value that rounds up to a further digit still fits its column.
  int printed_chi2_length(double chi2) const { return snprintf(nullptr, 0, format_float(out_.precision, 1), chi2); }

  // An information value right-aligned in width (1: no padding).
  void print_info_value(Info c, const ListedPattern &p, int width, Line &line) const {
    if (!is_ratio(c)) return line.print(format_int(width), info_count(c, p));
    const Ratio q = info_ratio(c, p);
    if (q.den == 0) return line.print(format_string(width), NOT_AVAILABLE);
    line.print(format_float(out_.precision, width), static_cast<double>(q.num) / static_cast<double>(q.den));
  }

  // Label text of marker j in the separated heading: its name, or its
  // number when the data have no names.
  void print_separated_marker_label(int32_t j) const {
    if (r_.settings.input.title_line)
      fprintf(f_, "%c%s", out_.field_separator, data_.name(j));
    else
      fprintf(f_, "%c%ld", out_.field_separator, static_cast<long>(j) + 1);
  }

  AlleleText allele_text(const ListedPattern &p, int32_t j) const {
    if (j < p.start || j - p.start >= p.length) return AlleleText("-");
    return data_.allele_text(j, p.alleles[j - p.start]);
  }

  ListLayout compute_layout() const {
    ListLayout layout;
    layout.chi2_width = std::max(5, out_.precision + 1 + digits(0));  // the width of a value of 0
    long largest[NINFO] = {};
    const size_t nmarkers = static_cast<size_t>(data_.nmarkers);
    AccountedVector<int32_t> &pos = layout.pos;
    AccountedVector<int32_t> &width = layout.width;
    pos.resize(nmarkers);
    width.resize(nmarkers);
    for (size_t j = 0; j < nmarkers; ++j) {
      if (out_.marker_output == MarkerOutput::horizontal)
        width[j] = data_.name_length(static_cast<int32_t>(j));
      else if (out_.marker_output == MarkerOutput::numbers)
        width[j] = digits(static_cast<long>(j) + 1);
      else
        width[j] = 1;
    }
    for (int32_t k = 0; k < list_.size(); ++k) {
      const ListedPattern &p = list_[k];
      for (const Info c : info_)
        if (!is_ratio(c)) largest[static_cast<int>(c)] = std::max(largest[static_cast<int>(c)], info_count(c, p));
      layout.chi2_width = std::max(layout.chi2_width, printed_chi2_length(p.chi2));
      for (int32_t q = 0; q < p.length; ++q) {
        int32_t &w = width[static_cast<size_t>(p.start + q)];
        w = std::max(w, static_cast<int32_t>(strlen(data_.allele_text(p.start + q, p.alleles[q]))));
      }
    }
    const int s = spacing();
    // Columns are counted in 64 bits; a row must stay within the int
    // columns that the printing tracks.
    const auto column = [](int64_t c) {
      if (c > INT32_MAX) error_msg("Pattern list rows too long for the formatted layout");
      return static_cast<int32_t>(c);
    };
    int64_t at = int64_t{layout.chi2_width} + s;
    for (const Info c : info_) {
      const int w = is_ratio(c) ? std::max(4, out_.precision + 2)
                                : std::max(static_cast<int>(strlen(info_heading(c))), digits(largest[static_cast<int>(c)]));
      layout.info_width[static_cast<int>(c)] = w;
      at += int64_t{w} + s;
    }
    for (size_t j = 0; j < nmarkers; ++j) {
      if (j > 0) {
        // Single-character fields of the vertical layouts stand side by
        // side when no spacing is asked for.
        const bool side_by_side = out_.field_spacing == 0 && is_vertical() && width[j - 1] == 1 && width[j] == 1;
        at = side_by_side ? int64_t{pos[j - 1]} + 1 : int64_t{pos[j - 1]} + width[j - 1] + s;
      }
      pos[j] = column(at);
    }
    layout.row_length = column(nmarkers > 0 ? int64_t{pos.back()} + width.back() : at - s);
    return layout;
  }

  void print_vertical_name_labels(const ListLayout &layout) const {
    for (int32_t k = data_.max_name_length(); k >= 2; --k) {
      Line l = line();
      for (int32_t j = 0; j < data_.nmarkers; ++j) {
        l.pad_to(layout.field_end(j));
        const char c = data_.name_length(j) >= k ? data_.name(j)[data_.name_length(j) - k] : ' ';
        l.character(c);
      }
      l.end(f_);
    }
  }

  void print_compressed_number_labels(const ListLayout &layout) const {
    Line l = line();
    l.pad_to(data_.nmarkers > 0 ? layout.pos[0] : 0);
    for (int32_t j = 9; j < data_.nmarkers; j += 10) {
      l.pad_to(layout.field_end(j));
      l.print("%ld+", static_cast<long>(j) + 1);
    }
    l.end(f_);
  }

  void print_formatted_heading(const ListLayout &layout) const {
    if (out_.marker_output == MarkerOutput::vertical && data_.max_name_length() > 1) print_vertical_name_labels(layout);
    if (out_.marker_output == MarkerOutput::compressed) print_compressed_number_labels(layout);
    Line l = line();
    for (const Info c : info_) {
      l.field(info_heading(c), layout.info_width[static_cast<int>(c)]);
      l.gap();
    }
    l.field("CHI^2", layout.chi2_width);
    for (int32_t j = 0; j < data_.nmarkers; ++j) {
      const int32_t width = layout.width[static_cast<size_t>(j)];
      switch (out_.marker_output) {
        case MarkerOutput::horizontal:
          l.gap();
          l.field(data_.name(j), width);
          break;
        case MarkerOutput::numbers:
          l.gap();
          l.print(format_int(width), static_cast<long>(j) + 1);
          break;
        case MarkerOutput::vertical:
          l.pad_to(layout.field_end(j));
          l.character(data_.name_length(j) > 0 ? data_.name(j)[data_.name_length(j) - 1] : ' ');
          break;
        case MarkerOutput::compressed:
          l.pad_to(layout.field_end(j));
          l.character(static_cast<char>('0' + (j + 1) % 10));
          break;
        case MarkerOutput::none:
          break;
      }
    }
    l.end(f_);
    for (int k = 0; k < layout.row_length; ++k) fputc('=', f_);
    fputc('\n', f_);
  }

  // The fields of markers first .. end - 1 of a row.
  void print_marker_fields(const ListLayout &layout, const ListedPattern &p, int32_t first, int32_t end,
                           Line &l) const {
    for (int32_t j = first; j < end; ++j) {
      l.to_marker_field(layout, j);
      l.field(allele_text(p, j), layout.width[static_cast<size_t>(j)]);
    }
  }

  // The marker fields of a row without alleles, made as a row's are from
  // the column where they start.
  void make_blank_markers(const ListLayout &layout, int32_t column, BlankMarkers &blank) const {
    static const ListedPattern none{};
    Line l = line();
    l.append(AccountedString(static_cast<size_t>(column), ' ').data(), static_cast<size_t>(column));
    blank.at.clear();
    for (int32_t j = 0; j < data_.nmarkers; ++j) {
      blank.at.push_back(static_cast<size_t>(l.column() - column));
      print_marker_fields(layout, none, j, j + 1, l);
    }
    blank.at.push_back(static_cast<size_t>(l.column() - column));
    blank.text.assign(l.text().data() + column, l.text().size() - static_cast<size_t>(column));
    blank.column = column;
  }

  // Every field outside the pattern's markers is that of a row without
  // alleles: those stretches are copied, and the rest made field by field
  // should the pattern's fields end elsewhere than the blank ones.
  void print_formatted_row(const ListLayout &layout, const ListedPattern &p, BlankMarkers &blank) const {
    Line l = line();
    for (const Info c : info_) {
      print_info_value(c, p, layout.info_width[static_cast<int>(c)], l);
      l.gap();
    }
    l.print(format_float(out_.precision, layout.chi2_width), p.chi2);
    const int32_t column = l.column();
    if (blank.column != column) make_blank_markers(layout, column, blank);
    const int32_t first = std::clamp(p.start, 0, data_.nmarkers);
    const int32_t end = std::clamp(p.start + p.length, first, data_.nmarkers);
    const size_t before = blank.at[static_cast<size_t>(first)];
    const size_t after = blank.at[static_cast<size_t>(end)];
    l.append(blank.text.data(), before);
    print_marker_fields(layout, p, first, end, l);
    if (static_cast<size_t>(l.column() - column) == after)
      l.append(blank.text.data() + after, blank.text.size() - after);
    else
      print_marker_fields(layout, p, end, data_.nmarkers, l);
    l.end(f_);
  }

  void print_separated_heading() const {
    for (const Info c : info_) fprintf(f_, "%s%c", info_heading(c), out_.field_separator);
    fputs("CHI^2", f_);
    for (int32_t j = 0; j < data_.nmarkers; ++j) print_separated_marker_label(j);
    fputs("\n", f_);
  }

  void print_separated_row(const ListedPattern &p) const {
    Line l = line();
    for (const Info c : info_) {
      print_info_value(c, p, 1, l);
      l.character(out_.field_separator);
    }
    l.print(format_float(out_.precision, 1), p.chi2);
    for (int32_t j = 0; j < data_.nmarkers; ++j) {
      l.character(out_.field_separator);
      l.field(allele_text(p, j), 0);
    }
    l.end(f_);
  }

  FILE *const f_;
  const ReportContext &r_;
  const OutputSettings &out_;
  const Dataset &data_;
  const PatternList &list_;
  const std::span<const Info> info_;
};

}  // namespace

void print_pattern_list_heading(FILE *f, const ReportContext &r, bool whole_header) {
  if (whole_header)
    print_header(f, r, "PATTERNS", false);
  else
    fputs("#\n#\n# PATTERNS\n#\n", f);
}

void print_pattern_list(FILE *f, const ReportContext &r, const PatternList &list) { ListWriter(f, r, list).write(); }
