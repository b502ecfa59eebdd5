#include "report/plot.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include <strings.h>

#include "base/memory.h"

namespace {

// The frame of the drawing (pixels, y growing downwards): the plotting
// area shared by both panels along x, each panel's extent along y.
constexpr double LEFT = 80;
constexpr double RIGHT = PLOT_WIDTH - 30;
constexpr double TEXT_LEFT = 30;
constexpr double P_LABELS = 78;  // baseline of the marker labels above the P values
constexpr double P_TOP = 106;
constexpr double LABEL_GAP = 8;  // between neighbouring labels
constexpr double P_BOTTOM = 300;
constexpr double S_TOP = 330;
constexpr double S_BOTTOM = 530;
constexpr int LABELLED_MARKERS = 5;
constexpr double SIGNIFICANCE = 0.05;  // the dashed reference line
constexpr double LABEL_CHAR_WIDTH = 6.6;  // estimated, at the labels' font size

// Styles of the marks: dots of local P values, triangles of markers whose
// observed score beat every permutation, bars of scores (their width set
// where they are drawn).
constexpr const char *DOT_STYLE = "stroke=\"#1f5fa8\" fill=\"none\" stroke-width=\"5\" stroke-linecap=\"round\"";
constexpr const char *TRIANGLE_STYLE = "fill=\"#c8321e\"";
constexpr const char *BAR_STYLE = "stroke=\"#3c7d3c\" fill=\"none\" stroke-width=\"%.1f\"";
// The lighter shades of the dots and bars of every other chromosome, when
// the chromosomes stand side by side.
constexpr const char *LIGHT_DOT_STYLE =
    "stroke=\"#7fb2e5\" fill=\"none\" stroke-width=\"5\" stroke-linecap=\"round\"";
constexpr const char *LIGHT_BAR_STYLE = "stroke=\"#8cc88c\" fill=\"none\" stroke-width=\"%.1f\"";
// The corrected P values' line, the location's interval and its point.
constexpr const char *CORRECTED_STYLE = "stroke=\"#d9822b\" fill=\"none\" stroke-width=\"1.5\"";
constexpr const char *INTERVAL_STYLE = "fill=\"#f6d7a7\" fill-opacity=\"0.6\"";
constexpr const char *POINT_STYLE = "stroke=\"#b35900\" stroke-width=\"1.5\"";

// Writes text with the characters that XML reserves replaced.
void put_xml(FILE *f, const char *text) {
  for (const char *c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&': fputs("&amp;", f); break;
      case '<': fputs("&lt;", f); break;
      case '>': fputs("&gt;", f); break;
      case '"': fputs("&quot;", f); break;
      default: fputc(*c, f);
    }
  }
}

// A real value of the settings with the reports' precision.
void put_report_real(FILE *f, const Settings &s, double value) { fprintf(f, "%.*f", static_cast<int>(s.output.precision), value); }

// A linear map from values to pixels.
struct Scale {
  double from_lo, from_hi, to_lo, to_hi;
  double operator()(double v) const {
    const double span = from_hi - from_lo;
    return span > 0 ? to_lo + (v - from_lo) / span * (to_hi - to_lo) : (to_lo + to_hi) / 2;
  }
};

// A round step (1, 2 or 5 times a power of ten) that divides span into
// about `target` intervals.
double nice_step(double span, int target) {
  if (!(span > 0)) return 1;
  const double raw = span / target;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0})
    if (m * magnitude >= raw) return m * magnitude;
  return 10 * magnitude;
}

// Decimals that the tick labels of a step need.
int step_decimals(double step) { return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)); }

// -log10 of the local P value; a P value of 0 (the observed score beat
// every permutation) is drawn at the resolution 1/permutations.
double minus_log_p(const MarkerResult &r, int32_t permutations) {
  const double p = beats_all_permutations(r, permutations) ? 1.0 / permutations : r.local_p;
  return p > 0 ? -std::log10(p) : 0;
}

