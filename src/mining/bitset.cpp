/*
 * Counts and lists the members of sets stored as 64-bit words, and counts, over chosen rows of a
 * status table, how often its columns are marked. The work exists in portable form and in versions
 * for wider processor instructions, which must agree in their results. Entry points without a
 * kernel argument probe the processor once, keep the choice in a function-local static and call
 * through it; those ending in _by take the kernel from the caller. The row counts build up in
 * narrow counters that are widened before they can overflow, which fixes the block sizes.
 */
#include "mining/bitset.h"

#include <immintrin.h>

#include <algorithm>

#include "base/error.h"
#include "base/memory.h"

namespace {

int32_t count_portable(const bitword_t *a, const bitword_t *b, int32_t nwords) {
  int32_t n = 0;
  for (int32_t w = 0; w < nwords; ++w) {
    bitword_t x = a[w] & b[w];
    // Parallel bit count of one word.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    // Neighbouring counts are merged from pairs to nibbles and then to bytes. A byte of eight set
    // bits goes from 0xFF to 0xAA (four pairs of 2), to 0x44 and finally to 0x08.
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // The multiplication adds the eight byte counts in the top byte, and the shift brings it down.
    // The sum is at most 64, so it fits that byte.
    n += static_cast<int32_t>((x * 0x0101010101010101ULL) >> 56);
  }
  return n;
}

void counts_portable(const bitword_t *set, const bitword_t *table, int32_t nwords, int32_t ncolumns,
                     int32_t *counts) {
  // Columns lie one after another in the table, nwords words each, so column c begins at word c *
  // nwords. The product is formed in size_t to keep a large table from overflowing 32 bits.
  for (int32_t c = 0; c < ncolumns; ++c)
    counts[c] = count_portable(set, table + static_cast<size_t>(c) * static_cast<size_t>(nwords), nwords);
}

// Compiled for the popcnt instruction, so it may run only where the processor has it; the choice
// is made by the callers.
__attribute__((target("popcnt"))) void counts_popcnt(const bitword_t *set, const bitword_t *table, int32_t nwords,
                                                       int32_t ncolumns, int32_t *counts) {
  for (int32_t c = 0; c < ncolumns; ++c) {
    const bitword_t *column = table + static_cast<size_t>(c) * static_cast<size_t>(nwords);
    int64_t n = 0;
    for (int32_t w = 0; w < nwords; ++w) n += __builtin_popcountll(set[w] & column[w]);
    counts[c] = static_cast<int32_t>(n);
  }
}

// Bit counts of the 32 bytes of v, summed into four 64-bit lanes (nibble
// table lookup).
__attribute__((target("avx2"))) __m256i byte_counts(__m256i v) {
  // Entry i is the number of set bits in i. The 16 entries appear twice because the shuffle looks
  // up within each 128-bit half separately.
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1,
                                         2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
  // The shift works on 16-bit units and drags bits in from the neighbouring byte; the mask removes
  // them. A byte of 0xB7 looks up 7 and 11, which gives 3 + 3 = 6.
  const __m256i hi = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
  // Differences against zero add up the eight bytes of each 64-bit lane. A byte holds at most 8
  // here, so the addition before it cannot overflow.
  return _mm256_sad_epu8(_mm256_add_epi8(lo, hi), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) int64_t lane_sum(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

// Four words per step and four columns per sweep over the set; the rest
// of each column with the hardware popcount.
__attribute__((target("avx2,popcnt"))) void counts_avx2(const bitword_t *set, const bitword_t *table,
                                                          int32_t nwords, int32_t ncolumns, int32_t *counts) {
  // For 10 words, wide is 8: two vector steps, then words 8 and 9 one by one.
  const int32_t wide = nwords - nwords % 4;
  const size_t stride = static_cast<size_t>(nwords);
  int32_t c = 0;
  for (; c + 4 <= ncolumns; c += 4) {
    const bitword_t *col = table + static_cast<size_t>(c) * stride;
    __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
    for (int32_t w = 0; w < wide; w += 4) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(set + w));
      for (int k = 0; k < 4; ++k) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(col + k * stride + w));
        acc[k] = _mm256_add_epi64(acc[k], byte_counts(_mm256_and_si256(s, t)));
      }
    }
    for (int k = 0; k < 4; ++k) {
      int64_t n = lane_sum(acc[k]);
      for (int32_t w = wide; w < nwords; ++w) n += __builtin_popcountll(set[w] & col[k * stride + w]);
      counts[c + k] = static_cast<int32_t>(n);
    }
  }
  // With 10 columns the sweeps cover 0 to 7, and the last two are counted here.
  if (c < ncolumns) counts_popcnt(set, table + static_cast<size_t>(c) * stride, nwords, ncolumns - c, counts + c);
}

