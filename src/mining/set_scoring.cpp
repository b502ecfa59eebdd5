#include "mining/set_scoring.h"

#include <immintrin.h>

#include <algorithm>

#include "base/error.h"
#include "base/int_range.h"
#include "mining/bitset.h"

namespace tree_state {

// ---------------------------------------------------------------------------
// The sets of a tree and their counting plans

void ScoredSets::clear(int32_t nwords) {
  nwords_ = nwords;
  nkept_ = 0;
  sets_.clear();
  nodes_.clear();
  members_.clear();
  bounds_.clear();
}

int32_t ScoredSets::new_set() {
  const size_t at = sets_.size();
  sets_.resize(at + static_cast<size_t>(nwords_), 0);
  return static_cast<int32_t>(at / static_cast<size_t>(nwords_));
}

namespace {

// Counting a list of members costs about one SPARSE_SHARE-th of counting
// a bitset over all individuals per member (measured: 1000 individuals,
// 1001 columns, 24 us per set as a bitset, 0.08 us per listed member).
constexpr int32_t SPARSE_SHARE = 3;

}  // namespace

// The cheapest way to count each scored set. Scored nodes come in
// post-order, so the nearest scored ancestor of a node (its prefix: the
// pattern without its last positions) is the first later node of smaller
// depth; a stack over the reversed order finds it.
void ScoredSets::plan(int32_t ngenos, int32_t nlevels) {
  const auto size_of = [&](CountedSet &s) {
    s.size = s.set == NO_SET ? 0 : bitset_count(words(s.set), nwords_);
    return s.size;
  };
  for (ScoredNode &node : nodes_)
    for (int32_t k = 0; k < nlevels; ++k) {
      node.nsure += size_of(node.sure[static_cast<size_t>(k)]);
      node.nunsure += size_of(node.unsure[static_cast<size_t>(k)]);
    }
  members_.clear();
  AccountedVector<int32_t> chain;
  nkept_ = 0;
  for (size_t j = nodes_.size(); j-- > 0;) {
    ScoredNode &node = nodes_[j];
    while (!chain.empty() && nodes_[static_cast<size_t>(chain.back())].depth >= node.depth) chain.pop_back();
    const int32_t prefix = chain.empty() ? NO_SET : chain.back();
    chain.push_back(static_cast<int32_t>(j));
    // Only the first sure set is counted from its prefix's.
    for (int32_t k = 0; k < nlevels; ++k) {
      CountedSet &sure = node.sure[static_cast<size_t>(k)];
      CountedSet &unsure = node.unsure[static_cast<size_t>(k)];
      if (sure.set != NO_SET) sure.plan = plan_for(sure.set, sure.size, k == 0 ? prefix : NO_SET, ngenos);
      if (unsure.set != NO_SET) unsure.plan = plan_for(unsure.set, unsure.size, NO_SET, ngenos);
    }
    if (node.sure[0].plan.from == CountFrom::prefix) {
      ScoredNode &p = nodes_[static_cast<size_t>(prefix)];
      if (p.kept == NO_SET) p.kept = nkept_++;
    }
  }
}

CountPlan ScoredSets::plan_for(int32_t set, int32_t n, int32_t prefix, int32_t ngenos) {
  // Members that each way would list; a bitset costs as much as a list of
  // ngenos / SPARSE_SHARE.
  const int32_t limit = std::min<int32_t>(ngenos / SPARSE_SHARE, UINT16_MAX);
  int32_t missing = INT32_MAX;
  if (prefix != NO_SET) {
    const int32_t lacking = bitset_lacking(words(nodes_[static_cast<size_t>(prefix)].sure[0].set), words(set), nwords_);
    if (lacking >= 0) missing = lacking;
  }
  const int32_t outside = ngenos - n;
  const int32_t fewest = std::min({n, outside, missing});
  CountPlan plan;
  if (fewest >= limit) return plan;
  if (fewest == missing) {
    scratch_.resize(static_cast<size_t>(nwords_));
    const bitword_t *const whole = words(nodes_[static_cast<size_t>(prefix)].sure[0].set);
    const bitword_t *const part = words(set);
    for (int32_t w = 0; w < nwords_; ++w) scratch_[static_cast<size_t>(w)] = whole[w] & ~part[w];
    plan.from = CountFrom::prefix;
    plan.prefix = prefix;
    plan.members = list_members(scratch_.data(), false, ngenos);
  } else {
    plan.from = fewest == n ? CountFrom::members : CountFrom::complement;
    plan.members = list_members(words(set), plan.from == CountFrom::complement, ngenos);
  }
  plan.nmembers = static_cast<int32_t>(members_.size()) - plan.members;
  return plan;
}

// Appends the members of a set (or of its complement among the
// individuals) to the member store; returns where they start.
int32_t ScoredSets::list_members(const bitword_t *set, bool complement, int32_t ngenos) {
  const int32_t at = static_cast<int32_t>(members_.size());
  // Room for every member and the slack the listing may write, then the
  // list cut to its length.
  const int32_t count = bitset_count(set, nwords_);
  const int32_t room = (complement ? ngenos - count : count) + MEMBERS_SLACK;
  members_.resize(static_cast<size_t>(at) + static_cast<size_t>(room));
  const int32_t listed = bitset_members(set, nwords_, complement, ngenos, members_.data() + at);
  members_.resize(static_cast<size_t>(at) + static_cast<size_t>(listed));
  return at;
}

// ---------------------------------------------------------------------------
// The bounds computed so far

namespace {

constexpr uint64_t EMPTY_KEY = ~uint64_t{0};
// Bounds not computed yet (a lower bound is at least -1).
constexpr AcceptBounds UNKNOWN_BOUNDS{INT32_MIN, INT32_MIN};
constexpr size_t FIRST_SLOTS = 1024;

uint64_t size_key(int32_t nsure, int32_t nunsure) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(nsure)) << 32) | static_cast<uint32_t>(nunsure);
}

