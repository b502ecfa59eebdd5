#include "mining/tree.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <tuple>

#include "base/error.h"

namespace tree_state {

namespace {

// ---------------------------------------------------------------------------
// Small helpers

bool is_wildcard(const Pattern *node) { return node->allele_a == ALLELE_WILDCARD; }
bool is_homozygous(const Pattern *node) {
  return node->allele_a == node->allele_b && node->allele_a != ALLELE_MISSING;
}
int8_t frequency_state(const Pattern *node) { return static_cast<int8_t>(node->state & STATE_MASK); }
bool is_finalized(const Pattern *node) { return (node->state & FINALIZED) != 0; }
int32_t group_size(const Pattern *node) { return node->last - node->first + 1; }

// Child of a node on a pattern path: an allele node or a wildcard node.
bool on_pattern_path(const Pattern *child) { return is_homozygous(child) || is_wildcard(child); }

}  // namespace

// The child that continues a shape at depth: the wildcard child where the
// shape holds a wildcard, an allele node where it holds an allele.
bool PatternTree::follows_shape(const Pattern *child, int32_t depth) const {
  if (child->allele_a == ALLELE_MISSING) return false;
  if (is_wildcard(child)) return mask[depth] == 0;
  return child->allele_a == child->allele_b && mask[depth] == 1;
}

namespace {

template <typename T>
T *alloc_array(size_t count) {
  return static_cast<T *>(malloc_c(array_bytes(count, sizeof(T))));
}

template <typename T>
void free_array(T *&array) {
  free_c(array);
  array = nullptr;
}

// ---------------------------------------------------------------------------
// Pools

template <typename T>
T *take_slot(PoolBlock<T> *&first, PoolBlock<T> *&current) {
  if (first == nullptr) {
    first = static_cast<PoolBlock<T> *>(calloc_c(sizeof(PoolBlock<T>)));
    current = first;
    current->nfree = POOL_BLOCK_SIZE;
  } else if (current->nfree == 0) {
    if (current->next == nullptr)
      current->next = static_cast<PoolBlock<T> *>(calloc_c(sizeof(PoolBlock<T>)));
    current = current->next;
    current->nfree = POOL_BLOCK_SIZE;
  }
  --current->nfree;
  T *node = &current->slot[current->nfree];
  *node = T{};
  return node;
}

template <typename T>
void reset_pool(PoolBlock<T> *first, PoolBlock<T> *&current) {
  current = first;
  if (current != nullptr) current->nfree = POOL_BLOCK_SIZE;
}

template <typename T>
void release_pool(PoolBlock<T> *&first, PoolBlock<T> *&current) {
  while (first != nullptr) {
    PoolBlock<T> *const next = first->next;
    free_c(first);
    first = next;
  }
  current = nullptr;
}

}  // namespace

void PatternTree::push_lateral(Pattern *node, Pattern *target) {
  LateralTreeNode *const link = alloc_lateraltreenode();
  link->target = target;
  link->next = node->lateral;
  node->lateral = link;
}

// Puts the genotypes of group's stretch, in stretch order, at the front of
// node's genotype list.
void PatternTree::push_group(Pattern *node, const Pattern *group) {
  for (int32_t k = group->first; k <= group->last; ++k) {
    GenoListNode *const element = alloc_genolistnode();
    element->geno = sort_table[k];
    element->next = node->genos;
    node->genos = element;
  }
}

// ---------------------------------------------------------------------------
// Growth helpers

namespace {

// The allele tables hold every allele of one marker; running out of room
// means the groups being counted are not disjoint.
[[noreturn]] void allele_table_full() { internal_error("Internal inconsistency: allele table overflow\n"); }

}  // namespace

// Sure match of a group with m missing positions after k concrete ones.
uint8_t PatternTree::group_matching(int32_t m, int32_t k) const {
  const MissingRule &rule = settings_.missing;
  if (rule.matching_mode != MatchingMode::optimistic) return m == 0 ? 1 : 0;
  const bool enough_matching = k + 1 - m >= rule.min_matching || m == 0;
  const bool few_missing = m <= rule.max_missing;
  const bool small_proportion = static_cast<long double>(m) <= static_cast<long double>(rule.max_missing_prop) * k;
  return enough_matching && few_missing && small_proportion ? 1 : 0;
}

Pattern *PatternTree::new_group(const Pattern *parent, int32_t index, allele_t a, allele_t b, int32_t concrete) {
  Pattern *const group = alloc_pattern();
  group->allele_a = a;
  group->allele_b = b;
  group->first = index;
  group->n_missing = parent->n_missing + (a == ALLELE_MISSING ? 1 : 0);
  group->matching = group_matching(group->n_missing, concrete);
  // A heterozygous group holds one copy of either allele (its parent holds
  // one at least); a homozygous or a missing one keeps its parent's copies.
  group->copies = a == b ? parent->copies : 1;
  return group;
}


// Adds a group's units to the scratch entry of allele e (one entry per
// allele, in the order the alleles are first met; allele_slot_ holds each
// met allele's entry + 1).
int32_t PatternTree::add_allele(int32_t n, allele_t e, int32_t matched, int32_t total) {
  uint16_t &slot = allele_slot_[e];
  if (slot != 0) {
    AlleleCount &entry = tmp_al[slot - 1];
    entry.matched += matched;
    entry.total += total;
    return n;
  }
  if (n >= allele_capacity_ || n == UINT16_MAX) allele_table_full();
  tmp_al[n] = AlleleCount{e, matched, total};
  slot = static_cast<uint16_t>(n + 1);
  return n + 1;
}

// Adds the alleles of each genotype group child of node to the n scratch
// entries, with the group's size in the units that the genotype model
// counts (nothing for a group that does not count); the carrier rule
// counts every group once, as it is. Returns the new number of entries.
int32_t PatternTree::add_group_alleles(const Pattern *node, int32_t n) {
  return unit_weights_ ? add_group_alleles_weighted<false>(node, n) : add_group_alleles_weighted<true>(node, n);
}

template <bool weighted>
int32_t PatternTree::add_group_alleles_weighted(const Pattern *node, int32_t n) {
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) {
    if (is_wildcard(ch)) continue;
    const int32_t weight = weighted ? levels_.weight(ch->copies) : 1;
    if (weight == 0) continue;
    const int32_t s = group_size(ch) * weight;
    const int32_t matched = ch->matching == 1 ? s : 0;
    n = add_allele(n, ch->allele_a, matched, s);
    if (ch->allele_b != ch->allele_a) n = add_allele(n, ch->allele_b, matched, s);
  }
  return n;
}

