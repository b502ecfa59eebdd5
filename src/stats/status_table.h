// The status vectors of a run, drawn once: every permuted status vector
// and the observed one, in the layouts the counting reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <span>

#include "base/bitwords.h"
#include "base/memory.h"
#include "base/parallel.h"

// The status vectors of a run in the two layouts the counting uses:
// column c (a permutation, or the observed status last) as a bitset of
// its affected individuals, and individual g as one nibble per column (1
// where g is affected in that column). The nibbles come in chunks of 32
// bytes for 64 columns: byte j of chunk k holds column 64k + j in its low
// nibble and column 64k + 32 + j in its high one, so that up to 15 rows
// add up in place and split into two rows of byte counts. Two chunks make
// a panel of 128 columns, 64 bytes (a cache line) per individual, and the
// panels come one after the other, each with the rows of every individual
// in turn: the rows of a block of columns are one stretch of memory.
struct StatusTable {
  int32_t nwords = 0;    // words per column
  int32_t ncolumns = 0;  // status vectors
  bitword_t *bits = nullptr;
  int32_t nindividuals = 0;  // rows of the per-individual layout
  int32_t npanels = 0;       // panels of 128 columns
  uint8_t *by_individual = nullptr;        // aligned to a cache line, in:
  uint8_t *by_individual_block = nullptr;  // the accounted block
  static constexpr int32_t PANEL_COLUMNS = 128;
  static constexpr size_t PANEL_BYTES = 64;
  const bitword_t *column(int32_t c) const { return bits + static_cast<size_t>(c) * static_cast<size_t>(nwords); }
  // The 64 bytes of individual g in panel p, and the 32 of chunk k.
  const uint8_t *panel(int32_t g, int32_t p) const {
    return by_individual +
           (static_cast<size_t>(p) * static_cast<size_t>(nindividuals) + static_cast<size_t>(g)) * PANEL_BYTES;
  }
  const uint8_t *chunk(int32_t g, int32_t k) const { return panel(g, k / 2) + static_cast<size_t>(k % 2) * 32; }
  // The chunks of 64 columns of the per-individual layout.
  int32_t nchunks() const { return 2 * npanels; }
  // The columns of the per-individual layout: ncolumns rounded up to 128.
  int32_t padded_columns() const { return npanels * PANEL_COLUMNS; }
  // Where the nibble of column c of individual g lies: the byte's offset
  // and the shift.
  size_t nibble_at(int32_t g, int32_t c) const {
    return static_cast<size_t>(chunk(g, c / 64) - by_individual) + static_cast<size_t>(c % 32);
  }
  static int nibble_shift(int32_t c) { return c % 64 < 32 ? 0 : 4; }
  bool affected_in(int32_t g, int32_t c) const { return ((by_individual[nibble_at(g, c)] >> nibble_shift(c)) & 1) != 0; }
};

// Fills the per-individual layout of n individuals from the columns.
void index_by_individual(StatusTable &table, int32_t n);
// The same in two steps: the zeroed layout, then the individuals of
// words first_word .. end_word - 1 of the columns (parts of the words can
// be filled at the same time).
void alloc_by_individual(StatusTable &table, int32_t n);
void index_individuals(StatusTable &table, int32_t n, int32_t first_word, int32_t end_word);
// The same for column c alone (its bytes are those of its 64-column chunk).
void index_column(StatusTable &table, int32_t n, int32_t c);
void free_status_table(StatusTable &table);


// Draws npermutations permuted status vectors of the ngenos individuals
// (naff of them affected, `status` the observed status: 1 affected) from
// the generator seeded with seed, as the library's srand(seed) and rand
// would, and appends the observed status; nworkers threads of the run's
// share the work, and the table is the same for any number of them.
void draw_status_table(StatusTable &table, const unsigned char *status, int32_t ngenos, int32_t naff,
                       int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers);
// The strata of a stratified permutation: individual g's stratum (0 ..
// count - 1), or -1 for one whose status every permutation keeps; and per
// stratum its affected individuals and its size, which every permutation
// keeps.
struct Strata {
  std::span<const int32_t> of;
  AccountedVector<int32_t> affected;
  AccountedVector<int32_t> size;
};
Strata strata_of(std::span<const int32_t> of, int32_t count, const unsigned char *status);
// The affected and all individuals of each stratum still to place while a
// column is drawn.
struct StratumCounts {
  AccountedVector<int32_t> affected;
  AccountedVector<int32_t> total;
};
// As draw_status_table, each permutation drawn within the strata: the
// draw of every individual of a stratum takes the affected and the
// individuals of its stratum still to place, as draw_permutation takes
// those of all individuals. With every individual in one stratum the
// table is draw_status_table's.
void draw_stratified_status_table(StatusTable &table, const unsigned char *status, const Strata &strata,
                                  int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers);
// One permutation of the strata from the 3 * n generator values of raw
// (n individuals), into column; left is the scratch of the counts.
void draw_stratified_permutation(const int32_t *raw, const Strata &strata, const unsigned char *status,
                                 StratumCounts &left, bitword_t *column);
// The permutation of n individuals, naffected of them affected, from the
// 3 * n generator values of raw, into column (bitset_words(n) words):
// individual g is affected when draw_is_affected(uniform_from(raw[3g],
// raw[3g + 1], raw[3g + 2]), a, b) with the a affected and b controls left
// after the individuals before it.
void draw_permutation(const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column);
// The ways of drawing a permutation: portable code, or the products of
// sixteen individuals at a time with AVX-512 (where the processor has it;
// portable code elsewhere). draw_permutation takes the fastest; the same
// column either way.
enum class DrawKernel { portable, avx512 };
void draw_permutation_by(DrawKernel kernel, const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column);
// The draw of one individual: affected when u * (a + b) < a, with a
// affected and b controls still to place (extended precision).
bool draw_is_affected(long double u, long a, long b);
// The uniform number in [0, 1) of three successive generator values, the
// third the most significant.
long double uniform_from(int32_t r1, int32_t r2, int32_t r3);
// The same from three values of the C library's rand(), for comparing the
// program's generator with the library's.
long double rnd_unif();
