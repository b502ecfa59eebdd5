// Reports: number formats, header blocks, the result and null-distribution
// reports.
#pragma once

#include <cstdio>
#include <ctime>

#include "base/memory.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "report/context.h"

// A printf format with a computed width (and precision), as text.
class Format {
 public:
  operator const char *() const { return text_; }

 private:
  friend Format make_format(const char *pattern, int a, int b);
  char text_[48] = {};
};
Format format_string(int w);
Format format_float(int p, int w);
Format format_int(int w);

// The header block of a report (unless -e -): the program, the date, the
// title, the input file and its fields, the settings rows of the settings
// table, and the data set's counts; the permutation rows only with
// `with_permutations`.
void print_header(FILE *f, const ReportContext &r, const char *title, bool with_permutations);

// Result report: the column heading and the row of a marker.
void print_result_heading(FILE *f, const ReportContext &r);
void print_result_row(FILE *f, const ReportContext &r, const MarkerResult &result);
// Null-distribution report: the column heading, and the row of marker i
// from its npermu + 1 scores `sorted`, highest first, appended to a text.
void print_null_heading(FILE *f, const ReportContext &r);
void append_null_row(const ReportContext &r, int32_t i, const int32_t *sorted, AccountedString &row);