// The scratch entries of node's lateral tree: its groups' alleles and
// those of every node it links to, depth first.
int32_t PatternTree::rec_add_alleles(const Pattern *node, int32_t n) {
  n = add_group_alleles(node, n);
  for (const LateralTreeNode *l = node->lateral; l != nullptr; l = l->next) n = rec_add_alleles(l->target, n);
  return n;
}

// Inserts a new allele node with an empty group after prev (or first).
Pattern *PatternTree::insert_allele_node(Pattern *node, Pattern *prev, allele_t e) {
  Pattern *const allele_node = alloc_pattern();
  allele_node->allele_a = e;
  allele_node->allele_b = e;
  allele_node->first = 0;
  allele_node->last = -1;
  allele_node->matching = 1;
  allele_node->copies = node->copies;
  Pattern *&link = prev != nullptr ? prev->sibling : node->child;
  allele_node->sibling = link;
  link = allele_node;
  return allele_node;
}

// Decides which alleles of the counted list are frequent at this
// position, creating and linking their allele nodes below node.
void PatternTree::decide_frequencies(Pattern *node, const AlleleList *list) {
  int32_t missing_total = 0;
  int32_t missing_matched = 0;
  Pattern *walk = node->child;
  Pattern *prev = nullptr;
  for (int32_t k = 0; k < list->n; ++k) {
    const allele_t e = list->allele[k];
    if (e == ALLELE_MISSING) {
      missing_total = list->total[k];
      missing_matched = list->matched[k];
      continue;
    }
    if (missing_total + list->total[k] < settings_.mining.min_freq) continue;
    while (walk != nullptr &&
           (walk->allele_a == ALLELE_MISSING || walk->allele_a < walk->allele_b || walk->allele_a < e)) {
      walk->state = STATE_INFREQUENT;
      prev = walk;
      walk = walk->sibling;
    }
    if (walk == nullptr || walk->allele_a > e) walk = insert_allele_node(node, prev, e);
    if (walk->allele_a != walk->allele_b) internal_error("hetero %d/%d\n", walk->allele_a, walk->allele_b);
    walk->state = missing_matched + list->matched[k] < settings_.mining.min_freq ? STATE_CANDIDATE : STATE_FREQUENT;
    if (!lean_) rec_link_patterns_laterally(node, walk, 1);
    prev = walk;
    walk = walk->sibling;
  }
}

// Extends node at current_marker and counts the alleles of its lateral
// tree there. A lean tree has no groups: the alleles are counted from the
// node's sets, and the node gets its allele nodes alone.
AlleleList *PatternTree::extend_and_count(Pattern *node, int32_t depth, int32_t concrete) {
  if (lean_) return count_alleles_by_sets(depth, concrete);
  rec_extend(node, concrete);
  return count_alleles(node);
}

// The slot of layers of the node at depth on the growth path, derived down
// the path from the last slot that holds this path's layers.
int32_t PatternTree::path_layers(int32_t depth) {
  for (int32_t p = path_valid_; p <= depth; ++p) {
    const Pattern *const node = path_[static_cast<size_t>(p)];
    const int32_t prefix = path_slot_[static_cast<size_t>(p - 1)];
    if (is_wildcard(node)) {
      path_slot_[static_cast<size_t>(p)] = prefix;
      continue;
    }
    derive_sets(node->allele_a, leftmost_marker + p - 1, prefix, p);
    path_slot_[static_cast<size_t>(p)] = p;
  }
  path_valid_ = std::max(path_valid_, depth + 1);
  return path_slot_[static_cast<size_t>(depth)];
}

// The allele counts that count_alleles gives for the node at depth on the
// growth path, from its sets and the genotypes at current_marker: a group
// of the lateral tree is the node's individuals of one genotype, counted
// in the units its copies give, and matched when the matching rule accepts
// its missing positions after `concrete` concrete ones (missing genotypes
// add one). Alleles are listed ascending (the missing one first) as long
// as some genotype counts them.
AlleleList *PatternTree::count_alleles_by_sets(int32_t depth, int32_t concrete) {
  const int32_t slot = path_layers(depth);
  const MarkerSets &genotypes = marker_sets(current_marker);
  AlleleList *const out = alloc_allelelist();
  const auto add = [&](allele_t e, int32_t missing_added, auto &&genotype_set) {
    int32_t total = 0;
    int32_t matched = 0;
    for (int32_t k = 0; k < levels_.count(); ++k) {
      const bitword_t *const with = genotype_set(levels_.level(k));
      for (int32_t m = 0; m < nlayers_; ++m) {
        int32_t n = 0;
        intersection_counts(layer(slot, k, m), with, nwords_, 1, &n);
        total += n;
        if (m < nlayers_ - 1 && group_matching(m + missing_added, concrete) == 1) matched += n;
      }
    }
    if (total == 0) return;
    const int32_t at = out->n;
    out->allele[at] = e;
    out->matched[at] = matched;
    out->total[at] = total;
    out->n = static_cast<uint16_t>(at + 1);
  };
  add(ALLELE_MISSING, 1, [&](int32_t level) { return genotypes.missing(level); });
  for (const allele_t e : genotypes.alleles()) add(e, 0, [&](int32_t level) { return genotypes.carriers(e, level); });
  return out;
}

