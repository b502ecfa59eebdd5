// Sets of individuals as bit-packed words, and the counting kernel of the
// scoring engine: the size of a set's intersection with every status
// vector of a table, by AND and population count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bitwords.h"
#include "stats/status_table.h"

int32_t bitset_count(const bitword_t *set, int32_t nwords);
// The members of whole that part lacks, or -1 when part is no subset of
// whole.
int32_t bitset_lacking(const bitword_t *whole, const bitword_t *part, int32_t nwords);

// Writes the members of a set of individuals 0 .. n - 1 (of its
// complement among them when complement is true) to out, ascending, and
// returns their count; out has room for that count and
// MEMBERS_SLACK more, which may be overwritten.
constexpr int32_t MEMBERS_SLACK = 16;
int32_t bitset_members(const bitword_t *set, int32_t nwords, bool complement, int32_t n, int32_t *out);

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
// bitset_members with the AVX-512 code (avx512, where the processor
// supports it) or the portable code (the others).
int32_t bitset_members_by(CountKernel k, const bitword_t *set, int32_t nwords, bool complement, int32_t n,
                          int32_t *out);

// counts[c] = the number of the m individuals of members that are
// affected in column c, for the table's padded_columns(); m is at most
// UINT16_MAX.
void member_counts(const StatusTable &table, const int32_t *members, int32_t m, uint16_t *counts);
// The same with the AVX2 code (avx2), the AVX-512 code (avx512, where the
// processor has its byte instructions too, the AVX2 code elsewhere) or
// the SSE2 code (the others), where the processor supports it.
void member_counts_by(CountKernel k, const StatusTable &table, const int32_t *members, int32_t m, uint16_t *counts);

// Chunks of 64 columns of the per-individual layout, first .. end - 1.
struct ChunkRange {
  int32_t first;
  int32_t end;
};
// counts[c] = the members affected in column 64 * chunks.first + c, for
// the columns of the chunks.
void member_counts(const StatusTable &table, const int32_t *members, int32_t m, ChunkRange chunks, uint16_t *counts);
void member_counts_by(CountKernel k, const StatusTable &table, const int32_t *members, int32_t m,
                      ChunkRange chunks, uint16_t *counts);
