// Sets of individuals as bit-packed words.
#pragma once

#include <cstdint>

using bitword_t = uint64_t;
constexpr int32_t BITS_PER_WORD = 64;

// Words of a set over n individuals.
inline int32_t bitset_words(int32_t n) { return (n + BITS_PER_WORD - 1) / BITS_PER_WORD; }

inline void bitset_insert(bitword_t *set, int32_t g) {
  set[g / BITS_PER_WORD] |= bitword_t{1} << (g % BITS_PER_WORD);
}

inline bool bitset_contains(const bitword_t *set, int32_t g) {
  return ((set[g / BITS_PER_WORD] >> (g % BITS_PER_WORD)) & 1U) != 0;
}
