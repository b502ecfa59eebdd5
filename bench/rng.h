// The benchmarks' random numbers: splitmix64, small, fast and the same on
// every platform, so that a seed gives the same data everywhere.
#pragma once

#include <cstdint>

struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform on [0, 1).
  double unif() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform on 0 .. n - 1.
  int below(int n) { return static_cast<int>(unif() * n); }
};
