/*
 * Three kernels give the same result, and int32_range calls the widest one the processor supports.
 * The vector kernels keep a running minimum and maximum in each lane and reduce the lanes to one
 * pair at the end. With n at 0 they would all still read values[0], so callers must pass at least
 * one value.
 */
#include "base/int_range.h"

#include <immintrin.h>

#include <algorithm>

bool cpu_has_avx512f() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

std::pair<int32_t, int32_t> int32_range_portable(const int32_t *values, size_t n) {
  int32_t low = values[0];
  int32_t high = values[0];
  for (size_t c = 1; c < n; ++c) {
    low = std::min(low, values[c]);
    high = std::max(high, values[c]);
  }
  return {low, high};
}

// Sixteen values per step, the last step masked (its missing lanes hold
// the first value); the masked forms of min and max leave no lane
// undefined.
__attribute__((target("avx512f"))) std::pair<int32_t, int32_t> int32_range_avx512(const int32_t *values,
                                                                                   size_t n) {
  constexpr size_t LANES = 16;
  constexpr __mmask16 ALL_LANES = 0xFFFF;
  // Starting from a real value means that lanes the data never fills cannot distort the result.
  const __m512i first = _mm512_set1_epi32(values[0]);
  __m512i low = first;
  __m512i high = first;
  size_t c = 0;
  for (; c + LANES <= n; c += LANES) {
    const __m512i v = _mm512_loadu_si512(values + c);
    low = _mm512_maskz_min_epi32(ALL_LANES, low, v);
    high = _mm512_maskz_max_epi32(ALL_LANES, high, v);
  }
  if (c < n) {
    // For n = 37 two full steps cover 32 values, n % 16 is 5 and the mask is 0x1F. Lanes masked
    // out are not read from memory, so the load does not touch anything past the array.
    const auto tail = static_cast<__mmask16>((1U << (n % LANES)) - 1);
    const __m512i v = _mm512_mask_loadu_epi32(first, tail, values + c);
    low = _mm512_maskz_min_epi32(ALL_LANES, low, v);
    high = _mm512_maskz_max_epi32(ALL_LANES, high, v);
  }
  // The aligned stores below fault on an address that is not a multiple of 64.
  alignas(64) int32_t lows[LANES];
  alignas(64) int32_t highs[LANES];
  _mm512_store_si512(lows, low);
  _mm512_store_si512(highs, high);
  return {*std::min_element(lows, lows + LANES), *std::max_element(highs, highs + LANES)};
}

// Eight values per step, the last step the last eight values (whichever
// of them an earlier step saw already); fewer than eight by the portable
// loop.
__attribute__((target("avx2"))) std::pair<int32_t, int32_t> int32_range_avx2(const int32_t *values, size_t n) {
  constexpr size_t LANES = 8;
  if (n < LANES) return int32_range_portable(values, n);
  // For n = 20 this takes values 12 to 19 and the loop takes 0 to 7 and 8 to 15; seeing 12 to 15
  // twice changes no minimum or maximum. For n = 8 the loop does not run.
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + n - LANES));
  __m256i high = low;
  for (size_t c = 0; c + LANES < n; c += LANES) {
    const __m256i step = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + c));
    low = _mm256_min_epi32(low, step);
    high = _mm256_max_epi32(high, step);
  }
  alignas(32) int32_t lows[LANES];
  alignas(32) int32_t highs[LANES];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lows), low);
  _mm256_store_si256(reinterpret_cast<__m256i *>(highs), high);
  return {*std::min_element(lows, lows + LANES), *std::max_element(highs, highs + LANES)};
}

std::pair<int32_t, int32_t> int32_range(const int32_t *values, size_t n) {
  using Kernel = std::pair<int32_t, int32_t> (*)(const int32_t *, size_t);
  // The choice is made once, on the first call, and kept for the process.
  static const Kernel kernel = cpu_has_avx512f() ? int32_range_avx512
                               : cpu_has_avx2()  ? int32_range_avx2
                                                 : int32_range_portable;
  return kernel(values, n);
}
