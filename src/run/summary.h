// The run-level lines of the log (--out): the smallest corrected P value
// of the run and its marker, and the location estimate.
#pragma once

#include <cstdio>
#include <span>

#include "report/context.h"
#include "run/location.h"

// log: nullptr when the run has none. results: every marker's, in marker
// order, their corrected P values taken.
void log_corrected_p(FILE *log, const ReportContext &r, std::span<const MarkerResult> results);

// "Location estimate: marker 236.5 (chromosome 10, position 33605924.5),
// interval markers 230-241 (positions 33500000-33700000), peak ...".
void log_location(FILE *log, const ReportContext &r, const std::optional<Location> &location);
