// bench_limit: the counting limit of the scoring, in nanoseconds per table.
//
//   bench_limit individuals columns [nodes] [repeats]
//
// A table is one scored node against one status vector: the affected
// members of the node's two sets (sure and unsure) counted by AND and
// popcount over the status vector's bitset. Here the two sets of a node
// stay in registers while every column of a status table of that many
// individuals and columns streams past them, eight columns at a time, so
// nothing but the two counts is done: no bounds, no decision, no set
// preparation. The program's own scoring cannot be faster than this on the
// same machine; its whole-run time per table (bench_work) over this figure
// says how far it is from the limit.
//
// Two kernels: AVX-512 with VPOPCNTQ where the processor has it, and a
// portable one (64-bit words and std::popcount). Each is run `repeats`
// times over all nodes; the median, minimum and maximum ns per table are
// printed. The two kernels' counts are checked against each other.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int COLUMNS_AT_ONCE = 8;
constexpr int WORDS_PER_VECTOR = 8;  // 64-bit words in a 512-bit register
constexpr int MAX_VECTORS = 8;       // sets of up to 4096 individuals

struct Problem {
  int nwords = 0;      // 64-bit words per set, rounded up to whole vectors
  int ncolumns = 0;    // rounded up to a multiple of COLUMNS_AT_ONCE
  int nnodes = 0;
  std::vector<uint64_t> table;  // column-major: ncolumns runs of nwords words
  std::vector<uint64_t> sure, unsure;  // nnodes runs of nwords words
};

Problem make_problem(int individuals, int columns, int nodes) {
  Problem p;
  const int words = (individuals + 63) / 64;
  p.nwords = (words + WORDS_PER_VECTOR - 1) / WORDS_PER_VECTOR * WORDS_PER_VECTOR;
  p.ncolumns = (columns + COLUMNS_AT_ONCE - 1) / COLUMNS_AT_ONCE * COLUMNS_AT_ONCE;
  p.nnodes = nodes;
  std::mt19937_64 gen(1);
  // Bits beyond the last individual stay zero, as in the program's sets.
  auto fill = [&](std::vector<uint64_t> &v, int runs) {
    v.assign(static_cast<size_t>(runs) * static_cast<size_t>(p.nwords), 0);
    for (int r = 0; r < runs; ++r)
      for (int i = 0; i < individuals; ++i)
        if (gen() & 1) v[static_cast<size_t>(r) * p.nwords + i / 64] |= uint64_t{1} << (i % 64);
  };
  fill(p.table, p.ncolumns);
  fill(p.sure, nodes);
  fill(p.unsure, nodes);
  return p;
}

// A kernel: the counts of one node's sets in every column.
using Kernel = void (*)(const Problem &, int, int32_t *);

// counts[c] and counts[ncolumns + c]: the sure and unsure counts of column c.
[[gnu::always_inline]] inline void count_words(const Problem &p, int node, int32_t *counts) {
  const uint64_t *s = p.sure.data() + static_cast<size_t>(node) * p.nwords;
  const uint64_t *u = p.unsure.data() + static_cast<size_t>(node) * p.nwords;
  for (int c = 0; c < p.ncolumns; c += COLUMNS_AT_ONCE) {
    int32_t cs[COLUMNS_AT_ONCE] = {}, cu[COLUMNS_AT_ONCE] = {};
    for (int w = 0; w < p.nwords; ++w) {
      const uint64_t sw = s[w], uw = u[w];
      for (int j = 0; j < COLUMNS_AT_ONCE; ++j) {
        const uint64_t t = p.table[static_cast<size_t>(c + j) * p.nwords + w];
        cs[j] += std::popcount(sw & t);
        cu[j] += std::popcount(uw & t);
      }
    }
    for (int j = 0; j < COLUMNS_AT_ONCE; ++j) {
      counts[c + j] = cs[j];
      counts[p.ncolumns + c + j] = cu[j];
    }
  }
}

void count_portable(const Problem &p, int node, int32_t *counts) { count_words(p, node, counts); }

#if defined(__x86_64__)
// The same with the hardware popcount.
__attribute__((target("popcnt"))) void count_popcnt(const Problem &p, int node, int32_t *counts) {
  count_words(p, node, counts);
}
#endif

#if defined(__x86_64__)
#define AVX512_TARGET __attribute__((target("avx512f,avx512vpopcntdq")))

// Every lane (the masked forms of the shuffles, so that no lane is left
// undefined).
constexpr __mmask8 ALL = 0xFF;

// The eight lane sums of eight vectors, one vector: lane j holds the sum
// of the lanes of a[j].
AVX512_TARGET __m512i sum_lanes(const __m512i *a) {
  __m512i pair[4];
  for (int k = 0; k < 4; ++k)
    pair[k] = _mm512_add_epi64(_mm512_maskz_unpacklo_epi64(ALL, a[2 * k], a[2 * k + 1]),
                               _mm512_maskz_unpackhi_epi64(ALL, a[2 * k], a[2 * k + 1]));
  __m512i quad[2];
  for (int k = 0; k < 2; ++k)
    quad[k] = _mm512_add_epi64(_mm512_maskz_shuffle_i64x2(ALL, pair[2 * k], pair[2 * k + 1], 0x88),
                               _mm512_maskz_shuffle_i64x2(ALL, pair[2 * k], pair[2 * k + 1], 0xDD));
  return _mm512_add_epi64(_mm512_maskz_shuffle_i64x2(ALL, quad[0], quad[1], 0x88),
                          _mm512_maskz_shuffle_i64x2(ALL, quad[0], quad[1], 0xDD));
}

