// Pattern mining: the pattern tree, its pools, growth, lateral links,
// scores and the search for the best patterns.
//
// The module state lives in namespace tree_state; the functions shared
// with other modules are declared in fenrog.h and forward to the
// namespace versions declared here (which the tests use directly).
#pragma once

#include "fenrog.h"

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

// Module state.
extern Pattern *root;
extern int32_t leftmost_marker;
extern int32_t current_marker;
extern int32_t *sort_table;
extern unsigned char *mask;
extern int32_t *delta_score;
extern const unsigned char *status;
extern AlleleCount *tmp_al;
extern AlleleList alist[2];
extern PoolBlock<Pattern> *first_pattern_pool, *current_pattern_pool;
extern PoolBlock<LateralTreeNode> *first_lateral_pool, *current_lateral_pool;
extern PoolBlock<GenoListNode> *first_geno_pool, *current_geno_pool;

extern ListedPattern *pattern_list;
extern allele_t *pattern_array;
extern int32_t *pattern_heap;
extern allele_t *current_pattern;

// Number of blocks in a pool chain.
template <typename T>
int32_t count_blocks(const PoolBlock<T> *block) {
  int32_t n = 0;
  for (; block != nullptr; block = block->next) ++n;
  return n;
}

// Trees and pools.
void alloc_tree();
void free_tree();
void free_patterns();
Pattern *alloc_pattern();
LateralTreeNode *alloc_lateraltreenode();
GenoListNode *alloc_genolistnode();
AlleleList *alloc_allelelist();
void debug_print_tree();
void debug_rec_print_tree(const Pattern *node, int depth);

// Growth.
void build_tree(int32_t i);
void rec_build_mask(int32_t ngaps, int32_t gap_length, int32_t w);
int32_t rec_build_tree(Pattern *node, int32_t depth, int32_t concrete, int32_t w);
void rec_extend(Pattern *node, int32_t concrete);
int qcmp(const void *a, const void *b);
AlleleList *rec_count_alleles(const Pattern *node, AlleleList *list);
int tmp_al_cmp(const void *a, const void *b);
int rec_prune_tree(Pattern *node);

// Lateral links, wildcards and genotype lists.
void rec_link_patterns_laterally(Pattern *parent, Pattern *src, int create);
void rec_extend_with_wildcard(Pattern *node);
void rec_link_genotypes(Pattern *node, int32_t depth, int32_t w);
void rec_link_genotypes_in_lateral_tree(Pattern *node);
int rec_link_genotypes_in_subtree(Pattern *node);

// Scores.
void calculate_scores(const unsigned char *status_vector, int32_t **score_ptr);
void rec_propagate_counts(Pattern *node);
void rec_calc_scores(Pattern *node, int32_t depth, int flag);

// The 2 x 2 table of a pattern node under the current matching mode.
struct Table {
  int32_t a, b, c, d;  // affected / control, matching / not matching
};
Table pattern_table(const Pattern *node);
// Pearson's chi-squared statistic of a table; x receives A*D - B*C.
long double chi2_statistic(const Table &table, long double &x);

// Pattern search.
void alloc_pattern_list();
void find_patterns(int32_t i, const unsigned char *status_vector);
void rec_find_patterns(Pattern *node, int32_t depth, int flag);
// Offers a strongly associated pattern (alleles of positions 0..length-1)
// to the bounded heap and counts it in npatterns.
void list_pattern(const ListedPattern &record, const allele_t *alleles, long double chi2);
void finalize_pattern_list();
int qcmp_heap(const void *a, const void *b);
const ListedPattern *get_pattern(int32_t k);
void free_pattern_list();

}  // namespace tree_state