// ---------------------------------------------------------------------------
// Scoring helpers

namespace {

// Adds the counts of node's lateral targets to node's own, which first
// become the units that its genotypes count under the genotype model.
void add_lateral_sums(Pattern *node, const CopyLevels &levels, bool unit_weights) {
  if (!unit_weights) {
    const int32_t weight = levels.weight(node->copies);
    node->n_aff *= weight;
    node->n_ctr *= weight;
  }
  for (const LateralTreeNode *l = node->lateral; l != nullptr; l = l->next) {
    const Pattern *const t = l->target;
    if (l->next != nullptr) __builtin_prefetch(l->next->target);
    if (t->matching == 1) {
      node->n_aff += t->n_aff;
      node->n_ctr += t->n_ctr;
      node->n_aff_unsure += t->n_aff_unsure;
      node->n_ctr_unsure += t->n_ctr_unsure;
    } else {
      node->n_aff_unsure += t->n_aff + t->n_aff_unsure;
      node->n_ctr_unsure += t->n_ctr + t->n_ctr_unsure;
    }
  }
}


// The missing-count layers of the sets of a pattern: the counts that the
// matching rule tells apart (only none, unless optimistic; none above
// max_missing matches, and a pattern has at most max_length positions),
// then one for the rest.
int32_t missing_layers(const Settings &settings) {
  if (!settings.optimistic()) return 2;
  return std::min(settings.missing.max_missing, settings.mining.max_length) + 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// Trees and pools

PatternTree::PatternTree(const Settings &settings, const Dataset &data)
    : settings_(settings),
      data_(data),
      test_(settings, data.naff, data.nctr),
      levels_(settings.mining.genotype_model),
      unit_weights_(levels_.unit()),
      scorer_(test_, levels_, settings.missing.matching_mode == MatchingMode::pessimistic, data.naff),
      nlayers_(missing_layers(settings)),
      unsure_sets_(!settings.pessimistic()) {
  const size_t n = static_cast<size_t>(data_.ngenos);
  const size_t length = static_cast<size_t>(settings_.mining.max_length);
  const size_t entries = 2 * n;
  allele_capacity_ = static_cast<int32_t>(entries);
  sort_table = alloc_array<int32_t>(n);
  delta_score = alloc_array<int32_t>(length);
  mask = alloc_array<unsigned char>(length);
  tmp_al = alloc_array<AlleleCount>(entries);
  for (AlleleList &list : alist) {
    list.n = 0;
    list.allele = alloc_array<allele_t>(entries);
    list.matched = alloc_array<int32_t>(entries);
    list.total = alloc_array<int32_t>(entries);
  }
  current_pattern = alloc_array<allele_t>(length);
  allele_slot_.assign(size_t{ALLELE_WILDCARD} + 1, 0);
  nwords_ = bitset_words(data_.ngenos);
  // A slot of layers per position and one before the first, where every
  // individual matches with no position missing.
  layers_.assign((length + 1) * static_cast<size_t>(levels_.count()) * static_cast<size_t>(nlayers_) *
                     static_cast<size_t>(nwords_),
                 0);
  for (int32_t k = 0; k < levels_.count(); ++k)
    for (int32_t g = 0; g < data_.ngenos; ++g) bitset_insert(layer(0, k, 0), g);
  marker_sets_.resize(length);
  sets_marker_.assign(length, -1);
  path_.assign(length + 1, nullptr);
  path_slot_.assign(length + 1, 0);
}

PatternTree::~PatternTree() {
  release_pool(first_pattern_pool, current_pattern_pool);
  release_pool(first_lateral_pool, current_lateral_pool);
  release_pool(first_geno_pool, current_geno_pool);
  free_array(sort_table);
  free_array(delta_score);
  free_array(mask);
  free_array(tmp_al);
  for (AlleleList &list : alist) {
    free_array(list.allele);
    free_array(list.matched);
    free_array(list.total);
    list.n = 0;
  }
  free_array(current_pattern);
}

void PatternTree::free_patterns() {
  reset_pool(first_pattern_pool, current_pattern_pool);
  reset_pool(first_lateral_pool, current_lateral_pool);
  reset_pool(first_geno_pool, current_geno_pool);
  sets_ready_ = false;
}

Pattern *PatternTree::alloc_pattern() { return take_slot(first_pattern_pool, current_pattern_pool); }
LateralTreeNode *PatternTree::alloc_lateraltreenode() { return take_slot(first_lateral_pool, current_lateral_pool); }
GenoListNode *PatternTree::alloc_genolistnode() { return take_slot(first_geno_pool, current_geno_pool); }

AlleleList *PatternTree::alloc_allelelist() {
  AlleleList *const list = &alist[next_allele_list_];
  next_allele_list_ = 1 - next_allele_list_;
  list->n = 0;
  return list;
}

void PatternTree::debug_print_tree() const { debug_rec_print_tree(root, 0); }

void PatternTree::debug_rec_print_tree(const Pattern *node, int depth) const {
  static const char *const state_marks[] = {"-;", "?;", "+;", "!;"};
  for (int k = 0; k < depth; ++k) fputc(' ', stdout);
  fputs(node->child != nullptr ? "I:" : "L:", stdout);
  if (is_wildcard(node))
    fputs("*;", stdout);
  else
    printf("%d/%d;", node->allele_a, node->allele_b);
  fputs(state_marks[node->state & STATE_MASK], stdout);
  fputs(node->matching == 1 ? "I;" : "N;", stdout);
  fputs("GL:", stdout);
  for (const GenoListNode *g = node->genos; g != nullptr; g = g->next) printf("%ld;", static_cast<long>(g->geno));
  printf("LT:(%p);", static_cast<const void *>(node));
  for (const LateralTreeNode *l = node->lateral; l != nullptr; l = l->next)
    printf("%p;", static_cast<const void *>(l->target));
  fputc('\n', stdout);
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) debug_rec_print_tree(ch, depth + 1);
}

// ---------------------------------------------------------------------------
// Growth

void PatternTree::build_tree(int32_t i) {
  leftmost_marker = i;
  const int64_t reach = static_cast<int64_t>(i) + settings_.mining.max_length;
  end_marker = data_.chromosome_end(i, reach < data_.nmarkers ? static_cast<int32_t>(reach) : data_.nmarkers);
  free_patterns();
  // Trees of one marker keep their lateral links: the single-marker path
  // hands their sets over and counts the search by the lists.
  lean_ = !force_lists_ && settings_.mining.max_length > 1;
  path_valid_ = 1;
  root = alloc_pattern();
  root->allele_a = ALLELE_WILDCARD;
  root->allele_b = 0;
  root->state = STATE_FREQUENT;
  root->first = 0;
  root->last = data_.ngenos - 1;
  root->copies = 2;
  for (int32_t k = 0; k < data_.ngenos; ++k) sort_table[k] = k;
  rec_build_mask(0, 0, -1);
  rec_prune_tree(root);
}

void PatternTree::rec_build_mask(int32_t ngaps, int32_t gap_length, int32_t w) {
  if (w >= 0) mask[w] = 0;
  int32_t longest = rec_build_tree(root, 0, 0, w);
  if (!lean_) rec_link_genotypes(root, 0, w);
  if (longest < w)
    internal_error("Internal inconsistency: longest %ld < prev_wildcard %ld\n", static_cast<long>(longest),
                   static_cast<long>(w));
  if (longest > settings_.mining.max_length - 2) longest = settings_.mining.max_length - 2;
  if (longest + leftmost_marker > end_marker - 2) longest = end_marker - leftmost_marker - 2;
  if (longest <= w) return;
  for (int32_t p = w + 1; p <= longest; ++p) mask[p] = 1;
  if (ngaps < settings_.mining.max_gaps)
    for (int32_t b = longest; b >= w + 2; --b) rec_build_mask(ngaps + 1, 1, b);
  if (w == -1) return;
  if (settings_.mining.pattern_mode == PatternMode::gaps) {
    if (gap_length < settings_.mining.max_gap_length) rec_build_mask(ngaps, gap_length + 1, w + 1);
  } else if (settings_.mining.pattern_mode == PatternMode::wildcards) {
    if (ngaps < settings_.mining.max_gaps) rec_build_mask(ngaps + 1, 1, w + 1);
  }
}

int32_t PatternTree::rec_build_tree(Pattern *node, int32_t depth, int32_t concrete, int32_t w) {
  path_[static_cast<size_t>(depth)] = node;
  path_valid_ = std::max(1, std::min(path_valid_, depth));
  if (depth < w) {
    if (node->longest < w) return node->longest;
    int32_t result = depth;
    for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) {
      if (!follows_shape(ch, depth)) continue;
      const int32_t r = rec_build_tree(ch, depth + 1, concrete + (is_wildcard(ch) ? 0 : 1), w);
      if (r > result) result = r;
    }
    node->longest = result;
    return result;
  }
  if (depth == settings_.mining.max_length || depth + leftmost_marker == end_marker) return depth;
  if (depth == w) {
    rec_extend_with_wildcard(node);
    if (node->child == nullptr || !is_wildcard(node->child)) internal_error("EXT WC: Internal inconsistency\n");
    const int32_t result = rec_build_tree(node->child, depth + 1, concrete, w);
    node->longest = result;
    return result;
  }
  current_marker = depth + leftmost_marker;
  const AlleleList *const list = extend_and_count(node, depth, concrete);
  if (list->n == 1 && list->allele[0] == ALLELE_MISSING) return depth;
  decide_frequencies(node, list);
  int32_t result = depth;
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) {
    if (!is_homozygous(ch) || ch->state <= 0) continue;
    const int32_t r = rec_build_tree(ch, depth + 1, concrete + 1, w);
    if (r > result) result = r;
  }
  node->longest = result;
  return result;
}