// ---------------------------------------------------------------------------
// The x axis: marker numbers, positions on one chromosome, or the
// chromosomes side by side.

enum class XAxis { marker_number, position, genome };

struct Chromosome {
  const char *name;
  int64_t first, last;  // smallest and largest position
  double offset;        // x value of position `first`
};

struct XLayout {
  XAxis axis = XAxis::marker_number;
  AccountedVector<double> x;  // per marker
  // The chromosomes in the order they are drawn, and per marker the place
  // of its chromosome in that order (genome axis only).
  AccountedVector<Chromosome> chromosomes;
  AccountedVector<int32_t> chromosome_of;
  double lo = 0, hi = 1;
  double unit = 1;             // bp per unit of the position axis
  const char *unit_name = "";  // "Mb", "kb" or "bp"
  // Shades of the marks: one, or two that alternate from chromosome to
  // chromosome on the genome axis.
  int shades() const { return axis == XAxis::genome ? 2 : 1; }
  int shade(size_t marker) const { return axis == XAxis::genome ? chromosome_of[marker] % 2 : 0; }
};

// The place of the chromosome of that name in the list, the most recent
// one tried first; -1 when it is not there.
int32_t find_chromosome(const AccountedVector<Chromosome> &list, const char *name) {
  for (size_t k = list.size(); k-- > 0;)
    if (strcmp(list[k].name, name) == 0) return static_cast<int32_t>(k);
  return -1;
}

// Positions are used only when every marker has one, and a chromosome.
bool all_positions_known(const Dataset &d, std::span<const MarkerResult> markers) {
  for (const MarkerResult &r : markers)
    if (d.position(r.marker) < 0 || d.chromosome(r.marker) == nullptr) return false;
  return !markers.empty();
}

// Where a chromosome comes in the genome: the numbered ones by their
// number, X, Y, XY and MT as PLINK numbers them (23 to 26), then the
// others by name; a "chr" before the name does not count.
struct ChromosomeOrder {
  int group;  // 0 numbered, 1 named
  long number;
  const char *name;
  explicit ChromosomeOrder(const char *chromosome) : group(1), number(0), name(chromosome) {
    if (strncasecmp(name, "chr", 3) == 0 && name[3] != '\0') name += 3;
    constexpr std::pair<const char *, long> SEX_AND_MITOCHONDRIAL[] = {{"X", 23}, {"Y", 24}, {"XY", 25}, {"MT", 26},
                                                                       {"M", 26}};
    for (const auto &[code, value] : SEX_AND_MITOCHONDRIAL)
      if (strcasecmp(name, code) == 0) {
        group = 0;
        number = value;
        return;
      }
    char *end = nullptr;
    const long value = strtol(name, &end, 10);
    if (end != name && *end == '\0' && name[0] >= '0' && name[0] <= '9') {
      group = 0;
      number = value;
    }
  }
  bool operator<(const ChromosomeOrder &o) const {
    if (group != o.group) return group < o.group;
    if (number != o.number) return number < o.number;
    return group == 1 && strcmp(name, o.name) < 0;
  }
};

// The chromosomes of the markers in the order they first appear, with
// their smallest and largest position; found_at gets each marker's place
// among them.
AccountedVector<Chromosome> collect_chromosomes(const Dataset &d, std::span<const MarkerResult> markers,
                                                AccountedVector<int32_t> &found_at) {
  AccountedVector<Chromosome> found;
  found_at.reserve(markers.size());
  int32_t recent = -1;
  for (const MarkerResult &r : markers) {
    const char *name = d.chromosome(r.marker);
    const int64_t pos = d.position(r.marker);
    if (recent < 0 || strcmp(found[static_cast<size_t>(recent)].name, name) != 0) recent = find_chromosome(found, name);
    if (recent < 0) {
      found.push_back({name, pos, pos, 0});
      recent = static_cast<int32_t>(found.size()) - 1;
    }
    Chromosome &c = found[static_cast<size_t>(recent)];
    c.first = std::min(c.first, pos);
    c.last = std::max(c.last, pos);
    found_at.push_back(recent);
  }
  return found;
}