size_t slot_of(uint64_t key, size_t nslots) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (nslots - 1); }

}  // namespace

void BoundsCache::clear() {
  keys_.assign(std::max(keys_.size(), FIRST_SLOTS), EMPTY_KEY);
  rows_.resize(keys_.size());
  used_ = 0;
  store_.clear();
}

// Where the row of (nsure, nunsure) starts in the store, made (unknown
// bounds) when new.
size_t BoundsCache::row(int32_t nsure, int32_t nunsure) {
  const size_t length = static_cast<size_t>(std::min(nunsure, test_.naff())) + 1;
  if (keys_.empty() || store_.size() + length > MAX_ENTRIES) clear();
  if (2 * (used_ + 1) > keys_.size()) {
    // Twice the slots, every row placed again.
    AccountedVector<uint64_t> keys(2 * keys_.size(), EMPTY_KEY);
    AccountedVector<size_t> rows(keys.size());
    for (size_t k = 0; k < keys_.size(); ++k) {
      if (keys_[k] == EMPTY_KEY) continue;
      size_t at = slot_of(keys_[k], keys.size());
      while (keys[at] != EMPTY_KEY) at = (at + 1) & (keys.size() - 1);
      keys[at] = keys_[k];
      rows[at] = rows_[k];
    }
    keys_.swap(keys);
    rows_.swap(rows);
  }
  const uint64_t key = size_key(nsure, nunsure);
  size_t at = slot_of(key, keys_.size());
  while (keys_[at] != EMPTY_KEY && keys_[at] != key) at = (at + 1) & (keys_.size() - 1);
  if (keys_[at] == key) return rows_[at];
  keys_[at] = key;
  rows_[at] = store_.size();
  ++used_;
  store_.resize(store_.size() + length, UNKNOWN_BOUNDS);
  return rows_[at];
}

void BoundsCache::fill(int32_t nsure, int32_t nunsure, int32_t first, int32_t end, AcceptBounds *out) {
  if (first >= end) return;
  const size_t at = row(nsure, nunsure);
  AcceptBounds *const known = store_.data() + at;
  for (int32_t ua = first; ua < end; ++ua) {
    AcceptBounds &b = known[ua];
    if (b.lo == UNKNOWN_BOUNDS.lo) b = test_.bounds(nsure, nunsure, ua);
    out[ua] = b;
  }
}

// ---------------------------------------------------------------------------
// Counting and deciding

