// Reports: number formats, header blocks, the result and null-distribution
// reports and the pattern list.
#pragma once

#include "base/memory.h"
#include "fenrog.h"
#include "report/tables.h"

// Result report: the column heading and the row of a marker.
void print_result_heading();
void print_result_row(const MarkerResult &r);
// Null-distribution report: the column heading, and the row of marker i
// from its npermu + 1 scores `sorted`, highest first, appended to a text.
void print_null_heading();
void append_null_row(int32_t i, const int32_t *sorted, AccountedString &row);
