#include "stats/association.h"

#include <algorithm>
#include <cmath>

long double association(const Table &t) {
  return static_cast<long double>(t.a) * t.d - static_cast<long double>(t.b) * t.c;
}

long double chi2_of_table(const Table &t, long double x) {
  const long double a = t.a;
  const long double b = t.b;
  const long double c = t.c;
  const long double d = t.d;
  const long double n = a + b + c + d;
  const long double p = (a + c) * (b + d) * (a + b) * (c + d);
  return p > 0 ? n * (x * x) / p : 0.0L;
}

long double chi2_statistic(const Table &table, long double &x) {
  x = association(table);
  return chi2_of_table(table, x);
}

// With every margin of the table fixed (nsure matches, naff - ua affected
// among the n = ngenos - nunsure individuals the table counts), the
// table of A sure affected matches is {A, naff - ua - A, nsure - A, ...}
// and A*D - B*C = A * n - (naff - ua) * nsure grows with A, while the
// statistic n (A*D - B*C)^2 / (product of the margins) grows with the
// absolute value of A*D - B*C. So the counts that reach the threshold are
// a run from 0 up to the last accepted count below the zero a0 of A*D - B*C
// and a run from the first accepted count above it up to nsure. The
// counts below a0 are the negative associations (A*D - B*C < 0): with the
// negative rule the lower run is empty.
//
// Each end has a closed form: the statistic reaches the threshold t where
// |A * n - (naff - ua) * nsure| >= sqrt(t * P / n), P the product of the
// margins. The closed form, in double precision, only proposes the end;
// the statistic itself decides at the proposed count and its neighbour
// (and walks on in the rare case that rounding put the proposal off by
// more than one), so the bounds agree with strong() at every count, ties
// at the threshold included, and the run's ends stay those that a search
// with the statistic finds. With the margins fixed, the extended-
// precision statistic is a monotone function of |A*D - B*C| (every step
// rounds monotonically), so the ends it decides are exact.
//
// The argument needs nothing but a 2 x 2 table of integer counts with
// fixed margins, so it holds in every genotype model's units: under allele
// counts naff and nctr are chromosomes (two per individual), nsure the
// chromosomes that surely carry the pattern (fixed by the pattern, not by
// the status), nunsure and ua the uncertain chromosomes, and A the sure
// affected chromosomes of one column.
namespace {

// The count nearest to x within [lo, hi] (NaN: lo).
int32_t clamped_count(double x, int32_t lo, int32_t hi) {
  if (!(x >= lo)) return lo;
  return x >= hi ? hi : static_cast<int32_t>(x);
}

}  // namespace

AcceptBounds AssociationTest::bounds(int32_t nsure, int32_t nunsure, int32_t ua) const {
  const auto accepts = [&](int32_t a) {
    const Table t{a, naff_ - a - ua, nsure - a, nctr_ - (nsure - a) - (nunsure - ua)};
    long double chi2;
    return strong(t, chi2);
  };
  const int64_t n = static_cast<int64_t>(naff_) + nctr_ - nunsure;
  const int32_t s = nsure;
  if (n <= 0) return accepts(0) ? AcceptBounds{s, s + 1} : AcceptBounds{-1, s + 1};
  const int64_t rows = static_cast<int64_t>(naff_) - ua;
  const int64_t product = rows * s;
  const int32_t a0 = static_cast<int32_t>(std::clamp<int64_t>((product + n - 1) / n, 0, s + 1));
  // The centre of the two runs and their distance from it, in counts (no
  // count reaches a positive threshold where a margin is empty).
  const double nn = static_cast<double>(n);
  const double margins = static_cast<double>(s) * static_cast<double>(n - s) * static_cast<double>(rows) *
                         static_cast<double>(n - rows);
  const double centre = static_cast<double>(product) / nn;
  const double threshold = static_cast<double>(min_chi2_);
  const double reach = margins > 0   ? std::sqrt(std::max(0.0, threshold) * margins / nn) / nn
                       : threshold > 0 ? HUGE_VAL
                                       : 0.0;
  AcceptBounds b{-1, s + 1};
  // The first accepted count in a0 .. s, or s + 1: from the proposal down
  // while the count below is accepted, or up until one is.
  int32_t k = clamped_count(std::ceil(centre + reach), a0, s + 1);
  if (k > s || accepts(k)) {
    while (k > a0 && accepts(k - 1)) --k;
  } else {
    do ++k;
    while (k <= s && !accepts(k));
  }
  b.hi = k;
  // The last accepted count in 0 .. a0 - 1, or -1; none are with the
  // negative rule (A*D - B*C < 0 there).
  if (positive_only_) return b;
  k = clamped_count(std::floor(centre - reach), -1, a0 - 1);
  if (k < 0 || accepts(k)) {
    while (k < a0 - 1 && accepts(k + 1)) ++k;
  } else {
    do --k;
    while (k >= 0 && !accepts(k));
  }
  b.lo = k;
  return b;
}