// Columns k0 .. k1 - 1 (at most four) of col against the set, eight words
// per step with the vector population count; the last words of each
// column by a masked load.
__attribute__((target("avx512f,avx512vpopcntdq"))) void sweep_avx512(const bitword_t *set, const bitword_t *col,
                                                                       int32_t nwords, int32_t ncols, int32_t *counts) {
  const int32_t wide = nwords - nwords % 8;
  // One bit for each word left over: 11 words leave 3, so the mask is 0b111. When nwords is a
  // multiple of 8 it is 0 and the tail step is skipped.
  const auto tail = static_cast<__mmask8>((1U << (nwords % 8)) - 1);
  const size_t stride = static_cast<size_t>(nwords);
  __m512i acc[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  for (int32_t w = 0; w < wide; w += 8) {
    const __m512i s = _mm512_loadu_si512(set + w);
    for (int32_t k = 0; k < ncols; ++k) {
      const __m512i t = _mm512_loadu_si512(col + static_cast<size_t>(k) * stride + static_cast<size_t>(w));
      acc[k] = _mm512_add_epi64(acc[k], _mm512_popcnt_epi64(_mm512_and_si512(s, t)));
    }
  }
  if (tail != 0) {
    // The masked load gives zeros for the words outside the mask and does not touch their memory,
    // so nothing is read beyond the end of the set or of the last column.
    const __m512i s = _mm512_maskz_loadu_epi64(tail, set + wide);
    for (int32_t k = 0; k < ncols; ++k) {
      const __m512i t = _mm512_maskz_loadu_epi64(tail, col + static_cast<size_t>(k) * stride + static_cast<size_t>(wide));
      acc[k] = _mm512_add_epi64(acc[k], _mm512_popcnt_epi64(_mm512_and_si512(s, t)));
    }
  }
  for (int32_t k = 0; k < ncols; ++k) {
    alignas(64) int64_t lanes[8];
    _mm512_store_si512(lanes, acc[k]);
    int64_t n = 0;
    for (const int64_t lane : lanes) n += lane;
    counts[k] = static_cast<int32_t>(n);
  }
}

// Four columns per sweep over the set.
void counts_avx512(const bitword_t *set, const bitword_t *table, int32_t nwords, int32_t ncolumns, int32_t *counts) {
  const size_t stride = static_cast<size_t>(nwords);
  // The sweep has four accumulators, so ncols must not exceed 4; 10 columns are taken as 4, 4 and
  // 2.
  for (int32_t c = 0; c < ncolumns; c += 4)
    sweep_avx512(set, table + static_cast<size_t>(c) * stride, nwords, std::min(4, ncolumns - c), counts + c);
}

using CountsKernel = void (*)(const bitword_t *, const bitword_t *, int32_t, int32_t, int32_t *);

// Does not ask whether the processor can run the kernel, so callers must have made sure of that.
CountsKernel kernel_function(CountKernel k) {
  switch (k) {
    case CountKernel::avx512: return counts_avx512;
    case CountKernel::avx2: return counts_avx2;
    case CountKernel::popcnt: return counts_popcnt;
    default: return counts_portable;
  }
}

// Tried from the widest instructions down, so the first supported kernel wins.
CountKernel best_kernel() {
  __builtin_cpu_init();
  if (kernel_supported(CountKernel::avx512)) return CountKernel::avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return CountKernel::avx2;
  if (__builtin_cpu_supports("popcnt")) return CountKernel::popcnt;
  return CountKernel::portable;
}

struct Chosen {
  CountKernel kind;
  CountsKernel run;
};

const Chosen &chosen() {
  // Filled at the first call and constant afterwards; the language makes this initialization safe
  // when several threads arrive together.
  static const Chosen c{best_kernel(), kernel_function(best_kernel())};
  return c;
}

// The set operations of the preparation of sets, built for the baseline
// target and for the processor's wider instructions (the bodies are
// inlined into each), chosen once at the first call.
[[gnu::always_inline]] inline int32_t count_words(const bitword_t *set, int32_t nwords) {
  int32_t n = 0;
  for (int32_t w = 0; w < nwords; ++w) n += static_cast<int32_t>(__builtin_popcountll(set[w]));
  return n;
}

// Size of whole without part, or -1 as soon as part has a member that whole lacks. For whole
// 0b1111 and part 0b0101 the result is 2; for part 0b10001 it is -1. Equal sets give 0, so callers
// must tell 0 from -1.
[[gnu::always_inline]] inline int32_t lacking_words(const bitword_t *whole, const bitword_t *part, int32_t nwords) {
  int32_t lacking = 0;
  for (int32_t w = 0; w < nwords; ++w) {
    if ((part[w] & ~whole[w]) != 0) return -1;
    lacking += static_cast<int32_t>(__builtin_popcountll(whole[w] & ~part[w]));
  }
  return lacking;
}

// The members of the words of a set (complemented when flip is all
// ones) that lie below n, ascending, one word at a time.
int32_t members_portable(const bitword_t *set, int32_t nwords, bitword_t flip, int32_t n, int32_t *out) {
  int32_t *const start = out;
  for (int32_t w = 0; w < nwords; ++w)
    for (bitword_t bits = set[w] ^ flip; bits != 0; bits &= bits - 1) {
      const int32_t g = w * BITS_PER_WORD + __builtin_ctzll(bits);
      *out = g;
      // The index has already been stored; the pointer moves on only if it is below n, so a
      // rejected index is overwritten by the next. This drops the padding bits that complementing
      // turns on: with n = 70, bits 70 to 127. It also means out needs one spare place after the
      // members.
      out += g < n ? 1 : 0;
    }
  return static_cast<int32_t>(out - start);
}

// The same sixteen bits at a time: the indices of the set bits packed to
// the front of a vector, stored whole (out has room for 16 more).
__attribute__((target("avx512f,popcnt"))) int32_t members_avx512(const bitword_t *set, int32_t nwords,
                                                                  bitword_t flip, int32_t n, int32_t *out) {
  int32_t *const start = out;
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int32_t w = 0; w < nwords; ++w) {
    bitword_t bits = set[w] ^ flip;
    const int32_t below = n - w * BITS_PER_WORD;
    // Bits at n and above are cut off before they are listed: with n = 70, word 1 has below = 6
    // and keeps its mask 0x3F, and words wholly past n become 0. The outer test also avoids a
    // shift by 64, which is undefined.
    if (below < BITS_PER_WORD) bits &= below > 0 ? (bitword_t{1} << below) - 1 : 0;
    if (bits == 0) continue;
    for (int32_t q = 0; q < 4; ++q) {
      const auto mask = static_cast<__mmask16>(bits >> (16 * q));
      const __m512i index = _mm512_add_epi32(lanes, _mm512_set1_epi32(w * BITS_PER_WORD + 16 * q));
      // Mask 0b1010 at base 64 packs 65 and 67 to the front. All 16 lanes are written but out
      // moves on by 2, so the next store covers the zeros behind them. This is why out needs the
      // extra room.
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(mask, index));
      out += __builtin_popcount(mask);
    }
  }
  return static_cast<int32_t>(out - start);
}

