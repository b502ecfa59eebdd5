// Scoring by sets of individuals: the sets of the scored patterns of one
// tree, how each is counted against the status table, and the scorer that
// counts them and decides, column by column, which patterns are strongly
// associated. A tree fills the sets; the scorer only reads them (and keeps
// each pattern's accept bounds beside them), so the sets of many trees can
// be scored together, a block of columns at a time.
#pragma once

#include <array>
#include <span>

#include "base/bitwords.h"
#include "base/memory.h"
#include "stats/association.h"
#include "stats/genotype_model.h"
#include "stats/status_table.h"

namespace tree_state {

// Where a pattern keeps a set (an index into the set store; -1 for none).
constexpr int32_t NO_SET = -1;

// How the affected members of a set are counted for every column: AND
// and popcount of its bitset; one by one over a list of members; as naff
// less the affected ones of the list of non-members; or as the count of a
// superset (the pattern's prefix) less the affected ones of the list of
// the members it lacks.
enum class CountFrom { bitset, members, complement, prefix };

struct CountPlan {
  CountFrom from = CountFrom::bitset;
  int32_t members = 0;   // start of the list in the member store
  int32_t nmembers = 0;
  int32_t prefix = -1;   // the prefix's index among the scored nodes
};

// One set of individuals of a scored pattern: its index (NO_SET: empty),
// its size and how it is counted.
struct CountedSet {
  int32_t set = NO_SET;
  int32_t size = 0;
  CountPlan plan{};
};

// A set for each copy level that the genotype model counts, the first
// level first.
using LevelSets = std::array<CountedSet, CopyLevels::MAX_LEVELS>;

// A pattern that scoring evaluates: the depth of its last position, its
// sure and unsure sets of individuals, and the sizes of those in the
// table's units (the levels' sizes summed).
struct ScoredNode {
  int32_t depth;
  LevelSets sure{};
  LevelSets unsure{};
  int32_t nsure = 0;
  int32_t nunsure = 0;
  // Where the counts of its first sure set are kept for the patterns it is
  // the prefix of (NO_SET: not kept).
  int32_t kept = NO_SET;
  // Its accept bounds for every count of unsure affected units from
  // bounds_first to bounds_end - 1, at bounds_at in the bounds store
  // (NO_SET: none yet).
  int32_t bounds_at = NO_SET;
  int32_t bounds_first = 0;
  int32_t bounds_end = 0;
};

// The sets of the scored patterns of one tree, in post-order (every prefix
// after the patterns that extend it), with the lists of members that
// their counting plans name.
class ScoredSets {
 public:
  // Empties the store for sets of nwords words.
  void clear(int32_t nwords);
  int32_t nwords() const { return nwords_; }
  // A new empty set; its index.
  int32_t new_set();
  bitword_t *words(int32_t set) { return sets_.data() + static_cast<size_t>(set) * static_cast<size_t>(nwords_); }
  const bitword_t *words(int32_t set) const {
    return sets_.data() + static_cast<size_t>(set) * static_cast<size_t>(nwords_);
  }
  AccountedVector<ScoredNode> &nodes() { return nodes_; }
  const AccountedVector<ScoredNode> &nodes() const { return nodes_; }
  // The sizes of the nodes' sets, then the cheapest way to count each for
  // ngenos individuals.
  void plan(int32_t ngenos, int32_t nlevels);
  const int32_t *members(const CountPlan &plan) const { return members_.data() + plan.members; }
  int32_t nkept() const { return nkept_; }

  // The accept bounds of the nodes, kept by the scorer.
  AccountedVector<AcceptBounds> &bounds() { return bounds_; }

 private:
  CountPlan plan_for(int32_t set, int32_t n, int32_t prefix, int32_t ngenos);
  int32_t list_members(const bitword_t *words, bool complement, int32_t ngenos);

