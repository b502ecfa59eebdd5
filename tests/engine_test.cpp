// The scoring engine against straightforward counting: the generator and
// the permutation draw against the C library, the counting kernels
// against a bit-by-bit count, the accept bounds against the statistic at
// every count, and whole trees scored for a table of status vectors
// against the reference enumeration counted individual by individual.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "base/int_range.h"
#include "child.h"
#include "mining/set_scoring.h"
#include "mining/tree.h"
#include "random_data.h"
#include "reference.h"
#include "stats/ranking.h"
#include "stats/status_table.h"
#include "stats/random.h"

namespace {

using testdata::Installed;
using testdata::Rng;

TEST(Generator, GivesTheLibraryValuesForManySeeds) {
  std::vector<uint32_t> seeds = {0, 1, 2, 3, 127773, 2147483646u, 2147483647u, 2147483648u, 4294967295u};
  std::mt19937 pick(7);
  while (seeds.size() < 1000) seeds.push_back(static_cast<uint32_t>(pick()));
  for (const uint32_t seed : seeds) {
    AdditiveFeedbackGenerator own(seed);
    srand(seed);
    for (int k = 0; k < 1000; ++k) {
      const int32_t expected = rand();
      ASSERT_EQ(own.next(), expected) << "seed " << seed << ", value " << k;
    }
  }
}

// Blocks of every length from fill, between single values from next, in
// the library's sequence, by either kernel (the vector one takes blocks of
// 62 words or more, sixteen at a time from word 46).
TEST(Generator, FillsBlocksWithTheLibraryValues) {
  for (const GeneratorKernel kernel : {GeneratorKernel::portable, GeneratorKernel::avx512})
    for (const uint32_t seed : {1u, 977u, 2147483648u}) {
      AdditiveFeedbackGenerator own(seed);
      srand(seed);
      std::vector<int32_t> block;
      for (const size_t n : {0, 1, 2, 3, 4, 30, 31, 32, 33, 34, 45, 46, 47, 61, 62, 63, 64, 77, 78, 79, 1000, 3001,
                             3002, 3003}) {
        block.assign(n, -1);
        own.fill_by(kernel, block.data(), n);
        for (size_t k = 0; k < n; ++k)
          ASSERT_EQ(block[k], rand()) << "seed " << seed << ", block " << n << ", value " << k;
        ASSERT_EQ(own.next(), rand()) << "seed " << seed << ", after the block of " << n;
      }
    }
}

// A skip of n values lands where n calls of the library's rand do.
TEST(Generator, SkipsAheadToTheLibraryValues) {
  for (const uint32_t seed : {1u, 31337u}) {
    for (const uint64_t n : {0, 1, 2, 3, 30, 31, 32, 61, 62, 1000, 65535, 300001}) {
      AdditiveFeedbackGenerator own(seed);
      own.skip(n);
      srand(seed);
      for (uint64_t k = 0; k < n; ++k) (void)rand();
      for (int k = 0; k < 40; ++k) ASSERT_EQ(own.next(), rand()) << "seed " << seed << ", skip " << n << ", value " << k;
    }
  }
}

// The table's permutations are the ones the library's generator draws
// after srand(seed), one individual after the other, however many threads
// share the draw; the per-individual layout holds the same.
TEST(StatusTable, DrawsTheLibraryPermutationsAndTheObservedStatus) {
  // 13 permutations are split evenly among the chunks; 700 and 704 come
  // in chunks of whole 64-column chunks of the layout, the observed column
  // in the last (alone in its 64 columns after 704).
  struct Size {
    int32_t n;
    int32_t npermutations;
  };
  for (const auto [n, npermutations] : {Size{1, 13}, Size{63, 13}, Size{64, 13}, Size{65, 13}, Size{130, 13},
                                        Size{3001, 13}, Size{65, 700}, Size{130, 704}}) {
    std::vector<unsigned char> affected(static_cast<size_t>(n));
    for (int32_t g = 0; g < n; ++g) affected[static_cast<size_t>(g)] = g % 3 == 0 ? 1 : 0;
    const std::vector<allele_t> genotypes(static_cast<size_t>(n), 1);
    Dataset data;
    fill_genotypes(data, Settings{}, n, 1, genotypes.data(), genotypes.data(), affected.data());
    for (const uint32_t seed : {1u, 4242u})
      for (const int32_t nworkers : {1, 2, 3, 8}) {
        StatusTable table;
        // 39000 draws at the largest size
        Threads threads;
        draw_status_table(table, data.status(), data.ngenos, data.naff, npermutations, seed, threads, nworkers);
        ASSERT_EQ(table.ncolumns, npermutations + 1);
        srand(seed);
        for (int32_t p = 0; p < npermutations; ++p) {
          long a = data.naff, b = data.nctr;
          for (int32_t g = 0; g < n; ++g) {
            const bool expected = draw_is_affected(rnd_unif(), a, b);
            if (expected) --a; else --b;
            ASSERT_EQ(bitset_contains(table.column(p), g), expected)
                << "n " << n << " permutation " << p << " threads " << nworkers;
          }
          EXPECT_EQ(bitset_count(table.column(p), table.nwords), data.naff);
        }
        for (int32_t g = 0; g < n; ++g)
          EXPECT_EQ(bitset_contains(table.column(npermutations), g), affected[static_cast<size_t>(g)] != 0);
        for (int32_t g = 0; g < n; ++g)
          for (int32_t c = 0; c < table.ncolumns; ++c)
            ASSERT_EQ(table.affected_in(g, c), bitset_contains(table.column(c), g))
                << "n " << n << " individual " << g << " column " << c << " threads " << nworkers;
        free_status_table(table);
      }
  }
}

// A table whose columns its 32-bit counts cannot number is refused as
// the allocator refuses what it cannot hold, before any count wraps.
TEST(StatusTable, RefusesMoreColumnsThanItsCountsHold) {
  const auto r = child::run([] {
    const unsigned char status[2] = {1, 0};
    StatusTable table;
    Threads threads;
    draw_status_table(table, status, 2, 1, INT32_MAX, 1, threads, 1);
  });
  EXPECT_EQ(r.err, "Out of memory\n");
  EXPECT_EQ(r.status, 255);
}

// Generator values whose uniform number puts the product near the
// affected still to place, where double precision alone decides wrongly
// or only just rightly, against the per-individual draw.
TEST(StatusTable, DecidesNearTiesInExtendedPrecision) {
  constexpr int32_t top = 2147483647;  // 2^31 - 1
  struct Case {
    const char *what;
    std::vector<int32_t> raw;  // 3 values per individual
    int32_t naffected;
    bitword_t expected;
  };
  const Case cases[] = {
      // u = 1/2 - 2^-62, which rounds to 1/2 in double: u * 2 < 1 all the same
      {"just below one half", {0, top, (1 << 30) - 1, 5, 6, 7}, 1, 0b01},
      {"one half exactly", {0, 0, 1 << 30, 5, 6, 7}, 1, 0b10},
      {"just above one half", {1, 0, 1 << 30, 5, 6, 7}, 1, 0b10},
      // u * 3 = 2 - 2^-60 against the 2 affected still to place
      {"near two of three", {0, 0, 1431655765, 0, 0, 1 << 30, 9, 9, 9}, 2, 0b101},
      // u = 1 - 2^-62 rounds to 1 in double: the last individual is affected
      {"rounded up to one in double", {0, top, top}, 1, 0b1},
      {"clear", {0, 0, 1 << 29, 0, 0, 3 << 29, 0, 0, 0}, 1, 0b001},
  };
  for (const Case &c : cases) {
    const auto n = static_cast<int32_t>(c.raw.size() / 3);
    bitword_t column = 0;
    draw_permutation(c.raw.data(), n, c.naffected, &column);
    EXPECT_EQ(column, c.expected) << c.what;
    for (const DrawKernel kernel : {DrawKernel::portable, DrawKernel::avx512}) {
      bitword_t by_kernel = 0;
      draw_permutation_by(kernel, c.raw.data(), n, c.naffected, &by_kernel);
      EXPECT_EQ(by_kernel, c.expected) << c.what;
    }
    long a = c.naffected, b = n - c.naffected;
    for (int32_t g = 0; g < n; ++g) {
      const int32_t *r = c.raw.data() + 3 * g;
      const bool affected = draw_is_affected(uniform_from(r[0], r[1], r[2]), a, b);
      (affected ? a : b) -= 1;
      EXPECT_EQ(bitset_contains(&column, g), affected) << c.what << ", individual " << g;
    }
  }
}

// Both draw kernels against the individual-by-individual decision, on
// columns of the lengths that meet the vector code's edges (a partial
// vector, a partial word, the generator values ending inside a vector),
// with near ties planted: at chosen individuals the values put the
// uniform number within 2^-62 of the affected still to place over the
// individuals still to place, so that only the extended precision decides.
TEST(DrawKernels, DrawTheSameColumnsWithNearTies) {
  std::mt19937 gen(5);
  for (const int32_t n : {1, 2, 3, 15, 16, 17, 31, 48, 63, 64, 65, 127, 129, 1000}) {
    for (const int32_t naffected : {0, 1, n / 2, n - 1, n}) {
      if (naffected < 0) continue;
      std::vector<int32_t> raw(3 * static_cast<size_t>(n));
      for (int32_t &v : raw) v = static_cast<int32_t>(gen() >> 1);
      // The ties: the decision before each planted one is the individual's,
      // so a and the total at it are known.
      long a = naffected;
      long b = n - naffected;
      for (int32_t g = 0; g < n; ++g) {
        int32_t *const r = raw.data() + 3 * static_cast<size_t>(g);
        const long total = a + b;
        if (g % 7 == 3 || g == n - 1) {
          // floor(a * 2^62 / total) in the two most significant values.
          const unsigned __int128 scaled = (static_cast<unsigned __int128>(a) << 62) / static_cast<unsigned long>(total);
          const auto top = static_cast<uint64_t>(scaled);
          const uint64_t nudged = top + (g % 3 == 0 ? 1 : 0) - (g % 3 == 1 && top > 0 ? 1 : 0);
          if (nudged < (uint64_t{1} << 62)) {
            r[2] = static_cast<int32_t>(nudged >> 31);
            r[1] = static_cast<int32_t>(nudged & 0x7FFFFFFF);
          }
        }
        const bool affected = draw_is_affected(uniform_from(r[0], r[1], r[2]), a, b);
        (affected ? a : b) -= 1;
      }
      std::vector<bitword_t> expected(static_cast<size_t>(bitset_words(n)), 0);
      a = naffected;
      b = n - naffected;
      for (int32_t g = 0; g < n; ++g) {
        const int32_t *const r = raw.data() + 3 * static_cast<size_t>(g);
        const bool affected = draw_is_affected(uniform_from(r[0], r[1], r[2]), a, b);
        (affected ? a : b) -= 1;
        if (affected) bitset_insert(expected.data(), g);
      }
      for (const DrawKernel kernel : {DrawKernel::portable, DrawKernel::avx512}) {
        std::vector<bitword_t> column(expected.size(), 0);
        draw_permutation_by(kernel, raw.data(), n, naffected, column.data());
        EXPECT_EQ(column, expected) << "n " << n << ", " << naffected << " affected, kernel "
                                    << (kernel == DrawKernel::avx512 ? "avx512" : "portable");
      }
    }
  }
}

TEST(Kernels, CountTheIntersectionsOfEveryColumn) {
  std::mt19937_64 r(11);
  for (const CountKernel k : {CountKernel::portable, CountKernel::popcnt, CountKernel::avx2, CountKernel::avx512}) {
    if (!kernel_supported(k)) continue;
    for (int32_t nwords = 1; nwords <= 9; ++nwords)
      for (const int32_t ncolumns : {1, 3, 4, 5, 9}) {
        std::vector<bitword_t> set(static_cast<size_t>(nwords)), table(static_cast<size_t>(nwords * ncolumns));
        for (auto &w : set) w = r() & r();
        for (auto &w : table) w = r();
        std::vector<int32_t> counts(static_cast<size_t>(ncolumns));
        intersection_counts_by(k, set.data(), table.data(), nwords, ncolumns, counts.data());
        for (int32_t c = 0; c < ncolumns; ++c) {
          int32_t expected = 0;
          for (int32_t g = 0; g < nwords * BITS_PER_WORD; ++g)
            expected += bitset_contains(set.data(), g) && bitset_contains(table.data() + c * nwords, g) ? 1 : 0;
          ASSERT_EQ(counts[static_cast<size_t>(c)], expected) << static_cast<int>(k) << " " << nwords << " " << c;
        }
      }
  }
}

// The members of sets and of their complements, for individual counts
// that end inside a word, on a word's end and before the last word.
TEST(Kernels, ListTheMembersOfASet) {
  std::mt19937_64 r(17);
  for (const CountKernel k : {CountKernel::portable, CountKernel::avx512}) {
    if (!kernel_supported(k)) continue;
    for (const int32_t n : {1, 15, 16, 17, 63, 64, 65, 130, 700})
      for (const bool complement : {false, true})
        for (int32_t dense = 0; dense < 3; ++dense) {
          const int32_t nwords = bitset_words(n);
          std::vector<bitword_t> set(static_cast<size_t>(nwords));
          for (auto &w : set) w = dense == 0 ? r() & r() & r() : dense == 1 ? r() : ~bitword_t{0};
          // A set has no members beyond n.
          if (n % BITS_PER_WORD != 0) set.back() &= (bitword_t{1} << (n % BITS_PER_WORD)) - 1;
          std::vector<int32_t> expected;
          for (int32_t g = 0; g < n; ++g)
            if (bitset_contains(set.data(), g) != complement) expected.push_back(g);
          std::vector<int32_t> out(expected.size() + MEMBERS_SLACK, -1);
          const int32_t listed = bitset_members_by(k, set.data(), nwords, complement, n, out.data());
          out.resize(static_cast<size_t>(listed));
          ASSERT_EQ(out, expected) << static_cast<int>(k) << " n " << n << " complement " << complement;
        }
  }
}

// Member lists across the nibble and byte blocks, against a count of the
// columns' bits.
TEST(Kernels, CountTheAffectedMembersOfEveryColumn) {
  std::mt19937_64 r(13);
  constexpr int32_t n = 700;
  for (const int32_t ncolumns : {1, 63, 64, 65, 200}) {
    StatusTable table;
    table.nwords = bitset_words(n);
    table.ncolumns = ncolumns;
    std::vector<bitword_t> bits(static_cast<size_t>(table.nwords * ncolumns));
    for (auto &w : bits) w = r();
    table.bits = bits.data();
    index_by_individual(table, n);
    for (const CountKernel k : {CountKernel::portable, CountKernel::avx2, CountKernel::avx512}) {
      if (!kernel_supported(k)) continue;
      for (const int32_t m : {0, 1, 14, 15, 16, 254, 255, 256, 600}) {
        std::vector<int32_t> members(static_cast<size_t>(m));
        for (auto &g : members) g = static_cast<int32_t>(r() % n);  // repeats count twice
        std::vector<uint16_t> counts(static_cast<size_t>(table.padded_columns()), 9999);
        member_counts_by(k, table, members.data(), m, counts.data());
        for (int32_t c = 0; c < table.padded_columns(); ++c) {
          int32_t expected = 0;
          if (c < ncolumns)
            for (const int32_t g : members) expected += bitset_contains(table.column(c), g) ? 1 : 0;
          ASSERT_EQ(counts[static_cast<size_t>(c)], expected) << static_cast<int>(k) << " " << ncolumns << " " << m << " " << c;
        }
      }
    }
    free_c(table.by_individual_block);
  }
}

// Ranges of values of every length around the vector widths, some
// negative, against the portable loop.
TEST(Kernels, FindTheRangeOfValues) {
  std::mt19937_64 r(17);
  for (const size_t n : {1, 7, 8, 9, 15, 16, 17, 1001}) {
    std::vector<int32_t> values(n);
    for (auto &v : values) v = static_cast<int32_t>(r() % 2001) - 1000;
    const auto expected = int32_range_portable(values.data(), n);
    EXPECT_EQ(int32_range(values.data(), n), expected) << n;
    if (cpu_has_avx2()) {
      EXPECT_EQ(int32_range_avx2(values.data(), n), expected) << n;
    }
    if (cpu_has_avx512f()) {
      EXPECT_EQ(int32_range_avx512(values.data(), n), expected) << n;
    }
  }
}

// Columns decided by dense bounds with unsure counts spread across each
// register lookup's reach and beyond it, sure counts on and beside the
// bounds, against the portable loop.
TEST(Kernels, AcceptTheColumnsThatPassTheirBounds) {
  std::mt19937_64 r(19);
  for (const int32_t spread : {0, 7, 8, 15, 16, 31, 32, 100})
    for (const size_t columns : {1, 7, 8, 9, 17, 1001}) {
      const int32_t low = static_cast<int32_t>(r() % 20);
      std::vector<AcceptBounds> bounds(static_cast<size_t>(low + spread + 1));
      for (auto &b : bounds) {
        b.lo = static_cast<int32_t>(r() % 40) - 5;
        b.hi = b.lo + static_cast<int32_t>(r() % 10);
      }
      std::vector<int32_t> sure(columns), unsure(columns);
      for (size_t c = 0; c < columns; ++c) {
        unsure[c] = low + static_cast<int32_t>(r() % static_cast<uint64_t>(spread + 1));
        const auto &b = bounds[static_cast<size_t>(unsure[c])];
        const int32_t near[] = {b.lo - 1, b.lo, b.lo + 1, b.hi - 1, b.hi, b.hi + 1};
        sure[c] = near[r() % 6];
      }
      unsure[0] = low;
      unsure[columns - 1] = low + spread;
      std::vector<int32_t> expected(columns, 3);
      tree_state::accept_with_dense_by(tree_state::AcceptKernel::portable, sure.data(), unsure.data(), columns,
                                       bounds.data(), low, low + spread, expected.data());
      for (const auto k : {tree_state::AcceptKernel::avx2, tree_state::AcceptKernel::avx512}) {
        if (!tree_state::accept_kernel_supported(k)) continue;
        std::vector<int32_t> accepted(columns, 3);
        tree_state::accept_with_dense_by(k, sure.data(), unsure.data(), columns, bounds.data(), low, low + spread,
                                         accepted.data());
        EXPECT_EQ(accepted, expected) << static_cast<int>(k) << " " << spread << " " << columns;
      }
    }
}

// Every count of every small table, against thresholds that some of the
// tables reach exactly; in individuals, and in the chromosomes of allele
// counts (twice the individuals).
TEST(Statistic, AcceptBoundsAgreeWithTheStatisticAtEveryCount) {
  for (const GenotypeModel model : {GenotypeModel::carrier, GenotypeModel::alleles})
    for (const auto &[individuals_aff, individuals_ctr] : {std::pair{3, 4}, std::pair{5, 5}, std::pair{9, 2}}) {
      const int32_t units = CopyLevels(model).units();
      const int32_t aff = units * individuals_aff;
      const int32_t ctr = units * individuals_ctr;
      const int32_t ngenos = aff + ctr;
      std::set<double> thresholds = {-1.0, 0.0, 4.0};
      for (int32_t a = 0; a <= aff; ++a)
        for (int32_t c = 0; c <= ctr; ++c) {
          long double x;
          thresholds.insert(static_cast<double>(chi2_statistic({a, aff - a, c, ctr - c}, x)));
        }
      for (const double threshold : thresholds)
        for (const int32_t positive : {0, 1}) {
          Settings settings;
          settings.mining.min_chi2 = threshold;
          settings.mining.positive_only = positive != 0;
          settings.mining.genotype_model = model;
          const AssociationTest test(settings, individuals_aff, individuals_ctr);
          ASSERT_EQ(test.naff(), aff);
          ASSERT_EQ(test.nctr(), ctr);
          for (int32_t s = 0; s <= ngenos; ++s)
            for (int32_t u = 0; s + u <= ngenos; ++u)
              for (int32_t ua = 0; ua <= std::min(u, aff); ++ua) {
                const AcceptBounds b = test.bounds(s, u, ua);
                for (int32_t a = std::max(0, s - ctr); a <= std::min(s, aff - ua); ++a) {
                  if (s - a + u - ua > ctr) continue;
                  const Table t{a, aff - a - ua, s - a, ctr - (s - a) - (u - ua)};
                  long double chi2;
                  const bool strong = test.strong(t, chi2);
                  ASSERT_EQ(a <= b.lo || a >= b.hi, strong)
                      << "threshold " << threshold << " positive " << positive << " s " << s << " u " << u << " ua "
                      << ua << " a " << a << " units " << units;
                }
              }
        }
    }
}

// Permutations of the observed status (at least one of them) as a table.
StatusTable random_table(Rng &r, const ref::Data &d, int32_t npermutations, std::vector<std::vector<unsigned char>> &vectors) {
  vectors.assign(1, d.status);
  for (int32_t p = 0; p < npermutations; ++p) {
    std::vector<unsigned char> v = d.status;
    for (size_t k = v.size(); k > 1; --k) std::swap(v[k - 1], v[static_cast<size_t>(r.below(static_cast<int32_t>(k)))]);
    vectors.push_back(v);
  }
  StatusTable table;
  table.nwords = bitset_words(d.ngenos);
  table.ncolumns = static_cast<int32_t>(vectors.size());
  table.bits = static_cast<bitword_t *>(calloc_c(array_bytes(vectors.size() * static_cast<size_t>(table.nwords), sizeof(bitword_t))));
  for (size_t c = 0; c < vectors.size(); ++c)
    for (int32_t g = 0; g < d.ngenos; ++g)
      if (vectors[c][static_cast<size_t>(g)] != 0) bitset_insert(table.bits + c * static_cast<size_t>(table.nwords), g);
  index_by_individual(table, d.ngenos);
  return table;
}

// A threshold that one of the patterns of the data reaches exactly under
// the observed status, or the configured one.
double tie_threshold(Rng &r, const ref::Data &d, const ref::Config &c) {
  std::vector<double> reached;
  for (int32_t i = 0; i < d.nmarkers; ++i)
    for (const ref::Pattern &p : ref::frequent_patterns(d, c, i, d.status.data()))
      if (p.table.chi2 > 0) reached.push_back(static_cast<double>(p.table.chi2));
  if (reached.empty()) return c.min_chi2;
  return reached[static_cast<size_t>(r.below(static_cast<int32_t>(reached.size())))];
}

// Scores every marker's tree for the whole table and compares every
// column's per-position counts with the reference's.
bool engine_agrees(Rng &r, const ref::Data &d, const ref::Config &c, Installed &installed,
                   tree_state::Counting counting, int32_t npermutations = 0) {
  std::vector<std::vector<unsigned char>> vectors;
  StatusTable table = random_table(r, d, npermutations > 0 ? npermutations : r.pick({1, 4, 9}), vectors);
  const size_t length = static_cast<size_t>(c.max_length);
  std::vector<int32_t> counts(vectors.size() * length);
  tree_state::PatternTree tree(installed.settings(), installed.data());
  tree.force_list_counting(counting == tree_state::Counting::lists);
  bool ok = true;
  for (int32_t i = 0; i < d.nmarkers && ok; ++i) {
    tree.build_tree(i);
    std::vector<ref::Pattern> pats = ref::frequent_patterns(d, c, i);
    tree.score_columns(table, counts.data());
    EXPECT_EQ(tree.counting(), counting);
    for (size_t v = 0; v < vectors.size() && ok; ++v) {
      ref::score_patterns(pats, d, c, vectors[v].data());
      const std::vector<int32_t> expected = ref::contributions(pats, c.max_length);
      for (size_t k = 0; k < length && ok; ++k)
        if (counts[v * length + k] != expected[k]) {
          ADD_FAILURE() << "marker " << i << ", column " << v << ", position " << k << ": expected " << expected[k]
                        << ", got " << counts[v * length + k];
          ok = false;
        }
    }
    tree.free_patterns();
  }
  free_status_table(table);
  return ok;
}

TEST(Engine, CountsEveryColumnLikeTheReference) {
  int32_t failures = 0;
  for (int32_t n = 0; n < 60 && failures < 3; ++n) {
    Rng r(777u + static_cast<uint32_t>(n));
    const ref::Data d = testdata::random_data(r, r.pick({0, 0, 2, 63, 64, 65, 130}));
    for (int32_t mode = 0; mode < 3; ++mode)
      for (int32_t pmode = 0; pmode < 2; ++pmode) {
        ref::Config c = testdata::random_config(r, mode, pmode);
        if (r.chance(50)) c.min_chi2 = tie_threshold(r, d, c);
        const uint64_t before = mem_allocated;
        bool ok;
        {
          Installed installed(d, c);
          ok = engine_agrees(r, d, c, installed, tree_state::Counting::bitsets) &&
               engine_agrees(r, d, c, installed, tree_state::Counting::lists);
        }
        EXPECT_EQ(mem_allocated, before);
        if (!ok) {
          ++failures;
          ADD_FAILURE() << "data set " << n << ": " << testdata::describe(d, c);
        }
      }
  }
}

// Many individuals, a third of the genotypes missing and many columns:
// the unsure affected counts of a pattern spread over more than 32
// values across the columns, and the same set sizes recur from tree to
// tree.
TEST(Engine, WideUnsureCountsCountLikeTheReference) {
  for (int32_t n = 0; n < 4; ++n) {
    Rng r(4242u + static_cast<uint32_t>(n));
    ref::Data d = testdata::random_data(r, 600);
    for (size_t k = 0; k < d.a1.size(); ++k)
      if (r.chance(35)) d.a1[k] = d.a2[k] = 0;
    ref::Config c = testdata::random_config(r, 1 + n % 2, 0);
    c.min_freq = 2;
    Installed installed(d, c);
    EXPECT_TRUE(engine_agrees(r, d, c, installed, tree_state::Counting::bitsets, 300))
        << "data set " << n << ": " << testdata::describe(d, c).substr(0, 300);
  }
}

// The recessive and allele-count models counted by bitsets and by lists,
// sets of 64 individuals and more included.
TEST(Engine, GenotypeModelsCountEveryColumnLikeTheReference) {
  int32_t failures = 0;
  for (int32_t n = 0; n < 40 && failures < 3; ++n) {
    Rng r(9100u + static_cast<uint32_t>(n));
    const ref::Data d = testdata::random_data(r, r.pick({0, 0, 2, 64, 65, 130}));
    for (int32_t mode = 0; mode < 3; ++mode) {
      ref::Config c = testdata::random_config(r, mode, r.below(2));
      c.genotype_model = 1 + n % 2;
      if (r.chance(50)) c.min_chi2 = tie_threshold(r, d, c);
      const uint64_t before = mem_allocated;
      bool ok;
      {
        Installed installed(d, c);
        ok = engine_agrees(r, d, c, installed, tree_state::Counting::bitsets) &&
             engine_agrees(r, d, c, installed, tree_state::Counting::lists);
      }
      EXPECT_EQ(mem_allocated, before);
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "data set " << n << ": " << testdata::describe(d, c);
      }
    }
  }
}

}  // namespace
