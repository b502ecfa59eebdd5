// Pattern mining: the pattern tree, its pools, growth, lateral links,
// scores and the search for the best patterns. A tree and its scoring
// state live in a PatternTree object, made for the settings and the data
// set of a run, which it only reads.
#pragma once

#include <array>
#include <utility>

#include "base/memory.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "mining/bitset.h"
#include "mining/marker_sets.h"
#include "mining/patterns.h"
#include "mining/set_scoring.h"
#include "stats/association.h"
#include "stats/genotype_model.h"

namespace tree_state {

struct LateralTreeNode;
struct GenoListNode;

// Low two bits of Pattern::state.
constexpr int8_t STATE_INFREQUENT = 0;
constexpr int8_t STATE_CANDIDATE = 1;
constexpr int8_t STATE_FREQUENT = 2;
constexpr int8_t STATE_MASK = 3;
// Set on a lateral target once its genotype lists are built.
constexpr int8_t FINALIZED = 4;

// A tree node. The four 32-bit words hold growth data while the tree is
// built and the association counts while it is scored.
struct Pattern {
  Pattern *child;
  Pattern *sibling;
  LateralTreeNode *lateral;
  GenoListNode *genos;
  union {
    int32_t first;
    int32_t n_aff;
  };
  union {
    int32_t last;
    int32_t n_ctr;
  };
  union {
    int32_t longest;
    int32_t n_aff_unsure;
  };
  union {
    int32_t n_missing;
    int32_t n_ctr_unsure;
  };
  uint8_t matching;
  int8_t state;
  allele_t allele_a;
  allele_t allele_b;
  // The copies of its path's pattern that the node's genotypes carry (1 or
  // 2; a missing position does not lower them).
  uint8_t copies;
};

struct LateralTreeNode {
  LateralTreeNode *next;
  Pattern *target;
};

struct GenoListNode {
  GenoListNode *next;
  int32_t geno;
};

struct AlleleList {
  uint16_t n;
  allele_t *allele;
  int32_t *matched;
  int32_t *total;
};

struct AlleleCount {
  allele_t allele;
  int32_t matched;
  int32_t total;
};

constexpr int32_t POOL_BLOCK_SIZE = 20000;

template <typename T>
struct PoolBlock {
  PoolBlock *next;
  int32_t nfree;
  T slot[POOL_BLOCK_SIZE];
};

// How a tree counts its patterns for a table of status vectors.
enum class Counting { bitsets, lists };

// The pattern tree of one starting marker with its pools and working
// arrays, and the scoring state of that tree. A run has one per worker;
// they share the settings and the data, which they only read.
class PatternTree {
 public:
  PatternTree(const Settings &settings, const Dataset &data);
  // What the tree was made for.
  const Settings &settings() const { return settings_; }
  const Dataset &data() const { return data_; }
  ~PatternTree();
  PatternTree(const PatternTree &) = delete;
  PatternTree &operator=(const PatternTree &) = delete;

  // Growth: the tree of the frequent patterns that start at marker i.
  void build_tree(int32_t i);

  // Counts every pattern for one status vector by walking the genotype
  // lists, leaving the counts in the nodes (for the pattern search); a
  // tree counted by its sets counts its scored patterns, the only ones
  // the searches read, from those.
  void count_patterns(const unsigned char *status_vector);
  // Scores one status vector by the genotype lists: adds counter k to
  // *score_ptr[k] below the last position and stores the last one.
  void calculate_scores(const unsigned char *status_vector, int32_t **score_ptr);
  // Scores every column of a status table: counts[c * max_length + k] is
  // the number of strongly associated patterns of column c that extend at
  // least to position k.
  void score_columns(const StatusTable &table, int32_t *counts);
  // How the last score_columns counted (lists when the sets of a pattern
  // overlap, which the bitsets cannot add up).
  Counting counting() const { return counting_; }
  // The patterns that the last score_columns counted by their sets.
  int32_t scored_patterns() const { return static_cast<int32_t>(sets_.nodes().size()); }
  // Makes score_columns count by the genotype lists (for tests).
  void force_list_counting(bool on) { force_lists_ = on; }
  // Prepares the sets of the tree's scored patterns for a table of
  // status vectors and hands them over, for scoring beside the sets of
  // other trees: swaps them with `into`. False (nothing handed over) when
  // the tree must be counted by its genotype lists; score_columns does
  // that.
  bool hand_over_sets(const StatusTable &table, ScoredSets &into);
  // The scorer of the tree's sets (the worker's scratch for scoring).
  SetScorer &scorer() { return scorer_; }

  // Pattern search over a counted tree (count_patterns with the observed
  // status): offers every strongly associated pattern, in walk order.
  void find_patterns(MarkerOffers &offers);

  void free_patterns();
  Pattern *alloc_pattern();
  LateralTreeNode *alloc_lateraltreenode();
  GenoListNode *alloc_genolistnode();
  AlleleList *alloc_allelelist();
  void debug_print_tree() const;
  void debug_rec_print_tree(const Pattern *node, int depth) const;

  void rec_link_patterns_laterally(Pattern *parent, Pattern *src, int create);

  // The tree and its pools, visible to the tests.
  Pattern *root = nullptr;
  int32_t leftmost_marker = 0;
  int32_t current_marker = 0;
  // The marker after the current tree's last possible position: its
  // patterns end before max_length, the data set's end and the end of the
  // chromosome of leftmost_marker.
  int32_t end_marker = 0;
  int32_t *sort_table = nullptr;
  unsigned char *mask = nullptr;
  int32_t *delta_score = nullptr;
  const unsigned char *status = nullptr;
  AlleleCount *tmp_al = nullptr;
  AlleleList alist[2] = {};
  PoolBlock<Pattern> *first_pattern_pool = nullptr, *current_pattern_pool = nullptr;
  PoolBlock<LateralTreeNode> *first_lateral_pool = nullptr, *current_lateral_pool = nullptr;
  PoolBlock<GenoListNode> *first_geno_pool = nullptr, *current_geno_pool = nullptr;
  allele_t *current_pattern = nullptr;