  int32_t nwords_ = 0;
  int32_t nkept_ = 0;
  AccountedVector<bitword_t> sets_;
  AccountedVector<ScoredNode> nodes_;
  AccountedVector<int32_t> members_;
  AccountedVector<bitword_t> scratch_;
  AccountedVector<AcceptBounds> bounds_;
};

// Columns first .. end - 1 of a status table; first is a multiple of 64
// (a chunk of the per-individual layout).
struct ColumnRange {
  int32_t first;
  int32_t end;
  size_t size() const { return static_cast<size_t>(end - first); }
};

// The columns that the single-marker path scores at a time, for every
// tree of a block: the per-individual rows of that many columns fill a
// cache line.
constexpr int32_t BLOCK_COLUMNS = 128;

// The accept bounds that a worker has computed, by the sizes of the sure
// and unsure sets and the count of unsure affected units: patterns of
// many trees share sizes, and so their bounds. It holds at most
// MAX_ENTRIES bounds and starts afresh when full.
class BoundsCache {
 public:
  explicit BoundsCache(const AssociationTest &test) : test_(test) {}
  // The bounds of (nsure, nunsure, ua) for ua in first .. end - 1 (within
  // 0 .. min(nunsure, naff)), into out[ua].
  void fill(int32_t nsure, int32_t nunsure, int32_t first, int32_t end, AcceptBounds *out);

  static constexpr size_t MAX_ENTRIES = size_t{1} << 18;

 private:
  size_t row(int32_t nsure, int32_t nunsure);
  void clear();

  const AssociationTest &test_;
  // Open addressing: the key of each slot (EMPTY: none) and where its row
  // starts in the store.
  AccountedVector<uint64_t> keys_;
  AccountedVector<size_t> rows_;
  size_t used_ = 0;
  AccountedVector<AcceptBounds> store_;
};

// Counts and decides for the scored nodes of a tree; the scratch of one
// worker.
class SetScorer {
 public:
  SetScorer(const AssociationTest &test, const CopyLevels &levels, bool pessimistic, int32_t naff);

  // For each scored node and column c of the range, adds 1 to
  // counts[(c - range.first) * length + depth] when the node is strongly
  // associated in column c.
  void score(ScoredSets &sets, const StatusTable &table, ColumnRange range, int32_t *counts, size_t length);

 private:
  void set_counts(const ScoredSets &sets, const StatusTable &table, ColumnRange range, const CountedSet &set,
                  int32_t *out);
  void add_other_levels(const ScoredSets &sets, const StatusTable &table, ColumnRange range,
                        const LevelSets &levels, int32_t *out);
  const AcceptBounds *dense_bounds(ScoredSets &sets, ScoredNode &node, int32_t first, int32_t end);

  const AssociationTest &test_;
  const CopyLevels levels_;
  const bool pessimistic_;
  const int32_t naff_;
  BoundsCache cache_;
  AccountedVector<uint16_t> member_counts_;
  AccountedVector<int32_t> sure_counts_, unsure_counts_, level_counts_, kept_counts_, accepted_;
};

// The kernels that decide columns by a node's dense accept bounds.
enum class AcceptKernel { portable, avx2, avx512 };
// Whether the processor runs the kernel.
bool accept_kernel_supported(AcceptKernel kernel);
// Adds 1 to accepted[c] for each of the columns whose sure count sure[c]
// passes bounds[unsure[c]] (at or below its lo, or at or above its hi);
// the unsure counts lie within low .. high. The kernel must be supported.
void accept_with_dense_by(AcceptKernel kernel, const int32_t *sure, const int32_t *unsure, size_t columns,
                          const AcceptBounds *bounds, int32_t low, int32_t high, int32_t *accepted);

// Scores the sets of several trees against every column of a table, a
// block of BLOCK_COLUMNS columns at a time, so that each block of the
// table is read once for all of them: counts[k][c] is the number of
// strongly associated patterns of trees[k] in column c (trees of one
// position).
void score_trees(SetScorer &scorer, std::span<ScoredSets *const> trees, const StatusTable &table,
                 std::span<int32_t *const> counts);

}  // namespace tree_state
