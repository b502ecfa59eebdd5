// The stratified permutation of --within: every permuted status vector
// keeps the cases of each stratum, individuals without a stratum keep
// their status, the draw is the same at any thread count, and one
// stratum of everyone draws the unstratified table.
#include <gtest/gtest.h>

#include <vector>

#include "base/parallel.h"
#include "stats/status_table.h"

namespace {

// Ties the status table to a scope, so it is freed even when a failed ASSERT returns early from
// the test. Copying is deleted because two owners would both free it.
struct Table {
  StatusTable t;
  Table() = default;
  ~Table() { free_status_table(t); }
  Table(const Table &) = delete;
  Table &operator=(const Table &) = delete;
};

// n individuals: stratum g % 3 (or none for every seventh), affected when
// g % 5 < 2 (so that the strata differ in their shares of cases).
struct Study {
  std::vector<int32_t> stratum;
  std::vector<unsigned char> status;
  int32_t nstrata = 3;
  explicit Study(int32_t n) {
    for (int32_t g = 0; g < n; ++g) {
      // The test for 6 comes first: g = 6 would fall in stratum 0 but gets -1, and since 6 % 5 = 1
      // it is a case that no permutation may move.
      stratum.push_back(g % 7 == 6 ? -1 : g % 3);
      status.push_back(g % 5 < 2 ? 1 : 0);
    }
  }
  int32_t size() const { return static_cast<int32_t>(status.size()); }
};

TEST(StratifiedDraw, EveryPermutationKeepsTheCasesOfEachStratum) {
  constexpr int32_t npermutations = 40;
  // With n = 1 only stratum 0 has a member, so strata 1 and 2 are checked with zero cases.
  for (const int32_t n : {1, 7, 64, 65, 500}) {
    const Study study(n);
    const Strata strata = strata_of(study.stratum, study.nstrata, study.status.data());
    Table one;
    Threads threads;
    draw_stratified_status_table(one.t, study.status.data(), strata, npermutations, 11, threads, 1);
    ASSERT_EQ(one.t.ncolumns, npermutations + 1);
    int32_t moved = 0;
    for (int32_t c = 0; c < one.t.ncolumns; ++c) {
      std::vector<int32_t> cases(static_cast<size_t>(study.nstrata), 0);
      for (int32_t g = 0; g < n; ++g) {
        const bool affected = bitset_contains(one.t.column(c), g);
        const int32_t k = study.stratum[static_cast<size_t>(g)];
        // Must come before the counting, since -1 cannot index cases.
        if (k < 0) {
          EXPECT_EQ(affected, study.status[static_cast<size_t>(g)] != 0) << "n " << n << ", column " << c << ", " << g;
        } else {
          cases[static_cast<size_t>(k)] += affected ? 1 : 0;
        }
        // Summed over all columns, not reset for each one. Individuals without a stratum should
        // add nothing.
        moved += affected != (study.status[static_cast<size_t>(g)] != 0) ? 1 : 0;
        ASSERT_EQ(one.t.affected_in(g, c), affected);
      }
      for (int32_t k = 0; k < study.nstrata; ++k)
        EXPECT_EQ(cases[static_cast<size_t>(k)], strata.affected[static_cast<size_t>(k)])
            << "n " << n << ", column " << c << ", stratum " << k;
    }
    // Small studies are left out: a single individual is alone in its stratum, so moved stays 0
    // and could not exceed n = 1.
    if (n >= 64) {
      EXPECT_GT(moved, n) << "the permutations relabel";
    }
    // The arguments other than the worker count repeat those of the reference draw, so a differing
    // word can only come from how the work was divided.
    for (const int32_t nworkers : {2, 3, 8}) {
      Table many;
      draw_stratified_status_table(many.t, study.status.data(), strata, npermutations, 11, threads, nworkers);
      for (int32_t c = 0; c < one.t.ncolumns; ++c)
        for (int32_t w = 0; w < one.t.nwords; ++w)
          ASSERT_EQ(many.t.column(c)[w], one.t.column(c)[w]) << nworkers << " workers, column " << c;
    }
  }
}

TEST(StratifiedDraw, OneStratumOfEveryoneIsTheUnstratifiedDraw) {
  for (const int32_t n : {5, 130, 1001}) {
    const Study study(n);
    // Replaces study.stratum, so those marked -1 there are permuted too.
    const std::vector<int32_t> everyone(static_cast<size_t>(n), 0);
    int32_t naff = 0;
    // Status is 0 or 1, so the sum is the number of cases: 2 for n = 5, 52 for n = 130.
    for (const unsigned char s : study.status) naff += s;
    Threads threads;
    Table stratified;
    draw_stratified_status_table(stratified.t, study.status.data(), strata_of(everyone, 1, study.status.data()), 25,
                                 4242, threads, 3);
    Table plain;
    // Takes the same 25, 4242 and 3 as the stratified call. Equality is exact, so both draws must
    // turn the same random numbers into the same relabelling.
    draw_status_table(plain.t, study.status.data(), n, naff, 25, 4242, threads, 3);
    for (int32_t c = 0; c < plain.t.ncolumns; ++c)
      for (int32_t w = 0; w < plain.t.nwords; ++w)
        ASSERT_EQ(stratified.t.column(c)[w], plain.t.column(c)[w]) << "n " << n << ", column " << c;
  }
}

}  // namespace
