// The status vectors of a run, drawn once with the program's own copy of
// the library generator.
#include "stats/status_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/error.h"
#include "base/memory.h"
#include "base/parallel.h"
#include "stats/random.h"

bool draw_is_affected(long double u, long a, long b) {
  return u * static_cast<long double>(a + b) < static_cast<long double>(a);
}

// The draw of one individual from its three generator values r, with a
// affected among the `total` individuals still to place:
// draw_is_affected(uniform_from(r[0], r[1], r[2]), a, total - a). The
// product q of the uniform number and the total is taken in double
// precision (within total * 2^-51 of the exact one, the extended one
// within total * 2^-62), and q < a decides where q is clearly away from a;
// elsewhere the extended-precision decision does. As a is an integer and
// q >= 0, q < a exactly when the integer part of q is below a, and q can
// be near a only when a is the integer nearest to q: the only branch on
// the random values is the rare one to the extended decision.
namespace {

bool draws_affected(const int32_t *r, int32_t a, int32_t total) {
  const double t = static_cast<double>(total);
  const double u = (static_cast<double>(r[2]) + static_cast<double>(r[1]) * 0x1p-31) * 0x1p-31;
  const double q = u * t;
  const auto below = static_cast<int32_t>(q);
  const auto nearest = static_cast<int32_t>(q + 0.5);
  // q - nearest is exact (the two are within a factor of two, or nearest
  // is 0).
  const bool close = (nearest == a) & (std::fabs(q - static_cast<double>(nearest)) <= t * 0x1p-45);
  bool affected = below < a;
  if (close) [[unlikely]]
    affected = draw_is_affected(uniform_from(r[0], r[1], r[2]), a, static_cast<long>(total) - a);
  return affected;
}

}  // namespace

// The permutation of one column from 3 * ngenos generator values, one
// individual after the other, with a affected and n - g individuals
// still to place at individual g.
void draw_permutation(const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column) {
  int32_t a = naffected;
  for (int32_t w = 0; w < bitset_words(n); ++w) {
    const int32_t first = w * BITS_PER_WORD;
    const int32_t end = std::min(n, first + BITS_PER_WORD);
    bitword_t word = 0;
    for (int32_t g = first; g < end; ++g) {
      const bool affected = draws_affected(raw + 3 * static_cast<size_t>(g), a, n - g);
      word |= static_cast<bitword_t>(affected) << (g - first);
      a -= affected ? 1 : 0;
    }
    column[w] = word;
  }
}

Strata strata_of(std::span<const int32_t> of, int32_t count, const unsigned char *status) {
  Strata strata;
  strata.of = of;
  strata.affected.assign(static_cast<size_t>(count), 0);
  strata.size.assign(static_cast<size_t>(count), 0);
  for (size_t g = 0; g < of.size(); ++g) {
    if (of[g] < 0) continue;
    const auto k = static_cast<size_t>(of[g]);
    strata.affected[k] += status[g] != 0 ? 1 : 0;
    ++strata.size[k];
  }
  return strata;
}

void draw_stratified_permutation(const int32_t *raw, const Strata &strata, const unsigned char *status,
                                 StratumCounts &left, bitword_t *column) {
  const auto n = static_cast<int32_t>(strata.of.size());
  left.affected.assign(strata.affected.begin(), strata.affected.end());
  left.total.assign(strata.size.begin(), strata.size.end());
  for (int32_t w = 0; w < bitset_words(n); ++w) column[w] = 0;
  for (int32_t g = 0; g < n; ++g) {
    const int32_t k = strata.of[static_cast<size_t>(g)];
    bool affected = status[g] != 0;
    if (k >= 0) {
      int32_t &a = left.affected[static_cast<size_t>(k)];
      int32_t &total = left.total[static_cast<size_t>(k)];
      affected = draws_affected(raw + 3 * static_cast<size_t>(g), a, total);
      a -= affected ? 1 : 0;
      --total;
    }
    if (affected) bitset_insert(column, g);
  }
}