void PatternTree::rec_extend(Pattern *node, int32_t concrete) {
  if (node->child != nullptr) return;
  if (node->first <= node->last) {
    sort_group(node->first, node->last);
    Pattern *group = nullptr;
    allele_t prev_a = 0;
    allele_t prev_b = 0;
    for (int32_t k = node->first; k <= node->last; ++k) {
      const GenotypePair pair = data_.genotype(sort_table[k], current_marker);
      const allele_t a = pair.lo;
      const allele_t b = pair.hi;
      if (group != nullptr && a == prev_a && b == prev_b) continue;
      if (group != nullptr) group->last = k - 1;
      group = new_group(node, k, a, b, concrete);
      group->sibling = node->child;
      node->child = group;
      prev_a = a;
      prev_b = b;
    }
    group->last = node->last;
  }
  for (const LateralTreeNode *l = node->lateral; l != nullptr; l = l->next) rec_extend(l->target, concrete);
}

namespace {

// Sort key of a genotype in the order of qcmp: homozygous genotypes first,
// by descending allele, then heterozygous ones by descending alleles, the
// missing genotype last.
uint64_t genotype_key(GenotypePair p) {
  if (p.lo == ALLELE_MISSING) return uint64_t{2} << 32;
  const uint64_t lo = 0xFFFFu - p.lo;
  if (p.lo == p.hi) return lo << 16;
  return (uint64_t{1} << 32) | (lo << 16) | (0xFFFFu - p.hi);
}

// Distinct keys that the counting sort handles; more fall back to a merge
// sort (both are stable).
constexpr int MAX_SORT_KEYS = 32;

// The place of each genotype kind of a column in the sort order: the
// number of distinct keys below its key (kinds of equal keys share one).
void rank_kinds(const MarkerGenotypes &c, uint8_t *rank) {
  uint64_t keys[MAX_SORT_KEYS];
  uint64_t sorted[MAX_SORT_KEYS];
  for (int32_t k = 0; k < c.nkinds; ++k) keys[k] = sorted[k] = genotype_key(c.kinds[k]);
  std::sort(sorted, sorted + c.nkinds);
  uint64_t *const end = std::unique(sorted, sorted + c.nkinds);
  for (int32_t k = 0; k < c.nkinds; ++k)
    rank[k] = static_cast<uint8_t>(std::lower_bound(sorted, end, keys[k]) - sorted);
}

}  // namespace