// The place of each chromosome of `found` in the genome's order (ties in
// the order found).
AccountedVector<int32_t> genome_places(const AccountedVector<Chromosome> &found) {
  AccountedVector<int32_t> order(found.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int32_t>(k);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return ChromosomeOrder(found[static_cast<size_t>(a)].name) < ChromosomeOrder(found[static_cast<size_t>(b)].name);
  });
  AccountedVector<int32_t> place(found.size());
  for (size_t k = 0; k < order.size(); ++k) place[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
  return place;
}

// The chromosomes side by side in genome order, each as wide as its span
// of positions, a gap of 1 % of the total between them.
void lay_out_chromosomes(const Dataset &d, XLayout &l, std::span<const MarkerResult> markers) {
  AccountedVector<int32_t> found_at;
  const AccountedVector<Chromosome> found = collect_chromosomes(d, markers, found_at);
  const AccountedVector<int32_t> place = genome_places(found);
  l.chromosomes.resize(found.size());
  for (size_t k = 0; k < found.size(); ++k) l.chromosomes[static_cast<size_t>(place[k])] = found[k];
  double total = 0;
  for (const Chromosome &c : l.chromosomes) total += static_cast<double>(c.last - c.first) + 1;
  const double gap = total * 0.01;
  double offset = 0;
  for (Chromosome &c : l.chromosomes) {
    c.offset = offset;
    offset += static_cast<double>(c.last - c.first) + 1 + gap;
  }
  for (size_t k = 0; k < markers.size(); ++k) {
    const int32_t at = place[static_cast<size_t>(found_at[k])];
    const Chromosome &c = l.chromosomes[static_cast<size_t>(at)];
    l.chromosome_of.push_back(at);
    l.x.push_back(c.offset + static_cast<double>(d.position(markers[k].marker) - c.first));
  }
  l.axis = l.chromosomes.size() > 1 ? XAxis::genome : XAxis::position;
  l.lo = 0;
  l.hi = std::max(offset - gap - 1, 1.0);
}

// One chromosome: its positions in Mb, kb or bp.
void use_position_units(XLayout &l) {
  const double first = static_cast<double>(l.chromosomes[0].first);
  const double last = static_cast<double>(l.chromosomes[0].last);
  l.unit = last >= 1e6 ? 1e6 : last >= 1e3 ? 1e3 : 1;
  l.unit_name = last >= 1e6 ? "Mb" : last >= 1e3 ? "kb" : "bp";
  for (double &x : l.x) x = (x + first) / l.unit;
  l.lo = first / l.unit;
  l.hi = std::max(last / l.unit, l.lo + 1 / l.unit);
}

XLayout lay_out_x(const Dataset &d, std::span<const MarkerResult> markers) {
  XLayout l;
  l.x.reserve(markers.size());
  if (all_positions_known(d, markers)) {
    lay_out_chromosomes(d, l, markers);
    if (l.axis == XAxis::position) use_position_units(l);
    return l;
  }
  for (const MarkerResult &r : markers) l.x.push_back(static_cast<double>(r.marker) + 1);
  l.lo = 0.5;
  l.hi = static_cast<double>(markers.size()) + 0.5;
  return l;
}

// ---------------------------------------------------------------------------
// Drawing

