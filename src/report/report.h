// Reports: number formats, header blocks, the result and null-distribution
// reports and the pattern list.
#pragma once

#include "fenrog.h"

// Result report: the column heading and the row of marker i.
void print_result_heading();
void print_result_row(int32_t i);
// Null-distribution report: the column heading and the row of marker i.
void print_null_heading();
void print_null_row(int32_t i);