// Sorts sort_table[first..last] by the genotypes at current_marker, in the
// order of qcmp and stable like the library's merge sort: a counting sort
// over the few distinct genotypes of a marker, by the kind that the column
// stores for each individual.
void PatternTree::sort_group(int32_t first, int32_t last) {
  const MarkerGenotypes &c = data_.column(current_marker);
  if (c.nkinds > MAX_SORT_KEYS) {
    sort_group_by_keys(first, last);
    return;
  }
  const uint8_t *const rank = kind_ranks(c);
  const int32_t n = last - first + 1;
  sort_scratch_.resize(static_cast<size_t>(n));
  int32_t start[MAX_SORT_KEYS] = {};
  for (int32_t k = 0; k < n; ++k) {
    const int32_t g = sort_table[first + k];
    sort_scratch_[static_cast<size_t>(k)] = g;
    ++start[rank[c.kind(g)]];
  }
  int32_t next = first;
  for (int32_t &s : start) {
    const int32_t count = s;
    s = next;
    next += count;
  }
  for (const int32_t g : sort_scratch_) sort_table[start[rank[c.kind(g)]]++] = g;
}

// The ranks of the kinds of current_marker's column, kept per marker of
// the tree's window (the data do not change during a run).
const uint8_t *PatternTree::kind_ranks(const MarkerGenotypes &c) {
  const size_t window = static_cast<size_t>(settings_.mining.max_length);
  if (ranked_marker_.size() != window) {
    ranked_marker_.assign(window, -1);
    kind_ranks_.resize(window * MAX_SORT_KEYS);
  }
  const size_t slot = static_cast<size_t>(current_marker) % window;
  uint8_t *const rank = kind_ranks_.data() + slot * MAX_SORT_KEYS;
  if (ranked_marker_[slot] != current_marker) {
    rank_kinds(c, rank);
    ranked_marker_[slot] = current_marker;
  }
  return rank;
}

// The same order for a marker of many genotypes, by their keys.
void PatternTree::sort_group_by_keys(int32_t first, int32_t last) {
  const int32_t n = last - first + 1;
  sort_keys_.resize(static_cast<size_t>(n));
  uint64_t keys[MAX_SORT_KEYS];
  int32_t counts[MAX_SORT_KEYS];
  int nkeys = 0;
  bool few = true;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t g = sort_table[first + k];
    const uint64_t key = genotype_key(data_.genotype(g, current_marker));
    sort_keys_[static_cast<size_t>(k)] = {key, g};
    if (!few) continue;
    int j = 0;
    while (j < nkeys && keys[j] != key) ++j;
    if (j == nkeys) {
      if (nkeys == MAX_SORT_KEYS) {
        few = false;
        continue;
      }
      keys[nkeys] = key;
      counts[nkeys++] = 0;
    }
    ++counts[j];
  }
  if (!few) {
    std::stable_sort(sort_keys_.begin(), sort_keys_.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    for (int32_t k = 0; k < n; ++k) sort_table[first + k] = sort_keys_[static_cast<size_t>(k)].second;
    return;
  }
  // Keys ascending with their counts, then the start of each key's run.
  for (int a = 1; a < nkeys; ++a)
    for (int b = a; b > 0 && keys[b - 1] > keys[b]; --b) {
      std::swap(keys[b - 1], keys[b]);
      std::swap(counts[b - 1], counts[b]);
    }
  int32_t start[MAX_SORT_KEYS];
  int32_t next = first;
  for (int j = 0; j < nkeys; ++j) {
    start[j] = next;
    next += counts[j];
  }
  for (const auto &[key, g] : sort_keys_) {
    int j = 0;
    while (keys[j] != key) ++j;
    sort_table[start[j]++] = g;
  }
}

// The allele counts of node's lateral tree, ascending by allele (a marker
// has few alleles, so the entries are sorted by insertion).
AlleleList *PatternTree::count_alleles(const Pattern *node) {
  const int32_t n = rec_add_alleles(node, 0);
  for (int32_t k = 0; k < n; ++k) allele_slot_[tmp_al[k].allele] = 0;
  for (int32_t a = 1; a < n; ++a)
    for (int32_t b = a; b > 0 && tmp_al[b - 1].allele > tmp_al[b].allele; --b) std::swap(tmp_al[b - 1], tmp_al[b]);
  AlleleList *const out = alloc_allelelist();
  for (int32_t k = 0; k < n; ++k) {
    out->allele[k] = tmp_al[k].allele;
    out->matched[k] = tmp_al[k].matched;
    out->total[k] = tmp_al[k].total;
  }
  out->n = static_cast<uint16_t>(n);
  return out;
}