SetScorer::SetScorer(const AssociationTest &test, const CopyLevels &levels, bool pessimistic, int32_t naff)
    : test_(test), levels_(levels), pessimistic_(pessimistic), naff_(naff), cache_(test) {}

// out[c - range.first]: the members of the set affected in column c.
void SetScorer::set_counts(const ScoredSets &sets, const StatusTable &table, ColumnRange range,
                           const CountedSet &set, int32_t *out) {
  const size_t columns = range.size();
  const CountPlan &plan = set.plan;
  if (set.set == NO_SET) {
    std::fill(out, out + columns, 0);
    return;
  }
  if (plan.from == CountFrom::bitset) {
    intersection_counts(sets.words(set.set), table.column(range.first), table.nwords, range.end - range.first, out);
    return;
  }
  const ChunkRange chunks{range.first / 64, (range.end + 63) / 64};
  member_counts_.resize(static_cast<size_t>(chunks.end - chunks.first) * 64);
  member_counts(table, sets.members(plan), plan.nmembers, chunks, member_counts_.data());
  const uint16_t *const listed = member_counts_.data();
  if (plan.from == CountFrom::members) {
    for (size_t c = 0; c < columns; ++c) out[c] = listed[c];
  } else if (plan.from == CountFrom::complement) {
    for (size_t c = 0; c < columns; ++c) out[c] = naff_ - listed[c];
  } else {
    const size_t kept = static_cast<size_t>(sets.nodes()[static_cast<size_t>(plan.prefix)].kept);
    const int32_t *const whole = kept_counts_.data() + kept * columns;
    for (size_t c = 0; c < columns; ++c) out[c] = whole[c] - listed[c];
  }
}

// Adds the counts of the sets of the levels after the first to out.
void SetScorer::add_other_levels(const ScoredSets &sets, const StatusTable &table, ColumnRange range,
                                 const LevelSets &level_sets, int32_t *out) {
  const size_t columns = range.size();
  for (int32_t k = 1; k < levels_.count(); ++k) {
    const CountedSet &set = level_sets[static_cast<size_t>(k)];
    if (set.set == NO_SET) continue;
    level_counts_.resize(columns);
    set_counts(sets, table, range, set, level_counts_.data());
    for (size_t c = 0; c < columns; ++c) out[c] += level_counts_[c];
  }
}

// The node's accept bounds for the unsure affected counts first .. end - 1
// (within 0 .. the most the node can have): a dense array, at index ua
// the bounds of ua. The node keeps one run of computed bounds, which
// a later range widens, so every count is decided once per node.
const AcceptBounds *SetScorer::dense_bounds(ScoredSets &sets, ScoredNode &node, int32_t first, int32_t end) {
  AccountedVector<AcceptBounds> &store = sets.bounds();
  if (node.bounds_at == NO_SET) {
    node.bounds_at = static_cast<int32_t>(store.size());
    store.resize(store.size() + static_cast<size_t>(std::min(node.nunsure, test_.naff())) + 1);
    node.bounds_first = first;
    node.bounds_end = first;
  }
  AcceptBounds *const all = store.data() + node.bounds_at;
  const auto fill = [&](int32_t from, int32_t to) { cache_.fill(node.nsure, node.nunsure, from, to, all); };
  const int32_t from = std::min(node.bounds_first, first);
  const int32_t to = std::max(node.bounds_end, end);
  fill(from, node.bounds_first);
  fill(node.bounds_end, to);
  node.bounds_first = from;
  node.bounds_end = to;
  return all;
}

