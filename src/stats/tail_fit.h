// The upper tail of a permutation sample as a generalized Pareto
// distribution: its parameters from the unbiased probability-weighted
// moments of the exceedances over a threshold, accepted by an
// Anderson-Darling test; a P value beyond the sample's range read from the
// fitted tail. Every step is a fixed sequence of double operations on the
// sorted sample, so a fit is the same in every run of the same sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// An accepted fit: of the sample's `exceedances` largest values over
// `threshold`, with F(y) = 1 - (1 - shape y / scale)^(1 / shape) (shape 0:
// the exponential tail 1 - exp(-y / scale)). A bounded tail (shape > 0) is
// replaced by the exponential tail of the same exceedances.
struct TailFit {
  int32_t exceedances = 0;
  double threshold = 0.0;
  double shape = 0.0;
  double scale = 1.0;
};

// The constants of the fit: the exceedances tried first, at most a tenth
// of the sample, fewer by a step after each rejected fit down to a least
// number; and the exceedances below which the empirical P value is kept.
constexpr int32_t TAIL_FIRST_EXCEEDANCES = 250;
constexpr int32_t TAIL_SAMPLE_SHARE = 10;
constexpr int32_t TAIL_STEP = 10;
constexpr int32_t TAIL_LEAST_EXCEEDANCES = 30;
constexpr int32_t TAIL_EMPIRICAL_COUNT = 10;

// The number of the sample's largest values a fit of a sample of `size`
// values reads (one below the first threshold's exceedances too); 0 when
// the sample is too small to fit.
int32_t tail_values_needed(int32_t size);

// The upper 5 % point of the Anderson-Darling statistic for a fit of this
// shape to n exceedances (linear in the shape and in 1 / n between the
// points of the table, clamped to its ends).
double anderson_darling_critical(double shape, int32_t n);

// The first accepted fit to the largest values of a sample of `size`
// values: `top` holds its tail_values_needed(size) largest values,
// ascending; nullopt when no number of exceedances is accepted.
std::optional<TailFit> fit_tail(std::span<const double> top, int32_t size);

// The fitted share of a sample of `size` values at or above `value`
// (nullopt when value is not above the threshold).
std::optional<double> tail_share(const TailFit &fit, int32_t size, double value);

// A marker's local P value from its permutation scores: the empirical
// value count / npermu while at least TAIL_EMPIRICAL_COUNT permutations
// reach the observed score, else the fitted tail at the observed score's
// cell when a fit is accepted. Integer scores are spread evenly over their
// unit cell (a run of g equal scores v becomes v - 1/2 + (i - 1/2) / g) before
// the fit, and the observed score is read at its cell's lower edge.
// sorted: the npermu + 1 scores of every column, highest first, the
// observed one among them; count: the permutations scoring at least the
// observed score.
double extrapolated_local_p(const int32_t *sorted, int32_t npermu, int32_t observed, int32_t count);