int rec_prune_tree(Pattern *node) {
  int kept = 0;
  Pattern **link = &node->child;
  while (*link != nullptr) {
    Pattern *const ch = *link;
    if (rec_prune_tree(ch) != 0) {
      kept = 1;
      link = &ch->sibling;
    } else {
      *link = ch->sibling;
    }
  }
  return kept != 0 || frequency_state(node) == STATE_FREQUENT ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Lateral links, wildcards and genotype lists

void PatternTree::rec_link_patterns_laterally(Pattern *parent, Pattern *src, int create) {
  const allele_t c = src->allele_a;
  if (c == ALLELE_MISSING) internal_error("Internal inconsistency: source->allele == 0\n");
  if (is_finalized(src)) internal_error("Internal error: source shouldn't be finalized\n");
  for (Pattern *ch = parent->child; ch != nullptr; ch = ch->sibling) {
    const bool direct =
        ch->allele_a == ALLELE_MISSING || (ch->allele_a != ch->allele_b && (c == ch->allele_a || c == ch->allele_b));
    if (!direct) continue;
    if (create == 1) push_lateral(src, ch);
    if (src->state > ch->state) ch->state = src->state;
  }
  for (const LateralTreeNode *l = parent->lateral; l != nullptr; l = l->next) {
    Pattern *const t = l->target;
    Pattern *f = nullptr;
    int8_t old = 0;
    for (Pattern *ch = t->child; ch != nullptr; ch = ch->sibling) {
      if (is_finalized(ch)) internal_error("IE: missing shouldn't be finalized\n");
      if (is_wildcard(ch)) internal_error("IE: no wildcards expected\n");
      if (ch->allele_a == c && ch->allele_b == c) {
        f = ch;
        old = ch->state;
        if (src->state > ch->state) ch->state = src->state;
        break;
      }
    }
    if (f != nullptr) {
      if (create == 1) push_lateral(src, f);
      if (old < src->state) rec_link_patterns_laterally(t, f, create == 1 && old == 0 ? 1 : 0);
    } else {
      rec_link_patterns_laterally(t, src, create);
    }
  }
}

void PatternTree::rec_extend_with_wildcard(Pattern *node) {
  Pattern *const wc = alloc_pattern();
  wc->allele_a = ALLELE_WILDCARD;
  wc->allele_b = 0;
  wc->first = node->first;
  wc->last = node->last;
  wc->n_missing = node->n_missing;
  wc->matching = 0;
  wc->state = STATE_CANDIDATE;
  wc->copies = node->copies;
  wc->sibling = node->child;
  node->child = wc;
  for (const LateralTreeNode *l = node->lateral; l != nullptr; l = l->next) {
    Pattern *const t = l->target;
    LateralTreeNode *const link = alloc_lateraltreenode();
    if (t->child == nullptr || !is_wildcard(t->child)) rec_extend_with_wildcard(t);
    if (t->child == nullptr || !is_wildcard(t->child)) internal_error("WC EXTENSION HAD NO EFFECT!\n");
    link->target = t->child;
    link->next = wc->lateral;
    wc->lateral = link;
  }
}

void PatternTree::rec_link_genotypes(Pattern *node, int32_t depth, int32_t w) {
  if (depth > w) {
    if (!is_wildcard(node)) internal_error("internal error: wc expected\n");
    for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) {
      if (is_wildcard(ch)) internal_error("RLH: Internal inconsisteny\n");
      if (is_homozygous(ch)) rec_link_genotypes_in_lateral_tree(ch);
    }
    return;
  }
  if (node->longest < w) return;
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    if (follows_shape(ch, depth)) rec_link_genotypes(ch, depth + 1, w);
}

void PatternTree::rec_link_genotypes_in_lateral_tree(Pattern *node) {
  rec_link_genotypes_in_subtree(node);
  for (const LateralTreeNode *l = node->lateral; l != nullptr; l = l->next) {
    Pattern *const t = l->target;
    if (is_finalized(t)) continue;
    rec_link_genotypes_in_lateral_tree(t);
    t->state = static_cast<int8_t>(t->state | FINALIZED);
  }
}

int PatternTree::rec_link_genotypes_in_subtree(Pattern *node) {
  if (is_wildcard(node)) internal_error("Internal error, no wc:s expected here\n");
  int any = 0;
  // Every child's lists are built, whatever the earlier children gave.
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    if (rec_link_genotypes_in_subtree(ch) != 0) any = 1;
  if (any == 0) {
    if (frequency_state(node) != STATE_FREQUENT) {
      node->state = static_cast<int8_t>(node->state & FINALIZED);
      return 0;
    }
    push_group(node, node);
    return 1;
  }
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    if (frequency_state(ch) == STATE_INFREQUENT) push_group(node, ch);
  return 1;
}

// ---------------------------------------------------------------------------
// Scores by genotype lists

void PatternTree::count_patterns(const unsigned char *status_vector) {
  if (lean_ && !sets_ready_) {
    prepare_sets();
    counting_ = Counting::bitsets;
    sets_ready_ = true;
  }
  if (sets_ready_ && counting_ == Counting::bitsets) {
    count_by_sets(status_vector);
    return;
  }
  status = status_vector;
  rec_propagate_counts(root);
  rec_add_lateral_sums(root, -1);
}

void PatternTree::calculate_scores(const unsigned char *status_vector, int32_t **score_ptr) {
  for (int32_t k = 0; k < settings_.mining.max_length; ++k) delta_score[k] = 0;
  count_patterns(status_vector);
  rec_calc_scores(root, -1, 1);
  for (int32_t k = settings_.mining.max_length - 2; k >= 0; --k) delta_score[k] += delta_score[k + 1];
  for (int32_t k = 0; k < settings_.mining.max_length - 1; ++k) *score_ptr[k] += delta_score[k];
  *score_ptr[settings_.mining.max_length - 1] = delta_score[settings_.mining.max_length - 1];
}