class Svg {
 public:
  explicit Svg(FILE *f) : f_(f) {}
  FILE *file() const { return f_; }
  // Opens a text element; its content follows, then end_text.
  void begin_text(double x, double y, const char *attributes = "") {
    fprintf(f_, "<text x=\"%.1f\" y=\"%.1f\"%s%s>", x, y, *attributes != '\0' ? " " : "", attributes);
  }
  void end_text() { fputs("</text>\n", f_); }
  void text(double x, double y, const char *s, const char *attributes = "") {
    begin_text(x, y, attributes);
    put_xml(f_, s);
    end_text();
  }
  void number(double x, double y, double value, int decimals, const char *attributes) {
    begin_text(x, y, attributes);
    fprintf(f_, "%.*f", decimals, value);
    end_text();
  }
  void line(double x1, double y1, double x2, double y2, const char *attributes) {
    fprintf(f_, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" %s/>\n", x1, y1, x2, y2, attributes);
  }
  void rect(double x, double y, double w, double h, const char *attributes) {
    fprintf(f_, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" %s/>\n", x, y, w, h, attributes);
  }
  // A path element: its data follow (dot, triangle, bar), then end_path.
  void begin_path() { fputs("<path d=\"", f_); }
  // Ends the path with its attributes, a printf format of the program.
  void end_path(const char *attributes, ...) __attribute__((format(printf, 2, 3))) {
    fputs("\" ", f_);
    va_list values;
    va_start(values, attributes);
    vfprintf(f_, attributes, values);
    va_end(values);
    fputs("/>\n", f_);
  }
  // A dot: a zero-length segment, drawn with a round cap.
  void dot(double x, double y) { fprintf(f_, "M%.1f %.1fh0", x, y); }
  // A small triangle pointing upwards, its tip at (x, y).
  void triangle(double x, double y) { fprintf(f_, "M%.1f %.1fl4 7h-8z", x, y); }
  void bar(double x, double y0, double y1) { fprintf(f_, "M%.1f %.1fV%.1f", x, y0, y1); }

 private:
  FILE *f_;
};

void draw_y_axis(Svg &svg, const Scale &y, double top_value, const char *title) {
  const double step = nice_step(top_value, 5);
  for (double v = 0; v <= top_value + step * 1e-9; v += step) {
    const double py = y(v);
    svg.line(LEFT, py, RIGHT, py, "stroke=\"#e4e4e4\"");
    svg.line(LEFT - 4, py, LEFT, py, "stroke=\"#000\"");
    svg.number(LEFT - 7, py + 4, v, step_decimals(step), "text-anchor=\"end\"");
  }
  fprintf(svg.file(), "<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\">%s</text>\n",
          LEFT - 48, (y.to_lo + y.to_hi) / 2, title);
}

void draw_frame(Svg &svg, double top, double bottom) {
  svg.rect(LEFT, top, RIGHT - LEFT, bottom - top, "fill=\"none\" stroke=\"#000\"");
}

void draw_x_axis(Svg &svg, const XLayout &l, const Scale &x) {
  constexpr double y = S_BOTTOM;
  constexpr const char *centred = "text-anchor=\"middle\"";
  if (l.axis == XAxis::genome) {
    double last_label = -1e9;
    for (const Chromosome &c : l.chromosomes) {
      const double mid = x(c.offset + static_cast<double>(c.last - c.first) / 2);
      svg.line(mid, y, mid, y + 4, "stroke=\"#000\"");
      if (mid - last_label < 24) continue;  // no room for its name
      svg.text(mid, y + 17, c.name, centred);
      last_label = mid;
    }
    svg.text((LEFT + RIGHT) / 2, y + 38, "Chromosome", centred);
    return;
  }
  const double step = std::max(nice_step(l.hi - l.lo, 8), l.axis == XAxis::marker_number ? 1.0 : 0.0);
  for (double v = std::ceil(l.lo / step) * step; v <= l.hi + step * 1e-9; v += step) {
    svg.line(x(v), y, x(v), y + 4, "stroke=\"#000\"");
    svg.number(x(v), y + 17, v, step_decimals(step), centred);
  }
  if (l.axis == XAxis::marker_number) {
    svg.text((LEFT + RIGHT) / 2, y + 38, "Marker", centred);
    return;
  }
  svg.begin_text((LEFT + RIGHT) / 2, y + 38, centred);
  fputs("Position on chromosome ", svg.file());
  put_xml(svg.file(), l.chromosomes[0].name);
  fprintf(svg.file(), " (%s)", l.unit_name);
  svg.end_text();
}