 private:
  // Growth.
  uint8_t group_matching(int32_t m, int32_t k) const;
  void rec_build_mask(int32_t ngaps, int32_t gap_length, int32_t w);
  int32_t rec_build_tree(Pattern *node, int32_t depth, int32_t concrete, int32_t w);
  void rec_extend(Pattern *node, int32_t concrete);
  void sort_group(int32_t first, int32_t last);
  void sort_group_by_keys(int32_t first, int32_t last);
  const uint8_t *kind_ranks(const MarkerGenotypes &c);
  AlleleList *count_alleles(const Pattern *node);
  int32_t rec_add_alleles(const Pattern *node, int32_t n);
  bool follows_shape(const Pattern *child, int32_t depth) const;
  void push_lateral(Pattern *node, Pattern *target);
  void push_group(Pattern *node, const Pattern *group);
  Pattern *new_group(const Pattern *parent, int32_t index, allele_t a, allele_t b, int32_t concrete);
  int32_t add_allele(int32_t n, allele_t e, int32_t matched, int32_t total);
  int32_t add_group_alleles(const Pattern *node, int32_t n);
  template <bool weighted>
  int32_t add_group_alleles_weighted(const Pattern *node, int32_t n);
  Pattern *insert_allele_node(Pattern *node, Pattern *prev, allele_t e);
  void decide_frequencies(Pattern *node, const AlleleList *list);
  AlleleList *extend_and_count(Pattern *node, int32_t depth, int32_t concrete);
  AlleleList *count_alleles_by_sets(int32_t depth, int32_t concrete);
  int32_t path_layers(int32_t depth);

  // Lateral links, wildcards and genotype lists.
  void rec_extend_with_wildcard(Pattern *node);
  void rec_link_genotypes(Pattern *node, int32_t depth, int32_t w);
  void rec_link_genotypes_in_lateral_tree(Pattern *node);
  int rec_link_genotypes_in_subtree(Pattern *node);

  // Scores by genotype lists.
  void rec_propagate_counts(Pattern *node);
  void rec_add_lateral_sums(Pattern *node, int32_t depth);
  void rec_calc_scores(Pattern *node, int32_t depth, int flag);
  void rec_find_patterns(Pattern *node, int32_t depth, int flag, MarkerOffers &offers);
  void score_columns_by_lists(const StatusTable &table, int32_t *counts);

  // Scores by bitsets.
  void prepare_sets();
  const MarkerSets &marker_sets(int32_t marker);
  bitword_t *layer(int32_t slot, int32_t k, int32_t m);
  void derive_sets(allele_t e, int32_t marker, int32_t from, int32_t to);
  void add_scored(Pattern *node, int32_t depth, int32_t slot, int32_t concrete);
  void rec_pattern_sets(Pattern *node, int32_t depth, int32_t from, int32_t concrete);
  void count_by_sets(const unsigned char *status_vector);
  bool sets_counted(const StatusTable &table);

  int next_allele_list_ = 0;
  int32_t allele_capacity_ = 0;
  int32_t nwords_ = 0;
  bool sets_ready_ = false;
  bool force_lists_ = false;
  // Whether the tree is counted by its sets alone: it then grows its
  // pattern paths from their sets, without the groups, lateral links and
  // genotype lists that counting by lists reads.
  bool lean_ = false;
  Counting counting_ = Counting::bitsets;
  ScoredSets sets_;
  AccountedVector<unsigned char> column_status_;
  AccountedVector<std::pair<uint64_t, int32_t>> sort_keys_;
  AccountedVector<int32_t> sort_scratch_;
  AccountedVector<uint8_t> kind_ranks_;
  AccountedVector<int32_t> ranked_marker_;
  AccountedVector<uint16_t> allele_slot_;
  const Settings &settings_;
  const Dataset &data_;
  // The statistic and its test for this data set's counts, and the copy
  // levels that the genotype model counts.
  const AssociationTest test_;
  const CopyLevels levels_;
  // The carrier rule: every group counts as it is.
  const bool unit_weights_;
  SetScorer scorer_;
  // The missing-count layers of a pattern's sets: layer m holds the
  // individuals that match it with m missing positions, the last one those
  // with more. Scored patterns have unsure sets unless missing genotypes
  // never match.
  const int32_t nlayers_;
  const bool unsure_sets_;
  AccountedVector<bitword_t> layers_;
  AccountedVector<MarkerSets> marker_sets_;
  AccountedVector<int32_t> sets_marker_;
  // The nodes of the path that growth is at, by depth, the slot of layers
  // of each, and how many of those slots hold the layers of this path.
  AccountedVector<Pattern *> path_;
  AccountedVector<int32_t> path_slot_;
  int32_t path_valid_ = 1;
  // The tree's node of each scored pattern, and a status vector as a set.
  AccountedVector<Pattern *> scored_nodes_;
  AccountedVector<bitword_t> status_set_;
};

int rec_prune_tree(Pattern *node);

// Number of blocks in a pool chain.
template <typename T>
int32_t count_blocks(const PoolBlock<T> *block) {
  int32_t n = 0;
  for (; block != nullptr; block = block->next) ++n;
  return n;
}

// The 2 x 2 table of a counted pattern node under the test's matching mode.
inline Table pattern_table(const AssociationTest &test, const Pattern *node) {
  return test.table(node->n_aff, node->n_ctr, node->n_aff_unsure, node->n_ctr_unsure);
}

}  // namespace tree_state
