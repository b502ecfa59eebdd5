// The least and the greatest of an array of 32-bit values, with AVX-512
// or AVX2 where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// Whether the processor runs AVX-512 Foundation instructions.
bool cpu_has_avx512f();
// Whether the processor runs AVX2 instructions.
bool cpu_has_avx2();

// The least and the greatest of the n values (n > 0).
std::pair<int32_t, int32_t> int32_range(const int32_t *values, size_t n);
// The same by portable code, by AVX-512 (only where cpu_has_avx512f()) and
// by AVX2 (only where cpu_has_avx2()).
std::pair<int32_t, int32_t> int32_range_portable(const int32_t *values, size_t n);
std::pair<int32_t, int32_t> int32_range_avx512(const int32_t *values, size_t n);
std::pair<int32_t, int32_t> int32_range_avx2(const int32_t *values, size_t n);
