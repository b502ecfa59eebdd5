#include "stats/association.h"

#include <algorithm>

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
// and a run from the first accepted count above it up to nsure; a binary
// search finds each end, the statistic itself deciding at the boundary (so
// the bounds agree with strong() at every count, ties at the threshold
// included). The counts below a0 are the negative associations
// (A*D - B*C < 0): with the negative rule the lower run is empty.
//
// The argument needs nothing but a 2 x 2 table of integer counts with
// fixed margins, so it holds in every genotype model's units: under allele
// counts naff and nctr are chromosomes (two per individual), nsure the
// chromosomes that surely carry the pattern (fixed by the pattern, not by
// the status), nunsure and ua the uncertain chromosomes, and A the sure
// affected chromosomes of one column.
AcceptBounds AssociationTest::bounds(int32_t nsure, int32_t nunsure, int32_t ua) const {
  const auto accepts = [&](int32_t a) {
    const Table t{a, naff_ - a - ua, nsure - a, nctr_ - (nsure - a) - (nunsure - ua)};
    long double chi2;
    return strong(t, chi2);
  };
  const int64_t n = static_cast<int64_t>(naff_) + nctr_ - nunsure;
  const int32_t s = nsure;
  if (n <= 0) return accepts(0) ? AcceptBounds{s, s + 1} : AcceptBounds{-1, s + 1};
  const int64_t product = static_cast<int64_t>(naff_ - ua) * s;
  const int32_t a0 = static_cast<int32_t>(std::clamp<int64_t>((product + n - 1) / n, 0, s + 1));
  AcceptBounds b{-1, s + 1};
  if (a0 <= s && accepts(s)) {
    int32_t lo = a0, hi = s;  // the first accepted count is in lo .. hi
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (accepts(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    b.hi = lo;
  }
  if (a0 > 0 && accepts(0)) {
    int32_t lo = 0, hi = a0 - 1;  // the last accepted count is in lo .. hi
    while (lo < hi) {
      const int32_t mid = hi - (hi - lo) / 2;
      if (accepts(mid))
        lo = mid;
      else
        hi = mid - 1;
    }
    b.lo = lo;
  }
  return b;
}
