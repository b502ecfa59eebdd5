// Local and overall P values of the permutation test. A marker's row holds
// the score of every status column: the npermu permutations, then the
// observed status. A column's local count at a marker is the number of
// other columns that score at least as high; its local P value is that
// count over npermu. The overall P value compares the columns' smallest
// local counts over the markers.
#pragma once

#include <cstdint>

#include "base/memory.h"

// The buffers of rank_row, kept from row to row.
struct RankScratch {
  AccountedVector<int32_t> bins;
  AccountedVector<int32_t> at_least;
  AccountedVector<int32_t> order;
};

// The local counts of a complete row of npermu + 1 scores (the observed
// one last): lowers minima[c] to column c's local count where that is
// smaller, writes the scores highest first into sorted (npermu + 1
// entries) and returns the observed column's local count.
int32_t rank_row(const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted, RankScratch &scratch);
// The ways of ranking a row: portable code, or the processor's widest
// vectors for the row's range and AVX-512 for a row whose scores span at
// most 16 values (where the processor has it; portable code elsewhere).
// rank_row takes the fastest; the same results either way.
enum class RankKernel { portable, avx512 };
int32_t rank_row_by(RankKernel kernel, const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted,
                    RankScratch &scratch);

// A marker ranked by the worker that scored it: its observed score and
// local count, its scores highest first (unless its worker kept them)
// and, when the null-distribution report is written, that report's row.
struct MarkerRanking {
  bool ranked = false;
  int32_t score = 0;
  int32_t observed_count = 0;
  AccountedVector<int32_t> sorted;
  AccountedString null_row;
};

// The local P value of a local count.
inline double local_pvalue(int32_t count, int32_t npermu) {
  return static_cast<double>(static_cast<long double>(count) / npermu);
}

// Share of the permutations whose smallest local P value is at most the
// observed one (1.0 without permutations), from the smallest local counts
// of the columns (the observed one last): of the run's markers, or of
// every part of a merge.
long double overall_pvalue(const int32_t *minima, int32_t npermu);
