// The result report and the null-distribution report: headings and rows.
#include "report/report.h"

#include "base/accounted.h"

#include "stats/permu.h"

namespace {

char null_separator() { return field_separator != '\0' ? field_separator : ' '; }

// Appends the separator and the number to text, as "%c%ld" would: a row
// holds one number per selected permutation column, too many for a
// printf call each.
void append_separated(char separator, long value, AccountedString &text) {
  char digits[24];
  char *p = digits + sizeof digits;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  *--p = separator;
  text.append(p, static_cast<size_t>(digits + sizeof digits - p));
}

}  // namespace

void print_result_heading() {
  fputs("# Number", fr);
  if (title_line != 0) fprintf(fr, format_string(max_mk_name_length + 1), " Marker");
  if (npermu > 0) fprintf(fr, format_string(precision + 3), " Local_P_value");
  fputs("     Score\n", fr);
}

void print_result_row(const MarkerResult &r) {
  fprintf(fr, "%8ld", static_cast<long>(r.marker) + 1);
  if (title_line != 0) fprintf(fr, format_string(max(max_mk_name_length, 6) + 1), mk_name[r.marker]);
  if (npermu > 0) fprintf(fr, format_float(precision, max(precision + 2, 13) + 1), r.local_p);
  fprintf(fr, " %9ld\n", static_cast<long>(r.score));
}

void print_null_heading() {
  const char s = null_separator();
  if (field_separator == '\0') fputs("# ", fn);
  fprintf(fn, "Number%c", s);
  if (title_line != 0) fputs("Marker", fn);
  for (int64_t j = 0; j < npermu; j += nd_step) {
    fputc(s, fn);
    fprintf(fn, format_float(precision, 1), static_cast<double>(j) / npermu);
  }
  fputs("\n", fn);
}

namespace {

// The row of marker i; score(j) is the j-th highest of its scores.
template <typename Score>
void put_null_row(int32_t i, Score score) {
  const char s = null_separator();
  fprintf(fn, "%ld", static_cast<long>(i) + 1);
  if (title_line != 0) fprintf(fn, "%c%s", s, mk_name[i]);
  AccountedString row;
  for (int64_t j = 0; j < npermu; j += nd_step) append_separated(s, static_cast<long>(score(static_cast<int32_t>(j))), row);
  row += '\n';
  fwrite(row.data(), 1, row.size(), fn);
}

}  // namespace

void print_null_row(int32_t i) { put_null_row(i, get_permu_score); }

void print_null_row(int32_t i, const int32_t *sorted) {
  put_null_row(i, [sorted](int32_t j) { return sorted[j]; });
}