namespace {

// Adds 1 to the entry of every column whose count a passes the bounds; a
// compare without branches.
void accept_with(const int32_t *sure, size_t columns, AcceptBounds b, int32_t *accepted) {
  for (size_t c = 0; c < columns; ++c) {
    const int32_t a = sure[c];
    accepted[c] += static_cast<int32_t>((a <= b.lo) | (a >= b.hi));
  }
}

// The same with each column's bounds taken from a dense array by its
// count of unsure affected units (bounds[u] for the count u).
void accept_with_dense_portable(const int32_t *sure, const int32_t *unsure, size_t columns,
                                const AcceptBounds *bounds, int32_t *accepted) {
  for (size_t c = 0; c < columns; ++c) {
    const int32_t a = sure[c];
    const AcceptBounds b = bounds[unsure[c]];
    accepted[c] += static_cast<int32_t>((a <= b.lo) | (a >= b.hi));
  }
}

// Sixteen columns per step, the bounds gathered.
__attribute__((target("avx512f"))) void accept_with_gathered(const int32_t *sure, const int32_t *unsure,
                                                               size_t columns, const AcceptBounds *bounds,
                                                               int32_t *accepted) {
  static_assert(sizeof(AcceptBounds) == 8);
  const auto *const lo = reinterpret_cast<const int *>(bounds);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i zero = _mm512_setzero_si512();
  const __mmask16 all = 0xFFFF;
  size_t c = 0;
  for (; c + 16 <= columns; c += 16) {
    const __m512i a = _mm512_loadu_si512(sure + c);
    const __m512i u = _mm512_loadu_si512(unsure + c);
    const __m512i at = _mm512_add_epi32(u, u);
    const __m512i l = _mm512_mask_i32gather_epi32(zero, all, at, lo, 4);
    const __m512i h = _mm512_mask_i32gather_epi32(zero, all, at, lo + 1, 4);
    const __mmask16 pass = _mm512_cmple_epi32_mask(a, l) | _mm512_cmpge_epi32_mask(a, h);
    const __m512i sum = _mm512_loadu_si512(accepted + c);
    _mm512_storeu_si512(accepted + c, _mm512_mask_add_epi32(sum, pass, sum, one));
  }
  accept_with_dense_portable(sure + c, unsure + c, columns - c, bounds, accepted + c);
}

// Unsure counts that a register lookup covers.
constexpr int32_t LOOKUP_COUNTS = 32;

// The lower and the upper bounds of the unsure counts low .. high, from
// index 0 of lo and hi: the table of a register lookup.
void copy_bounds(const AcceptBounds *bounds, int32_t low, int32_t high, int32_t *lo, int32_t *hi) {
  for (int32_t ua = low; ua <= high; ++ua) {
    lo[ua - low] = bounds[ua].lo;
    hi[ua - low] = bounds[ua].hi;
  }
}

// The same when the unsure counts lie within low .. low + 31: the bounds
// of those counts held in four registers (the lower and the upper bounds
// of the first and the second sixteen) and looked up by a permutation.
__attribute__((target("avx512f"))) void accept_with_lookup(const int32_t *sure, const int32_t *unsure,
                                                             size_t columns, const AcceptBounds *bounds,
                                                             int32_t low, int32_t high, int32_t *accepted) {
  alignas(64) int32_t lo[LOOKUP_COUNTS] = {};
  alignas(64) int32_t hi[LOOKUP_COUNTS] = {};
  copy_bounds(bounds, low, high, lo, hi);
  const __m512i lo0 = _mm512_load_si512(lo), lo1 = _mm512_load_si512(lo + 16);
  const __m512i hi0 = _mm512_load_si512(hi), hi1 = _mm512_load_si512(hi + 16);
  const __m512i base = _mm512_set1_epi32(low);
  const __m512i one = _mm512_set1_epi32(1);
  size_t c = 0;
  for (; c + 16 <= columns; c += 16) {
    const __m512i a = _mm512_loadu_si512(sure + c);
    const __m512i at = _mm512_sub_epi32(_mm512_loadu_si512(unsure + c), base);
    const __m512i l = _mm512_permutex2var_epi32(lo0, at, lo1);
    const __m512i h = _mm512_permutex2var_epi32(hi0, at, hi1);
    const __mmask16 pass = _mm512_cmple_epi32_mask(a, l) | _mm512_cmpge_epi32_mask(a, h);
    const __m512i sum = _mm512_loadu_si512(accepted + c);
    _mm512_storeu_si512(accepted + c, _mm512_mask_add_epi32(sum, pass, sum, one));
  }
  accept_with_dense_portable(sure + c, unsure + c, columns - c, bounds, accepted + c);
}

// bounds[u] for every unsure count u of the columns, which lie within
// low .. high.
__attribute__((target("avx512f"))) void accept_with_dense_avx512(const int32_t *sure, const int32_t *unsure,
                                                                   size_t columns, const AcceptBounds *bounds,
                                                                   int32_t low, int32_t high, int32_t *accepted) {
  if (high - low < LOOKUP_COUNTS)
    accept_with_lookup(sure, unsure, columns, bounds, low, high, accepted);
  else
    accept_with_gathered(sure, unsure, columns, bounds, accepted);
}

// Of two registers of eight bounds, lanes by the entry at & 7: of the
// second where the bit 3 of at is set (a blend on the sign bit).
__attribute__((target("avx2"))) inline __m256i pick_avx2(__m256i first, __m256i second, __m256i at) {
  const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(at, 28));
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(first, at)),
                                              _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(second, at)), bit3));
}