// Light bands behind every other chromosome.
void draw_chromosome_bands(Svg &svg, const XLayout &l, const Scale &x) {
  if (l.axis != XAxis::genome) return;
  for (size_t k = 1; k < l.chromosomes.size(); k += 2) {
    const Chromosome &c = l.chromosomes[k];
    const double x0 = x(c.offset);
    const double width = std::max(x(c.offset + static_cast<double>(c.last - c.first)) - x0, 1.0);
    for (const auto &[top, bottom] : {std::pair{P_TOP, P_BOTTOM}, std::pair{S_TOP, S_BOTTOM}})
      svg.rect(x0, top, width, bottom - top, "fill=\"#f2f2f2\"");
  }
}

// The markers to label, as indices into the results: lowest local P value
// first, then highest score (highest score alone without permutations);
// only markers with a score.
AccountedVector<size_t> best_markers(std::span<const MarkerResult> markers, int32_t permutations) {
  AccountedVector<size_t> order;
  for (size_t k = 0; k < markers.size(); ++k)
    if (markers[k].score > 0) order.push_back(k);
  const auto better = [&](size_t a, size_t b) {
    if (permutations > 0 && markers[a].local_p != markers[b].local_p) return markers[a].local_p < markers[b].local_p;
    if (markers[a].score != markers[b].score) return markers[a].score > markers[b].score;
    return a < b;
  };
  const size_t n = std::min(order.size(), static_cast<size_t>(LABELLED_MARKERS));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(), better);
  order.resize(n);
  return order;
}

// A marker's label: its name, else its number.
size_t label_length(const ReportContext &r, int32_t m) {
  const char *name = marker_name(r, m);
  return name != nullptr ? strlen(name) : static_cast<size_t>(snprintf(nullptr, 0, "marker %ld", m + 1L));
}

void put_label(FILE *f, const ReportContext &r, int32_t m) {
  if (const char *name = marker_name(r, m))
    put_xml(f, name);
  else
    fprintf(f, "marker %ld", m + 1L);
}

// Labels in a row at baseline y, each over its point if there is room,
// else moved aside just enough to clear its neighbours, and joined to its
// point by a thin line.
void draw_labels(Svg &svg, const ReportContext &r, std::span<const size_t> best, std::span<const MarkerResult> markers,
                 std::span<const double> px, std::span<const double> py, double y) {
  AccountedVector<size_t> by_x(best.begin(), best.end());
  std::sort(by_x.begin(), by_x.end(), [&](size_t a, size_t b) { return px[a] < px[b]; });
  const size_t n = by_x.size();
  AccountedVector<double> half(n), at(n);
  for (size_t k = 0; k < n; ++k) half[k] = LABEL_CHAR_WIDTH / 2 * static_cast<double>(label_length(r, markers[by_x[k]].marker));
  // Left to right, each label clears the one before it; then the whole
  // row moves back by its mean shift, within the picture.
  double shift = 0;
  for (size_t k = 0; k < n; ++k) {
    at[k] = k == 0 ? px[by_x[k]] : std::max(px[by_x[k]], at[k - 1] + half[k - 1] + LABEL_GAP + half[k]);
    shift += at[k] - px[by_x[k]];
  }
  if (n > 0) shift /= static_cast<double>(n);
  for (size_t k = 0; k < n; ++k) at[k] -= shift;
  for (size_t k = 0; k < n; ++k) at[k] = std::max(at[k], (k == 0 ? TEXT_LEFT : at[k - 1] + half[k - 1] + LABEL_GAP) + half[k]);
  for (size_t k = n; k-- > 0;)
    at[k] = std::min(at[k], (k + 1 == n ? PLOT_WIDTH - 4.0 : at[k + 1] - half[k + 1] - LABEL_GAP) - half[k]);
  for (size_t k = 0; k < n; ++k) {
    const size_t m = by_x[k];
    svg.line(at[k], y + 3, px[m], py[m] - 5, "stroke=\"#888\" stroke-width=\"0.6\"");
    svg.begin_text(at[k], y, "text-anchor=\"middle\" font-size=\"11\"");
    put_label(svg.file(), r, markers[m].marker);
    svg.end_text();
  }
}

