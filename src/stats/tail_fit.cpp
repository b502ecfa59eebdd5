#include "stats/tail_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/memory.h"
#include "stats/ranking.h"

namespace {

// Upper 5 % points of A2 for the generalized Pareto distribution with both
// parameters estimated by unbiased probability-weighted moments, by shape
// (rows) and number of exceedances (columns); 100 000 samples a cell.
constexpr std::array<double, 11> AD_SHAPES = {-0.5, -0.4, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
constexpr std::array<double, 4> AD_COUNTS = {30, 50, 100, 250};
constexpr double AD_POINTS[11][4] = {
    {0.931, 0.961, 0.994, 1.068}, {0.898, 0.909, 0.935, 0.972}, {0.872, 0.874, 0.878, 0.899},
    {0.870, 0.844, 0.848, 0.854}, {0.901, 0.850, 0.826, 0.823}, {1.008, 0.880, 0.830, 0.811},
    {1.161, 0.951, 0.859, 0.825}, {1.282, 1.068, 0.983, 0.880}, {1.454, 1.468, 1.299, 1.031},
    {3.488, 2.351, 1.872, 1.425}, {3.668, 3.191, 2.900, 2.513},
};

// The value at x of the line through (x0, y0) and (x1, y1).
double between(double x, double x0, double x1, double y0, double y1) {
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// The table's column c at a shape, linear between its rows.
double at_shape(double shape, size_t c) {
  const double k = std::clamp(shape, AD_SHAPES.front(), AD_SHAPES.back());
  size_t r = 0;
  while (r + 2 < AD_SHAPES.size() && k > AD_SHAPES[r + 1]) ++r;
  return between(k, AD_SHAPES[r], AD_SHAPES[r + 1], AD_POINTS[r][c], AD_POINTS[r + 1][c]);
}

// ln(1 - F(y)).
double log_survival(double y, double shape, double scale) {
  if (shape == 0.0) return -y / scale;
  return std::log(std::max(1.0 - shape * y / scale, 0.0)) / shape;
}

// Shape and scale from the unbiased probability-weighted moments of the
// ascending exceedances y; nullopt when the moments give no distribution.
std::optional<TailFit> moments_fit(std::span<const double> y) {
  const auto n = static_cast<double>(y.size());
  double sum = 0.0;
  double weighted = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    sum += y[i];
    weighted += (n - static_cast<double>(i + 1)) * y[i];
  }
  const double a0 = sum / n;
  const double a1 = weighted / (n * (n - 1.0));
  const double d = a0 - 2.0 * a1;
  if (!(d > 0.0)) return std::nullopt;
  TailFit fit;
  fit.shape = a0 / d - 2.0;
  fit.scale = 2.0 * a0 * a1 / d;
  if (!(fit.scale > 0.0)) return std::nullopt;
  return fit;
}

// The Anderson-Darling statistic of the ascending exceedances y against
// the fitted distribution.
double anderson_darling(std::span<const double> y, const TailFit &fit) {
  const size_t n = y.size();
  AccountedVector<double> log_s(n);
  for (size_t i = 0; i < n; ++i) log_s[i] = log_survival(y[i], fit.shape, fit.scale);
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double log_f = std::log(std::max(-std::expm1(log_s[i]), 1e-300));
    sum += static_cast<double>(2 * i + 1) * (log_f + std::max(log_s[n - 1 - i], -700.0));
  }
  return -static_cast<double>(n) - sum / static_cast<double>(n);
}

}  // namespace

int32_t tail_values_needed(int32_t size) {
  const int32_t first = std::min(TAIL_FIRST_EXCEEDANCES, size / TAIL_SAMPLE_SHARE);
  return first < TAIL_LEAST_EXCEEDANCES ? 0 : first + 1;
}

double anderson_darling_critical(double shape, int32_t n) {
  const double x = 1.0 / std::clamp(static_cast<double>(n), AD_COUNTS.front(), AD_COUNTS.back());
  size_t c = 0;
  while (c + 2 < AD_COUNTS.size() && x < 1.0 / AD_COUNTS[c + 1]) ++c;
  return between(x, 1.0 / AD_COUNTS[c], 1.0 / AD_COUNTS[c + 1], at_shape(shape, c), at_shape(shape, c + 1));
}

std::optional<TailFit> fit_tail(std::span<const double> top, int32_t size) {
  const int32_t needed = tail_values_needed(size);
  if (needed == 0 || top.size() != static_cast<size_t>(needed)) return std::nullopt;
  AccountedVector<double> y;
  for (int32_t n = needed - 1; n >= TAIL_LEAST_EXCEEDANCES; n -= TAIL_STEP) {
    const size_t first = top.size() - static_cast<size_t>(n);
    const double threshold = 0.5 * (top[first - 1] + top[first]);
    y.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < y.size(); ++i) y[i] = top[first + i] - threshold;
    std::optional<TailFit> fit = moments_fit(y);
    if (!fit || anderson_darling(y, *fit) > anderson_darling_critical(fit->shape, n)) continue;
    fit->exceedances = n;
    fit->threshold = threshold;
    if (fit->shape > 0.0) {
      fit->shape = 0.0;
      double sum = 0.0;
      for (const double v : y) sum += v;
      fit->scale = sum / static_cast<double>(n);
    }
    return fit;
  }
  return std::nullopt;
}

std::optional<double> tail_share(const TailFit &fit, int32_t size, double value) {
  const double y = value - fit.threshold;
  if (!(y > 0.0)) return std::nullopt;
  double survival = 0.0;
  if (fit.shape == 0.0) {
    survival = std::exp(-y / fit.scale);
  } else {
    const double t = 1.0 - fit.shape * y / fit.scale;
    survival = t > 0.0 ? std::pow(t, 1.0 / fit.shape) : 0.0;
  }
  return static_cast<double>(fit.exceedances) / size * survival;
}

double extrapolated_local_p(const int32_t *sorted, int32_t npermu, int32_t observed, int32_t count) {
  const double empirical = local_pvalue(count, npermu);
  const int32_t needed = tail_values_needed(npermu);
  if (count >= TAIL_EMPIRICAL_COUNT || needed == 0) return empirical;
  // The permutations' scores, highest first: every column's but one of
  // those equal to the observed score.
  const auto b = static_cast<size_t>(npermu);
  AccountedVector<int32_t> perms(b);
  const int32_t *const own = std::find(sorted, sorted + b + 1, observed);
  std::copy(sorted, own, perms.begin());
  std::copy(own + 1, sorted + b + 1, perms.begin() + (own - sorted));
  // The largest values, spread over their cells, ascending.
  const auto top_size = static_cast<size_t>(needed);
  AccountedVector<double> top(top_size);
  for (size_t start = 0; start < top_size;) {
    size_t end = start + 1;
    while (end < b && perms[end] == perms[start]) ++end;
    const auto g = static_cast<double>(end - start);
    for (size_t d = start; d < std::min(end, top_size); ++d)
      top[top_size - 1 - d] = perms[d] - 0.5 + (static_cast<double>(end - d) - 0.5) / g;
    start = end;
  }
  const std::optional<TailFit> fit = fit_tail(top, npermu);
  if (!fit) return empirical;
  return tail_share(*fit, npermu, observed - 0.5).value_or(empirical);
}
