// The additive feedback generator behind the C library's srand and rand
// (the default state of 31 words): a seed gives the same sequence as the
// library's generator, on every platform and without its global state.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/int_range.h"

// The ways of making a block of the generator's words: portable code, or
// sixteen words at a time with AVX-512 (where the processor has it;
// portable code elsewhere). The same words either way.
enum class GeneratorKernel { portable, avx512 };

class AdditiveFeedbackGenerator {
 public:
  explicit AdditiveFeedbackGenerator(uint32_t seed) { reseed(seed); }

  // As srand(seed).
  void reseed(uint32_t seed) {
    if (seed == 0) seed = 1;
    state_[0] = static_cast<int32_t>(seed);
    int32_t word = static_cast<int32_t>(seed);
    for (int k = 1; k < DEGREE; ++k) {
      // 16807 * word mod (2^31 - 1) without overflow (Schrage's method).
      const int64_t hi = word / 127773;
      const int64_t lo = word % 127773;
      word = static_cast<int32_t>(16807 * lo - 2836 * hi);
      if (word < 0) word += 2147483647;
      state_[k] = word;
    }
    front_ = SEPARATION;
    rear_ = 0;
    for (int k = 0; k < 10 * DEGREE; ++k) (void)next();
  }

  // The next n values of next(), into out. The state words are generated
  // in out itself, as one linear sequence (word k is word k - 31 plus word
  // k - 3, with no index wrapping around the state), then shifted into the
  // values; the state is left as next() would have left it.
  void fill(int32_t *out, size_t n) { fill_by(fastest_kernel(), out, n); }
  void fill_by(GeneratorKernel kernel, int32_t *out, size_t n) {
    // out may alias the words: int32_t and uint32_t are the same type but
    // for the sign.
    uint32_t *const words = reinterpret_cast<uint32_t *>(out);
    uint32_t history[DEGREE];  // the last 31 words, oldest first
    for (int k = 0; k < DEGREE; ++k) history[k] = static_cast<uint32_t>(state_[(front_ + k) % DEGREE]);
    const size_t head = n < static_cast<size_t>(DEGREE) ? n : static_cast<size_t>(DEGREE);
    for (size_t k = 0; k < head; ++k)
      words[k] = history[k] + (k < SEPARATION ? history[DEGREE - SEPARATION + k] : words[k - SEPARATION]);
    if (kernel == GeneratorKernel::avx512 && cpu_has_avx512f())
      fill_wide(words, n);
    else
      fill_linear(words, n);
    // The new state, oldest first: the rest of the history, then the words.
    for (int k = 0; k < DEGREE; ++k) {
      const size_t from_end = static_cast<size_t>(DEGREE - k);  // 31 .. 1 words before the end
      state_[k] = static_cast<int32_t>(from_end <= n ? words[n - from_end]
                                                     : history[static_cast<size_t>(DEGREE) - (from_end - n)]);
    }
    front_ = 0;
    rear_ = DEGREE - SEPARATION;
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<int32_t>(words[k] >> 1);
  }

  // As n calls of next(), in O(31^2 log n) steps: the words are a linear
  // recurrence modulo 2^32 (word k = word k - 31 + word k - 3), so word
  // k + n is the combination of the last 31 words that the coefficients
  // of x^n modulo x^31 - x^28 - 1 give.
  void skip(uint64_t n) {
    Polynomial power = {};
    power[0] = 1;  // x^0
    Polynomial square = {};
    square[1] = 1;  // x^1, x^2, x^4, ...
    for (uint64_t bits = n; bits != 0; bits >>= 1) {
      if ((bits & 1) != 0) power = multiply(power, square);
      if (bits > 1) square = multiply(square, square);
    }
    uint32_t history[DEGREE];  // the last 31 words, oldest first
    for (int k = 0; k < DEGREE; ++k) history[k] = static_cast<uint32_t>(state_[(front_ + k) % DEGREE]);
    // Word k of the new history is x^(n + k) applied to the old one.
    for (int k = 0; k < DEGREE; ++k) {
      uint32_t word = 0;
      for (int j = 0; j < DEGREE; ++j) word += power[static_cast<size_t>(j)] * history[j];
      state_[k] = static_cast<int32_t>(word);
      power = times_x(power);
    }
    front_ = 0;
    rear_ = DEGREE - SEPARATION;
  }

  // As rand(): a value in 0 .. 2^31 - 1.
  int32_t next() {
    const uint32_t sum = static_cast<uint32_t>(state_[front_]) + static_cast<uint32_t>(state_[rear_]);
    state_[front_] = static_cast<int32_t>(sum);
    front_ = front_ + 1 == DEGREE ? 0 : front_ + 1;
    rear_ = rear_ + 1 == DEGREE ? 0 : rear_ + 1;
    return static_cast<int32_t>(sum >> 1);
  }

 private:
  static constexpr int DEGREE = 31;
  static constexpr int SEPARATION = 3;

  // A polynomial modulo x^31 - x^28 - 1, coefficient k of x^k, modulo 2^32.
  using Polynomial = std::array<uint32_t, DEGREE>;

