// Sets of individuals as bit-packed words, and the counting kernel of the
// scoring engine: the size of a set's intersection with every status
// vector of a table, by AND and population count.
#pragma once

#include <cstddef>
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

int32_t bitset_count(const bitword_t *set, int32_t nwords);

// Adds src to dst; returns false when the two sets share a member.
bool bitset_add_disjoint(bitword_t *dst, const bitword_t *src, int32_t nwords);

// counts[c] = |set AND table column c| for the ncolumns columns of nwords
// words each, stored one after another. The kernel is chosen once, by
// what the processor supports (AVX-512 with its population count, AVX2,
// hardware popcount, or portable code).
void intersection_counts(const bitword_t *set, const bitword_t *table, int32_t nwords, int32_t ncolumns,
                         int32_t *counts);

// The kernels, each usable where the processor supports it.
enum class CountKernel { portable, popcnt, avx2, avx512 };
bool kernel_supported(CountKernel k);
void intersection_counts_by(CountKernel k, const bitword_t *set, const bitword_t *table, int32_t nwords,
                            int32_t ncolumns, int32_t *counts);
// The kernel intersection_counts uses on this processor.
CountKernel chosen_kernel();

// The status vectors of a run in the two layouts the counting uses:
// column c (a permutation, or the observed status last) as a bitset of
// its affected individuals, and individual g as one nibble per column (1
// where g is affected in that column). The nibbles come in chunks of 32
// bytes for 64 columns: byte j of chunk k holds column 64k + j in its low
// nibble and column 64k + 32 + j in its high one, so that up to 15 rows
// add up in place and split into two rows of byte counts.
struct StatusTable {
  int32_t nwords = 0;    // words per column
  int32_t ncolumns = 0;  // status vectors
  bitword_t *bits = nullptr;
  int32_t stride = 0;  // bytes per individual: 32 per 64 columns
  uint8_t *by_individual = nullptr;
  const bitword_t *column(int32_t c) const { return bits + static_cast<size_t>(c) * static_cast<size_t>(nwords); }
  const uint8_t *individual(int32_t g) const {
    return by_individual + static_cast<size_t>(g) * static_cast<size_t>(stride);
  }
  // The columns of the per-individual layout: ncolumns rounded up to 64.
  int32_t padded_columns() const { return 2 * stride; }
  // Where the nibble of column c lies in a row: the byte and the shift.
  static size_t nibble_byte(int32_t c) { return static_cast<size_t>(c / 64 * 32 + c % 32); }
  static int nibble_shift(int32_t c) { return c % 64 < 32 ? 0 : 4; }
  bool affected_in(int32_t g, int32_t c) const { return ((individual(g)[nibble_byte(c)] >> nibble_shift(c)) & 1) != 0; }
};

// Fills the per-individual layout of n individuals from the columns.
void index_by_individual(StatusTable &table, int32_t n);
// The same in two steps: the zeroed layout, then the individuals of
// words first_word .. end_word - 1 of the columns (parts of the words can
// be filled at the same time).
void alloc_by_individual(StatusTable &table, int32_t n);
void index_individuals(StatusTable &table, int32_t n, int32_t first_word, int32_t end_word);
void free_status_table(StatusTable &table);

// counts[c] = the number of the m individuals of members that are
// affected in column c, for the table's padded_columns(); m is at most
// UINT16_MAX.
void member_counts(const StatusTable &table, const int32_t *members, int32_t m, uint16_t *counts);
// The same with the AVX2 code (avx2 and avx512) or the SSE2 code (the
// others), where the processor supports it.
void member_counts_by(CountKernel k, const StatusTable &table, const int32_t *members, int32_t m, uint16_t *counts);