// -log10 of the corrected P values as a line along the markers (broken
// between chromosomes), clipped at the panel's top.
void draw_corrected_line(Svg &svg, const PlotInput &in, const XLayout &l, std::span<const double> px, const Scale &y,
                         double top_value) {
  svg.begin_path();
  for (size_t k = 0; k < in.markers.size(); ++k) {
    const double v = std::min(-std::log10(in.markers[k].corrected_p), top_value);
    const bool starts = k == 0 || (l.axis == XAxis::genome && l.chromosome_of[k] != l.chromosome_of[k - 1]);
    fprintf(svg.file(), "%s%.1f %.1f", starts ? "M" : "L", px[k], y(v));
  }
  svg.end_path("%s", CORRECTED_STYLE);
}

// The location's interval as a band over both panels and its point as a
// line, named above the score panel; under the marks.
void draw_location(Svg &svg, const PlotInput &in, std::span<const double> px) {
  if (!in.location || in.permutations == 0) return;
  const Location &g = *in.location;
  const auto at = [&](int32_t m) { return px[static_cast<size_t>(m)]; };
  const double lo = at(g.first) - 3;
  const double hi = at(g.last) + 3;
  for (const auto &[top, bottom] : {std::pair{P_TOP, P_BOTTOM}, std::pair{S_TOP, S_BOTTOM}}) {
    svg.rect(lo, top, hi - lo, bottom - top, INTERVAL_STYLE);
    const double x = (at(g.first_best) + at(g.last_best)) / 2;
    svg.line(x, top, x, bottom, POINT_STYLE);
  }
  const double x = (at(g.first_best) + at(g.last_best)) / 2;
  svg.begin_text(x, S_TOP - 6, "text-anchor=\"middle\" font-size=\"11\" fill=\"#b35900\"");
  const int64_t sum = static_cast<int64_t>(g.first_best) + g.last_best + 2;
  fprintf(svg.file(), "location estimate: marker %lld%s", static_cast<long long>(sum / 2), sum % 2 != 0 ? ".5" : "");
  svg.end_text();
}

void draw_p_panel(Svg &svg, const PlotInput &in, const XLayout &l, std::span<const double> px,
                  std::span<const size_t> best) {
  draw_frame(svg, P_TOP, P_BOTTOM);
  if (in.permutations == 0) {
    svg.text((LEFT + RIGHT) / 2, (P_TOP + P_BOTTOM) / 2, "No permutations (-p): no local P values",
             "text-anchor=\"middle\" fill=\"#555\"");
    return;
  }
  const double top_value = std::max(std::log10(static_cast<double>(in.permutations)), 1.0);
  const Scale y{0, top_value, P_BOTTOM, P_TOP};
  draw_y_axis(svg, y, top_value, "-log10(local P value)");
  if (-std::log10(SIGNIFICANCE) < top_value) {
    const double py = y(-std::log10(SIGNIFICANCE));
    svg.line(LEFT, py, RIGHT, py, "stroke=\"#999\" stroke-dasharray=\"5 4\"");
    svg.text(RIGHT - 4, py - 4, in.corrected ? "P = 0.05 (local and corrected)" : "P = 0.05",
             "text-anchor=\"end\" font-size=\"10\" fill=\"#777\"");
  }
  if (in.corrected) draw_corrected_line(svg, in, l, px, y, top_value);
  AccountedVector<double> py(in.markers.size());
  for (size_t k = 0; k < in.markers.size(); ++k) py[k] = y(minus_log_p(in.markers[k], in.permutations));
  for (int shade = 0; shade < l.shades(); ++shade) {
    svg.begin_path();
    for (size_t k = 0; k < in.markers.size(); ++k)
      if (l.shade(k) == shade && !beats_all_permutations(in.markers[k], in.permutations)) svg.dot(px[k], py[k]);
    svg.end_path(shade == 0 ? DOT_STYLE : LIGHT_DOT_STYLE);
  }
  svg.begin_path();
  for (size_t k = 0; k < in.markers.size(); ++k)
    if (beats_all_permutations(in.markers[k], in.permutations)) svg.triangle(px[k], py[k] - 4);
  svg.end_path(TRIANGLE_STYLE);
  draw_labels(svg, in.report, best, in.markers, px, py, P_LABELS);
}