namespace {

// The table's layout for n individuals with the observed status as the
// last column, then the permutations: draw(values, column) draws one
// column from its 3 * n generator values with the scratch of the worker
// that draws it. The permutations are drawn in chunks, several per
// worker: a chunk is drawn from the generator advanced past the values of
// each permutation before its first; then the individuals are indexed a
// word of the bitsets at a time.
template <typename Scratch, typename Draw>
void draw_columns(StatusTable &table, const unsigned char *status, int32_t ngenos, int32_t npermutations,
                  uint32_t seed, Threads &threads, int32_t nworkers, Draw draw) {
  // The columns, rounded up to 64 for the per-individual layout, are
  // counted in 32 bits: a table beyond that cannot be held.
  if (npermutations > INT32_MAX - 64) error_msg("Out of memory");
  table.nwords = bitset_words(ngenos);
  table.ncolumns = npermutations + 1;
  const size_t words = static_cast<size_t>(table.nwords);
  table.bits = static_cast<bitword_t *>(calloc_c(array_bytes(array_bytes(words, sizeof(bitword_t)),
                                                             static_cast<size_t>(table.ncolumns))));
  bitword_t *const observed = table.bits + static_cast<size_t>(npermutations) * words;
  for (int32_t g = 0; g < ngenos; ++g)
    if (status[g] != 0) bitset_insert(observed, g);
  alloc_by_individual(table, ngenos);
  constexpr int32_t CHUNKS_PER_WORKER = 8;
  const int32_t nthreads = std::max(1, std::min(nworkers, npermutations));
  const int32_t nchunks = std::max(1, std::min(npermutations, nthreads * CHUNKS_PER_WORKER));
  const size_t nraw = 3 * static_cast<size_t>(ngenos);
  AccountedVector<AccountedVector<int32_t>> raw(static_cast<size_t>(nthreads), AccountedVector<int32_t>(nraw));
  AccountedVector<Scratch> scratch(static_cast<size_t>(nthreads));
  run_chunks(threads, nthreads, nchunks, [&](int32_t k, int32_t c) {
    const int32_t first = part_start(npermutations, nchunks, c);
    AdditiveFeedbackGenerator generator(seed);
    generator.skip(static_cast<uint64_t>(nraw) * static_cast<uint64_t>(first));
    int32_t *const values = raw[static_cast<size_t>(k)].data();
    for (int32_t p = first; p < part_start(npermutations, nchunks, c + 1); ++p) {
      generator.fill(values, nraw);
      draw(values, scratch[static_cast<size_t>(k)], table.bits + static_cast<size_t>(p) * words);
    }
  });
  run_chunks(threads, nthreads, table.nwords, [&](int32_t, int32_t w) { index_individuals(table, ngenos, w, w + 1); });
}

}  // namespace

void draw_status_table(StatusTable &table, const unsigned char *status, int32_t ngenos, int32_t naff,
                       int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers) {
  struct NoScratch {};
  draw_columns<NoScratch>(table, status, ngenos, npermutations, seed, threads, nworkers,
                          [&](const int32_t *values, NoScratch &, bitword_t *column) {
                            draw_permutation(values, ngenos, naff, column);
                          });
}

void draw_stratified_status_table(StatusTable &table, const unsigned char *status, const Strata &strata,
                                  int32_t npermutations, uint32_t seed, Threads &threads, int32_t nworkers) {
  const auto ngenos = static_cast<int32_t>(strata.of.size());
  draw_columns<StratumCounts>(table, status, ngenos, npermutations, seed, threads, nworkers,
                              [&](const int32_t *values, StratumCounts &left, bitword_t *column) {
                                draw_stratified_permutation(values, strata, status, left, column);
                              });
}

long double uniform_from(int32_t r1, int32_t r2, int32_t r3) {
  // 2^-31 exactly: the double nearest to this decimal.
  constexpr long double scale = 4.656612873077393e-10;
  return ((static_cast<long double>(r1) * scale + r2) * scale + r3) * scale;
}

void alloc_by_individual(StatusTable &table, int32_t n) {
  table.nindividuals = n;
  table.npanels = (table.ncolumns + StatusTable::PANEL_COLUMNS - 1) / StatusTable::PANEL_COLUMNS;
  const size_t bytes =
      array_bytes(array_bytes(static_cast<size_t>(n), static_cast<size_t>(table.npanels)), StatusTable::PANEL_BYTES);
  if (bytes > SIZE_MAX - StatusTable::PANEL_BYTES) error_msg("Out of memory");
  table.by_individual_block = static_cast<uint8_t *>(calloc_c(bytes + StatusTable::PANEL_BYTES));
  const auto at = reinterpret_cast<uintptr_t>(table.by_individual_block);
  table.by_individual = table.by_individual_block + (StatusTable::PANEL_BYTES - at % StatusTable::PANEL_BYTES);
}

// Word by word, so that the rows written at a time (64 individuals) stay
// in the cache while every column passes.
void index_individuals(StatusTable &table, int32_t n, int32_t first_word, int32_t end_word) {
  for (int32_t w = first_word; w < end_word; ++w)
    for (int32_t c = 0; c < table.ncolumns; ++c)
      for (bitword_t bits = table.column(c)[w]; bits != 0; bits &= bits - 1) {
        const int32_t g = w * BITS_PER_WORD + __builtin_ctzll(bits);
        if (g < n) table.by_individual[table.nibble_at(g, c)] |= static_cast<uint8_t>(1U << StatusTable::nibble_shift(c));
      }
}

void index_by_individual(StatusTable &table, int32_t n) {
  alloc_by_individual(table, n);
  index_individuals(table, n, 0, table.nwords);
}

void free_status_table(StatusTable &table) {
  if (table.bits != nullptr) free_c(table.bits);
  if (table.by_individual_block != nullptr) free_c(table.by_individual_block);
  table = StatusTable{};
}

long double rnd_unif() {
  const int32_t r1 = rand();
  const int32_t r2 = rand();
  const int32_t r3 = rand();
  return uniform_from(r1, r2, r3);
}
