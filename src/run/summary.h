// The run-level lines of the log (--out): the smallest corrected P value
// of the run and its marker.
#pragma once

#include <cstdio>
#include <span>

#include "report/context.h"

// log: nullptr when the run has none. results: every marker's, in marker
// order, their corrected P values taken.
void log_corrected_p(FILE *log, const ReportContext &r, std::span<const MarkerResult> results);
