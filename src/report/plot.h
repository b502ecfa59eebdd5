// The plot: an SVG picture of -log10 of the local P value and of the score
// along the markers, with the overall P value, the settings in a caption
// and the best markers labelled.
#pragma once

#include <span>

#include "report/report.h"
#include "report/tables.h"

struct PlotInput {
  const ReportContext &report;
  std::span<const MarkerResult> markers;  // in marker order
  int32_t permutations;                   // 0: no P values
  double overall_p;
};

// The picture's size in pixels.
constexpr int PLOT_WIDTH = 1000;
constexpr int PLOT_HEIGHT = 640;

void write_plot(FILE *f, const PlotInput &in);
