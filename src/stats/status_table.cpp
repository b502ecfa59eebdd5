// The status vectors of a run, drawn once with the program's own copy of
// the library generator.
#include "stats/status_table.h"

#include <immintrin.h>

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

// The permutation of one column from 3 * ngenos generator values, one
// individual after the other, with a affected and n - g individuals
// still to place at individual g.
void draw_permutation_portable(const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column) {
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

// The same in two steps per word of the column: the products q of the
// uniform numbers and the totals, sixteen individuals at a time (only
// these depend on the generator values), and then the decisions one after
// the other, which need only the integer part of q and, where q is near
// an integer, that integer.
constexpr int32_t DRAW_LANES = 16;
// No integer near q: the affected still to place are never negative.
constexpr int32_t NOT_NEAR = -1;
// Every lane of eight (the masked forms, so that no lane is left
// undefined).
constexpr __mmask8 ALL8 = 0xFF;

// For individuals first .. first + count - 1 (count <= 64) of n, into
// below[k] the integer part of q and into near[k] the integer nearest
// to q where q lies within t * 2^-45 of it, else NOT_NEAR; the same double
// operations as draws_affected, none fused. below and near hold 64
// entries (aligned to 32 bytes); those from count on are left undefined.
// Value 3j + 1 or 3j + 2 of individual j (the lane indices at): from v0
// and v1 below 32, from v2 above.
__attribute__((target("avx512f"))) __m512i pick_values(__m512i v0, __m512i v1, __m512i v2, __m512i at) {
  const __m512i low = _mm512_permutex2var_epi32(v0, at, v1);
  const __mmask16 high = _mm512_cmpge_epi32_mask(at, _mm512_set1_epi32(32));
  return _mm512_mask_permutexvar_epi32(low, high, at, v2);
}

// Entries 8 h .. 8 h + 7 of v as doubles.
__attribute__((target("avx512f"))) __m512d half_as_doubles(const int32_t *v, int h) {
  return _mm512_maskz_cvtepi32_pd(ALL8, _mm256_load_si256(reinterpret_cast<const __m256i *>(v + 8 * h)));
}

// GCC contracts a multiplication and an addition into one fused
// operation unless told not to; clang is told inside the function.
#if defined(__clang__)
#define FENROG_UNFUSED target("avx512f")
#else
#define FENROG_UNFUSED target("avx512f"), optimize("fp-contract=off")
#endif

__attribute__((FENROG_UNFUSED)) void products_avx512(const int32_t *raw, int32_t n, int32_t first, int32_t count,
                                                     int32_t *below, int32_t *near) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i three = _mm512_set1_epi32(3);
  const __m512i second = _mm512_add_epi32(_mm512_mullo_epi32(lanes, three), _mm512_set1_epi32(1));
  const __m512i third = _mm512_add_epi32(second, _mm512_set1_epi32(1));
  const __m512d scale = _mm512_set1_pd(0x1p-31);
  const __m512d half = _mm512_set1_pd(0.5);
  const __m512d margin = _mm512_set1_pd(0x1p-45);
  const __m256i not_near = _mm256_set1_epi32(NOT_NEAR);
  for (int32_t k = 0; k < count; k += DRAW_LANES) {
    const int32_t g = first + k;
    // The 48 values of sixteen individuals, fewer at the end of raw.
    const int32_t *const r = raw + 3 * static_cast<size_t>(g);
    const int32_t values = 3 * std::min(DRAW_LANES, n - g);
    const auto upto = [&](int32_t from) {
      const int32_t m = std::clamp(values - from, 0, DRAW_LANES);
      return static_cast<__mmask16>((1U << m) - 1);
    };
    const __m512i v0 = _mm512_maskz_loadu_epi32(upto(0), r);
    const __m512i v1 = _mm512_maskz_loadu_epi32(upto(16), r + 16);
    const __m512i v2 = _mm512_maskz_loadu_epi32(upto(32), r + 32);
    // The second and third values and the totals, in halves of eight.
    alignas(64) int32_t r1[DRAW_LANES];
    alignas(64) int32_t r2[DRAW_LANES];
    alignas(64) int32_t totals[DRAW_LANES];
    _mm512_store_si512(r1, pick_values(v0, v1, v2, second));
    _mm512_store_si512(r2, pick_values(v0, v1, v2, third));
    _mm512_store_si512(totals, _mm512_sub_epi32(_mm512_set1_epi32(n - g), lanes));
    for (int h = 0; h < 2; ++h) {
      const __m512d t = half_as_doubles(totals, h);
      const __m512d u = _mm512_mul_pd(_mm512_add_pd(half_as_doubles(r2, h), _mm512_mul_pd(half_as_doubles(r1, h), scale)), scale);
      const __m512d q = _mm512_mul_pd(u, t);
      const __m512d rounded = _mm512_add_pd(q, half);
      const __m256i nearest = _mm512_maskz_cvttpd_epi32(ALL8, rounded);
      const __m512d distance = _mm512_abs_pd(_mm512_sub_pd(q, _mm512_maskz_cvtepi32_pd(ALL8, nearest)));
      const __mmask8 close = _mm512_cmp_pd_mask(distance, _mm512_mul_pd(t, margin), _CMP_LE_OQ);
      _mm256_store_si256(reinterpret_cast<__m256i *>(below + k + 8 * h), _mm512_maskz_cvttpd_epi32(ALL8, q));
      _mm256_store_si256(reinterpret_cast<__m256i *>(near + k + 8 * h),
                         _mm512_mask_cvttpd_epi32(not_near, close, rounded));
    }
  }
}

