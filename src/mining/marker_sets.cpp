/*
 * Turns one marker's genotype column into bitsets of individuals, stored back to back in words_.
 * build collects the distinct alleles, notes which sets each genotype kind belongs to, then
 * inserts every individual into the sets of its kind. Lookups return pointers into that storage,
 * so the next build overwrites or moves what they point to.
 */
#include "mining/marker_sets.h"

#include <algorithm>

namespace tree_state {

namespace {

// Slots of the sets that one genotype kind belongs to.
constexpr size_t SLOTS_PER_KIND = 3;
constexpr int32_t NO_SLOT = -1;

}  // namespace

// The index of an allele of the marker in alleles_ (sorted), or -1.
int32_t MarkerSets::allele_index(allele_t e) const {
  const auto at = std::lower_bound(alleles_.begin(), alleles_.end(), e);
  return at != alleles_.end() && *at == e ? static_cast<int32_t>(at - alleles_.begin()) : -1;
}

void MarkerSets::build(const MarkerGenotypes &column, int32_t ngenos) {
  nwords_ = bitset_words(ngenos);
  const size_t nkinds = static_cast<size_t>(column.nkinds);
  alleles_.clear();
  for (size_t k = 0; k < nkinds; ++k) {
    const GenotypePair p = column.kinds[k];
    // Alleles seen only in half-known genotypes get no sets; the missing allele of such a pair
    // must be in lo.
    if (p.lo == ALLELE_MISSING) continue;
    alleles_.push_back(p.lo);
    alleles_.push_back(p.hi);
  }
  std::sort(alleles_.begin(), alleles_.end());
  alleles_.erase(std::unique(alleles_.begin(), alleles_.end()), alleles_.end());
  // The sets each kind belongs to.
  kind_slots_.assign(nkinds * SLOTS_PER_KIND, NO_SLOT);
  for (size_t k = 0; k < nkinds; ++k) {
    const GenotypePair p = column.kinds[k];
    int32_t *const slots = kind_slots_.data() + k * SLOTS_PER_KIND;
    if (p.lo == ALLELE_MISSING) {
      slots[0] = MISSING_ANY;
      if (p.hi == ALLELE_MISSING) slots[1] = MISSING_BOTH;
      continue;
    }
    const int32_t lo = FIRST_ALLELE + 2 * allele_index(p.lo);
    slots[0] = lo;
    // With alleles 2 and 5, the kind 2/5 goes into sets 3 and 5, and 5/5 into sets 5 and 6.
    slots[1] = p.lo == p.hi ? lo + 1 : FIRST_ALLELE + 2 * allele_index(p.hi);
  }
  const size_t nsets = static_cast<size_t>(FIRST_ALLELE) + 2 * alleles_.size();
  words_.assign(nsets * static_cast<size_t>(nwords_), 0);
  for (int32_t g = 0; g < ngenos; ++g) {
    const int32_t *const slots = kind_slots_.data() + column.kind(g) * SLOTS_PER_KIND;
    for (size_t j = 0; j < SLOTS_PER_KIND && slots[j] != NO_SLOT; ++j)
      bitset_insert(words_.data() + static_cast<size_t>(slots[j]) * static_cast<size_t>(nwords_), g);
  }
}

const bitword_t *MarkerSets::carriers(allele_t e, int32_t level) const {
  const int32_t at = allele_index(e);
  // Index -1 would otherwise select set 1 at level 1, the missing genotypes.
  if (at < 0) return set(EMPTY);
  return set(FIRST_ALLELE + 2 * at + (level == 2 ? 1 : 0));
}

}  // namespace tree_state