void PatternTree::rec_propagate_counts(Pattern *node) {
  // Counted without a branch on the status: permuted labels are random.
  int32_t aff = 0;
  int32_t listed = 0;
  for (const GenoListNode *g = node->genos; g != nullptr; g = g->next) {
    aff += status[g->geno] != 0 ? 1 : 0;
    ++listed;
  }
  int32_t ctr = listed - aff;
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) {
    rec_propagate_counts(ch);
    if (is_wildcard(ch)) continue;
    aff += ch->n_aff;
    ctr += ch->n_ctr;
  }
  node->n_aff = aff;
  node->n_ctr = ctr;
  node->n_aff_unsure = 0;
  node->n_ctr_unsure = 0;
}

// Post-order, so that every lateral target is complete before the nodes
// that link to it add its counts.
void PatternTree::rec_add_lateral_sums(Pattern *node, int32_t depth) {
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling) rec_add_lateral_sums(ch, depth + 1);
  if (depth < 0 || frequency_state(node) != STATE_FREQUENT || is_wildcard(node)) return;
  add_lateral_sums(node, levels_, unit_weights_);
}

void PatternTree::rec_calc_scores(Pattern *node, int32_t depth, int flag) {
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    rec_calc_scores(ch, depth + 1, flag == 1 && on_pattern_path(ch) ? 1 : 0);
  if (depth < 0 || frequency_state(node) != STATE_FREQUENT || is_wildcard(node) || flag == 0) return;
  long double chi2;
  if (test_.strong(pattern_table(test_, node), chi2)) delta_score[depth] += 1;
}

void PatternTree::score_columns_by_lists(const StatusTable &table, int32_t *counts) {
  column_status_.resize(static_cast<size_t>(data_.ngenos));
  const size_t length = static_cast<size_t>(settings_.mining.max_length);
  for (int32_t c = 0; c < table.ncolumns; ++c) {
    const bitword_t *column = table.column(c);
    for (int32_t g = 0; g < data_.ngenos; ++g) column_status_[static_cast<size_t>(g)] = bitset_contains(column, g) ? 1 : 0;
    for (int32_t k = 0; k < settings_.mining.max_length; ++k) delta_score[k] = 0;
    count_patterns(column_status_.data());
    rec_calc_scores(root, -1, 1);
    for (size_t k = 0; k < length; ++k) counts[static_cast<size_t>(c) * length + k] = delta_score[k];
  }
}

// ---------------------------------------------------------------------------
// Scores by bitsets

// The sets of a marker's genotypes, kept per marker of the tree's window.
const MarkerSets &PatternTree::marker_sets(int32_t marker) {
  const size_t slot = static_cast<size_t>(marker) % marker_sets_.size();
  if (sets_marker_[slot] != marker) {
    marker_sets_[slot].build(data_.column(marker), data_.ngenos);
    sets_marker_[slot] = marker;
  }
  return marker_sets_[slot];
}

// Layer m of copy level k (the k-th counted level) in a slot of layers.
bitword_t *PatternTree::layer(int32_t slot, int32_t k, int32_t m) {
  const size_t index = (static_cast<size_t>(slot) * static_cast<size_t>(levels_.count()) + static_cast<size_t>(k)) *
                           static_cast<size_t>(nlayers_) +
                       static_cast<size_t>(m);
  return layers_.data() + index * static_cast<size_t>(nwords_);
}

// The layers of slot `to` for a pattern that adds allele e at marker to
// the pattern of slot `from`: an individual matches with m missing
// positions when it matched the prefix with m and carries e, or with
// m - 1 and its genotype is missing; each copy level the same with the
// genotypes that keep that many copies.
void PatternTree::derive_sets(allele_t e, int32_t marker, int32_t from, int32_t to) {
  const MarkerSets &genotypes = marker_sets(marker);
  const size_t words = static_cast<size_t>(nwords_);
  for (int32_t k = 0; k < levels_.count(); ++k) {
    const bitword_t *const carry = genotypes.carriers(e, levels_.level(k));
    const bitword_t *const miss = genotypes.missing(levels_.level(k));
    for (int32_t m = 0; m < nlayers_; ++m) {
      const bitword_t *const same = layer(from, k, m);
      const bitword_t *const fewer = m > 0 ? layer(from, k, m - 1) : nullptr;
      const bool rest = m == nlayers_ - 1;
      bitword_t *const out = layer(to, k, m);
      for (size_t w = 0; w < words; ++w) {
        bitword_t x = same[w] & (rest ? carry[w] | miss[w] : carry[w]);
        if (fewer != nullptr) x |= fewer[w] & miss[w];
        out[w] = x;
      }
    }
  }
}

// The scored pattern of a slot: its sure sets join the layers whose
// missing count the matching rule accepts after `concrete` positions,
// its unsure sets the others (none when a missing genotype never
// matches).
void PatternTree::add_scored(Pattern *node, int32_t depth, int32_t slot, int32_t concrete) {
  ScoredNode scored{depth};
  const size_t words = static_cast<size_t>(nwords_);
  const int32_t exact = nlayers_ - 1;
  for (int32_t k = 0; k < levels_.count(); ++k) {
    const int32_t sure = sets_.new_set();
    const int32_t unsure = unsure_sets_ ? sets_.new_set() : NO_SET;
    bitword_t *const sure_words = sets_.words(sure);
    bitword_t *const unsure_words = unsure != NO_SET ? sets_.words(unsure) : nullptr;
    bitword_t any_unsure = 0;
    for (int32_t m = 0; m < nlayers_; ++m) {
      const bitword_t *const in = layer(slot, k, m);
      const bool matches = m < exact && group_matching(m, concrete) == 1;
      if (!matches && unsure_words == nullptr) continue;
      bitword_t *const out = matches ? sure_words : unsure_words;
      for (size_t w = 0; w < words; ++w) {
        out[w] |= in[w];
        if (!matches) any_unsure |= in[w];
      }
    }
    scored.sure[static_cast<size_t>(k)].set = sure;
    scored.unsure[static_cast<size_t>(k)].set = any_unsure != 0 ? unsure : NO_SET;
  }
  sets_.nodes().push_back(scored);
  scored_nodes_.push_back(node);
}

