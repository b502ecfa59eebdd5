// The per-marker statistics beyond the permutations' resolution: the
// standardized score, the generalized Pareto tail with its goodness-of-fit
// check, the extrapolated local P value and the max-T corrected P value,
// each against a case computed by hand and against a plain reference
// implementation (every formula spelled out, nothing shared with the
// program's code) on random data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "stats/max_t.h"
#include "stats/tail_fit.h"

namespace {

// ---------------------------------------------------------------------------
// Reference implementations

// The standardized score of value x against the values `others`.
double reference_z(double x, const std::vector<double> &others) {
  const auto b = static_cast<double>(others.size());
  double mean = 0.0;
  for (const double v : others) mean += v;
  mean /= b;
  double ss = 0.0;
  for (const double v : others) ss += (v - mean) * (v - mean);
  const double sd = others.size() > 1 ? std::sqrt(ss / (b - 1.0)) : 0.0;
  return (x - mean) / std::max(sd, 1.0);
}

// Every column of a row against the other columns: the observed one's
// standardized score, and each permutation's.
struct ReferenceRow {
  double observed;
  std::vector<double> permutations;
};
ReferenceRow reference_row(const std::vector<int32_t> &row) {
  ReferenceRow out{};
  for (size_t c = 0; c < row.size(); ++c) {
    std::vector<double> others;
    for (size_t o = 0; o < row.size(); ++o)
      if (o != c) others.push_back(row[o]);
    const double z = reference_z(row[c], others);
    if (c + 1 == row.size())
      out.observed = z;
    else
      out.permutations.push_back(z);
  }
  return out;
}

// The upper 5 % points of the Anderson-Darling statistic, as tabulated.
const double SHAPES[] = {-0.5, -0.4, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
const double COUNTS[] = {30, 50, 100, 250};
const double POINTS[11][4] = {
    {0.931, 0.961, 0.994, 1.068}, {0.898, 0.909, 0.935, 0.972}, {0.872, 0.874, 0.878, 0.899},
    {0.870, 0.844, 0.848, 0.854}, {0.901, 0.850, 0.826, 0.823}, {1.008, 0.880, 0.830, 0.811},
    {1.161, 0.951, 0.859, 0.825}, {1.282, 1.068, 0.983, 0.880}, {1.454, 1.468, 1.299, 1.031},
    {3.488, 2.351, 1.872, 1.425}, {3.668, 3.191, 2.900, 2.513},
};

// Piecewise linear interpolation through (xs, ys), constant beyond the ends
// (xs ascending).
double interpolate(double x, const std::vector<double> &xs, const std::vector<double> &ys) {
  if (x <= xs.front()) return ys.front();
  if (x >= xs.back()) return ys.back();
  size_t i = 1;
  while (xs[i] < x) ++i;
  return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
}

double reference_critical(double k, int n) {
  std::vector<double> column(4);
  const std::vector<double> shapes(std::begin(SHAPES), std::end(SHAPES));
  for (int c = 0; c < 4; ++c) {
    std::vector<double> ys;
    for (int r = 0; r < 11; ++r) ys.push_back(POINTS[r][c]);
    column[static_cast<size_t>(c)] = interpolate(k, shapes, ys);
  }
  // Ascending in 1 / n: the columns from the most exceedances.
  const std::vector<double> xs = {1.0 / COUNTS[3], 1.0 / COUNTS[2], 1.0 / COUNTS[1], 1.0 / COUNTS[0]};
  const std::vector<double> ys = {column[3], column[2], column[1], column[0]};
  return interpolate(1.0 / n, xs, ys);
}

struct ReferenceFit {
  int n;
  double t, k, sigma;
};

// The tail fit of a whole sample, spelled out: sorted, ties spread over
// their cells (integer samples), exceedances from min(250, B / 10) down in
// steps of 10 to 30, PWM estimates, the A2 check, bounded tails made
// exponential.
std::optional<ReferenceFit> reference_fit(std::vector<double> sample, bool integer) {
  std::sort(sample.begin(), sample.end());
  const int b = static_cast<int>(sample.size());
  std::vector<double> v = sample;
  if (integer)
    for (int s = 0; s < b;) {
      int e = s;
      while (e < b && sample[static_cast<size_t>(e)] == sample[static_cast<size_t>(s)]) ++e;
      for (int i = 1; i <= e - s; ++i)
        v[static_cast<size_t>(s + i - 1)] = sample[static_cast<size_t>(s)] - 0.5 + (i - 0.5) / (e - s);
      s = e;
    }
  for (int n = std::min(250, b / 10); n >= 30; n -= 10) {
    const double t = (v[static_cast<size_t>(b - n - 1)] + v[static_cast<size_t>(b - n)]) / 2;
    std::vector<double> y;
    for (int i = 1; i <= n; ++i) y.push_back(v[static_cast<size_t>(b - n + i - 1)] - t);
    double a0 = 0, a1 = 0;
    for (int i = 1; i <= n; ++i) {
      a0 += y[static_cast<size_t>(i - 1)] / n;
      a1 += (n - i) * y[static_cast<size_t>(i - 1)] / (static_cast<double>(n) * (n - 1));
    }
    const double d = a0 - 2 * a1;
    if (!(d > 0)) continue;
    const double k = a0 / d - 2, sigma = 2 * a0 * a1 / d;
    if (!(sigma > 0)) continue;
    auto log_s = [&](double yy) {
      return k == 0 ? -yy / sigma : std::log(std::max(1 - k * yy / sigma, 0.0)) / k;
    };
    double a2 = -n;
    for (int i = 1; i <= n; ++i) {
      const double f = 1 - std::exp(log_s(y[static_cast<size_t>(i - 1)]));
      a2 -= (2 * i - 1) * (std::log(std::max(f, 1e-300)) + std::max(log_s(y[static_cast<size_t>(n - i)]), -700.0)) / n;
    }
    if (a2 > reference_critical(k, n)) continue;
    if (k > 0) return ReferenceFit{n, t, 0.0, a0};
    return ReferenceFit{n, t, k, sigma};
  }
  return std::nullopt;
}

double reference_share(const ReferenceFit &f, int b, double value) {
  const double y = value - f.t;
  const double s = f.k == 0 ? std::exp(-y / f.sigma) : std::pow(std::max(1 - f.k * y / f.sigma, 0.0), 1 / f.k);
  return static_cast<double>(f.n) / b * s;
}

// The local P value of an observed integer score against its permutations.
double reference_local_p(int32_t observed, const std::vector<int32_t> &perms) {
  const int b = static_cast<int>(perms.size());
  const auto count = std::count_if(perms.begin(), perms.end(), [&](int32_t s) { return s >= observed; });
  const double empirical = static_cast<double>(count) / b;
  if (count >= 10) return empirical;
  const std::optional<ReferenceFit> fit = reference_fit(std::vector<double>(perms.begin(), perms.end()), true);
  if (!fit || observed - 0.5 - fit->t <= 0) return empirical;
  return reference_share(*fit, b, observed - 0.5);
}

double reference_corrected(double z, const std::vector<double> &maxima) {
  const int b = static_cast<int>(maxima.size());
  const auto count = std::count_if(maxima.begin(), maxima.end(), [&](double m) { return m >= z; });
  if (count > 0) return (1.0 + static_cast<double>(count)) / (1.0 + b);
  const std::optional<ReferenceFit> fit = reference_fit(maxima, false);
  if (!fit || z - fit->t <= 0) return 1.0 / (1 + b);
  return std::min(reference_share(*fit, b, z), 1.0 / (1 + b));
}

// Zero-inflated, heavy-tailed scores like a marker's permutation scores.
std::vector<int32_t> scores(std::mt19937 &gen, size_t n, double zero_share, double scale) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int32_t> s(n);
  for (int32_t &v : s) v = u(gen) < zero_share ? 0 : static_cast<int32_t>(scale / std::pow(u(gen) + 1e-9, 0.3) - scale + 1);
  return s;
}

void expect_close(double got, double want, const char *what) {
  EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

// ---------------------------------------------------------------------------
// Standardized scores

TEST(StandardizedScore, HandCases) {
  struct Case {
    std::vector<int32_t> row;  // permutations, then the observed score
    double z;
  };
  const std::vector<Case> cases = {
      // Mean 1, variance (1 + 1 + 0 + 4) / 3 = 2.
      {{0, 0, 1, 3, 5}, 4 / std::sqrt(2.0)},
      // Every permutation the same: SD 0, divided by the floor.
      {{2, 2, 2, 2, 5}, 3.0},
      {{2, 2, 2, 2, 2}, 0.0},
      // SD below 1 (0.5): the floor again.
      {{0, 1, 0, 1, 3}, 2.5},
      // One permutation: no deviation to take.
      {{4, 1}, -3.0},
  };
  for (const Case &c : cases) {
    const auto npermu = static_cast<int32_t>(c.row.size()) - 1;
    std::vector<double> maxima(static_cast<size_t>(npermu), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(standardize_row(c.row.data(), npermu, maxima.data()), c.z) << c.row.back();
  }
}

TEST(StandardizedScore, PermutationsStandardizedAgainstTheOtherColumns) {
  // Column 0 (score 3) against {0, 1, 5}: mean 2, SD sqrt(7), Z 1 / sqrt(7);
  // column 1 (score 0) against {3, 1, 5}: mean 3, SD 2, Z -1.5; column 2
  // (score 1) against {3, 0, 5}: Z below the maximum it had.
  const std::vector<int32_t> row = {3, 0, 1, 5};
  std::vector<double> maxima = {0.0, -5.0, 10.0};
  EXPECT_DOUBLE_EQ(standardize_row(row.data(), 3, maxima.data()), (5 - 4.0 / 3) / std::sqrt(7.0 / 3));
  EXPECT_DOUBLE_EQ(maxima[0], 1 / std::sqrt(7.0));
  EXPECT_DOUBLE_EQ(maxima[1], -1.5);
  EXPECT_EQ(maxima[2], 10.0);
}

TEST(StandardizedScore, EqualsThePlainFormulaOnRandomRows) {
  struct Case {
    size_t npermu;
    double zero_share, scale;
    uint32_t seed;
  };
  const std::vector<Case> cases = {{2, 0.0, 3, 1}, {20, 0.5, 2, 2}, {300, 0.9, 10, 3}, {1000, 0.8, 200, 4}, {999, 0.0, 1e5, 5}};
  for (const Case &c : cases) {
    std::mt19937 gen(c.seed);
    std::vector<double> maxima(c.npermu, -std::numeric_limits<double>::infinity());
    std::vector<double> expected(c.npermu, -std::numeric_limits<double>::infinity());
    for (int marker = 0; marker < 5; ++marker) {
      const std::vector<int32_t> row = scores(gen, c.npermu + 1, c.zero_share, c.scale);
      const ReferenceRow want = reference_row(row);
      expect_close(standardize_row(row.data(), static_cast<int32_t>(c.npermu), maxima.data()), want.observed, "observed");
      for (size_t j = 0; j < c.npermu; ++j) expected[j] = std::max(expected[j], want.permutations[j]);
    }
    for (size_t j = 0; j < c.npermu; ++j) expect_close(maxima[j], expected[j], "maximum");
  }
}

TEST(StandardizedScore, LargeScoresStayExact) {
  // Squares beyond 64 bits: 10^5 columns of scores near 2^31.
  const int32_t big = std::numeric_limits<int32_t>::max();
  std::vector<int32_t> row(100001, big);
  row[0] = big - 4;
  row.back() = big;
  std::vector<double> maxima(100000, -std::numeric_limits<double>::infinity());
  // The others of the observed column: one at big - 4, the rest at big:
  // mean big - 4e-5, SD about 0.0126, below the floor.
  EXPECT_NEAR(standardize_row(row.data(), 100000, maxima.data()), 4e-5, 1e-12);
  EXPECT_NEAR(maxima[0], -4.0, 1e-9);
}

// ---------------------------------------------------------------------------
// The tail fit

TEST(TailFit, CriticalPointsAreTheTablesAndLinearBetween) {
  EXPECT_DOUBLE_EQ(anderson_darling_critical(-0.5, 30), 0.931);
  EXPECT_DOUBLE_EQ(anderson_darling_critical(0.0, 250), 0.811);
  EXPECT_DOUBLE_EQ(anderson_darling_critical(0.3, 100), 1.299);
  // Clamped beyond the table's shapes and counts.
  EXPECT_DOUBLE_EQ(anderson_darling_critical(-2.0, 1000), 1.068);
  EXPECT_DOUBLE_EQ(anderson_darling_critical(4.0, 10), 3.668);
  // Halfway between two shapes; and in 1 / n between 30 and 50 (n = 37.5).
  EXPECT_NEAR(anderson_darling_critical(-0.45, 50), (0.961 + 0.909) / 2, 1e-12);
  EXPECT_NEAR(anderson_darling_critical(0.0, 37), 1.008 + (1.0 / 37 - 1.0 / 30) * (0.880 - 1.008) / (1.0 / 50 - 1.0 / 30),
              1e-12);
  for (const double k : {-0.7, -0.33, -0.17, 0.0, 0.05, 0.26, 0.45, 0.9})
    for (const int n : {20, 30, 44, 70, 100, 180, 250, 400}) expect_close(anderson_darling_critical(k, n), reference_critical(k, n), "critical point");
}

TEST(TailFit, HandComputedExceedances) {
  // 301 values whose 31 largest are 10, 11, ..., 40: threshold 10.5 and
  // exceedances 0.5, 1.5, ..., 29.5. PWM: a0 = 15, a1 = sum (30 - i)(i - 1/2)
  // / (30 * 29) = 4277.5 / 870, d = a0 - 2 a1, k = a0 / d - 2 = 0.903...
  // (bounded: the fit is accepted, then made exponential with scale a0).
  std::vector<double> top;
  for (int v = 10; v <= 40; ++v) top.push_back(v);
  const std::optional<TailFit> fit = fit_tail(top, 301);
  ASSERT_TRUE(fit.has_value());
  const double a1 = 4277.5 / 870;
  const double k = 15 / (15 - 2 * a1) - 2;
  EXPECT_NEAR(k, 0.9032, 1e-4);
  // A2 against the fitted distribution stays below the table's 3.668.
  EXPECT_EQ(fit->exceedances, 30);
  EXPECT_DOUBLE_EQ(fit->threshold, 10.5);
  EXPECT_EQ(fit->shape, 0.0);
  EXPECT_DOUBLE_EQ(fit->scale, 15.0);
  // The share at 50.5: 30 / 301 exp(-40 / 15); nothing at or below the threshold.
  EXPECT_NEAR(*tail_share(*fit, 301, 50.5), 30.0 / 301 * std::exp(-40.0 / 15), 1e-15);
  EXPECT_FALSE(tail_share(*fit, 301, 10.5).has_value());
  // Too few values to fit at all.
  EXPECT_EQ(tail_values_needed(299), 0);
  EXPECT_EQ(tail_values_needed(300), 31);
  EXPECT_EQ(tail_values_needed(10000), 251);
  EXPECT_FALSE(fit_tail(std::vector<double>(20, 1.0), 200).has_value());
}

TEST(TailFit, EmpiricalValueWhereNoTailApplies) {
  // Nearly every permutation scores 0: whichever way the check goes, the
  // value is the reference's.
  std::vector<int32_t> sorted(1001, 0);
  std::fill(sorted.begin(), sorted.begin() + 3, 1);
  sorted.insert(sorted.begin(), 7);  // observed, highest
  sorted.pop_back();
  const std::vector<int32_t> perms(sorted.begin() + 1, sorted.end());
  expect_close(extrapolated_local_p(sorted.data(), 1000, 7, 0), reference_local_p(7, perms), "local P");
  // Ten or more permutations at the observed score: the empirical value.
  std::vector<int32_t> many(301, 5);
  EXPECT_DOUBLE_EQ(extrapolated_local_p(many.data(), 300, 5, 300), 1.0);
  // Fewer than 300 permutations: no fit.
  std::vector<int32_t> few = {9};
  for (int j = 0; j < 200; ++j) few.push_back(j % 7);
  EXPECT_EQ(extrapolated_local_p(few.data(), 200, 9, 0), 0.0);
}

TEST(TailFit, LocalPEqualsThePlainProcedureOnRandomSamples) {
  struct Case {
    int32_t npermu;
    double zero_share, scale;
    uint32_t seed;
  };
  const std::vector<Case> cases = {{300, 0.0, 5, 11}, {1000, 0.85, 3, 12}, {1000, 0.5, 40, 13}, {2500, 0.9, 8, 14},
                                   {10000, 0.9, 6, 15}, {10000, 0.0, 1000, 16}, {400, 0.95, 1, 17}};
  int fitted = 0;
  for (const Case &c : cases) {
    std::mt19937 gen(c.seed);
    const std::vector<int32_t> perms = scores(gen, static_cast<size_t>(c.npermu), c.zero_share, c.scale);
    const int32_t top = *std::max_element(perms.begin(), perms.end());
    for (const int32_t observed : {top / 2, top - 1, top, top + 1, top + 5, 3 * top + 10}) {
      std::vector<int32_t> sorted = perms;
      sorted.push_back(observed);
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      const auto count = static_cast<int32_t>(std::count_if(perms.begin(), perms.end(), [&](int32_t s) { return s >= observed; }));
      const double got = extrapolated_local_p(sorted.data(), c.npermu, observed, count);
      const double want = reference_local_p(observed, perms);
      expect_close(got, want, "extrapolated local P");
      fitted += count < 10 && got != static_cast<double>(count) / c.npermu;
    }
  }
  EXPECT_GT(fitted, 5) << "the cases reach the fitted tail";
}

// ---------------------------------------------------------------------------
// The corrected P value

TEST(MaxT, HandCases) {
  // Four permutations: (1 + count) / 5 while a maximum reaches the score,
  // 1/5 beyond all of them (too few maxima for a tail).
  const std::vector<double> maxima = {0.5, 2.0, -1.0, 2.0};
  const MaxT max_t(maxima);
  EXPECT_DOUBLE_EQ(max_t.corrected_p(-3.0), 1.0);
  EXPECT_DOUBLE_EQ(max_t.corrected_p(0.5), 4.0 / 5);
  EXPECT_DOUBLE_EQ(max_t.corrected_p(2.0), 3.0 / 5);
  EXPECT_DOUBLE_EQ(max_t.corrected_p(2.5), 1.0 / 5);
  EXPECT_FALSE(max_t.fitted());
}

TEST(MaxT, EqualsThePlainProcedureOnRandomMaxima) {
  struct Case {
    size_t npermu;
    double location, spread;
    uint32_t seed;
  };
  const std::vector<Case> cases = {{299, 3, 1, 21}, {300, 4, 0.5, 22}, {1000, 4, 1, 23}, {10000, 5, 2, 24}};
  int tails = 0;
  for (const Case &c : cases) {
    std::mt19937 gen(c.seed);
    std::gamma_distribution<double> g(2.0, c.spread);
    std::vector<double> maxima(c.npermu);
    for (double &m : maxima) m = c.location + g(gen);
    const MaxT max_t(maxima);
    const double top = *std::max_element(maxima.begin(), maxima.end());
    for (const double z : {0.0, c.location + 1, top - 1e-9, top, top + 0.1, top + 3, top * 3}) {
      const double got = max_t.corrected_p(z);
      expect_close(got, reference_corrected(z, maxima), "corrected P");
      EXPECT_LE(got, 1.0);
      tails += got < 1.0 / (1.0 + static_cast<double>(c.npermu));
    }
  }
  EXPECT_GT(tails, 3) << "the cases reach the fitted tail";
}

}  // namespace