// The bounds of eight columns, whose unsure counts less low are at: the
// entry at & 7 of the register at >> 3 of the REGISTERS registers.
template <int REGISTERS>
__attribute__((target("avx2"))) inline __m256i lookup_avx2(const __m256i *table, __m256i at) {
  static_assert(REGISTERS == 1 || REGISTERS == 2 || REGISTERS == 4);
  if constexpr (REGISTERS == 1) {
    return _mm256_permutevar8x32_epi32(table[0], at);
  } else if constexpr (REGISTERS == 2) {
    return pick_avx2(table[0], table[1], at);
  } else {
    const __m256 bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(at, 27));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(pick_avx2(table[0], table[1], at)),
                                                _mm256_castsi256_ps(pick_avx2(table[2], table[3], at)), bit4));
  }
}

// Eight columns per step, the bounds of the unsure counts low ..
// low + 8 * REGISTERS - 1 held in registers.
template <int REGISTERS>
__attribute__((target("avx2"))) void accept_with_lookup_avx2(const int32_t *sure, const int32_t *unsure,
                                                               size_t columns, const AcceptBounds *bounds,
                                                               int32_t low, int32_t high, int32_t *accepted) {
  constexpr int32_t COUNTS = 8 * REGISTERS;
  static_assert(COUNTS <= LOOKUP_COUNTS);
  alignas(32) int32_t lo[COUNTS] = {};
  alignas(32) int32_t hi[COUNTS] = {};
  copy_bounds(bounds, low, high, lo, hi);
  __m256i lows[REGISTERS];
  __m256i highs[REGISTERS];
  for (int k = 0; k < REGISTERS; ++k) {
    lows[k] = _mm256_load_si256(reinterpret_cast<const __m256i *>(lo + 8 * k));
    highs[k] = _mm256_load_si256(reinterpret_cast<const __m256i *>(hi + 8 * k));
  }
  const __m256i base = _mm256_set1_epi32(low);
  const __m256i one = _mm256_set1_epi32(1);
  size_t c = 0;
  for (; c + 8 <= columns; c += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sure + c));
    const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(unsure + c)), base);
    const __m256i l = lookup_avx2<REGISTERS>(lows, at);
    const __m256i h = lookup_avx2<REGISTERS>(highs, at);
    // -1 where lo < a < hi (the column fails), so 1 + inside is what it adds.
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(a, l), _mm256_cmpgt_epi32(h, a));
    __m256i *const sum = reinterpret_cast<__m256i *>(accepted + c);
    _mm256_storeu_si256(sum, _mm256_add_epi32(_mm256_loadu_si256(sum), _mm256_add_epi32(one, inside)));
  }
  accept_with_dense_portable(sure + c, unsure + c, columns - c, bounds, accepted + c);
}

__attribute__((target("avx2"))) void accept_with_dense_avx2(const int32_t *sure, const int32_t *unsure,
                                                              size_t columns, const AcceptBounds *bounds,
                                                              int32_t low, int32_t high, int32_t *accepted) {
  const int32_t spread = high - low;
  if (spread < 8)
    accept_with_lookup_avx2<1>(sure, unsure, columns, bounds, low, high, accepted);
  else if (spread < 16)
    accept_with_lookup_avx2<2>(sure, unsure, columns, bounds, low, high, accepted);
  else if (spread < LOOKUP_COUNTS)
    accept_with_lookup_avx2<4>(sure, unsure, columns, bounds, low, high, accepted);
  else
    accept_with_dense_portable(sure, unsure, columns, bounds, accepted);
}

}  // namespace

