// The pattern list report.
#pragma once

#include <cstdio>

#include "mining/patterns.h"
#include "report/report.h"

// The list's heading: the whole header block, or, when the list shares
// standard output with the result or null-distribution report, a title.
void print_pattern_list_heading(FILE *f, const ReportContext &r, bool whole_header);
// The listed patterns (after PatternList::finish) in the formatted or
// separated layout, and the totals.
void print_pattern_list(FILE *f, const ReportContext &r, const PatternList &list);