void draw_score_panel(Svg &svg, const PlotInput &in, const XLayout &l, std::span<const double> px,
                      std::span<const size_t> best) {
  draw_frame(svg, S_TOP, S_BOTTOM);
  int32_t top_score = 1;
  for (const MarkerResult &r : in.markers) top_score = std::max(top_score, r.score);
  const double step = nice_step(top_score, 5);
  const double top_value = step * std::ceil(top_score / step);
  const Scale y{0, top_value, S_BOTTOM, S_TOP + 34};
  draw_y_axis(svg, y, top_value, "Score");
  AccountedVector<double> py(in.markers.size());
  for (size_t k = 0; k < in.markers.size(); ++k) py[k] = y(in.markers[k].score);
  const double width =
      std::clamp((RIGHT - LEFT) / std::max(static_cast<double>(in.markers.size()), 1.0) * 0.8, 1.0, 4.0);
  for (int shade = 0; shade < l.shades(); ++shade) {
    svg.begin_path();
    for (size_t k = 0; k < in.markers.size(); ++k)
      if (l.shade(k) == shade && in.markers[k].score > 0) svg.bar(px[k], S_BOTTOM, py[k]);
    svg.end_path(shade == 0 ? BAR_STYLE : LIGHT_BAR_STYLE, width);
  }
  if (in.permutations == 0) draw_labels(svg, in.report, best, in.markers, px, py, S_TOP + 14);
}

void draw_legend(Svg &svg, const PlotInput &in) {
  if (in.permutations == 0) return;
  constexpr double y = 48;
  constexpr double x = RIGHT - 230;
  svg.begin_path();
  svg.dot(x, y - 4);
  svg.end_path(DOT_STYLE);
  svg.text(x + 8, y, "local P value", "font-size=\"11\"");
  svg.begin_path();
  svg.triangle(x + 90, y - 8);
  svg.end_path(TRIANGLE_STYLE);
  svg.text(x + 98, y, "beat every permutation", "font-size=\"11\"");
  // A row above: the corrected P values and the location's interval.
  constexpr double above = y - 18;
  if (in.corrected) {
    svg.line(x - 8, above - 4, x + 4, above - 4, CORRECTED_STYLE);
    svg.text(x + 8, above, "corrected P value", "font-size=\"11\"");
  }
  if (in.location) {
    svg.rect(x + 110, above - 10, 12, 10, INTERVAL_STYLE);
    svg.text(x + 128, above, "location interval", "font-size=\"11\"");
  }
}

void put_matching(FILE *f, const Settings &s) {
  switch (s.missing.matching_mode) {
    case MatchingMode::pessimistic: fputs("pessimistic matching", f); break;
    case MatchingMode::conservative: fputs("conservative matching", f); break;
    case MatchingMode::optimistic:
      fprintf(f, "optimistic matching (min. matching %ld, max. missing %ld, max. missing proportion ",
              static_cast<long>(s.missing.min_matching), static_cast<long>(s.missing.max_missing));
      put_report_real(f, s, s.missing.max_missing_prop);
      fputc(')', f);
  }
}

// The genotype model, where it is not the carrier rule (which the header
// block does not name either).
void put_model(FILE *f, const Settings &s) {
  switch (s.mining.genotype_model) {
    case GenotypeModel::carrier: break;
    case GenotypeModel::recessive: fputs(", recessive model", f); break;
    case GenotypeModel::alleles: fputs(", allele counts (tables of chromosomes)", f); break;
  }
}

