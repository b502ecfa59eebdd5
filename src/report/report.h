// Reports: number formats, header blocks, the result and null-distribution
// reports and the pattern list.
#pragma once

#include "fenrog.h"
#include "report/tables.h"

// Result report: the column heading and the row of a marker.
void print_result_heading();
void print_result_row(const MarkerResult &r);
// Null-distribution report: the column heading and the row of marker i,
// from the scoring phase's sorted scores (get_permu_score), or from the
// npermu + 1 scores `sorted`, highest first.
void print_null_heading();
void print_null_row(int32_t i);
void print_null_row(int32_t i, const int32_t *sorted);
