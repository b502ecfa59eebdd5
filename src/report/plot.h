// The plot: an SVG picture of -log10 of the local P value and of the score
// along the markers, with the overall P value, the settings in a caption
// and the best markers labelled; where the run took them, -log10 of the
// corrected P value beside the local one (the dashed line at P = 0.05 is
// the threshold of both) and the location estimate with its interval.
#pragma once

#include <optional>
#include <span>

#include "report/report.h"
#include "report/tables.h"

struct PlotInput {
  const ReportContext &report;
  std::span<const MarkerResult> markers;  // in marker order
  int32_t permutations;                   // 0: no P values
  double overall_p;
  bool corrected = false;             // the markers' corrected P values are known
  std::optional<Location> location;   // the location estimate, where the run took it
};

// The picture's size in pixels.
constexpr int PLOT_WIDTH = 1000;
constexpr int PLOT_HEIGHT = 640;

void write_plot(FILE *f, const PlotInput &in);