bool accept_kernel_supported(AcceptKernel kernel) {
  switch (kernel) {
    case AcceptKernel::portable: return true;
    case AcceptKernel::avx2: return cpu_has_avx2();
    case AcceptKernel::avx512: return cpu_has_avx512f();
  }
  return false;
}

void accept_with_dense_by(AcceptKernel kernel, const int32_t *sure, const int32_t *unsure, size_t columns,
                          const AcceptBounds *bounds, int32_t low, int32_t high, int32_t *accepted) {
  switch (kernel) {
    case AcceptKernel::avx512: accept_with_dense_avx512(sure, unsure, columns, bounds, low, high, accepted); return;
    case AcceptKernel::avx2: accept_with_dense_avx2(sure, unsure, columns, bounds, low, high, accepted); return;
    case AcceptKernel::portable: accept_with_dense_portable(sure, unsure, columns, bounds, accepted); return;
  }
}

namespace {

void accept_with_dense(const int32_t *sure, const int32_t *unsure, size_t columns, const AcceptBounds *bounds,
                       int32_t low, int32_t high, int32_t *accepted) {
  static const AcceptKernel kernel = accept_kernel_supported(AcceptKernel::avx512) ? AcceptKernel::avx512
                                     : accept_kernel_supported(AcceptKernel::avx2) ? AcceptKernel::avx2
                                                                                   : AcceptKernel::portable;
  accept_with_dense_by(kernel, sure, unsure, columns, bounds, low, high, accepted);
}

}  // namespace

void SetScorer::score(ScoredSets &sets, const StatusTable &table, ColumnRange range, int32_t *counts,
                      size_t length) {
  const size_t columns = range.size();
  sure_counts_.resize(columns);
  unsure_counts_.resize(columns);
  kept_counts_.resize(static_cast<size_t>(sets.nkept()) * columns);
  // The accepted patterns of each depth, column by column.
  accepted_.assign(length * columns, 0);
  AccountedVector<ScoredNode> &nodes = sets.nodes();
  // Prefixes before the patterns that extend them.
  for (size_t j = nodes.size(); j-- > 0;) {
    ScoredNode &node = nodes[j];
    set_counts(sets, table, range, node.sure[0], sure_counts_.data());
    if (node.kept != NO_SET)
      std::copy(sure_counts_.begin(), sure_counts_.end(),
                kept_counts_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(node.kept) * columns));
    add_other_levels(sets, table, range, node.sure, sure_counts_.data());
    int32_t *const accepted = accepted_.data() + static_cast<size_t>(node.depth) * columns;
    if (pessimistic_ || node.nunsure == 0) {
      AcceptBounds b;
      cache_.fill(node.nsure, pessimistic_ ? 0 : node.nunsure, 0, 1, &b);
      accept_with(sure_counts_.data(), columns, b, accepted);
      continue;
    }
    set_counts(sets, table, range, node.unsure[0], unsure_counts_.data());
    add_other_levels(sets, table, range, node.unsure, unsure_counts_.data());
    const auto [low, high] = int32_range(unsure_counts_.data(), columns);
    if (low < 0 || high > std::min(node.nunsure, test_.naff()))
      internal_error("Internal inconsistency: unsure count out of range\n");
    accept_with_dense(sure_counts_.data(), unsure_counts_.data(), columns, dense_bounds(sets, node, low, high + 1),
                      low, high, accepted);
  }
  for (size_t k = 0; k < length; ++k)
    for (size_t c = 0; c < columns; ++c) counts[c * length + k] += accepted_[k * columns + c];
}

void score_trees(SetScorer &scorer, std::span<ScoredSets *const> trees, const StatusTable &table,
                 std::span<int32_t *const> counts) {
  for (size_t k = 0; k < trees.size(); ++k)
    std::fill(counts[k], counts[k] + table.ncolumns, 0);
  for (int32_t first = 0; first < table.ncolumns; first += BLOCK_COLUMNS) {
    const ColumnRange range{first, std::min(table.ncolumns, first + BLOCK_COLUMNS)};
    for (size_t k = 0; k < trees.size(); ++k) scorer.score(*trees[k], table, range, counts[k] + first, 1);
  }
}

}  // namespace tree_state