  // The terms of x^k for k >= 31, folded down by x^31 = x^28 + 1.
  static Polynomial reduce(std::array<uint32_t, 2 * DEGREE - 1> &wide) {
    for (size_t k = wide.size() - 1; k >= static_cast<size_t>(DEGREE); --k) {
      wide[k - SEPARATION] += wide[k];
      wide[k - DEGREE] += wide[k];
    }
    Polynomial folded;
    std::copy(wide.begin(), wide.begin() + DEGREE, folded.begin());
    return folded;
  }

  static Polynomial multiply(const Polynomial &a, const Polynomial &b) {
    std::array<uint32_t, 2 * DEGREE - 1> wide = {};
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = 0; j < b.size(); ++j) wide[i + j] += a[i] * b[j];
    return reduce(wide);
  }

  static Polynomial times_x(const Polynomial &a) {
    std::array<uint32_t, 2 * DEGREE - 1> wide = {};
    std::copy(a.begin(), a.end(), wide.begin() + 1);
    return reduce(wide);
  }

  // Words 31 .. n - 1 of words from the ones before them, the three
  // newest kept in registers (the feedback from three words back is the
  // only dependency).
  static void fill_linear(uint32_t *words, size_t n) {
    static_assert(SEPARATION == 3, "one register per word of the feedback distance");
    if (n <= static_cast<size_t>(DEGREE)) return;
    uint32_t w0 = words[DEGREE - 3], w1 = words[DEGREE - 2], w2 = words[DEGREE - 1];
    size_t k = DEGREE;
    for (; k + 3 <= n; k += 3) {
      w0 += words[k - DEGREE];
      w1 += words[k + 1 - DEGREE];
      w2 += words[k + 2 - DEGREE];
      words[k] = w0;
      words[k + 1] = w1;
      words[k + 2] = w2;
    }
    if (k < n) words[k] = w0 + words[k - DEGREE];
    if (k + 1 < n) words[k + 1] = w1 + words[k + 1 - DEGREE];
  }

  // Words 31 .. n - 1, sixteen at a time: the feedback from three words
  // back, unfolded five times (word k - 3 is word k - 34 plus word k - 6,
  // and so on), makes word k the sum of words k - 18, k - 31, k - 34,
  // k - 37, k - 40, k - 43 and k - 46, sixteen consecutive words of which
  // depend on none of themselves. The last 48 words are kept in three
  // registers and shifted into place there (a load from the words just
  // stored would wait for the stores). The words before 48 come one at a
  // time.
  __attribute__((target("avx512f"))) static void fill_wide(uint32_t *words, size_t n) {
    constexpr size_t KEPT = 48;
    constexpr size_t LANES = 16;
    // Every lane (the masked form, so that no lane is left undefined).
    constexpr __mmask16 ALL = 0xFFFF;
    if (n < KEPT + LANES) {
      fill_linear(words, n);
      return;
    }
    fill_linear(words, KEPT);
    // Words k - 48 .. k - 33, k - 32 .. k - 17 and k - 16 .. k - 1.
    __m512i oldest = _mm512_loadu_si512(words);
    __m512i older = _mm512_loadu_si512(words + LANES);
    __m512i newest = _mm512_loadu_si512(words + 2 * LANES);
    size_t k = KEPT;
    for (; k + LANES <= n; k += LANES) {
      // Words k - 18, k - 31, ... k - 46 as alignr(ALL, high, low, s) gives
      // them: words s .. s + 15 of low followed by high.
      const __m512i w18 = _mm512_maskz_alignr_epi32(ALL, newest, older, 14);
      const __m512i w31 = _mm512_maskz_alignr_epi32(ALL, newest, older, 1);
      const __m512i w34 = _mm512_maskz_alignr_epi32(ALL, older, oldest, 14);
      const __m512i w37 = _mm512_maskz_alignr_epi32(ALL, older, oldest, 11);
      const __m512i w40 = _mm512_maskz_alignr_epi32(ALL, older, oldest, 8);
      const __m512i w43 = _mm512_maskz_alignr_epi32(ALL, older, oldest, 5);
      const __m512i w46 = _mm512_maskz_alignr_epi32(ALL, older, oldest, 2);
      const __m512i near = _mm512_add_epi32(w18, w31);
      const __m512i middle = _mm512_add_epi32(_mm512_add_epi32(w34, w37), w40);
      const __m512i far = _mm512_add_epi32(w43, w46);
      const __m512i next = _mm512_add_epi32(_mm512_add_epi32(near, middle), far);
      _mm512_storeu_si512(words + k, next);
      oldest = older;
      older = newest;
      newest = next;
    }
    for (; k < n; ++k) words[k] = words[k - DEGREE] + words[k - SEPARATION];
  }

  static GeneratorKernel fastest_kernel() {
    static const GeneratorKernel kernel = cpu_has_avx512f() ? GeneratorKernel::avx512 : GeneratorKernel::portable;
    return kernel;
  }

  int32_t state_[DEGREE];
  int front_ = SEPARATION;
  int rear_ = 0;
};
