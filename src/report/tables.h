// Tables for other programs (R's read.delim, pandas' read_csv with a tab
// separator): one heading line, then one tab-separated row per marker or
// per listed pattern; NA where a value is not known.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mining/patterns.h"
#include "report/context.h"

// The marker's name, or nullptr when the input has none.
const char *marker_name(const ReportContext &r, int32_t m);

// Writes the shortest text that reads back as the same double into buf
// (at least REAL_TEXT_SIZE bytes) and returns buf.
constexpr size_t REAL_TEXT_SIZE = 32;
const char *real_text(double value, char *buf);

void print_results_table_heading(FILE *f);
// with_standardized: the row's standardized score, extrapolated and
// corrected P values are known (else NA, as without permutations).
void print_results_table_row(FILE *f, const ReportContext &r, const MarkerResult &result, bool with_standardized);

// The pattern table of the listed patterns, heading included.
void print_pattern_table(FILE *f, const ReportContext &r, const PatternList &list);
