#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "child.h"
#include "e2e.h"
#include "input/reader.h"
#include "mining/tree.h"

#include <memory>

namespace {

using tree_state::Pattern;
constexpr allele_t W = ALLELE_WILDCARD;


// Saves variables and restores them afterwards.
template <typename... T>
class Saved {
 public:
  explicit Saved(std::tuple<T &...> vars) : vars_(vars), values_(vars) {}
  ~Saved() { vars_ = values_; }
  Saved(const Saved &) = delete;
  Saved &operator=(const Saved &) = delete;

 private:
  std::tuple<T &...> vars_;
  std::tuple<T...> values_;
};
template <typename... T>
Saved(std::tuple<T &...>) -> Saved<T...>;

// Sets the data set from rows "a 1/1 1/2 0/0" (status a or c, then one
// genotype per marker) and releases it again.
class DataSet {
 public:
  explicit DataSet(const std::vector<std::string> &rows) {
    int32_t nmarkers = 0;
    std::vector<std::vector<std::pair<allele_t, allele_t>>> genotypes;
    std::vector<unsigned char> labels;
    for (const std::string &row : rows) {
      std::istringstream in(row);
      std::string label, pair;
      in >> label;
      labels.push_back(label == "a" ? 1 : 0);
      genotypes.emplace_back();
      while (in >> pair) {
        const auto slash = pair.find('/');
        const auto x = static_cast<allele_t>(std::stoi(pair.substr(0, slash)));
        const auto y = static_cast<allele_t>(std::stoi(pair.substr(slash + 1)));
        genotypes.back().emplace_back(std::min(x, y), std::max(x, y));
      }
      nmarkers = static_cast<int32_t>(genotypes.back().size());
    }
    std::vector<allele_t> lo, hi;
    for (const auto &row : genotypes)
      for (const auto &[x, y] : row) {
        lo.push_back(x);
        hi.push_back(y);
      }
    fill_genotypes(data_, Settings{}, static_cast<int32_t>(rows.size()), nmarkers, lo.data(), hi.data(),
                   labels.data());
  }
  DataSet(const DataSet &) = delete;
  DataSet &operator=(const DataSet &) = delete;
  const Dataset &get() const { return data_; }

 private:
  Dataset data_;
};

struct Listed {
  int32_t start;
  std::vector<allele_t> alleles;
  int32_t a, b, c, d;
  bool operator==(const Listed &) const = default;
  bool operator<(const Listed &o) const { return std::tie(start, alleles) < std::tie(o.start, o.alleles); }
};

std::ostream &operator<<(std::ostream &out, const Listed &p) {
  out << "{" << p.start << ":";
  for (const allele_t e : p.alleles) out << " " << (e == W ? std::string("*") : std::to_string(e));
  return out << " | " << p.a << " " << p.b << " " << p.c << " " << p.d << "}";
}

// The patterns of marker i's tree, for the observed status, offered to
// the list.
void search_marker(tree_state::PatternTree &tree, int32_t i, PatternList &list) {
  tree.build_tree(i);
  tree.count_patterns(tree.data().status());
  MarkerOffers offers;
  tree.find_patterns(offers);
  tree.free_patterns();
  offers.replay(list);
}

// Every frequent pattern of every marker with its table, by start and alleles.
std::vector<Listed> all_patterns(Settings s, const Dataset &data) {
  s.mining.min_chi2 = 0;
  s.mining.positive_only = false;
  s.output.pattern_list_size = 1000;
  PatternList list(1000, s.mining.max_length);
  tree_state::PatternTree tree(s, data);
  for (int32_t i = 0; i < data.nmarkers; ++i) search_marker(tree, i, list);
  list.finish();
  std::vector<Listed> found;
  for (int32_t k = 0; k < list.size(); ++k) {
    const ListedPattern &p = list[k];
    found.push_back({p.start, std::vector<allele_t>(p.alleles, p.alleles + p.length), p.aff_with, p.aff_without,
                     p.ctr_with, p.ctr_without});
  }
  EXPECT_EQ(list.strong(), list.frequent());
  std::sort(found.begin(), found.end());
  return found;
}

// The listed pattern that starts at marker 0 with the given alleles.
std::optional<Listed> from_marker_0(const std::vector<Listed> &found, const std::vector<allele_t> &alleles) {
  for (const Listed &l : found)
    if (l.start == 0 && l.alleles == alleles) return l;
  return std::nullopt;
}

class TreeTest : public ::testing::Test {
 protected:
  Settings &S() { return settings_; }
  void SetUp() override {
    S().mining.max_length = 3;
    S().mining.max_gaps = 0;
    S().mining.max_gap_length = 0;
    S().mining.pattern_mode = static_cast<PatternMode>(0);
    S().missing.matching_mode = static_cast<MatchingMode>(1);
    S().mining.min_freq = 2;
    S().mining.positive_only = (1) != 0;
    S().mining.min_chi2 = 0;
  }

