// Randomized agreement of the pattern tree (scores and pattern search) with
// the reference enumeration, over many small seeded data sets and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "mining/tree.h"
#include "random_data.h"
#include "reference.h"

namespace {

using testdata::describe;
using testdata::Installed;
using testdata::random_config;
using testdata::random_data;
using testdata::Rng;


// The status vectors each tree is scored with: the observed one, two
// permutations of it (affected marked by other non-zero bytes), and the
// observed one again, which must give the same counts as the first time.
std::vector<std::vector<unsigned char>> status_vectors(Rng &r, const ref::Data &d) {
  std::vector<std::vector<unsigned char>> v{d.status};
  for (const unsigned char mark : {1, 200}) {
    std::vector<unsigned char> p = d.status;
    for (size_t k = p.size(); k > 1; --k) std::swap(p[k - 1], p[static_cast<size_t>(r.below(static_cast<int32_t>(k)))]);
    for (auto &s : p) s = s ? mark : 0;
    v.push_back(p);
  }
  v.push_back(d.status);
  return v;
}

// Scores every marker's tree with every status vector and compares the
// counters with the reference.  Returns false at the first disagreement.
bool scores_agree(Rng &r, const ref::Data &d, const ref::Config &c, Installed &installed) {
  const auto vectors = status_vectors(r, d);
  const auto L = static_cast<size_t>(c.max_length);
  tree_state::PatternTree tree(installed.settings(), installed.data());
  bool ok = true;
  for (int32_t i = 0; i < d.nmarkers && ok; ++i) {
    tree.build_tree(i);
    std::vector<ref::Pattern> pats = ref::frequent_patterns(d, c, i);
    for (size_t v = 0; v < vectors.size() && ok; ++v) {
      ref::score_patterns(pats, d, c, vectors[v].data());
      const auto expected = ref::contributions(pats, c.max_length);
      std::vector<int32_t> counters(L);
      std::vector<int32_t *> ptrs(L);
      for (size_t k = 0; k < L; ++k) {
        counters[k] = 1000 + static_cast<int32_t>(7 * k);
        ptrs[k] = &counters[k];
      }
      tree.calculate_scores(vectors[v].data(), ptrs.data());
      for (size_t k = 0; k < L; ++k) {
        const int32_t want = expected[k] + (k + 1 < L ? 1000 + static_cast<int32_t>(7 * k) : 0);
        if (counters[k] != want) {
          ADD_FAILURE() << "marker " << i << ", status vector " << v << ", counter " << k << ": expected " << want
                        << ", got " << counters[k];
          ok = false;
        }
      }
    }
    tree.free_patterns();
  }
  return ok;
}

using PatternKey = std::pair<int32_t, std::vector<allele_t>>;

// The observed status as a table of one column.
StatusTable observed_table(const ref::Data &d) {
  StatusTable table;
  table.nwords = bitset_words(d.ngenos);
  table.ncolumns = 1;
  table.bits = static_cast<bitword_t *>(calloc_c(array_bytes(static_cast<size_t>(table.nwords), sizeof(bitword_t))));
  for (int32_t g = 0; g < d.ngenos; ++g)
    if (d.status[static_cast<size_t>(g)] != 0) bitset_insert(table.bits, g);
  index_by_individual(table, d.ngenos);
  return table;
}

// How a tree is counted for the pattern search: by its genotype lists
// alone, or after scoring (by the sets prepared for that).
enum class SearchAfter { growth, scoring };

// Runs the pattern search over all markers with the observed status and
// compares the list and the totals with the reference.
bool pattern_list_agrees(const ref::Data &d, const ref::Config &c, Installed &installed, int32_t list_size,
                         SearchAfter after) {
  std::map<PatternKey, ref::Pattern> strong;
  std::vector<double> values;
  int32_t nall = 0;
  for (int32_t i = 0; i < d.nmarkers; ++i)
    for (ref::Pattern &p : ref::frequent_patterns(d, c, i, d.status.data())) {
      ++nall;
      if (!p.strong) continue;
      values.push_back(static_cast<double>(p.table.chi2));
      strong.emplace(PatternKey{p.start, p.alleles}, std::move(p));
    }
  std::sort(values.begin(), values.end(), std::greater<>());
  const auto listed = std::min(static_cast<size_t>(list_size), values.size());

  installed.settings().output.pattern_list_size = list_size;
  PatternList list(list_size, c.max_length);
  tree_state::PatternTree tree(installed.settings(), installed.data());
  StatusTable table = observed_table(d);
  std::vector<int32_t> counts(static_cast<size_t>(c.max_length));
  for (int32_t i = 0; i < d.nmarkers; ++i) {
    tree.build_tree(i);
    if (after == SearchAfter::scoring) tree.score_columns(table, counts.data());
    tree.count_patterns(installed.data().status());
    MarkerOffers offers;
    tree.find_patterns(offers);
    tree.free_patterns();
    offers.replay(list);
  }
  list.finish();
  free_status_table(table);
  bool ok = list.frequent() == nall && list.strong() == static_cast<int32_t>(values.size()) &&
            list.size() == static_cast<int32_t>(listed);
  EXPECT_EQ(list.frequent(), nall);
  EXPECT_EQ(list.strong(), static_cast<int32_t>(values.size()));
  EXPECT_EQ(list.size(), static_cast<int32_t>(listed));
  std::vector<PatternKey> seen;
  for (int32_t k = 0; ok && k < list.size(); ++k) {
    const ListedPattern *lp = &list[k];
    const PatternKey key{lp->start, std::vector<allele_t>(lp->alleles, lp->alleles + lp->length)};
    const auto it = strong.find(key);
    if (it == strong.end() || std::find(seen.begin(), seen.end(), key) != seen.end()) {
      ADD_FAILURE() << "listed pattern " << k << " at marker " << lp->start << " of length " << lp->length
                    << (it == strong.end() ? " is not strongly associated" : " is listed twice");
      ok = false;
      break;
    }
    seen.push_back(key);
    const ref::Table &t = it->second.table;
    const bool same = lp->chi2 == values[static_cast<size_t>(k)] && lp->chi2 == static_cast<double>(t.chi2) &&
                      lp->aff_with == t.a && lp->aff_without == t.b && lp->ctr_with == t.c &&
                      lp->ctr_without == t.d;
    if (!same) {
      ADD_FAILURE() << "listed pattern " << k << " at marker " << lp->start << " of length " << lp->length
                    << ": expected chi2 " << values[static_cast<size_t>(k)] << " (own " << static_cast<double>(t.chi2)
                    << ") table " << t.a << ' ' << t.b << ' ' << t.c << ' ' << t.d << ", got " << lp->chi2 << " table "
                    << lp->aff_with << ' ' << lp->aff_without << ' ' << lp->ctr_with << ' ' << lp->ctr_without;
      ok = false;
    }
  }
  return ok;
}

// Installs the data set and the settings, runs both comparisons and checks
// that the tree gave back all its memory.
bool agrees(Rng &r, const ref::Data &d, const ref::Config &c, int32_t list_size) {
  const uint64_t before = mem_allocated;
  bool ok = true;
  {
    Installed installed(d, c);
    ok = scores_agree(r, d, c, installed) && pattern_list_agrees(d, c, installed, list_size, SearchAfter::growth) &&
         pattern_list_agrees(d, c, installed, list_size, SearchAfter::scoring);
  }
  EXPECT_EQ(mem_allocated, before);
  if (!ok) ADD_FAILURE() << "pattern list size " << list_size << ", " << describe(d, c);
  return ok;
}

ref::Data fixture(int32_t nmarkers, const std::vector<const char *> &rows) {
  // One row per genotype: the status ('a' or 'c'), then a pair per marker,
  // each written as two digits (00 missing).
  ref::Data d;
  d.nmarkers = nmarkers;
  for (const char *row : rows) {
    d.status.push_back(row[0] == 'a' ? 1 : 0);
    for (int32_t m = 0; m < nmarkers; ++m) {
      const auto x = static_cast<allele_t>(row[2 + 3 * m] - '0'), y = static_cast<allele_t>(row[3 + 3 * m] - '0');
      d.a1.push_back(std::min(x, y));
      d.a2.push_back(std::max(x, y));
    }
    ++d.ngenos;
  }
  return d;
}

TEST(TreeReference, EdgeCaseFixtures) {
  const std::vector<ref::Data> fixtures = {
      // Missing and heterozygous groups next to the homozygous ones.
      fixture(2, {"a 11 12", "a 12 22", "c 22 00", "c 00 11"}),
      // Every genotype missing at the first marker.
      fixture(3, {"a 00 11 12", "a 00 12 22", "c 00 22 11", "c 00 11 11"}),
      // Allele 1 only in heterozygous genotypes.
      fixture(3, {"a 12 13 11", "a 13 12 11", "a 14 11 23", "c 23 11 13", "c 24 22 11", "c 12 00 11"}),
      // Patterns that need a wildcard to stay frequent.
      fixture(4, {"a 11 22 11 12", "a 11 33 11 12", "c 11 44 11 22", "c 22 22 22 11", "a 11 00 11 12"}),
  };
  Rng r(99);
  for (const ref::Data &d : fixtures)
    for (int32_t mode = 0; mode < 3; ++mode)
      for (int32_t pmode = 0; pmode < 2; ++pmode)
        for (const int32_t freq : {1, 2, 3}) {
          ref::Config c;
          c.matching_mode = mode;
          c.pattern_mode = pmode;
          c.max_length = 4;
          c.max_gaps = 2;
          c.max_gap_length = 1;
          c.min_freq = freq;
          c.min_chi2 = 0;
          c.positive_only = freq % 2;
          c.min_matching = 1;
          c.max_missing = 1;
          c.max_missing_prop = 0.5;
          if (!agrees(r, d, c, 3)) return;
        }
}

constexpr int32_t kDataSets = 80;

TEST(TreeReference, ScoresAndPatternListAgreeOnRandomData) {
  int32_t configs = 0, failures = 0;
  for (int32_t n = 0; n < kDataSets && failures < 3; ++n) {
    Rng r(1234u + static_cast<uint32_t>(n));
    const ref::Data d = random_data(r);
    for (int32_t mode = 0; mode < 3; ++mode)
      for (int32_t pmode = 0; pmode < 2; ++pmode) {
        const ref::Config c = random_config(r, mode, pmode);
        const int32_t list_size = r.pick({1, 2, 5, 200});
        ++configs;
        if (!agrees(r, d, c, list_size)) {
          ++failures;
          ADD_FAILURE() << "in data set " << n;
        }
      }
  }
  EXPECT_EQ(failures, 0) << "after " << configs << " settings";
}

}  // namespace

