#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "stats/permu.h"

namespace {

// Permutation state for one marker of data with four permutations.
class PermuState : public ::testing::Test {
 protected:
  void SetUp() override {
    process_settings().permutation.npermu = 4;
    process_settings().mining.max_length = 1;
    data_.nmarkers = 2;
    data_.ngenos = 2;
    use_dataset(&data_);
    alloc_permu_state();
  }
  void TearDown() override {
    free_permu_state();
    process_settings() = saved_settings_;
    use_dataset(nullptr);
    EXPECT_EQ(mem_allocated, saved_mem_);
  }
  void set_row(int32_t marker, std::initializer_list<int32_t> scores) {
    int32_t *row = score_row(marker);
    for (const int32_t s : scores) *row++ = s;
  }

 private:
  const Settings saved_settings_ = settings();
  Dataset data_;
  uint64_t saved_mem_ = mem_allocated;
};

TEST_F(PermuState, TieGroupsGiveLocalPValuesAndSortedScores) {
  set_row(0, {7, 7, 3, 3, 7});  // permutations 0..3, observed last
  compute_local_pvalues(0);
  EXPECT_EQ(obs_local_pval[0], 0.5);
  EXPECT_EQ(obs_local_count[0], 2);
  const int32_t expected_minima[] = {2, 2, 4, 4, 2};  // 0.5, 0.5, 1.0, 1.0, 0.5 times npermu
  for (int c = 0; c <= settings().permutation.npermu; ++c) EXPECT_EQ(min_local_count[c], expected_minima[c]) << "column " << c;
  const int32_t expected_scores[] = {7, 7, 7, 3, 3};
  for (int j = 0; j <= settings().permutation.npermu; ++j) EXPECT_EQ(get_permu_score(j), expected_scores[j]) << "position " << j;
}

TEST_F(PermuState, RunningMinimaOverMarkers) {
  set_row(0, {0, 0, 0, 0, 0});  // no pattern at all: every column gets 1
  compute_local_pvalues(0);
  EXPECT_EQ(obs_local_pval[0], 1.0);
  set_row(1, {1, 2, 0, 0, 5});  // observed strictly highest: 0
  compute_local_pvalues(1);
  EXPECT_EQ(obs_local_pval[1], 0.0);
  const int32_t expected_minima[] = {2, 1, 4, 4, 0};  // 0.5, 0.25, 1.0, 1.0, 0.0 times npermu
  for (int c = 0; c <= settings().permutation.npermu; ++c) EXPECT_EQ(min_local_count[c], expected_minima[c]) << "column " << c;
  EXPECT_EQ(overall_pvalue(), 0.0L);
}

TEST_F(PermuState, WideScoreRangeRanksBySortingTheColumns) {
  set_row(0, {3000, 0, 3000, -2000, 0});  // a range wider than the histogram takes
  compute_local_pvalues(0);
  EXPECT_EQ(obs_local_count[0], 3);
  const int32_t expected_minima[] = {1, 3, 1, 4, 3};
  for (int c = 0; c <= settings().permutation.npermu; ++c) EXPECT_EQ(min_local_count[c], expected_minima[c]) << "column " << c;
  const int32_t expected_scores[] = {3000, 3000, 0, 0, -2000};
  for (int j = 0; j <= settings().permutation.npermu; ++j) EXPECT_EQ(get_permu_score(j), expected_scores[j]) << "position " << j;
}

TEST_F(PermuState, OverallPValueCountsTiesWithTheObservedMinimum) {
  const int32_t minima[] = {1, 2, 0, 4, 1};  // 0.25, 0.5, 0.0, 1.0, 0.25 times npermu
  for (int c = 0; c <= settings().permutation.npermu; ++c) min_local_count[c] = minima[c];
  EXPECT_EQ(overall_pvalue(), 0.5L);
}

TEST(Permu, OverallPValueWithoutPermutationsIsOne) {
  const Settings saved = settings();
  process_settings().permutation.npermu = 0;
  EXPECT_EQ(overall_pvalue(), 1.0L);
  process_settings() = saved;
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