 private:
  Settings settings_;
};

// ---------------------------------------------------------------------------
// Pools and allele lists

// A tree's pools hand out cleared slots; a freed tree hands out its slots
// again without taking more memory, and a tree gives all of it back.
TEST_F(TreeTest, PoolsHandOutClearedSlotsAndReuseThem) {
  DataSet data({"a 1/1"});
  const uint64_t before = mem_allocated;
  constexpr int kSlots = 50000;
  {
    tree_state::PatternTree tree(S(), data.get());
    std::vector<Pattern *> taken;
    for (int k = 0; k < kSlots; ++k) taken.push_back(tree.alloc_pattern());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a slot handed out twice";
    for (Pattern *p : taken) {
      p->allele_a = 7;
      p->state = tree_state::STATE_FREQUENT;
    }
    for (int k = 0; k < kSlots; ++k) {
      tree.alloc_lateraltreenode()->target = taken[0];
      tree.alloc_genolistnode()->geno = 3;
    }
    const uint64_t grown = mem_allocated;
    EXPECT_GT(grown, before);
    // After a reset as many slots again come from the same blocks, cleared.
    tree.free_patterns();
    for (int k = 0; k < kSlots; ++k) {
      const Pattern *p = tree.alloc_pattern();
      ASSERT_EQ(p->allele_a, 0);
      ASSERT_EQ(p->state, 0);
      ASSERT_EQ(tree.alloc_lateraltreenode()->target, nullptr);
      ASSERT_EQ(tree.alloc_genolistnode()->geno, 0);
    }
    EXPECT_EQ(mem_allocated, grown);
  }
  EXPECT_EQ(mem_allocated, before);
}

TEST_F(TreeTest, AlleleListsAlternate) {
  DataSet data({"a 1/2"});
  tree_state::PatternTree tree(S(), data.get());
  tree_state::AlleleList *a = tree.alloc_allelelist();
  a->n = 5;
  tree_state::AlleleList *b = tree.alloc_allelelist();
  tree_state::AlleleList *c = tree.alloc_allelelist();
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(c->n, 0);
}

// ---------------------------------------------------------------------------
// The statistic

TEST(Statistic, TableFollowsTheMissingDataMode) {
  Pattern node{};
  node.n_aff = 6;
  node.n_ctr = 2;
  node.n_aff_unsure = 2;
  node.n_ctr_unsure = 1;
  struct Case {
    int32_t mode;
    Table table;
    long double chi2;
  } cases[] = {{1, {6, 2, 2, 7}, 4.7353L}, {2, {6, 2, 2, 7}, 4.7353L}, {0, {6, 4, 2, 8}, 10.0L / 3}};
  for (const Case &c : cases) {
    Settings settings;
    settings.missing.matching_mode = static_cast<MatchingMode>(c.mode);
    const Table t = tree_state::pattern_table(AssociationTest(settings, 10, 10), &node);
    EXPECT_EQ(std::tie(t.a, t.b, t.c, t.d), std::tie(c.table.a, c.table.b, c.table.c, c.table.d)) << c.mode;
    long double x;
    EXPECT_NEAR(static_cast<double>(chi2_statistic(t, x)), static_cast<double>(c.chi2), 1e-4);
    EXPECT_GT(x, 0);
  }
}

TEST(Chi2, PearsonWithoutCorrection) {
  long double x;
  EXPECT_NEAR(static_cast<double>(chi2_statistic({2, 8, 6, 2}, x)), 5.445, 1e-12);
  EXPECT_LT(x, 0);
  EXPECT_EQ(chi2_statistic({6, 4, 2, 8}, x), 20.0L * 1600 / (8.0L * 12 * 10 * 10));
  // An empty margin gives 0.
  EXPECT_EQ(chi2_statistic({3, 2, 0, 0}, x), 0.0L);
  EXPECT_EQ(chi2_statistic({0, 0, 0, 0}, x), 0.0L);
}

// ---------------------------------------------------------------------------
// Growth

// Patterns of two markers, checked by hand:
// start 0: (1) A=g0,g1 C=g3; (2) A=g0 C=g2,g3; (1 1) A=g0,g1; (1 2) A=g1 C=g3;
//   (2 1) and (2 2) only with g2's missing genotype as a sure match.
// start 1: (1) A=g0,g1, g2 unsure; (2) A=g1 C=g3, g2 unsure.
const std::vector<std::string> kTwoMarkers = {"a 1/2 1/1", "a 1/1 1/2", "c 2/2 0/0", "c 1/2 2/2"};

TEST_F(TreeTest, HandCheckedPatternsPerMissingDataMode) {
  DataSet data(kTwoMarkers);
  S().mining.max_length = 2;
  const std::vector<Listed> conservative = {
      {0, {1}, 2, 0, 1, 1}, {0, {1, 1}, 2, 0, 0, 2}, {0, {1, 2}, 1, 1, 1, 1}, {0, {2}, 1, 1, 2, 0},
      {1, {1}, 2, 0, 0, 1}, {1, {2}, 1, 1, 1, 0}};
  S().missing.matching_mode = static_cast<MatchingMode>(1);
  EXPECT_EQ(all_patterns(S(), data.get()), conservative);

  std::vector<Listed> pessimistic = conservative;
  pessimistic[4] = {1, {1}, 2, 0, 0, 2};
  pessimistic[5] = {1, {2}, 1, 1, 1, 1};
  S().missing.matching_mode = static_cast<MatchingMode>(0);
  EXPECT_EQ(all_patterns(S(), data.get()), pessimistic);

  // Optimistic: a genotype missing at one of two concrete positions
  // (k = 1, m = 1) matches surely only when all three limits allow it.
  S().missing.matching_mode = static_cast<MatchingMode>(2);
  std::vector<Listed> optimistic = conservative;
  optimistic.insert(optimistic.begin() + 4, {{0, {2, 1}, 1, 1, 1, 1}, {0, {2, 2}, 0, 2, 2, 0}});
  struct Limits {
    int32_t min_matching, max_missing;
    double prop;
    bool sure;
  } limits[] = {{1, 1, 1.0, true}, {0, 2, 1.0, true}, {2, 1, 1.0, false}, {1, 0, 1.0, false}, {1, 1, 0.99, false}};
  for (const Limits &l : limits) {
    S().missing.min_matching = l.min_matching;
    S().missing.max_missing = l.max_missing;
    S().missing.max_missing_prop = l.prop;
    EXPECT_EQ(all_patterns(S(), data.get()), l.sure ? optimistic : conservative)
        << l.min_matching << " " << l.max_missing << " " << l.prop;
  }
}

// Identical genotypes match every shape, so the patterns show exactly the
// shapes that the gap or wildcard settings allow.
TEST_F(TreeTest, ShapesOfTheGapSettings) {
  DataSet data({"a 1/1 1/1 1/1 1/1", "c 1/1 1/1 1/1 1/1"});
  S().mining.max_length = 4;
  auto listed = [](std::vector<std::vector<allele_t>> alleles) {
    std::vector<Listed> out;
    for (const int32_t start : {0, 1, 2, 3})
      for (const auto &a : alleles)
        if (start + static_cast<int32_t>(a.size()) <= 4) out.push_back({start, a, 1, 0, 1, 0});
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::vector<allele_t>> plain = {{1}, {1, 1}, {1, 1, 1}, {1, 1, 1, 1}};
  std::vector<std::vector<allele_t>> one_gap = plain;
  one_gap.insert(one_gap.end(), {{1, W, 1}, {1, W, 1, 1}, {1, 1, W, 1}});
  std::vector<std::vector<allele_t>> long_gap = one_gap;
  long_gap.push_back({1, W, W, 1});
  struct Case {
    int32_t mode, gaps, gap_length;
    const std::vector<std::vector<allele_t>> &shapes;
  } cases[] = {{0, 0, 2, plain},    {0, 1, 0, one_gap}, {0, 1, 1, one_gap},  {0, 2, 1, one_gap},
               {0, 1, 2, long_gap}, {1, 1, 0, one_gap}, {1, 2, 0, long_gap}, {1, 0, 0, plain}};
  for (const Case &c : cases) {
    S().mining.pattern_mode = static_cast<PatternMode>(c.mode);
    S().mining.max_gaps = c.gaps;
    S().mining.max_gap_length = c.gap_length;
    EXPECT_EQ(all_patterns(S(), data.get()), listed(c.shapes)) << c.mode << " " << c.gaps << " " << c.gap_length;
  }
}

std::vector<std::pair<allele_t, allele_t>> child_pairs(const Pattern *node) {
  std::vector<std::pair<allele_t, allele_t>> pairs;
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) pairs.emplace_back(ch->allele_a, ch->allele_b);
  return pairs;
}

int32_t listed_genotypes(const Pattern *node) {
  int32_t n = 0;
  for (const tree_state::GenoListNode *g = node->genos; g != nullptr; g = g->next) ++n;
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    if (ch->allele_a != W) n += listed_genotypes(ch);
  return n;
}

// At marker 0 the group 1/2 serves the allele nodes 1 and 2: it is
// finalized once, frequent, and its two genotypes are listed once.
TEST_F(TreeTest, HeterozygousGroupServesBothAlleles) {
  DataSet data(kTwoMarkers);
  S().mining.max_length = 2;
  tree_state::PatternTree tree(S(), data.get());
  // The genotype lists of every position, as counting by them reads them.
  tree.force_list_counting(true);
  tree.build_tree(0);
  const std::vector<std::pair<allele_t, allele_t>> order = {{1, 2}, {1, 1}, {2, 2}};
  ASSERT_EQ(child_pairs(tree.root), order);
  const Pattern *het = tree.root->child;
  EXPECT_EQ(het->state, tree_state::FINALIZED | tree_state::STATE_FREQUENT);
  EXPECT_EQ(het->lateral, nullptr);
  EXPECT_EQ(listed_genotypes(het), 2);
  EXPECT_EQ(listed_genotypes(tree.root), 4);
}

std::string address(const void *p) {
  char text[32];
  snprintf(text, sizeof text, "%p", p);
  return text;
}

// The debug print shows every node once, in pre-order, indented by its
// depth, with its genotype list and the nodes its lateral links lead to.
TEST_F(TreeTest, DebugPrintShowsEveryNodeOnceInPreOrder) {
  DataSet data({"a 1/1 1/1", "c 1/2 1/1"});
  S().mining.max_length = 1;
  S().mining.min_freq = 1;
  tree_state::PatternTree tree(S(), data.get());
  tree.build_tree(0);
  std::vector<std::pair<const Pattern *, int>> nodes;  // in pre-order, with their depth
  const auto walk = [&nodes](const auto &self, const Pattern *node, int depth) -> void {
    nodes.emplace_back(node, depth);
    for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) self(self, ch, depth + 1);
  };
  walk(walk, tree.root, 0);
  ::testing::internal::CaptureStdout();
  tree.debug_print_tree();
  std::istringstream printed(::testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  for (std::string l; std::getline(printed, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k) {
    const auto &[node, depth] = nodes[k];
    const std::string &l = lines[k];
    SCOPED_TRACE(l);
    EXPECT_EQ(l.find_first_not_of(' '), static_cast<size_t>(depth));
    std::string genos = "GL:";
    for (const tree_state::GenoListNode *g = node->genos; g != nullptr; g = g->next) genos += std::to_string(g->geno) + ";";
    EXPECT_NE(l.find(genos + "LT:(" + address(node) + ");"), std::string::npos);
    for (const tree_state::LateralTreeNode *link = node->lateral; link != nullptr; link = link->next)
      EXPECT_NE(l.find(address(link->target) + ";"), std::string::npos);
  }
}

// Under the optimistic mode g1, missing at marker 0, matches (1 1) surely
// but (1) only uncertainly: the candidate (1) leads to a frequent (1 1).
TEST_F(TreeTest, OptimisticCandidateWithFrequentExtension) {
  DataSet data({"a 1/1 1/1", "a 0/0 1/1", "c 2/2 2/2", "c 2/2 2/2"});
  S().mining.max_length = 2;
  const std::vector<Listed> conservative = {
      {0, {2}, 0, 1, 2, 0}, {0, {2, 2}, 0, 2, 2, 0}, {1, {1}, 2, 0, 0, 2}, {1, {2}, 0, 2, 2, 0}};
  EXPECT_EQ(all_patterns(S(), data.get()), conservative);
  S().missing.matching_mode = static_cast<MatchingMode>(2);
  S().missing.min_matching = 1;
  S().missing.max_missing = 1;
  S().missing.max_missing_prop = 1.0;
  std::vector<Listed> optimistic = conservative;
  optimistic.insert(optimistic.begin(), {0, {1, 1}, 2, 0, 0, 2});
  EXPECT_EQ(all_patterns(S(), data.get()), optimistic);
}

// The candidate (1), reset when its first pass found nothing frequent
// below it, still leads to the frequent (1 * 1) of a later pass.
TEST_F(TreeTest, OptimisticCandidateLeadsAcrossAGap) {
  DataSet data({"a 1/1 2/2 1/1", "a 0/0 3/3 1/1", "c 2/2 2/2 2/2", "c 2/2 3/3 2/2"});
  S().mining.max_length = 3;
  S().mining.max_gaps = 1;
  S().mining.max_gap_length = 1;
  S().missing.matching_mode = static_cast<MatchingMode>(2);
  S().missing.min_matching = 1;
  S().missing.max_missing = 1;
  S().missing.max_missing_prop = 1.0;
  const std::vector<Listed> expected = {{0, {1, W, 1}, 2, 0, 0, 2}, {0, {2}, 0, 1, 2, 0}, {0, {2, 3}, 1, 1, 1, 1},
                                        {0, {2, W, 2}, 0, 2, 2, 0}, {1, {2}, 1, 1, 1, 1}, {1, {3}, 1, 1, 1, 1},
                                        {2, {1}, 2, 0, 0, 2},       {2, {2}, 0, 2, 2, 0}};
  EXPECT_EQ(all_patterns(S(), data.get()), expected);
}

// Three markers with one gap of length 1; from marker 1 on no wildcard
// fits, and marker 2 has one-position patterns only.
TEST_F(TreeTest, HandCheckedPatternsWithAGap) {
  DataSet data({"a 1/1 1/1 1/1", "a 1/1 2/2 1/2", "c 1/2 2/2 2/2", "c 2/2 1/2 0/0"});
  S().mining.max_length = 3;
  S().mining.max_gaps = 1;
  S().mining.max_gap_length = 1;
  const std::vector<Listed> expected = {
      {0, {1}, 2, 0, 1, 1},       {0, {1, 2}, 1, 1, 1, 1}, {0, {1, 2, 2}, 1, 1, 1, 1},
      {0, {1, W, 1}, 2, 0, 0, 2}, {0, {1, W, 2}, 1, 1, 1, 1}, {0, {2}, 0, 2, 2, 0},
      {0, {2, 2}, 0, 2, 2, 0},    {1, {1}, 1, 1, 1, 1},    {1, {2}, 1, 1, 2, 0},
      {1, {2, 2}, 1, 1, 1, 0},    {2, {1}, 2, 0, 0, 1},    {2, {2}, 1, 1, 1, 0}};
  EXPECT_EQ(all_patterns(S(), data.get()), expected);
  // The wildcards of mode 1 give the same shapes here.
  S().mining.pattern_mode = static_cast<PatternMode>(1);
  EXPECT_EQ(all_patterns(S(), data.get()), expected);
  // Without gaps the wildcard patterns go.
  S().mining.max_gaps = 0;
  std::vector<Listed> plain = expected;
  plain.erase(plain.begin() + 3, plain.begin() + 5);
  EXPECT_EQ(all_patterns(S(), data.get()), plain);
  // With max_length 1 only one-position patterns remain.
  S().mining.max_length = 1;
  S().mining.max_gaps = 1;
  const std::vector<Listed> single = {{0, {1}, 2, 0, 1, 1}, {0, {2}, 0, 2, 2, 0}, {1, {1}, 1, 1, 1, 1},
                                      {1, {2}, 1, 1, 2, 0}, {2, {1}, 2, 0, 0, 1}, {2, {2}, 1, 1, 1, 0}};
  EXPECT_EQ(all_patterns(S(), data.get()), single);
}


// Marker 1 holds the missing group, heterozygous groups in scrambled
// order, and allele 4, which no genotype carries homozygously.
TEST_F(TreeTest, ChildListOrderAndAlleleWithoutHomozygousGenotype) {
  DataSet data({"a 1/1 3/3 1/1", "c 1/1 2/3 1/1", "a 1/1 1/3 1/1", "c 1/1 0/0 1/1", "a 1/1 1/2 1/1",
                "c 1/1 2/2 1/1", "a 1/1 3/4 1/1", "c 1/1 1/1 1/1"});
  S().mining.min_freq = 1;
  S().mining.max_gaps = 1;
  S().mining.max_gap_length = 1;
  tree_state::PatternTree tree(S(), data.get());
  // The groups of every position, as counting by the lists reads them.
  tree.force_list_counting(true);
  tree.build_tree(0);
  ASSERT_EQ(child_pairs(tree.root), (std::vector<std::pair<allele_t, allele_t>>{{1, 1}}));
  const Pattern *p = tree.root->child;
  const std::vector<std::pair<allele_t, allele_t>> order = {{W, 0}, {0, 0}, {1, 2}, {1, 3}, {2, 3},
                                                            {3, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  EXPECT_EQ(child_pairs(p), order);
  const Pattern *four = p->child;
  while (four->sibling != nullptr) four = four->sibling;
  EXPECT_EQ(four->first, 0);
  EXPECT_EQ(four->last, -1);
  EXPECT_EQ(four->genos, nullptr);
  EXPECT_EQ(four->state & tree_state::STATE_MASK, tree_state::STATE_FREQUENT);

  // Pattern (1 4): the 3/4 affected surely, the missing control unsurely.
  EXPECT_EQ(from_marker_0(all_patterns(S(), data.get()), {1, 4}), (Listed{0, {1, 4}, 1, 3, 0, 3}));
}

// Two adjacent wildcards: the second wildcard node is the first child of
// the first and links to the wildcard children of the first one's targets.
TEST_F(TreeTest, AdjacentWildcards) {
  DataSet data({"a 1/1 3/3 3/3 2/2", "a 1/2 3/4 4/4 2/2", "c 1/1 4/4 3/4 1/2", "c 2/2 3/3 4/4 1/1"});
  S().mining.max_length = 4;
  S().mining.pattern_mode = static_cast<PatternMode>(1);
  S().mining.max_gaps = 2;
  tree_state::PatternTree tree(S(), data.get());
  // The lateral links of every position, as the genotype lists read them.
  tree.force_list_counting(true);
  tree.build_tree(0);
  const Pattern *one = tree.root->child;
  while (one != nullptr && !(one->allele_a == 1 && one->allele_b == 1)) one = one->sibling;
  ASSERT_NE(one, nullptr);
  const Pattern *w1 = one->child;
  ASSERT_EQ(w1->allele_a, W);
  const Pattern *w2 = w1->child;
  ASSERT_EQ(w2->allele_a, W);
  ASSERT_NE(w1->lateral, nullptr);
  ASSERT_NE(w2->lateral, nullptr);
  EXPECT_EQ(w1->lateral->target, one->lateral->target->child);
  EXPECT_EQ(w2->lateral->target, w1->lateral->target->child);

  EXPECT_EQ(from_marker_0(all_patterns(S(), data.get()), {1, W, W, 2}), (Listed{0, {1, W, W, 2}, 2, 0, 1, 1}));
}

// Shape 1 * 1 * 1 is grown before 1 * * 1 1: growing below the second
// wildcard re-sorts the genotypes of the first wildcard's children.
TEST_F(TreeTest, GapsFurtherOnBeforeLongerGaps) {
  DataSet data({"a 1/1 1/1 1/1 2/2 1/1", "c 1/1 1/1 1/1 1/1 1/1", "a 1/1 1/1 2/2 2/2 2/2", "c 1/1 1/1 2/2 1/1 2/2"});
  S().mining.max_length = 5;
  S().mining.pattern_mode = static_cast<PatternMode>(1);
  S().mining.max_gaps = 2;
  S().mining.min_freq = 1;
  const std::vector<Listed> found = all_patterns(S(), data.get());
  for (const std::vector<allele_t> &alleles : {std::vector<allele_t>{1, W, 1, W, 1}, {1, W, 2, W, 2}})
    EXPECT_EQ(from_marker_0(found, alleles), (Listed{0, alleles, 1, 1, 1, 1}));
  EXPECT_EQ(from_marker_0(found, {1, W, 1, W, 2}), std::nullopt);
  EXPECT_EQ(from_marker_0(found, {1, W, 2, W, 1}), std::nullopt);
}

TEST_F(TreeTest, MarkerWhereEveryGenotypeIsMissing) {
  DataSet data({"a 0/0 1/1 0/0 2/2", "c 0/0 1/1 0/0 2/2", "a 0/0 1/2 0/0 1/2"});
  S().mining.max_length = 4;
  S().mining.max_gaps = 1;
  S().mining.max_gap_length = 1;
  tree_state::PatternTree tree(S(), data.get());
  tree.build_tree(0);
  EXPECT_EQ(tree.root->child, nullptr);
  // Nothing ends at marker 2, but the gap bridges it.
  const std::vector<Listed> expected = {{1, {1}, 2, 0, 1, 0}, {1, {1, W, 2}, 2, 0, 1, 0}, {3, {2}, 2, 0, 1, 0}};
  EXPECT_EQ(all_patterns(S(), data.get()), expected);
}

// ---------------------------------------------------------------------------
// Scores

TEST_F(TreeTest, ScoresCountStrongPatternsPerCoveredMarker) {
  DataSet data(kTwoMarkers);
  S().mining.max_length = 2;
  struct Case {
    int32_t marker;
    double threshold;
    int32_t positive;
    int32_t first, last;  // counters after starting from 10 and 10
  } cases[] = {
      {0, 3.0, 1, 11, 1},   // (1 1), chi2 4
      {0, 4.0, 1, 11, 1},   // equal to the threshold counts
      {0, 4.0000001, 1, 10, 0},
      {0, 1.0, 1, 12, 1},   // (1) 4/3 as well
      {0, 1.0, 0, 13, 1},   // and (2), 4/3 with a negative association
      {0, 0.0, 1, 13, 2},   // (1 2) with X = 0 and chi2 0 reaches a threshold of 0
      {1, 3.0, 1, 11, 0},   // (1) chi2 3 at marker 1
      {1, 0.0, 1, 11, 0},   // (2) at marker 1 is negative
      {1, 0.0, 0, 12, 0},
  };
  for (const Case &c : cases) {
    S().mining.min_chi2 = c.threshold;
    S().mining.positive_only = c.positive != 0;
    // A tree takes the settings it is made with.
    tree_state::PatternTree tree(S(), data.get());
    tree.build_tree(c.marker);
    for (int repeat = 0; repeat < 2; ++repeat) {
      int32_t counters[2] = {10, 10};
      int32_t *score_ptr[2] = {&counters[0], &counters[1]};
      tree.calculate_scores(data.get().status(), score_ptr);
      EXPECT_EQ(counters[0], c.first) << c.marker << " " << c.threshold << " " << c.positive;
      EXPECT_EQ(counters[1], c.last) << c.marker << " " << c.threshold << " " << c.positive;
    }
  }
}

TEST_F(TreeTest, ScoresFollowThePermutedStatus) {
  DataSet data(kTwoMarkers);
  S().mining.max_length = 2;
  S().mining.min_chi2 = 3.0;
  S().mining.positive_only = (0) != 0;
  tree_state::PatternTree tree(S(), data.get());
  tree.build_tree(0);
  // With status a c a c only (1 2) is strong (A=0 C=2, chi2 4); with the
  // observed status only (1 1).
  const unsigned char permuted[4] = {1, 0, 1, 0};
  int32_t counters[2] = {0, 0};
  int32_t *score_ptr[2] = {&counters[0], &counters[1]};
  tree.calculate_scores(permuted, score_ptr);
  EXPECT_EQ(counters[0], 1);
  EXPECT_EQ(counters[1], 1);
  tree.calculate_scores(data.get().status(), score_ptr);
  EXPECT_EQ(counters[0], 2);
  EXPECT_EQ(counters[1], 1);
}

TEST_F(TreeTest, SingleCounterIsStored) {
  DataSet data(kTwoMarkers);
  S().mining.max_length = 1;
  S().mining.min_chi2 = 1.0;
  tree_state::PatternTree tree(S(), data.get());
  tree.build_tree(0);
  int32_t counter = 10;
  int32_t *score_ptr[1] = {&counter};
  tree.calculate_scores(data.get().status(), score_ptr);
  EXPECT_EQ(counter, 1);
  // A tree takes the settings it is made with.
  S().mining.min_chi2 = 100;
  tree_state::PatternTree strict(S(), data.get());
  strict.build_tree(0);
  strict.calculate_scores(data.get().status(), score_ptr);
  EXPECT_EQ(counter, 0);
}

// ---------------------------------------------------------------------------
// Pattern list

TEST(PatternList, HeapReplacesTheFirstOfEqualValues) {
  PatternList list(2, 1);
  const allele_t alleles[1] = {1};
  const double values[3] = {3, 3, 5};
  for (int k = 0; k < 3; ++k) {
    const ListedPattern record{1, 1, 0, 0, k, 1, values[k], nullptr};
    list.offer(record, alleles, values[k]);
  }
  EXPECT_EQ(list.strong(), 3);
  list.finish();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].start, 2);
  EXPECT_EQ(list[0].chi2, 5.0);
  EXPECT_EQ(list[1].start, 1);
}

TEST(PatternList, HeapKeepsTheBestAndShrinksTheList) {
  PatternList list(4, 2);
  const double values[] = {2, 7, 1, 9, 4, 8, 3, 6, 5};
  for (int k = 0; k < 9; ++k) {
    const allele_t alleles[2] = {static_cast<allele_t>(k + 1), W};
    const ListedPattern record{0, 0, 0, 0, k, 2, values[k], nullptr};
    list.offer(record, alleles, values[k]);
  }
  list.finish();
  ASSERT_EQ(list.size(), 4);
  const double best[] = {9, 8, 7, 6};
  for (int k = 0; k < 4; ++k) {
    const ListedPattern &p = list[k];
    EXPECT_EQ(p.chi2, best[k]);
    EXPECT_EQ(p.alleles[0], p.start + 1);
    EXPECT_EQ(p.alleles[1], W);
  }

  PatternList one(5, 2);
  const allele_t alleles[2] = {1, 2};
  one.offer({0, 0, 0, 0, 0, 2, 1.5, nullptr}, alleles, 1.5L);
  one.finish();
  EXPECT_EQ(one.size(), 1);
  PatternList none(5, 2);
  none.finish();
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.strong(), 0);
}

// ---------------------------------------------------------------------------
// A whole data set

// Every marker of the exercise data: 1000 individuals, 300 markers.
TEST_F(TreeTest, ExerciseDataEveryMarkerBuildsAndScores) {
  // The reader sets the message context.
  const Saved columns(std::tie(context, context_filename, line));
  const uint64_t before = mem_allocated;
  const std::string file = e2e::example("exercise_s300_letters.txt");
  S().input.df_name = file.c_str();
  auto data = std::make_unique<Dataset>();
  read_data({S()}, *data);
  ASSERT_EQ(data->nmarkers, 300);
  S().mining.max_length = 6;
  S().mining.max_gaps = 1;
  S().mining.max_gap_length = 1;
  S().missing.matching_mode = static_cast<MatchingMode>(1);
  S().mining.min_chi2 = 10;
  const uint64_t with_data = mem_allocated;
  int32_t scored = 0;
  {
    tree_state::PatternTree tree(S(), *data);
    std::vector<int32_t> counters(static_cast<size_t>(S().mining.max_length));
    std::vector<int32_t *> score_ptr;
    for (int32_t &c : counters) score_ptr.push_back(&c);
    for (int32_t i = 0; i < data->nmarkers; ++i) {
      tree.build_tree(i);
      tree.calculate_scores(data->status(), score_ptr.data());
      if (counters[0] > 0) ++scored;
      tree.free_patterns();
    }
  }
  EXPECT_GT(scored, 0);
  EXPECT_EQ(mem_allocated, with_data);
  data.reset();
  EXPECT_EQ(mem_allocated, before);
}

// ---------------------------------------------------------------------------
// Consistency checks

TEST(TreeConsistency, InternalErrorEndsWithNegatedLength) {
  const char *message = "Internal inconsistency: source->allele == 0\n";
  const auto r = child::run([] {
    Pattern parent{};
    Pattern src{};
    const DataSet data({"a 1/1"});
    const Settings settings;
    tree_state::PatternTree tree(settings, data.get());
    tree.rec_link_patterns_laterally(&parent, &src, 1);
  });
  EXPECT_EQ(r.err, message);
  EXPECT_EQ(r.status, (256 - static_cast<int>(strlen(message))) & 0xff);
}

}  // namespace
