#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "stats/ranking.h"
#include "stats/status_table.h"

namespace {

constexpr int32_t kPermutations = 4;

// The local counts of one marker's row after another, with the running
// minima of the columns, for four permutations (the observed column last).
class Ranking : public ::testing::Test {
 protected:
  int32_t rank(std::vector<int32_t> row) {
    EXPECT_EQ(row.size(), static_cast<size_t>(kPermutations) + 1);
    return rank_row(row.data(), kPermutations, minima.data(), sorted.data(), scratch);
  }
  std::vector<int32_t> minima = std::vector<int32_t>(kPermutations + 1, kPermutations);
  std::vector<int32_t> sorted = std::vector<int32_t>(kPermutations + 1);
  RankScratch scratch;
};

TEST_F(Ranking, TieGroupsGiveLocalPValuesAndSortedScores) {
  const int32_t count = rank({7, 7, 3, 3, 7});  // permutations 0..3, observed last
  EXPECT_EQ(count, 2);
  EXPECT_EQ(local_pvalue(count, kPermutations), 0.5);
  EXPECT_EQ(minima, (std::vector<int32_t>{2, 2, 4, 4, 2}));  // 0.5, 0.5, 1.0, 1.0, 0.5 times npermu
  EXPECT_EQ(sorted, (std::vector<int32_t>{7, 7, 7, 3, 3}));
}

TEST_F(Ranking, RunningMinimaOverMarkers) {
  EXPECT_EQ(local_pvalue(rank({0, 0, 0, 0, 0}), kPermutations), 1.0);  // no pattern at all: every column gets 1
  EXPECT_EQ(local_pvalue(rank({1, 2, 0, 0, 5}), kPermutations), 0.0);  // observed strictly highest: 0
  EXPECT_EQ(minima, (std::vector<int32_t>{2, 1, 4, 4, 0}));              // 0.5, 0.25, 1.0, 1.0, 0.0 times npermu
  EXPECT_EQ(overall_pvalue(minima.data(), kPermutations), 0.0L);
}

TEST_F(Ranking, WideScoreRangeRanksBySortingTheColumns) {
  EXPECT_EQ(rank({3000, 0, 3000, -2000, 0}), 3);  // a range wider than the histogram takes
  EXPECT_EQ(minima, (std::vector<int32_t>{1, 3, 1, 4, 3}));
  EXPECT_EQ(sorted, (std::vector<int32_t>{3000, 3000, 0, 0, -2000}));
}

// Both kernels over rows of the lengths and score ranges that meet the
// vector code's edges: fewer columns than a vector, a partial last vector,
// ranges of 1, 15, 16 and 17 scores (the last is no longer narrow),
// negative scores; the minima carried over two rows.
TEST(RankKernels, GiveTheSameCountsMinimaAndSortedScores) {
  struct Case {
    int32_t npermu;
    int32_t lowest;
    int32_t range;
  };
  const Case cases[] = {{0, 0, 1},   {4, 0, 3},    {14, 2, 16},  {15, 0, 16},  {16, -3, 5},
                        {31, 0, 15}, {47, 7, 17},  {100, 0, 2},  {1000, 0, 6}, {10000, 0, 6},
                        {10000, -8, 16}, {999, 0, 40}, {63, 0, 1}};
  std::mt19937 gen(7);
  for (const Case &k : cases) {
    const size_t columns = static_cast<size_t>(k.npermu) + 1;
    std::vector<int32_t> minima[2] = {std::vector<int32_t>(columns, k.npermu), std::vector<int32_t>(columns, k.npermu)};
    for (int row_index = 0; row_index < 2; ++row_index) {
      std::vector<int32_t> row(columns);
      for (int32_t &score : row) score = k.lowest + static_cast<int32_t>(gen() % static_cast<uint32_t>(k.range));
      // The range's ends are taken where the row is long enough to hold them.
      if (columns > 2) {
        row[gen() % columns] = k.lowest;
        row[gen() % columns] = k.lowest + k.range - 1;
      }
      std::vector<int32_t> sorted[2] = {std::vector<int32_t>(columns), std::vector<int32_t>(columns)};
      RankScratch scratch;
      const int32_t portable =
          rank_row_by(RankKernel::portable, row.data(), k.npermu, minima[0].data(), sorted[0].data(), scratch);
      const int32_t vector =
          rank_row_by(RankKernel::avx512, row.data(), k.npermu, minima[1].data(), sorted[1].data(), scratch);
      EXPECT_EQ(vector, portable) << k.npermu << " permutations, range " << k.range;
      EXPECT_EQ(sorted[1], sorted[0]) << k.npermu << " permutations, range " << k.range;
      EXPECT_EQ(minima[1], minima[0]) << k.npermu << " permutations, range " << k.range;
    }
  }
}

TEST(OverallPValue, CountsTiesWithTheObservedMinimum) {
  const int32_t minima[] = {1, 2, 0, 4, 1};  // 0.25, 0.5, 0.0, 1.0, 0.25 times npermu
  EXPECT_EQ(overall_pvalue(minima, kPermutations), 0.5L);
}

TEST(OverallPValue, WithoutPermutationsIsOne) {
  const int32_t minima[] = {0};
  EXPECT_EQ(overall_pvalue(minima, 0), 1.0L);
}

TEST(Permu, UniformNumberTakesTheThirdRandValueAsMostSignificant) {
  srand(12345);
  const long double r1 = rand(), r2 = rand(), r3 = rand();
  srand(12345);
  const long double u = rnd_unif();
  EXPECT_EQ(u, ldexpl(r3, -31) + ldexpl(r2, -62) + ldexpl(r1, -93));
  EXPECT_GE(u, 0.0L);
  EXPECT_LT(u, 1.0L);
}

}  // namespace