namespace {

bool has_pattern_child(const Pattern *node) {
  for (const Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    if (on_pattern_path(ch)) return true;
  return false;
}

}  // namespace

// The sets of the patterns on node's path, derived from the prefix's
// layers in slot `from` after `concrete` concrete positions, and the
// scored patterns collected in post-order. A wildcard passes its
// prefix's layers on.
void PatternTree::rec_pattern_sets(Pattern *node, int32_t depth, int32_t from, int32_t concrete) {
  const bool wildcard = is_wildcard(node);
  const bool scored = !wildcard && frequency_state(node) == STATE_FREQUENT;
  if (!scored && !has_pattern_child(node)) return;
  int32_t slot = from;
  if (!wildcard) {
    slot = depth + 1;
    derive_sets(node->allele_a, leftmost_marker + depth, from, slot);
  }
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    if (on_pattern_path(ch)) rec_pattern_sets(ch, depth + 1, slot, wildcard ? concrete : concrete + 1);
  if (scored) add_scored(node, depth, slot, concrete);
}

// The sets of the tree's scored patterns, from the root's layers down the
// pattern paths, and their counting plans.
void PatternTree::prepare_sets() {
  sets_.clear(nwords_);
  scored_nodes_.clear();
  for (Pattern *ch = root->child; ch != nullptr; ch = ch->sibling)
    if (on_pattern_path(ch)) rec_pattern_sets(ch, 0, 0, 0);
  sets_.plan(data_.ngenos, levels_.count());
}

// Whether the tree's patterns are counted by their sets for this table
// (preparing those once per tree); the genotype lists count them
// otherwise.
bool PatternTree::sets_counted(const StatusTable &table) {
  if (!sets_ready_) {
    counting_ = !force_lists_ && table.nwords == nwords_ ? Counting::bitsets : Counting::lists;
    if (lean_ && counting_ == Counting::lists)
      internal_error("Internal inconsistency: a lean tree cannot be counted by its lists\n");
    if (counting_ == Counting::bitsets) prepare_sets();
    sets_ready_ = true;
  }
  return counting_ == Counting::bitsets;
}

namespace {

// The affected and the control units of a pattern's sets, one per copy
// level, under the status set.
std::pair<int32_t, int32_t> split_counts(const ScoredSets &sets, const LevelSets &levels, int32_t nlevels,
                                         const bitword_t *status_set) {
  int32_t aff = 0;
  int32_t ctr = 0;
  for (int32_t k = 0; k < nlevels; ++k) {
    const CountedSet &s = levels[static_cast<size_t>(k)];
    if (s.set == NO_SET) continue;
    int32_t a = 0;
    intersection_counts(sets.words(s.set), status_set, sets.nwords(), 1, &a);
    aff += a;
    ctr += s.size - a;
  }
  return {aff, ctr};
}

}  // namespace

// The counts of the scored patterns (the only ones the searches read)
// from their sets, once these are prepared.
void PatternTree::count_by_sets(const unsigned char *status_vector) {
  status_set_.assign(static_cast<size_t>(nwords_), 0);
  for (int32_t g = 0; g < data_.ngenos; ++g)
    if (status_vector[g] != 0) bitset_insert(status_set_.data(), g);
  const AccountedVector<ScoredNode> &nodes = sets_.nodes();
  for (size_t j = 0; j < nodes.size(); ++j) {
    Pattern *const node = scored_nodes_[j];
    std::tie(node->n_aff, node->n_ctr) = split_counts(sets_, nodes[j].sure, levels_.count(), status_set_.data());
    std::tie(node->n_aff_unsure, node->n_ctr_unsure) =
        split_counts(sets_, nodes[j].unsure, levels_.count(), status_set_.data());
  }
}

bool PatternTree::hand_over_sets(const StatusTable &table, ScoredSets &into) {
  if (!sets_counted(table)) return false;
  std::swap(sets_, into);
  sets_ready_ = false;
  return true;
}

void PatternTree::score_columns(const StatusTable &table, int32_t *counts) {
  const size_t length = static_cast<size_t>(settings_.mining.max_length);
  const size_t columns = static_cast<size_t>(table.ncolumns);
  std::fill(counts, counts + columns * length, 0);
  if (sets_counted(table))
    scorer_.score(sets_, table, {0, table.ncolumns}, counts, length);
  else
    score_columns_by_lists(table, counts);
  for (size_t c = 0; c < columns; ++c)
    for (size_t k = length - 1; k-- > 0;) counts[c * length + k] += counts[c * length + k + 1];
}

// ---------------------------------------------------------------------------
// Pattern search

void PatternTree::find_patterns(MarkerOffers &offers) {
  offers.clear(settings_.output.pattern_list_size);
  rec_find_patterns(root, -1, 1, offers);
}

void PatternTree::rec_find_patterns(Pattern *node, int32_t depth, int flag, MarkerOffers &offers) {
  if (depth >= 0) current_pattern[depth] = node->allele_a;
  for (Pattern *ch = node->child; ch != nullptr; ch = ch->sibling)
    rec_find_patterns(ch, depth + 1, flag == 1 && on_pattern_path(ch) ? 1 : 0, offers);
  if (depth < 0 || frequency_state(node) != STATE_FREQUENT || is_wildcard(node) || flag == 0) return;
  offers.count_frequent();
  const Table table = pattern_table(test_, node);
  long double chi2;
  if (!test_.strong(table, chi2)) return;
  const ListedPattern record{table.a, table.c, table.b, table.d, leftmost_marker, depth + 1,
                             static_cast<double>(chi2), nullptr};
  offers.offer(record, current_pattern, chi2);
}

}  // namespace tree_state