int32_t count_any(const bitword_t *set, int32_t nwords) { return count_words(set, nwords); }
// Same body as count_any; inlined under this target, the builtin becomes the processor's own
// instruction.
__attribute__((target("popcnt"))) int32_t count_popcnt(const bitword_t *set, int32_t nwords) {
  return count_words(set, nwords);
}
int32_t lacking_any(const bitword_t *whole, const bitword_t *part, int32_t nwords) {
  return lacking_words(whole, part, nwords);
}
__attribute__((target("popcnt"))) int32_t lacking_popcnt(const bitword_t *whole, const bitword_t *part,
                                                           int32_t nwords) {
  return lacking_words(whole, part, nwords);
}
struct SetOperations {
  int32_t (*count)(const bitword_t *, int32_t);
  int32_t (*lacking)(const bitword_t *, const bitword_t *, int32_t);
  int32_t (*members)(const bitword_t *, int32_t, bitword_t, int32_t, int32_t *);
};

SetOperations pick_set_operations() {
  __builtin_cpu_init();
  const bool popcnt = __builtin_cpu_supports("popcnt");
  SetOperations ops{popcnt ? count_popcnt : count_any, popcnt ? lacking_popcnt : lacking_any, members_portable};
  // AVX-512F is enough for listing members, unlike the AVX-512 counting kernel, which needs the
  // vector population count too.
  if (popcnt && __builtin_cpu_supports("avx512f")) ops.members = members_avx512;
  return ops;
}