namespace {

// The recessive and allele-count models against the reference, on the
// fixtures and on random data, under every missing-data and pattern mode.
TEST(TreeReference, GenotypeModelsAgreeWithTheReference) {
  const std::vector<ref::Data> fixtures = {
      // Homozygous, heterozygous and missing genotypes of one allele at both markers.
      fixture(2, {"a 11 11", "a 11 12", "a 12 11", "c 12 12", "c 00 11", "a 11 00", "c 22 11"}),
      // Allele 1 only in heterozygous genotypes at the first marker.
      fixture(3, {"a 12 13 11", "a 13 12 11", "a 14 11 23", "c 23 11 13", "c 24 22 11", "c 12 00 11"}),
  };
  int32_t failures = 0;
  for (const int32_t model : {1, 2}) {
    Rng r(5150u + static_cast<uint32_t>(model));
    for (const ref::Data &d : fixtures)
      for (int32_t mode = 0; mode < 3; ++mode)
        for (const int32_t freq : {1, 2, 3}) {
          ref::Config c;
          c.genotype_model = model;
          c.matching_mode = mode;
          c.max_length = 3;
          c.max_gaps = 1;
          c.max_gap_length = 1;
          c.min_freq = freq;
          c.positive_only = freq % 2;
          c.min_matching = 1;
          c.max_missing = 1;
          c.max_missing_prop = 0.5;
          if (!agrees(r, d, c, 3)) ++failures;
        }
    for (int32_t n = 0; n < 40 && failures < 3; ++n) {
      const ref::Data d = random_data(r);
      for (int32_t mode = 0; mode < 3; ++mode) {
        ref::Config c = random_config(r, mode, r.below(2));
        c.genotype_model = model;
        if (!agrees(r, d, c, r.pick({1, 5, 200}))) ++failures;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