void draw_caption(Svg &svg, const PlotInput &in) {
  const Settings &s = in.report.settings;
  const Dataset &d = in.report.data;
  FILE *f = svg.file();
  constexpr const char *caption = "font-size=\"11\" fill=\"#444\"";
  svg.begin_text(TEXT_LEFT, PLOT_HEIGHT - 38, caption);
  fputs("Data: ", f);
  put_xml(f, s.input.df_name != nullptr ? s.input.df_name : "");
  fprintf(f, "; %ld markers, %ld genotypes (%ld affected, %ld control)", static_cast<long>(d.nmarkers),
          static_cast<long>(d.ngenos), static_cast<long>(d.naff), static_cast<long>(d.nctr));
  svg.end_text();
  svg.begin_text(TEXT_LEFT, PLOT_HEIGHT - 24, caption);
  const MiningSettings &mining = s.mining;
  fprintf(f, "Patterns: max. length %ld, ", static_cast<long>(mining.max_length));
  if (mining.pattern_mode == PatternMode::gaps)
    fprintf(f, "max. number of gaps %ld, max. gap length %ld", static_cast<long>(mining.max_gaps),
            static_cast<long>(mining.max_gap_length));
  else
    fprintf(f, "max. number of wildcards %ld", static_cast<long>(mining.max_gaps));
  fprintf(f, ", min. frequency %ld, ", static_cast<long>(mining.min_freq));
  put_matching(f, s);
  fputs(mining.positive_only ? ", negative associations rejected" : ", negative associations accepted", f);
  svg.end_text();
  svg.begin_text(TEXT_LEFT, PLOT_HEIGHT - 10, caption);
  fputs("Test: chi-squared threshold ", f);
  put_report_real(f, s, mining.min_chi2);
  if (in.permutations > 0)
    fprintf(f, ", %ld permutations, seed %u", static_cast<long>(in.permutations), s.permutation.rndseed);
  else
    fputs(", no permutations", f);
  put_model(f, s);
  svg.end_text();
}

void draw_title(Svg &svg, const PlotInput &in) {
  svg.text(TEXT_LEFT, 26, "Scores and local P values along the markers", "font-size=\"17\" font-weight=\"bold\"");
  if (in.permutations == 0) {
    svg.text(TEXT_LEFT, 48, "No permutation test", "font-size=\"13\"");
    return;
  }
  svg.begin_text(TEXT_LEFT, 48, "font-size=\"13\"");
  fputs("Overall P value ", svg.file());
  put_report_real(svg.file(), in.report.settings, in.overall_p);
  fprintf(svg.file(), " (%ld permutations)", static_cast<long>(in.permutations));
  if (in.corrected) {
    double smallest = 1.0;
    for (const MarkerResult &r : in.markers) smallest = std::min(smallest, r.corrected_p);
    fprintf(svg.file(), ", corrected P value %.3g", smallest);
  }
  svg.end_text();
}

}  // namespace

void write_plot(FILE *f, const PlotInput &in) {
  Svg svg(f);
  fprintf(f,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
          "font-family=\"sans-serif\" font-size=\"12\">\n",
          PLOT_WIDTH, PLOT_HEIGHT, PLOT_WIDTH, PLOT_HEIGHT);
  svg.rect(0, 0, PLOT_WIDTH, PLOT_HEIGHT, "fill=\"#fff\"");
  draw_title(svg, in);
  const XLayout layout = lay_out_x(in.report.data, in.markers);
  const Scale x{layout.lo, layout.hi, LEFT + 6, RIGHT - 6};
  AccountedVector<double> px(in.markers.size());
  for (size_t k = 0; k < in.markers.size(); ++k) px[k] = x(layout.x[k]);
  const AccountedVector<size_t> best = best_markers(in.markers, in.permutations);
  draw_chromosome_bands(svg, layout, x);
  draw_location(svg, in, px);
  draw_p_panel(svg, in, layout, px, best);
  draw_legend(svg, in);
  draw_score_panel(svg, in, layout, px, best);
  draw_x_axis(svg, layout, x);
  draw_caption(svg, in);
  fputs("</svg>\n", f);
}