const SetOperations &set_operations() {
  static const SetOperations ops = pick_set_operations();
  return ops;
}

}  // namespace

int32_t bitset_count(const bitword_t *set, int32_t nwords) { return set_operations().count(set, nwords); }

int32_t bitset_lacking(const bitword_t *whole, const bitword_t *part, int32_t nwords) {
  return set_operations().lacking(whole, part, nwords);
}

// n bounds the members reported, which matters for a complement, where unused bits of the last
// word turn into ones. out must have room for 16 entries beyond the members, as the vector version
// stores whole vectors.
int32_t bitset_members(const bitword_t *set, int32_t nwords, bool complement, int32_t n, int32_t *out) {
  return set_operations().members(set, nwords, complement ? ~bitword_t{0} : 0, n, out);
}

int32_t bitset_members_by(CountKernel k, const bitword_t *set, int32_t nwords, bool complement, int32_t n,
                          int32_t *out) {
  const bitword_t flip = complement ? ~bitword_t{0} : 0;
  // Kernels other than avx512, and avx512 where it is not supported, use the portable code, so
  // this call works with any kernel value.
  if (k == CountKernel::avx512 && kernel_supported(CountKernel::avx512)) return members_avx512(set, nwords, flip, n, out);
  return members_portable(set, nwords, flip, n, out);
}

void intersection_counts(const bitword_t *set, const bitword_t *table, int32_t nwords, int32_t ncolumns,
                         int32_t *counts) {
  chosen().run(set, table, nwords, ncolumns, counts);
}

bool kernel_supported(CountKernel k) {
  __builtin_cpu_init();
  switch (k) {
    case CountKernel::avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
    case CountKernel::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case CountKernel::popcnt: return __builtin_cpu_supports("popcnt");
    default: return true;
  }
}

// No fallback here: k must be a kernel for which kernel_supported returns true.
void intersection_counts_by(CountKernel k, const bitword_t *set, const bitword_t *table, int32_t nwords,
                            int32_t ncolumns, int32_t *counts) {
  kernel_function(k)(set, table, nwords, ncolumns, counts);
}

CountKernel chosen_kernel() { return chosen().kind; }

