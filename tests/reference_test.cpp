// Hand-worked checks of the reference enumeration itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reference.h"

namespace {

std::vector<std::string> shape_texts(const ref::Config &cfg, int32_t start, int32_t nmarkers) {
  std::vector<std::string> r;
  for (const auto &mask : ref::shapes(cfg, start, nmarkers)) {
    std::string s;
    for (const char m : mask) s += m ? '1' : '0';
    r.push_back(s);
  }
  std::sort(r.begin(), r.end());
  return r;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

ref::Config shape_config(int32_t max_length, int32_t pattern_mode, int32_t max_gaps, int32_t max_gap_length) {
  ref::Config c;
  c.max_length = max_length;
  c.pattern_mode = pattern_mode;
  c.max_gaps = max_gaps;
  c.max_gap_length = max_gap_length;
  return c;
}

TEST(Reference, ShapesOfGapsAndWildcards) {
  struct Case {
    ref::Config cfg;
    int32_t start, nmarkers;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // One gap of up to two wildcards.
      {shape_config(5, 0, 1, 2), 0, 9,
       {"1", "11", "101", "111", "1001", "1011", "1101", "1111", "10011", "10111", "11001", "11011", "11101",
        "11111"}},
      // Gap length 0 still allows single wildcards.
      {shape_config(5, 0, 1, 0), 0, 9,
       {"1", "11", "101", "111", "1011", "1101", "1111", "10111", "11011", "11101", "11111"}},
      // Two gaps must be separated by a concrete position.
      {shape_config(5, 0, 2, 1), 0, 9,
       {"1", "11", "101", "111", "1011", "1101", "1111", "10101", "10111", "11011", "11101", "11111"}},
      // Wildcards anywhere between the ends, adjacent or not.
      {shape_config(4, 1, 2, 0), 0, 9, {"1", "11", "101", "111", "1001", "1011", "1101", "1111"}},
      // No gaps at all.
      {shape_config(3, 1, 0, 3), 0, 9, {"1", "11", "111"}},
      // The data end cuts the length.
      {shape_config(5, 1, 3, 0), 7, 9, {"1", "11"}},
      {shape_config(5, 1, 3, 0), 8, 9, {"1"}},
  };
  for (const Case &c : cases) EXPECT_EQ(shape_texts(c.cfg, c.start, c.nmarkers), sorted(c.expected));
}

TEST(Reference, ChiSquaredPerMissingDataMode) {
  struct Case {
    int32_t A, C, ua, uc, naff, nctr, mode;
    int32_t b, d;
    long double x, chi2;
  };
  const std::vector<Case> cases = {
      {6, 2, 2, 1, 10, 10, 1, 2, 7, 38, 17.0L * 38 * 38 / (8 * 9 * 8 * 9)},
      {6, 2, 2, 1, 10, 10, 2, 2, 7, 38, 17.0L * 38 * 38 / (8 * 9 * 8 * 9)},
      {6, 2, 2, 1, 10, 10, 0, 4, 8, 40, 10.0L / 3},
      {2, 6, 0, 0, 10, 8, 1, 8, 2, -44, 5.445L},
      {3, 0, 0, 0, 3, 4, 1, 0, 4, 12, 7},  // every case matches, no control does
      {0, 0, 0, 0, 3, 4, 1, 3, 4, 0, 0},   // empty margin
  };
  for (const Case &c : cases) {
    const ref::Table t = ref::make_table(c.A, c.C, c.ua, c.uc, c.naff, c.nctr, c.mode);
    EXPECT_EQ(t.b, c.b);
    EXPECT_EQ(t.d, c.d);
    EXPECT_EQ(t.x, c.x);
    EXPECT_NEAR(static_cast<double>(t.chi2), static_cast<double>(c.chi2), 1e-12);
  }
  EXPECT_NEAR(static_cast<double>(ref::make_table(6, 2, 2, 1, 10, 10, 1).chi2), 4.7353, 1e-4);
}

// Four genotypes at two markers:
//   g0 affected 1/1 1/2,  g1 affected 1/2 2/2,  g2 control 2/2 0/0,  g3 control 0/0 1/1
ref::Data tiny_data() {
  ref::Data d;
  d.ngenos = 4;
  d.nmarkers = 2;
  d.a1 = {1, 1, 1, 2, 2, 0, 0, 1};
  d.a2 = {1, 2, 2, 2, 2, 0, 0, 1};
  d.status = {1, 1, 0, 0};
  return d;
}

struct Expected {
  std::vector<allele_t> alleles;
  int32_t A, C, ua, uc;
  long double chi2;
  bool strong;
};

void expect_patterns(const std::vector<ref::Pattern> &got, const std::vector<Expected> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (const Expected &w : want) {
    const auto it = std::find_if(got.begin(), got.end(), [&](const ref::Pattern &p) { return p.alleles == w.alleles; });
    ASSERT_NE(it, got.end()) << "missing pattern of length " << w.alleles.size();
    EXPECT_EQ(it->A, w.A);
    EXPECT_EQ(it->C, w.C);
    EXPECT_EQ(it->ua, w.ua);
    EXPECT_EQ(it->uc, w.uc);
    EXPECT_EQ(it->table.chi2, w.chi2);
    EXPECT_EQ(it->strong, w.strong);
  }
}

TEST(Reference, HandWorkedConservative) {
  const ref::Data d = tiny_data();
  ref::Config cfg;
  cfg.max_length = 2;
  cfg.min_freq = 2;
  cfg.min_chi2 = 3;  // reached exactly by pattern 1
  // (1 1) and (2 1), (2 2) are possible for two genotypes but surely
  // matched by one only.
  const auto at0 = ref::frequent_patterns(d, cfg, 0, d.status.data());
  expect_patterns(at0, {{{1}, 2, 0, 0, 1, 3, true}, {{2}, 1, 1, 0, 1, 0.75L, false}, {{1, 2}, 2, 0, 0, 0, 4, true}});
  EXPECT_EQ(ref::contributions(at0, 2), (std::vector<int32_t>{2, 1}));
  expect_patterns(ref::frequent_patterns(d, cfg, 1, d.status.data()),
                  {{{1}, 1, 1, 0, 1, 0.75L, false}, {{2}, 2, 0, 0, 1, 3, true}});

  cfg.positive_only = 0;
  cfg.min_chi2 = 0.5;
  EXPECT_EQ(ref::contributions(ref::frequent_patterns(d, cfg, 0, d.status.data()), 2),
            (std::vector<int32_t>{3, 1}));

  // A permuted status vector (any non-zero byte is affected).
  const unsigned char swapped[] = {0, 9, 9, 0};
  const auto perm = ref::frequent_patterns(d, cfg, 0, swapped);
  ASSERT_EQ(perm.size(), 3u);
  EXPECT_EQ(perm[0].A + perm[0].C + perm[0].ua + perm[0].uc, 3);
}

TEST(Reference, HandWorkedPessimisticAndOptimistic) {
  const ref::Data d = tiny_data();
  ref::Config cfg;
  cfg.max_length = 2;
  cfg.min_freq = 2;
  cfg.min_chi2 = 3;
  cfg.matching_mode = 0;
  expect_patterns(ref::frequent_patterns(d, cfg, 0, d.status.data()),
                  {{{1}, 2, 0, 0, 1, 4, true}, {{2}, 1, 1, 0, 1, 0, false}, {{1, 2}, 2, 0, 0, 0, 4, true}});

  // One missing position out of two counts as a sure match here, but a
  // single-position pattern needs a matching allele.
  cfg.matching_mode = 2;
  cfg.min_matching = 1;
  cfg.max_missing = 1;
  cfg.max_missing_prop = 1.0;
  cfg.positive_only = 0;
  cfg.min_chi2 = 0;
  expect_patterns(ref::frequent_patterns(d, cfg, 0, d.status.data()),
                  {{{1}, 2, 0, 0, 1, 3, true},
                   {{2}, 1, 1, 0, 1, 0.75L, true},
                   {{1, 1}, 1, 1, 0, 0, 0, true},
                   {{1, 2}, 2, 0, 0, 0, 4, true},
                   {{2, 1}, 0, 2, 0, 0, 4, true},
                   {{2, 2}, 1, 1, 0, 0, 0, true}});
  // The proportion is taken against the concrete positions before the last.
  cfg.max_missing_prop = 0.5;
  EXPECT_EQ(ref::frequent_patterns(d, cfg, 0, d.status.data()).size(), 3u);
}

TEST(Reference, WildcardPatterns) {
  // g0..g2 carry 1 at markers 0 and 2 with different alleles between.
  ref::Data d;
  d.ngenos = 4;
  d.nmarkers = 3;
  d.a1 = {1, 2, 1, 1, 3, 1, 1, 4, 1, 2, 2, 2};
  d.a2 = {1, 2, 1, 1, 3, 1, 1, 4, 1, 2, 2, 2};
  d.status = {1, 1, 0, 0};
  ref::Config cfg;
  cfg.max_length = 3;
  cfg.min_freq = 3;
  cfg.pattern_mode = 1;
  cfg.max_gaps = 1;
  const auto pats = ref::frequent_patterns(d, cfg, 0, d.status.data());
  // Patterns (1), (1 * 1) only.
  ASSERT_EQ(pats.size(), 2u);
  EXPECT_EQ(pats[1].alleles, (std::vector<allele_t>{1, ALLELE_WILDCARD, 1}));
  EXPECT_EQ(pats[1].A, 2);
  EXPECT_EQ(pats[1].C, 1);
  EXPECT_EQ(ref::contributions(pats, 3), (std::vector<int32_t>{2, 1, 1}));
}

}  // namespace
