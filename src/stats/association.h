// The association statistic, in one place: the 2 x 2 table of a pattern,
// Pearson's chi-squared statistic, the test of a strong association (the
// threshold and the rejection of negative associations), and the integer
// bounds of the affected counts that pass that test, which the scoring
// engine compares with instead of computing the statistic per count.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "stats/genotype_model.h"

// The 2 x 2 table of a pattern: affected and control individuals with
// (a, c) and without (b, d) the pattern.
struct Table {
  int32_t a, b, c, d;
};

// The affected counts A (sure affected matches) at or below lo, or at or
// above hi, pass the test; every other count does not.
struct AcceptBounds {
  int32_t lo;
  int32_t hi;
};

// A*D - B*C of a table, in extended precision.
long double association(const Table &t);
// Pearson's chi-squared statistic of a table whose A*D - B*C is x (0 for a
// table with an empty margin).
long double chi2_of_table(const Table &t, long double x);
// The statistic of a table; x receives A*D - B*C.
long double chi2_statistic(const Table &table, long double &x);

// The test of strong association for the run's counts of affected
// individuals and controls. Its tables are in the genotype model's units:
// individuals, or (allele counts) chromosomes, two per individual.
class AssociationTest {
 public:
  AssociationTest(const Settings &settings, int32_t naff, int32_t nctr)
      : min_chi2_(static_cast<long double>(settings.mining.min_chi2)),
        positive_only_(settings.mining.positive_only),
        pessimistic_(settings.pessimistic()),
        naff_(naff * CopyLevels(settings.mining.genotype_model).units()),
        nctr_(nctr * CopyLevels(settings.mining.genotype_model).units()) {}

  // The table of a pattern matched surely by aff affected individuals and
  // ctr controls, unsurely by ua and uc: pessimistic matching counts the
  // unsure matches as not matching, the other modes leave them out.
  Table table(int32_t aff, int32_t ctr, int32_t ua, int32_t uc) const {
    if (pessimistic_) ua = uc = 0;
    return Table{aff, naff_ - aff - ua, ctr, nctr_ - ctr - uc};
  }
  // Whether a table is a strong association: its statistic reaches the
  // threshold, and it is no negative association where those are
  // rejected. chi2 receives the statistic unless the table is a rejected
  // negative one (the division is saved then).
  bool strong(const Table &t, long double &chi2) const {
    const long double x = association(t);
    if (positive_only_ && x < 0) return false;
    chi2 = chi2_of_table(t, x);
    return chi2 >= min_chi2_;
  }
  // The bounds of a pattern with nsure sure and nunsure unsure matches, of
  // which ua unsure ones are affected (pessimistic matching: nunsure and
  // ua 0). Exact for the extended-precision statistic and the negative
  // rule, by the monotonicity written beside the code.
  AcceptBounds bounds(int32_t nsure, int32_t nunsure, int32_t ua) const;

  // The rows' totals: the affected and the control units.
  int32_t naff() const { return naff_; }
  int32_t nctr() const { return nctr_; }

 private:
  long double min_chi2_;
  bool positive_only_;
  bool pessimistic_;
  int32_t naff_;
  int32_t nctr_;
};