namespace {

// Nibble counters of up to 15 members at a time, split into byte counters
// of up to 255 members, widened into the 16-bit counts after each block.
constexpr int32_t NIBBLE_BLOCK = 15;
constexpr int32_t BYTE_BLOCK = 255;  // 17 nibble blocks

// The 16-bit sums wrap past 65535. With a row adding at most 1 to a column, that limits m to 65535
// members.
void widen_into(const uint8_t *bytes, uint16_t *counts, size_t n) {
  for (size_t c = 0; c < n; ++c) counts[c] = static_cast<uint16_t>(counts[c] + bytes[c]);
}

// Chunk by chunk of 64 columns (32 bytes of a row), chunks first .. end - 1;
// the rows of members k0 .. k1 - 1.
void member_counts_sse2(const StatusTable &table, const int32_t *members, int32_t m, ChunkRange chunks,
                        uint16_t *counts) {
  const __m128i low = _mm_set1_epi8(0x0F);
  alignas(16) uint8_t bytes[64];
  // Blocks are added to counts below, so it has to start at zero. With m = 0 the zeros are the
  // result.
  std::fill(counts, counts + 64 * static_cast<size_t>(chunks.end - chunks.first), uint16_t{0});
  for (int32_t chunk = chunks.first; chunk < chunks.end; ++chunk) {
    for (int32_t k0 = 0; k0 < m; k0 += BYTE_BLOCK) {
      __m128i lo[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
      __m128i hi[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
      const int32_t k1 = std::min(m, k0 + BYTE_BLOCK);
      for (int32_t n0 = k0; n0 < k1; n0 += NIBBLE_BLOCK) {
        // A byte holds two 4-bit counters, one for each of two columns, and whole bytes are added.
        // If a row adds at most 1 to a counter, 15 rows reach 15 at the most and nothing carries
        // from the low counter into the high one; a 16th row could.
        __m128i nib[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
        const int32_t n1 = std::min(k1, n0 + NIBBLE_BLOCK);
        for (int32_t k = n0; k < n1; ++k) {
          const uint8_t *row = table.chunk(members[k], chunk);
          nib[0] = _mm_add_epi8(nib[0], _mm_loadu_si128(reinterpret_cast<const __m128i *>(row)));
          nib[1] = _mm_add_epi8(nib[1], _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 16)));
        }
        for (int h = 0; h < 2; ++h) {
          // The low counters belong to columns 0 to 31 of the chunk and the high ones to columns
          // 32 to 63. As byte counters they take 17 blocks of 15, which is 255, before they must
          // be widened; 300 members thus need two rounds of 255 and 45.
          lo[h] = _mm_add_epi8(lo[h], _mm_and_si128(nib[h], low));
          hi[h] = _mm_add_epi8(hi[h], _mm_and_si128(_mm_srli_epi16(nib[h], 4), low));
        }
      }
      _mm_store_si128(reinterpret_cast<__m128i *>(bytes), lo[0]);
      _mm_store_si128(reinterpret_cast<__m128i *>(bytes + 16), lo[1]);
      _mm_store_si128(reinterpret_cast<__m128i *>(bytes + 32), hi[0]);
      _mm_store_si128(reinterpret_cast<__m128i *>(bytes + 48), hi[1]);
      widen_into(bytes, counts + 64 * static_cast<size_t>(chunk - chunks.first), 64);
    }
  }
}

// Same scheme as the SSE2 version, with the 32 bytes of a chunk in one vector instead of two.
__attribute__((target("avx2"))) void member_counts_avx2(const StatusTable &table, const int32_t *members,
                                                          int32_t m, ChunkRange chunks, uint16_t *counts) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  alignas(32) uint8_t bytes[64];
  std::fill(counts, counts + 64 * static_cast<size_t>(chunks.end - chunks.first), uint16_t{0});
  for (int32_t chunk = chunks.first; chunk < chunks.end; ++chunk) {
    for (int32_t k0 = 0; k0 < m; k0 += BYTE_BLOCK) {
      __m256i lo = _mm256_setzero_si256();
      __m256i hi = _mm256_setzero_si256();
      const int32_t k1 = std::min(m, k0 + BYTE_BLOCK);
      for (int32_t n0 = k0; n0 < k1; n0 += NIBBLE_BLOCK) {
        __m256i nib = _mm256_setzero_si256();
        const int32_t n1 = std::min(k1, n0 + NIBBLE_BLOCK);
        for (int32_t k = n0; k < n1; ++k)
          nib = _mm256_add_epi8(nib, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table.chunk(members[k], chunk))));
        lo = _mm256_add_epi8(lo, _mm256_and_si256(nib, low));
        hi = _mm256_add_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(nib, 4), low));
      }
      _mm256_store_si256(reinterpret_cast<__m256i *>(bytes), lo);
      _mm256_store_si256(reinterpret_cast<__m256i *>(bytes + 32), hi);
      widen_into(bytes, counts + 64 * static_cast<size_t>(chunk - chunks.first), 64);
    }
  }
}

