// The genotype models: how much an individual counts towards a pattern,
// from the copies of the pattern it carries.
//
// An individual's copies of a pattern are the least number of times it
// carries the pattern's allele at any of the pattern's markers: 2 when it
// is homozygous for the allele at every marker, 1 when it is heterozygous
// at one of them. A marker where its genotype is missing does not lower
// the copies (both of its chromosomes may carry the allele there); whether
// such an individual is a sure or only a possible match is the missing-data
// rule's decision, the same in every model.
//
// - carrier: an individual counts 1 when it carries the pattern on at least
//   one chromosome (one copy or two); the table counts individuals.
// - recessive: it counts 1 when it carries the pattern on both chromosomes
//   (two copies); the table counts individuals.
// - alleles: it counts its copies; the table counts chromosomes, two per
//   individual, so that the affected individuals' chromosomes and the
//   controls' chromosomes are its two rows.
//
// So every model counts an individual as the number of copy levels (one
// copy, two copies) that its copies reach among the levels the model
// counts: carrier the first level, recessive the second, alleles both.
// The scoring engine keeps one set of individuals per counted level and
// adds their counts; the minimum frequency and the table are in the
// model's units (individuals, or chromosomes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/settings.h"

class CopyLevels {
 public:
  static constexpr int32_t MAX_LEVELS = 2;

  explicit constexpr CopyLevels(GenotypeModel model) {
    switch (model) {
      case GenotypeModel::carrier:
        add(1);
        break;
      case GenotypeModel::recessive:
        add(2);
        break;
      case GenotypeModel::alleles:
        add(1);
        add(2);
        break;
    }
  }

  // The counted levels, ascending: level(k) for k < count().
  constexpr int32_t count() const { return n_; }
  constexpr int32_t level(int32_t k) const { return levels_[static_cast<size_t>(k)]; }
  // Whether the model counts a level.
  constexpr bool counts(int32_t level) const {
    return weights_[static_cast<size_t>(level)] > weights_[static_cast<size_t>(level - 1)];
  }
  // What an individual with `copies` copies (0, 1 or 2) adds to a count.
  constexpr int32_t weight(int32_t copies) const { return weights_[static_cast<size_t>(copies)]; }
  // Whether every individual that carries a copy counts 1 (the carrier
  // rule).
  constexpr bool unit() const { return weights_[1] == 1 && weights_[2] == 1; }
  // How many units of a table one individual is: the most it can add.
  constexpr int32_t units() const { return weights_[2]; }

 private:
  constexpr void add(int32_t level) {
    levels_[static_cast<size_t>(n_++)] = level;
    for (int32_t copies = level; copies <= 2; ++copies) ++weights_[static_cast<size_t>(copies)];
  }

  std::array<int32_t, MAX_LEVELS> levels_{};
  std::array<int32_t, 3> weights_{};
  int32_t n_ = 0;
};
