// The additive feedback generator behind the C library's srand and rand
// (the default state of 31 words): a seed gives the same sequence as the
// library's generator, on every platform and without its global state.
#pragma once

#include <cstddef>
#include <cstdint>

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

  // The next n values of next(), into out.
  void fill(int32_t *out, size_t n) {
    for (size_t k = 0; k < n; ++k) out[k] = next();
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
  int32_t state_[DEGREE];
  int front_ = SEPARATION;
  int rear_ = 0;
};