// A panel (two chunks, 128 columns) per step; a chunk at either end that
// is not a whole panel by the AVX2 code.
__attribute__((target("avx512f,avx512bw"))) void member_counts_avx512(const StatusTable &table,
                                                                        const int32_t *members, int32_t m,
                                                                        ChunkRange chunks, uint16_t *counts) {
  // Panels begin at even chunks. For chunks 3 to 8, chunk 3 is done here, panels 2 and 3 cover
  // chunks 4 to 7, and chunk 8 is left for the call at the end. counts moves on by the 64 columns
  // just written.
  if (chunks.first % 2 != 0) {
    member_counts_avx2(table, members, m, {chunks.first, chunks.first + 1}, counts);
    counts += 64;
    ++chunks.first;
  }
  const int32_t first_panel = chunks.first / 2;
  const int32_t end_panel = chunks.end / 2;
  const __m512i low = _mm512_set1_epi8(0x0F);
  alignas(64) uint8_t bytes[128];
  std::fill(counts, counts + 128 * static_cast<size_t>(std::max(0, end_panel - first_panel)), uint16_t{0});
  for (int32_t p = first_panel; p < end_panel; ++p) {
    for (int32_t k0 = 0; k0 < m; k0 += BYTE_BLOCK) {
      __m512i lo = _mm512_setzero_si512();
      __m512i hi = _mm512_setzero_si512();
      const int32_t k1 = std::min(m, k0 + BYTE_BLOCK);
      for (int32_t n0 = k0; n0 < k1; n0 += NIBBLE_BLOCK) {
        __m512i nib = _mm512_setzero_si512();
        const int32_t n1 = std::min(k1, n0 + NIBBLE_BLOCK);
        // This is an aligned load, so a panel must begin at a multiple of 64 bytes.
        for (int32_t k = n0; k < n1; ++k) nib = _mm512_add_epi8(nib, _mm512_load_si512(table.panel(members[k], p)));
        lo = _mm512_add_epi8(lo, _mm512_and_si512(nib, low));
        hi = _mm512_add_epi8(hi, _mm512_and_si512(_mm512_srli_epi16(nib, 4), low));
      }
      // Bytes 0-31 and 64-95: the first chunk's columns; 32-63 and 96-127
      // the second's.
      _mm512_store_si512(bytes, lo);
      _mm512_store_si512(bytes + 64, hi);
      uint16_t *const out = counts + 128 * static_cast<size_t>(p - first_panel);
      // A chunk's low counters sit in lo and its high ones in hi, so its 64 columns are gathered
      // from two places 64 bytes apart to restore column order.
      widen_into(bytes, out, 32);
      widen_into(bytes + 64, out + 32, 32);
      widen_into(bytes + 32, out + 64, 32);
      widen_into(bytes + 96, out + 96, 32);
    }
  }
  if (2 * end_panel < chunks.end && chunks.first < chunks.end)
    member_counts_avx2(table, members, m, {2 * end_panel, chunks.end},
                       counts + 128 * static_cast<size_t>(end_panel - first_panel));
}

}  // namespace

void member_counts_by(CountKernel k, const StatusTable &table, const int32_t *members, int32_t m,
                      ChunkRange chunks, uint16_t *counts) {
  // The byte additions need AVX-512BW, which kernel_supported does not test. Without it an avx512
  // request falls to the AVX2 code, whose support is not checked, so the caller must ensure it.
  // popcnt and portable both use SSE2.
  if (k == CountKernel::avx512 && kernel_supported(CountKernel::avx512) && __builtin_cpu_supports("avx512bw"))
    member_counts_avx512(table, members, m, chunks, counts);
  else if (k == CountKernel::avx2 || k == CountKernel::avx512)
    member_counts_avx2(table, members, m, chunks, counts);
  else
    member_counts_sse2(table, members, m, chunks, counts);
}

// Covers the whole table, so counts must have room for 64 * nchunks() entries.
void member_counts_by(CountKernel k, const StatusTable &table, const int32_t *members, int32_t m, uint16_t *counts) {
  member_counts_by(k, table, members, m, {0, table.nchunks()}, counts);
}

namespace {

// Chosen apart from best_kernel because the byte counters need AVX-512BW. There is no popcnt
// version of this work, so below AVX2 the choice is portable.
CountKernel member_kernel() {
  if (kernel_supported(CountKernel::avx512) && __builtin_cpu_supports("avx512bw")) return CountKernel::avx512;
  return kernel_supported(CountKernel::avx2) ? CountKernel::avx2 : CountKernel::portable;
}

}  // namespace

void member_counts(const StatusTable &table, const int32_t *members, int32_t m, ChunkRange chunks, uint16_t *counts) {
  // Probed at the first call and kept, so later calls skip the processor test.
  static const CountKernel k = member_kernel();
  member_counts_by(k, table, members, m, chunks, counts);
}

void member_counts(const StatusTable &table, const int32_t *members, int32_t m, uint16_t *counts) {
  member_counts(table, members, m, {0, table.nchunks()}, counts);
}
