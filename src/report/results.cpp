// The result report and the null-distribution report: headings and rows.
#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/memory.h"


namespace {

char null_separator(const Settings &s) { return s.output.field_separator != '\0' ? s.output.field_separator : ' '; }

// The number as "%ld" would write it, into text (21 bytes); returns the
// length.
size_t decimal_text(long value, char *text) {
  char digits[24];
  char *p = digits + sizeof digits;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  const auto n = static_cast<size_t>(digits + sizeof digits - p);
  memcpy(text, p, n);
  return n;
}

// The separator and the number, as "%c%ld" would write them, into text
// (22 bytes); returns the length.
size_t separated_number(char separator, long value, char *text) {
  text[0] = separator;
  return 1 + decimal_text(value, text + 1);
}

// Appends the n bytes of piece to text count times, by doubling what is
// already written.
void append_repeated(const char *piece, size_t n, int64_t count, AccountedString &text) {
  const size_t start = text.size();
  const size_t total = n * static_cast<size_t>(count);
  text.resize(start + total);
  char *const p = text.data() + start;
  memcpy(p, piece, n);
  for (size_t done = n; done < total;) {
    const size_t copied = std::min(done, total - done);
    memcpy(p + done, p, copied);
    done += copied;
  }
}

}  // namespace

void print_result_heading(FILE *f, const ReportContext &r) {
  const Settings &s = r.settings;
  fputs("# Number", f);
  if (s.input.title_line) fprintf(f, format_string(r.data.max_name_length() + 1), " Marker");
  if (s.permutation.npermu > 0) fprintf(f, format_string(s.output.precision + 3), " Local_P_value");
  fputs("     Score\n", f);
}

void print_result_row(FILE *f, const ReportContext &r, const MarkerResult &result) {
  const Settings &s = r.settings;
  const int32_t precision = s.output.precision;
  fprintf(f, "%8ld", static_cast<long>(result.marker) + 1);
  if (s.input.title_line)
    fprintf(f, format_string(std::max(r.data.max_name_length(), 6) + 1), r.data.name(result.marker));
  if (s.permutation.npermu > 0) fprintf(f, format_float(precision, std::max(precision + 2, 13) + 1), result.local_p);
  fprintf(f, " %9ld\n", static_cast<long>(result.score));
}

void print_null_heading(FILE *f, const ReportContext &r) {
  const Settings &s = r.settings;
  const char separator = null_separator(s);
  if (s.output.field_separator == '\0') fputs("# ", f);
  fprintf(f, "Number%c", separator);
  if (s.input.title_line) fputs("Marker", f);
  // The shares j / npermu as "%.<precision>f" writes them (the C locale).
  const int32_t npermu = s.permutation.npermu;
  AccountedString line;
  AccountedString share(static_cast<size_t>(s.output.precision) + 32, '\0');
  for (int64_t j = 0; j < npermu; j += s.output.nd_step) {
    line += separator;
    const std::to_chars_result t = std::to_chars(share.data(), share.data() + share.size(), static_cast<double>(j) / npermu,
                                                 std::chars_format::fixed, s.output.precision);
    line.append(share.data(), t.ptr);
  }
  line += '\n';
  fwrite(line.data(), 1, line.size(), f);
}

void append_null_row(const ReportContext &r, int32_t i, const int32_t *sorted, AccountedString &row) {
  const Settings &s = r.settings;
  const char separator = null_separator(s);
  char piece[24];
  row.append(piece, decimal_text(static_cast<long>(i) + 1, piece));
  if (s.input.title_line) {
    row += separator;
    row += r.data.name(i);
  }
  const int64_t step = s.output.nd_step;
  const int32_t npermu = s.permutation.npermu;
  for (int64_t j = 0; j < npermu;) {
    const int32_t score = sorted[j];
    // The first position below npermu whose score is lower.
    const int64_t end =
        std::partition_point(sorted + j, sorted + npermu, [score](int32_t v) { return v >= score; }) - sorted;
    const int64_t count = (end - j + step - 1) / step;
    append_repeated(piece, separated_number(separator, score, piece), count, row);
    j += count * step;
  }
  row += '\n';
}
