// Randomized agreement of the pattern tree (scores and pattern search) with
// the reference enumeration, over many small seeded data sets and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "reference.h"

namespace {

// Deterministic choices from a seeded generator (modulo, so the sequence
// does not depend on the library's distributions).
struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int32_t below(int32_t n) { return static_cast<int32_t>(gen() % static_cast<uint32_t>(n)); }
  int32_t between(int32_t lo, int32_t hi) { return lo + below(hi - lo + 1); }
  bool chance(int32_t percent) { return below(100) < percent; }
  template <class T>
  T pick(std::initializer_list<T> values) {
    return *(values.begin() + below(static_cast<int32_t>(values.size())));
  }
};

allele_t lettered(char c1, char c2) {
  return static_cast<allele_t>(32768 + 256 * static_cast<unsigned char>(c1) + static_cast<unsigned char>(c2));
}

// The allele codes of one marker: numbered (small or large) or lettered,
// mixed at some markers so that unsigned order matters; n is at most 6.
std::vector<allele_t> marker_alleles(Rng &r, int32_t n) {
  static const char letters[] = "AbCdeFgz";
  std::vector<allele_t> codes;
  const int32_t style = r.below(4);
  while (static_cast<int32_t>(codes.size()) < n) {
    allele_t c = 0;
    switch (style == 3 ? r.below(3) : style) {
      case 0: c = static_cast<allele_t>(r.between(1, 6)); break;
      case 1: c = static_cast<allele_t>(r.pick({7, 99, 255, 256, 1000, 12345, 30000, 32767})); break;
      default: c = lettered(letters[r.below(8)], r.pick({'\0', '1', '+', 'x'})); break;
    }
    if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
  }
  return codes;
}

// Genotypes from a few founder haplotypes, copied with mutation and
// occasional recombination, so that neighbouring markers are linked.
// Carriers of founder 0 are more often affected.
ref::Data random_data(Rng &r) {
  ref::Data d;
  d.ngenos = r.between(6, 40);
  d.nmarkers = r.between(3, 9);
  std::vector<std::vector<allele_t>> codes;
  for (int32_t m = 0; m < d.nmarkers; ++m) codes.push_back(marker_alleles(r, r.between(1, 4)));
  const int32_t nfounders = r.between(2, 4);
  std::vector<std::vector<int32_t>> founders(static_cast<size_t>(nfounders));
  for (auto &f : founders)
    for (int32_t m = 0; m < d.nmarkers; ++m) f.push_back(r.below(static_cast<int32_t>(codes[m].size())));
  const int32_t mutation = r.pick({0, 5, 15, 30});
  const int32_t missing = r.pick({0, 0, 5, 15, 30});
  const auto size = static_cast<size_t>(d.ngenos) * d.nmarkers;
  d.a1.assign(size, 0);
  d.a2.assign(size, 0);
  for (int32_t g = 0; g < d.ngenos; ++g) {
    int32_t hap[2][9];
    bool carrier = false;
    for (auto &h : hap) {
      int32_t f = r.below(nfounders);
      carrier = carrier || f == 0;
      for (int32_t m = 0; m < d.nmarkers; ++m) {
        if (r.chance(10)) f = r.below(nfounders);
        h[m] = r.chance(mutation) ? r.below(static_cast<int32_t>(codes[m].size())) : founders[f][m];
      }
    }
    for (int32_t m = 0; m < d.nmarkers; ++m) {
      if (r.chance(missing)) continue;  // 0/0
      const allele_t x = codes[m][hap[0][m]], y = codes[m][hap[1][m]];
      d.a1[g * d.nmarkers + m] = std::min(x, y);
      d.a2[g * d.nmarkers + m] = std::max(x, y);
    }
    d.status.push_back(r.chance(carrier ? 70 : 30) ? 1 : 0);
  }
  if (r.chance(15)) {  // a marker where every genotype is missing
    const int32_t m = r.below(d.nmarkers);
    for (int32_t g = 0; g < d.ngenos; ++g) d.a1[g * d.nmarkers + m] = d.a2[g * d.nmarkers + m] = 0;
  }
  d.status[0] = 1;  // at least one case and one control
  d.status[1] = 0;
  return d;
}

ref::Config random_config(Rng &r, int32_t matching_mode, int32_t pattern_mode) {
  ref::Config c;
  c.matching_mode = matching_mode;
  c.pattern_mode = pattern_mode;
  c.max_length = r.pick({1, 2, 3, 4, 5, 6});
  c.max_gaps = r.pick({0, 1, 1, 2, 3});
  c.max_gap_length = r.pick({0, 1, 2, 3});
  c.min_freq = r.pick({1, 2, 2, 3, 4, 6});
  c.min_chi2 = r.pick({0.0, 0.5, 1.0, 2.0, 3.841, 6.635});
  c.positive_only = r.pick({0, 1});
  c.min_matching = r.pick({1, 1, 1, 2, 3});
  c.max_missing = r.pick({0, 1, 1, 2, 3});
  c.max_missing_prop = r.pick({0.0, 0.34, 0.5, 1.0, 1.0, 1.0});
  return c;
}