__attribute__((target("avx512f"))) void draw_permutation_avx512(const int32_t *raw, int32_t n, int32_t naffected,
                                                                 bitword_t *column) {
  alignas(64) int32_t below[BITS_PER_WORD];
  alignas(64) int32_t near[BITS_PER_WORD];
  int32_t a = naffected;
  for (int32_t w = 0; w < bitset_words(n); ++w) {
    const int32_t first = w * BITS_PER_WORD;
    const int32_t count = std::min(n - first, BITS_PER_WORD);
    products_avx512(raw, n, first, count, below, near);
    bitword_t word = 0;
    for (int32_t k = 0; k < count; ++k) {
      bool affected = below[k] < a;
      if (near[k] == a) [[unlikely]] {
        const int32_t *const r = raw + 3 * static_cast<size_t>(first + k);
        affected = draw_is_affected(uniform_from(r[0], r[1], r[2]), a, static_cast<long>(n - first - k) - a);
      }
      word |= static_cast<bitword_t>(affected) << k;
      a -= affected ? 1 : 0;
    }
    column[w] = word;
  }
}

}  // namespace

void draw_permutation_by(DrawKernel kernel, const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column) {
  if (kernel == DrawKernel::avx512 && cpu_has_avx512f())
    draw_permutation_avx512(raw, n, naffected, column);
  else
    draw_permutation_portable(raw, n, naffected, column);
}

void draw_permutation(const int32_t *raw, int32_t n, int32_t naffected, bitword_t *column) {
  static const DrawKernel kernel = cpu_has_avx512f() ? DrawKernel::avx512 : DrawKernel::portable;
  draw_permutation_by(kernel, raw, n, naffected, column);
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
// each permutation before its first. A chunk of whole 64-column chunks of
// the per-individual layout (whose bytes no other chunk writes) indexes
// each of its columns by individual while the column's bits are at hand.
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
  // Chunks of whole 64-column chunks of the layout when there are enough
  // of those, the observed column in the last; else the permutations split
  // evenly and the columns indexed afterwards, a word of the bitsets at a
  // time.
  constexpr int32_t LAYOUT_CHUNK = 64;
  const int32_t nblocks = (table.ncolumns + LAYOUT_CHUNK - 1) / LAYOUT_CHUNK;
  const bool aligned = nblocks >= nchunks;
  const auto column_start = [&](int32_t c) {
    if (!aligned) return part_start(npermutations, nchunks, c);
    return std::min(table.ncolumns, LAYOUT_CHUNK * part_start(nblocks, nchunks, c));
  };
  const size_t nraw = 3 * static_cast<size_t>(ngenos);
  AccountedVector<AccountedVector<int32_t>> raw(static_cast<size_t>(nthreads), AccountedVector<int32_t>(nraw));
  AccountedVector<Scratch> scratch(static_cast<size_t>(nthreads));
  run_chunks(threads, nthreads, nchunks, [&](int32_t k, int32_t c) {
    const int32_t first = column_start(c);
    AdditiveFeedbackGenerator generator(seed);
    if (first < npermutations) generator.skip(static_cast<uint64_t>(nraw) * static_cast<uint64_t>(first));
    int32_t *const values = raw[static_cast<size_t>(k)].data();
    for (int32_t p = first; p < column_start(c + 1); ++p) {
      if (p < npermutations) {
        generator.fill(values, nraw);
        draw(values, scratch[static_cast<size_t>(k)], table.bits + static_cast<size_t>(p) * words);
      }
      if (aligned) index_column(table, ngenos, p);
    }
  });
  if (!aligned)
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

namespace {

// Marks in the per-individual layout the individuals of word w of column c.
inline void index_word(StatusTable &table, int32_t n, int32_t c, int32_t w) {
  const auto bit = static_cast<uint8_t>(1U << StatusTable::nibble_shift(c));
  for (bitword_t bits = table.column(c)[w]; bits != 0; bits &= bits - 1) {
    const int32_t g = w * BITS_PER_WORD + __builtin_ctzll(bits);
    if (g < n) table.by_individual[table.nibble_at(g, c)] |= bit;
  }
}

}  // namespace

void index_column(StatusTable &table, int32_t n, int32_t c) {
  for (int32_t w = 0; w < table.nwords; ++w) index_word(table, n, c, w);
}

// Word by word, so that the rows written at a time (64 individuals) stay
// in the cache while every column passes.
void index_individuals(StatusTable &table, int32_t n, int32_t first_word, int32_t end_word) {
  for (int32_t w = first_word; w < end_word; ++w)
    for (int32_t c = 0; c < table.ncolumns; ++c) index_word(table, n, c, w);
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
