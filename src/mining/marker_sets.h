// The individuals of one marker as sets, by what their genotype holds:
// for each allele, the genotypes that carry it and those homozygous for
// it; and the missing genotypes. A pattern's sets are its prefix's sets
// narrowed by these, one position at a time.
#pragma once

#include <cstdint>
#include <span>

#include "base/bitwords.h"
#include "base/memory.h"
#include "input/dataset.h"

namespace tree_state {

class MarkerSets {
 public:
  // The sets of a marker's column over ngenos individuals.
  void build(const MarkerGenotypes &column, int32_t ngenos);
  // The genotypes that hold at least `level` copies of allele e (1: e/x
  // and e/e, 2: e/e), neither allele missing; an empty set for an allele
  // the marker does not have.
  const bitword_t *carriers(allele_t e, int32_t level) const;
  // The missing genotypes (either allele unknown) that keep a pattern's
  // copies at `level` (1: every missing genotype, 2: those missing both
  // alleles; a half-known one holds a single copy).
  const bitword_t *missing(int32_t level) const { return set(level == 1 ? MISSING_ANY : MISSING_BOTH); }
  // The alleles of the marker's genotypes, ascending.
  std::span<const allele_t> alleles() const { return {alleles_.data(), alleles_.size()}; }

 private:
  // The sets in the store: an empty one, the two missing ones, then two
  // per allele of alleles_, in its order.
  static constexpr int32_t EMPTY = 0;
  static constexpr int32_t MISSING_ANY = 1;
  static constexpr int32_t MISSING_BOTH = 2;
  static constexpr int32_t FIRST_ALLELE = 3;

  const bitword_t *set(int32_t k) const { return words_.data() + static_cast<size_t>(k) * static_cast<size_t>(nwords_); }
  int32_t allele_index(allele_t e) const;

  int32_t nwords_ = 0;
  AccountedVector<allele_t> alleles_;
  AccountedVector<bitword_t> words_;
  // The sets that each genotype kind belongs to (-1 after the last).
  AccountedVector<int32_t> kind_slots_;
};

}  // namespace tree_state
