#include "stats/ranking.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "base/int_range.h"

namespace {

// The sorted scores from the runs of a histogram: at_least[d] columns
// score at least highest - d + 1, for d = 0 .. range.
void fill_sorted(const int32_t *at_least, int32_t highest, size_t range, int32_t *sorted) {
  for (size_t d = 0; d < range; ++d)
    std::fill(sorted + at_least[d], sorted + at_least[d + 1], highest - static_cast<int32_t>(d));
}

// The local counts of a row whose scores span a small range: column c's
// count is the number of columns scoring at least row[c], less one, from a
// histogram of the scores; the sorted scores are its runs.
int32_t count_by_histogram(const int32_t *row, int32_t npermu, int32_t highest, size_t range, int32_t *minima,
                           int32_t *sorted, RankScratch &scratch) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  // The histogram in four interleaved parts, so that runs of equal scores
  // do not wait on one counter.
  constexpr size_t PARTS = 4;
  const size_t bins = range + 1;
  AccountedVector<int32_t> &parts = scratch.bins;
  parts.assign(PARTS * bins, 0);
  size_t c = 0;
  for (; c + PARTS <= columns; c += PARTS)
    for (size_t k = 0; k < PARTS; ++k) ++parts[k * bins + static_cast<size_t>(highest - row[c + k]) + 1];
  for (; c < columns; ++c) ++parts[static_cast<size_t>(highest - row[c]) + 1];
  // at_least[d]: the columns that score at least highest - d + 1.
  AccountedVector<int32_t> &at_least = scratch.at_least;
  at_least.assign(bins, 0);
  for (size_t d = 1; d <= range; ++d) {
    at_least[d] = at_least[d - 1];
    for (size_t k = 0; k < PARTS; ++k) at_least[d] += parts[k * bins + d];
  }
  for (c = 0; c < columns; ++c)
    minima[c] = std::min(minima[c], at_least[static_cast<size_t>(highest - row[c]) + 1] - 1);
  fill_sorted(at_least.data(), highest, range, sorted);
  return at_least[static_cast<size_t>(highest - row[npermu]) + 1] - 1;
}

// The same by sorting the columns (ties need no order), for a wide range.
int32_t count_by_sorting(const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted, RankScratch &scratch) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  AccountedVector<int32_t> &order = scratch.order;
  order.resize(columns);
  for (size_t c = 0; c < columns; ++c) order[c] = static_cast<int32_t>(c);
  std::sort(order.begin(), order.end(), [row](int32_t a, int32_t b) { return row[a] > row[b]; });
  int32_t observed = 0;
  size_t s = 0;
  while (s < columns) {
    size_t e = s;
    while (e + 1 < columns && row[order[e + 1]] == row[order[s]]) ++e;
    const auto count = static_cast<int32_t>(e);
    for (size_t k = s; k <= e; ++k) {
      const int32_t c = order[k];
      if (c == npermu) observed = count;
      if (count < minima[c]) minima[c] = count;
    }
    s = e + 1;
  }
  for (size_t k = 0; k < columns; ++k) sorted[k] = row[order[k]];
  return observed;
}

// Sixteen columns per step, the last step masked.
constexpr size_t LANES = 16;
// Every lane (the masked forms of min and max, so that no lane is left
// undefined).
constexpr __mmask16 ALL_LANES = 0xFFFF;

__attribute__((target("avx512f"))) __mmask16 tail_mask(size_t n) {
  return static_cast<__mmask16>((1U << (n % LANES)) - 1);
}

// As count_by_histogram for a row whose scores span at most LANES values
// (a single-marker tree's): the histogram by comparing sixteen columns at
// a time with each score, and the local counts looked up in a register.
__attribute__((target("avx512f"))) int32_t count_narrow_avx512(const int32_t *row, int32_t npermu, int32_t highest,
                                                                size_t range, int32_t *minima, int32_t *sorted) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  const size_t full = columns - columns % LANES;
  const __mmask16 tail = tail_mask(columns);
  const __m512i top = _mm512_set1_epi32(highest);
  // bins[d]: the columns scoring highest - d.
  int32_t bins[LANES] = {};
  for (size_t c = 0; c < columns; c += LANES) {
    const __mmask16 lanes = c < full ? ALL_LANES : tail;
    const __m512i d = _mm512_sub_epi32(top, _mm512_maskz_loadu_epi32(lanes, row + c));
    for (size_t k = 0; k < range; ++k)
      bins[k] += std::popcount(static_cast<uint32_t>(
          _mm512_mask_cmpeq_epi32_mask(lanes, d, _mm512_set1_epi32(static_cast<int32_t>(k)))));
  }
  // at_least[d]: the columns that score at least highest - d + 1; a
  // column scoring highest - d has the local count at_least[d + 1] - 1.
  int32_t at_least[LANES + 1] = {};
  alignas(64) int32_t counts[LANES] = {};
  for (size_t d = 0; d < range; ++d) {
    at_least[d + 1] = at_least[d] + bins[d];
    counts[d] = at_least[d + 1] - 1;
  }
  const __m512i lookup = _mm512_load_si512(counts);
  for (size_t c = 0; c < columns; c += LANES) {
    const __mmask16 lanes = c < full ? ALL_LANES : tail;
    const __m512i d = _mm512_sub_epi32(top, _mm512_maskz_loadu_epi32(lanes, row + c));
    const __m512i least = _mm512_maskz_min_epi32(ALL_LANES, _mm512_maskz_loadu_epi32(lanes, minima + c),
                                                 _mm512_maskz_permutexvar_epi32(ALL_LANES, d, lookup));
    _mm512_mask_storeu_epi32(minima + c, lanes, least);
  }
  fill_sorted(at_least, highest, range, sorted);
  return counts[highest - row[npermu]];
}

}  // namespace

int32_t rank_row_by(RankKernel kernel, const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted,
                    RankScratch &scratch) {
  const size_t columns = static_cast<size_t>(npermu) + 1;
  const bool wide = kernel == RankKernel::avx512 && cpu_has_avx512f();
  const auto [lowest, highest] =
      kernel == RankKernel::portable ? int32_range_portable(row, columns) : int32_range(row, columns);
  const int64_t range = static_cast<int64_t>(highest) - lowest + 1;
  if (wide && range <= static_cast<int64_t>(LANES))
    return count_narrow_avx512(row, npermu, highest, static_cast<size_t>(range), minima, sorted);
  if (range <= static_cast<int64_t>(columns) + 1024)
    return count_by_histogram(row, npermu, highest, static_cast<size_t>(range), minima, sorted, scratch);
  return count_by_sorting(row, npermu, minima, sorted, scratch);
}

int32_t rank_row(const int32_t *row, int32_t npermu, int32_t *minima, int32_t *sorted, RankScratch &scratch) {
  static const RankKernel kernel = cpu_has_avx512f() ? RankKernel::avx512 : RankKernel::portable;
  return rank_row_by(kernel, row, npermu, minima, sorted, scratch);
}


long double overall_pvalue(const int32_t *minima, int32_t npermu) {
  if (npermu == 0) return 1.0L;
  long count = 0;
  for (int32_t p = 0; p < npermu; ++p)
    if (minima[p] <= minima[npermu]) ++count;
  return static_cast<long double>(count) / npermu;
}