std::string describe(const ref::Data &d, const ref::Config &c) {
  std::ostringstream o;
  o << "max_length " << c.max_length << " max_gaps " << c.max_gaps << " max_gap_length " << c.max_gap_length
    << " pattern_mode " << c.pattern_mode << " matching_mode " << c.matching_mode << " min_freq " << c.min_freq
    << " min_chi2 " << c.min_chi2 << " positive_only " << c.positive_only << " min_matching " << c.min_matching
    << " max_missing " << c.max_missing << " max_missing_prop " << c.max_missing_prop << "\n";
  for (int32_t g = 0; g < d.ngenos; ++g) {
    o << (d.status[g] ? 'a' : 'c');
    for (int32_t m = 0; m < d.nmarkers; ++m) o << ' ' << d.first(g, m) << '/' << d.second(g, m);
    o << "\n";
  }
  return o.str();
}

// The data set and the settings installed in the program's globals for the
// lifetime of the object; the earlier values come back afterwards.
class Installed {
 public:
  Installed(const ref::Data &d, const ref::Config &c) {
    install_genotypes(d.ngenos, d.nmarkers, d.a1.data(), d.a2.data(), d.status.data());
    max_length = c.max_length;
    max_gaps = c.max_gaps;
    max_gap_length = c.max_gap_length;
    pattern_mode = c.pattern_mode;
    matching_mode = c.matching_mode;
    min_freq = c.min_freq;
    min_chi2 = c.min_chi2;
    positive_only = c.positive_only;
    min_matching = c.min_matching;
    max_missing = c.max_missing;
    max_missing_prop = c.max_missing_prop;
  }
  ~Installed() {
    dispose_data();
    ngenos = saved_ngenos_;
    nmarkers = saved_nmarkers_;
    naff = saved_naff_;
    nctr = saved_nctr_;
    max_length = saved_max_length_;
    max_gaps = saved_max_gaps_;
    max_gap_length = saved_max_gap_length_;
    pattern_mode = saved_pattern_mode_;
    matching_mode = saved_matching_mode_;
    min_freq = saved_min_freq_;
    min_chi2 = saved_min_chi2_;
    positive_only = saved_positive_only_;
    min_matching = saved_min_matching_;
    max_missing = saved_max_missing_;
    max_missing_prop = saved_max_missing_prop_;
    pattern_list_size = saved_pattern_list_size_;
  }
  Installed(const Installed &) = delete;
  Installed &operator=(const Installed &) = delete;

 private:
  int32_t saved_ngenos_ = ngenos, saved_nmarkers_ = nmarkers, saved_naff_ = naff, saved_nctr_ = nctr;
  int32_t saved_max_length_ = max_length, saved_max_gaps_ = max_gaps, saved_max_gap_length_ = max_gap_length;
  int32_t saved_pattern_mode_ = pattern_mode, saved_matching_mode_ = matching_mode, saved_min_freq_ = min_freq;
  double saved_min_chi2_ = min_chi2;
  int32_t saved_positive_only_ = positive_only, saved_min_matching_ = min_matching;
  int32_t saved_max_missing_ = max_missing;
  double saved_max_missing_prop_ = max_missing_prop;
  int32_t saved_pattern_list_size_ = pattern_list_size;
};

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
bool scores_agree(Rng &r, const ref::Data &d, const ref::Config &c) {
  const auto vectors = status_vectors(r, d);
  const auto L = static_cast<size_t>(c.max_length);
  alloc_tree();
  bool ok = true;
  for (int32_t i = 0; i < d.nmarkers && ok; ++i) {
    build_tree(i);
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
      calculate_scores(vectors[v].data(), ptrs.data());
      for (size_t k = 0; k < L; ++k) {
        const int32_t want = expected[k] + (k + 1 < L ? 1000 + static_cast<int32_t>(7 * k) : 0);
        if (counters[k] != want) {
          ADD_FAILURE() << "marker " << i << ", status vector " << v << ", counter " << k << ": expected " << want
                        << ", got " << counters[k];
          ok = false;
        }
      }
    }
    free_patterns();
  }
  free_tree();
  return ok;
}

using PatternKey = std::pair<int32_t, std::vector<allele_t>>;

// Runs the pattern search over all markers with the observed status and
// compares the list and the totals with the reference.
bool pattern_list_agrees(const ref::Data &d, const ref::Config &c, int32_t list_size) {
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

  pattern_list_size = list_size;
  alloc_pattern_list();
  for (int32_t i = 0; i < d.nmarkers; ++i) find_patterns(i, status);
  finalize_pattern_list();
  bool ok = nallpatterns == nall && npatterns == static_cast<int32_t>(values.size()) &&
            pattern_list_size == static_cast<int32_t>(listed);
  EXPECT_EQ(nallpatterns, nall);
  EXPECT_EQ(npatterns, static_cast<int32_t>(values.size()));
  EXPECT_EQ(pattern_list_size, static_cast<int32_t>(listed));
  std::vector<PatternKey> seen;
  for (int32_t k = 0; ok && k < pattern_list_size; ++k) {
    const ListedPattern *lp = get_pattern(k);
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
  free_pattern_list();
  return ok;
}

// Installs the data set and the settings, runs both comparisons and checks
// that the tree gave back all its memory.
bool agrees(Rng &r, const ref::Data &d, const ref::Config &c, int32_t list_size) {
  const uint64_t before = mem_allocated;
  bool ok = true;
  {
    const Installed installed(d, c);
    ok = scores_agree(r, d, c) && pattern_list_agrees(d, c, list_size);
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
