// Seeded random data sets and settings for the tests that compare the
// pattern tree and the scoring engine with the reference enumeration, and
// the installation of one in the program's globals.
#pragma once

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference.h"

namespace testdata {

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

inline allele_t lettered(char c1, char c2) {
  return static_cast<allele_t>(32768 + 256 * static_cast<unsigned char>(c1) + static_cast<unsigned char>(c2));
}

// The allele codes of one marker: numbered (small or large) or lettered,
// mixed at some markers so that unsigned order matters; n is at most 6.
inline std::vector<allele_t> marker_alleles(Rng &r, int32_t n) {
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
// Carriers of founder 0 are more often affected. ngenos: the number of
// individuals (at least 2), or 0 for a random one of 6 to 40.
inline ref::Data random_data(Rng &r, int32_t ngenos = 0) {
  ref::Data d;
  d.ngenos = ngenos > 0 ? ngenos : r.between(6, 40);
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

inline ref::Config random_config(Rng &r, int32_t matching_mode, int32_t pattern_mode) {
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

inline std::string describe(const ref::Data &d, const ref::Config &c) {
  std::ostringstream o;
  o << "max_length " << c.max_length << " max_gaps " << c.max_gaps << " max_gap_length " << c.max_gap_length
    << " pattern_mode " << c.pattern_mode << " matching_mode " << c.matching_mode << " min_freq " << c.min_freq
    << " min_chi2 " << c.min_chi2 << " positive_only " << c.positive_only << " min_matching " << c.min_matching
    << " max_missing " << c.max_missing << " max_missing_prop " << c.max_missing_prop << " genotype_model "
    << c.genotype_model << "\n";
  for (int32_t g = 0; g < d.ngenos; ++g) {
    o << (d.status[g] ? 'a' : 'c');
    for (int32_t m = 0; m < d.nmarkers; ++m) o << ' ' << d.first(g, m) << '/' << d.second(g, m);
    o << "\n";
  }
  return o.str();
}

// The settings of a reference configuration and the data set, as the
// program's engine takes them.
class Installed {
 public:
  Installed(const ref::Data &d, const ref::Config &c) {
    Settings &s = settings_;
    s.mining.max_length = c.max_length;
    s.mining.max_gaps = c.max_gaps;
    s.mining.max_gap_length = c.max_gap_length;
    s.mining.pattern_mode = static_cast<PatternMode>(c.pattern_mode);
    s.missing.matching_mode = static_cast<MatchingMode>(c.matching_mode);
    s.mining.min_freq = c.min_freq;
    s.mining.min_chi2 = c.min_chi2;
    s.mining.positive_only = c.positive_only != 0;
    s.missing.min_matching = c.min_matching;
    s.missing.max_missing = c.max_missing;
    s.missing.max_missing_prop = c.max_missing_prop;
    s.mining.genotype_model = static_cast<GenotypeModel>(c.genotype_model);
    fill_genotypes(data_, s, d.ngenos, d.nmarkers, d.a1.data(), d.a2.data(), d.status.data());
  }
  Installed(const Installed &) = delete;
  Installed &operator=(const Installed &) = delete;
  Settings &settings() { return settings_; }
  const Dataset &data() const { return data_; }

 private:
  Settings settings_;
  Dataset data_;
};

}  // namespace testdata
