// The result report and the null-distribution report: headings and rows.
#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/memory.h"

#include "stats/permu.h"

namespace {

char null_separator() { return settings().output.field_separator != '\0' ? settings().output.field_separator : ' '; }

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

void print_result_heading() {
  fputs("# Number", fr);
  if (settings().input.title_line != 0) fprintf(fr, format_string(data().max_name_length() + 1), " Marker");
  if (settings().permutation.npermu > 0) fprintf(fr, format_string(settings().output.precision + 3), " Local_P_value");
  fputs("     Score\n", fr);
}

void print_result_row(const MarkerResult &r) {
  fprintf(fr, "%8ld", static_cast<long>(r.marker) + 1);
  if (settings().input.title_line != 0) fprintf(fr, format_string(max(data().max_name_length(), 6) + 1), data().name(r.marker));
  if (settings().permutation.npermu > 0) fprintf(fr, format_float(settings().output.precision, max(settings().output.precision + 2, 13) + 1), r.local_p);
  fprintf(fr, " %9ld\n", static_cast<long>(r.score));
}

void print_null_heading() {
  const char s = null_separator();
  if (settings().output.field_separator == '\0') fputs("# ", fn);
  fprintf(fn, "Number%c", s);
  if (settings().input.title_line != 0) fputs("Marker", fn);
  // The shares j / npermu as "%.<precision>f" writes them (the C locale).
  AccountedString line;
  AccountedString share(static_cast<size_t>(settings().output.precision) + 32, '\0');
  for (int64_t j = 0; j < settings().permutation.npermu; j += settings().output.nd_step) {
    line += s;
    const std::to_chars_result r = std::to_chars(share.data(), share.data() + share.size(),
                                                 static_cast<double>(j) / settings().permutation.npermu, std::chars_format::fixed, settings().output.precision);
    line.append(share.data(), r.ptr);
  }
  line += '\n';
  fwrite(line.data(), 1, line.size(), fn);
}

void append_null_row(int32_t i, const int32_t *sorted, AccountedString &row) {
  const char s = null_separator();
  char piece[24];
  row.append(piece, decimal_text(static_cast<long>(i) + 1, piece));
  if (settings().input.title_line != 0) {
    row += s;
    row += data().name(i);
  }
  const int64_t step = settings().output.nd_step;
  for (int64_t j = 0; j < settings().permutation.npermu;) {
    const int32_t score = sorted[j];
    // The first position below npermu whose score is lower.
    const int64_t end = std::partition_point(sorted + j, sorted + settings().permutation.npermu, [score](int32_t v) { return v >= score; }) - sorted;
    const int64_t count = (end - j + step - 1) / step;
    append_repeated(piece, separated_number(s, score, piece), count, row);
    j += count * step;
  }
  row += '\n';
}