template <int NV>
AVX512_TARGET void count_avx512_fixed(const Problem &p, int node, int32_t *counts) {
  const uint64_t *s = p.sure.data() + static_cast<size_t>(node) * p.nwords;
  const uint64_t *u = p.unsure.data() + static_cast<size_t>(node) * p.nwords;
  __m512i sv[NV], uv[NV];
  for (int v = 0; v < NV; ++v) {
    sv[v] = _mm512_loadu_si512(s + v * WORDS_PER_VECTOR);
    uv[v] = _mm512_loadu_si512(u + v * WORDS_PER_VECTOR);
  }
  for (int c = 0; c < p.ncolumns; c += COLUMNS_AT_ONCE) {
    __m512i as[COLUMNS_AT_ONCE], au[COLUMNS_AT_ONCE];
    for (int j = 0; j < COLUMNS_AT_ONCE; ++j) {
      const uint64_t *t = p.table.data() + static_cast<size_t>(c + j) * p.nwords;
      __m512i x = _mm512_setzero_si512(), y = _mm512_setzero_si512();
      for (int v = 0; v < NV; ++v) {
        const __m512i tv = _mm512_loadu_si512(t + v * WORDS_PER_VECTOR);
        x = _mm512_add_epi64(x, _mm512_popcnt_epi64(_mm512_and_si512(sv[v], tv)));
        y = _mm512_add_epi64(y, _mm512_popcnt_epi64(_mm512_and_si512(uv[v], tv)));
      }
      as[j] = x;
      au[j] = y;
    }
    const __m256i ss = _mm512_maskz_cvtepi64_epi32(ALL, sum_lanes(as));
    const __m256i su = _mm512_maskz_cvtepi64_epi32(ALL, sum_lanes(au));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(counts + c), ss);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(counts + p.ncolumns + c), su);
  }
}

template <int... NV>
Kernel pick_avx512(int nvectors, std::integer_sequence<int, NV...>) {
  Kernel k = nullptr;
  ((nvectors == NV + 1 ? (k = count_avx512_fixed<NV + 1>, 0) : 0), ...);
  return k;
}

bool has_avx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq"); }
#endif

using Clock = std::chrono::steady_clock;

// ns per table of each repeat, over all nodes and columns.
std::vector<double> time_kernel(const Problem &p, int repeats,
                                void (*kernel)(const Problem &, int, int32_t *), int64_t &checksum) {
  std::vector<int32_t> counts(2 * static_cast<size_t>(p.ncolumns));
  std::vector<double> ns;
  for (int r = 0; r < repeats; ++r) {
    const Clock::time_point start = Clock::now();
    for (int n = 0; n < p.nnodes; ++n) {
      kernel(p, n, counts.data());
      checksum += counts[static_cast<size_t>(n % p.ncolumns)];
    }
    const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    ns.push_back(elapsed / (static_cast<double>(p.nnodes) * p.ncolumns));
  }
  std::sort(ns.begin(), ns.end());
  return ns;
}

void print(const char *name, const std::vector<double> &ns) {
  std::printf("  %-8s %8.3f ns per table (%.3f to %.3f)\n", name, ns[ns.size() / 2], ns.front(), ns.back());
}

bool same_counts(const Problem &p, void (*a)(const Problem &, int, int32_t *),
                 void (*b)(const Problem &, int, int32_t *)) {
  std::vector<int32_t> x(2 * static_cast<size_t>(p.ncolumns)), y(x.size());
  for (int n = 0; n < p.nnodes; ++n) {
    a(p, n, x.data());
    b(p, n, y.data());
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_limit individuals columns [nodes] [repeats]\n");
    return 2;
  }
  const int individuals = std::atoi(argv[1]);
  const int columns = std::atoi(argv[2]);
  const int nodes = argc > 3 ? std::atoi(argv[3]) : 64;
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 11;
  if (individuals < 1 || individuals > MAX_VECTORS * WORDS_PER_VECTOR * 64 || columns < 1 || nodes < 1 ||
      repeats < 1) {
    std::fprintf(stderr, "bench_limit: individuals 1 to %d, columns, nodes and repeats at least 1\n",
                 MAX_VECTORS * WORDS_PER_VECTOR * 64);
    return 2;
  }
  const Problem p = make_problem(individuals, columns, nodes);
  std::printf("%d individuals (%d words a set), %d columns, %d nodes, %d repeats: two AND+popcount counts a table\n",
              individuals, p.nwords, columns, nodes, repeats);
  int64_t checksum = 0;
#if defined(__x86_64__)
  // The portable code with the hardware popcount where the processor has it.
  const Kernel portable = __builtin_cpu_supports("popcnt") ? count_popcnt : count_portable;
#else
  const Kernel portable = count_portable;
#endif
  print("portable", time_kernel(p, repeats, portable, checksum));
#if defined(__x86_64__)
  if (has_avx512()) {
    const Kernel k = pick_avx512(p.nwords / WORDS_PER_VECTOR, std::make_integer_sequence<int, MAX_VECTORS>{});
    if (!same_counts(p, portable, k)) {
      std::fprintf(stderr, "bench_limit: the AVX-512 counts differ from the portable ones\n");
      return 1;
    }
    print("avx512", time_kernel(p, repeats, k, checksum));
  } else {
    std::printf("  avx512   not available on this processor\n");
  }
#endif
  std::printf("  (checksum %lld)\n", static_cast<long long>(checksum));
  return 0;
}
