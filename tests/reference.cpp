/*
 * Enumerates by brute force the frequent patterns that begin at one marker and scores them against
 * affection status. Each allowed mask is filled depth first with alleles seen in the data, and a
 * prefix is dropped as soon as too few genotypes can still match it. Completed patterns keep their
 * matching genotypes and weights, so scoring only sums stored weights into a 2 x 2 table and never
 * matches again. Scoring has to come before the contribution counts, which read the flag it sets.
 */
#include "reference.h"

#include <algorithm>
#include <set>

namespace ref {

int32_t weight(const Config &cfg, int32_t copies) {
  switch (cfg.genotype_model) {
    case 1: return copies == 2 ? 1 : 0;
    case 2: return copies;
    default: return copies > 0 ? 1 : 0;
  }
}

int32_t units(const Config &cfg) { return cfg.genotype_model == 2 ? 2 : 1; }

int32_t Data::naff() const {
  return static_cast<int32_t>(std::count_if(status.begin(), status.end(), [](unsigned char s) { return s != 0; }));
}

Table make_table(int32_t A, int32_t C, int32_t ua, int32_t uc, int32_t naff, int32_t nctr,
                 int32_t matching_mode) {
  // Pessimistic matching counts uncertain matches as not matching; the other
  // modes leave them out of the table.
  const bool leave_out = matching_mode != 0;
  Table t;
  t.a = A;
  t.c = C;
  // With A = 6, ua = 2 and naff = 10, b is 2 when uncertain matches are left out and 4 when they
  // count as not matching.
  t.b = naff - A - (leave_out ? ua : 0);
  t.d = nctr - C - (leave_out ? uc : 0);
  const long double a = t.a, b = t.b, c = t.c, d = t.d;
  const long double n = a + b + c + d;
  t.x = a * d - b * c;
  const long double p = (a + c) * (b + d) * (a + b) * (c + d);
  // The table 6, 2, 2, 7 gives x = 38 and 17 * 38 * 38 / 5184, about 4.735. An empty margin makes
  // p zero, and the test avoids dividing by it.
  t.chi2 = p > 0 ? n * (t.x * t.x) / p : 0;
  return t;
}

namespace {

// The mask must not be empty, since both ends are read first.
bool allowed_shape(const Config &cfg, const std::vector<char> &mask) {
  if (mask.front() == 0 || mask.back() == 0) return false;
  int32_t wildcards = 0, gaps = 0, run = 0, longest_run = 0;
  for (const char m : mask) {
    if (m == 0) {
      ++wildcards;
      if (run == 0) ++gaps;
      ++run;
      longest_run = std::max(longest_run, run);
    } else {
      run = 0;
    }
  }
  // Here each wildcard counts, not each run: 1001 needs max_gaps 2, while in the other mode it is
  // one gap of length 2.
  if (cfg.pattern_mode == 1) return wildcards <= cfg.max_gaps;
  // A gap length of 0 still admits single wildcards; only max_gaps 0 forbids them.
  return gaps <= cfg.max_gaps && longest_run <= std::max(1, cfg.max_gap_length);
}

// How one genotype matches a pattern: possibly (at every concrete position it
// carries the allele or is missing, and it counts under the genotype model),
// with how many missing positions, and what it counts.
struct Match {
  bool possible = true;
  int32_t missing = 0;
  int32_t weight = 0;
};

Match match(const Data &data, const Config &cfg, int32_t start, const std::vector<allele_t> &pat, size_t upto,
            int32_t g) {
  Match r;
  // Starts at the maximum so that missing positions never lower it; a genotype missing at every
  // concrete position keeps full weight.
  int32_t copies = 2;
  for (size_t q = 0; q <= upto; ++q) {
    if (pat[q] == ALLELE_WILDCARD) continue;
    const int32_t m = start + static_cast<int32_t>(q);
    if (data.missing(g, m)) {
      ++r.missing;
      continue;
    }
    // Positions are judged separately, without regard to phase: 1/1 then 1/2 against (1 1) gives 2
    // and 1, so one copy.
    const int32_t here = (data.first(g, m) == pat[q] ? 1 : 0) + (data.second(g, m) == pat[q] ? 1 : 0);
    copies = std::min(copies, here);
  }
  r.weight = weight(cfg, copies);
  // Zero weight covers both a mismatch and, under the recessive model, a single copy.
  r.possible = r.weight > 0;
  return r;
}

// A possible match with missing positions counts as a sure match under the
// optimistic mode when there is enough evidence; concrete is the number of
// concrete positions of the pattern.
bool sure(const Config &cfg, int32_t missing, int32_t concrete) {
  if (missing == 0) return true;
  if (cfg.matching_mode != 2) return false;
  // The proportion is taken of one less than the concrete positions. With two concrete and one
  // missing, k is 1, so a limit of 1.0 passes and 0.5 fails. A single missing position gives k = 0
  // and can never be sure.
  const int32_t k = concrete - 1;
  return k + 1 - missing >= cfg.min_matching && missing <= cfg.max_missing &&
         static_cast<long double>(missing) <= static_cast<long double>(cfg.max_missing_prop) * k;
}

// Distinct codes in ascending order. A marker with no genotypes yields an empty list, so no
// pattern can be concrete there.
std::vector<allele_t> alleles_at(const Data &data, int32_t m) {
  std::set<allele_t> s;
  for (int32_t g = 0; g < data.ngenos; ++g)
    if (!data.missing(g, m)) {
      s.insert(data.first(g, m));
      s.insert(data.second(g, m));
    }
  return {s.begin(), s.end()};
}

// Holds references to the data and settings, which must outlive it. Positions in present, mask and
// pat are offsets from start.
struct Enumeration {
  const Data &data;
  const Config &cfg;
  int32_t start;
  std::vector<std::vector<allele_t>> present;  // alleles present per position
  std::vector<char> mask;
  std::vector<allele_t> pat;
  std::vector<Pattern> out;

  // The prefix pat[0..q] (q concrete) is grown further when enough genotypes
  // possibly match it (in the model's units) and at least one of them
  // carries pat[q] at q.
  bool prefix_grows(size_t q) const {
    int32_t possible = 0;
    bool carrier = false;
    for (int32_t g = 0; g < data.ngenos; ++g) {
      const Match mt = match(data, cfg, start, pat, q, g);
      if (!mt.possible) continue;
      possible += mt.weight;
      if (!data.missing(g, start + static_cast<int32_t>(q))) carrier = true;
    }
    // Adding positions can only lower a genotype's weight, so the count test loses no frequent
    // pattern. The carrier test also drops prefixes whose last allele is supported only by missing
    // genotypes.
    return possible >= cfg.min_freq && carrier;
  }

  void evaluate() {
    const auto concrete = static_cast<int32_t>(std::count(mask.begin(), mask.end(), 1));
    Pattern p;
    p.start = start;
    p.alleles = pat;
    int32_t frequency = 0;
    for (int32_t g = 0; g < data.ngenos; ++g) {
      const Match mt = match(data, cfg, start, pat, pat.size() - 1, g);
      if (!mt.possible) continue;
      const bool surely = sure(cfg, mt.missing, concrete);
      (surely ? p.sure : p.unsure).push_back(g);
      (surely ? p.sure_weight : p.unsure_weight).push_back(mt.weight);
      if (surely) frequency += mt.weight;
    }
    // Only sure matches count here, so a prefix that passed the looser growth test can still fail:
    // two possible matches with one sure miss a min_freq of 2.
    if (frequency >= cfg.min_freq) out.push_back(std::move(p));
  }

  void extend(size_t q) {
    if (q == mask.size()) {
      evaluate();
      return;
    }
    if (mask[q] == 0) {
      // A wildcard changes no match, so no growth check is needed.
      pat[q] = ALLELE_WILDCARD;
      extend(q + 1);
      return;
    }
    for (const allele_t e : present[q]) {
      // Overwriting needs no undo, because matching reads pat only up to q.
      pat[q] = e;
      if (prefix_grows(q)) extend(q + 1);
    }
  }
};

}  // namespace

std::vector<std::vector<char>> shapes(const Config &cfg, int32_t start, int32_t nmarkers) {
  std::vector<std::vector<char>> result;
  const int32_t longest = std::min(cfg.max_length, nmarkers - start);
  for (int32_t len = 1; len <= longest; ++len) {
    // Bit q is position q, so 5 at length 3 is 101, while 3 is 110 and is rejected for its open
    // end. The shift needs lengths below 32.
    for (uint32_t bits = 0; bits < (1u << len); ++bits) {
      std::vector<char> mask(static_cast<size_t>(len));
      for (int32_t q = 0; q < len; ++q) mask[static_cast<size_t>(q)] = static_cast<char>((bits >> q) & 1u);
      if (allowed_shape(cfg, mask)) result.push_back(std::move(mask));
    }
  }
  return result;
}

std::vector<Pattern> frequent_patterns(const Data &data, const Config &cfg, int32_t start) {
  Enumeration en{data, cfg, start, {}, {}, {}, {}};
  for (int32_t m = start; m < data.nmarkers && m - start < cfg.max_length; ++m)
    en.present.push_back(alleles_at(data, m));
  for (const auto &mask : shapes(cfg, start, data.nmarkers)) {
    en.mask = mask;
    en.pat.assign(mask.size(), 0);
    en.extend(0);
  }
  // A member is not moved implicitly on return; without the move the list would be copied.
  return std::move(en.out);
}

void score_patterns(std::vector<Pattern> &pats, const Data &data, const Config &cfg,
                    const unsigned char *status_vector) {
  const int32_t naff = data.naff();
  for (Pattern &p : pats) {
    // Resetting lets the same patterns be scored again for another status vector.
    p.A = p.C = p.ua = p.uc = 0;
    for (size_t k = 0; k < p.sure.size(); ++k) (status_vector[p.sure[k]] != 0 ? p.A : p.C) += p.sure_weight[k];
    for (size_t k = 0; k < p.unsure.size(); ++k)
      (status_vector[p.unsure[k]] != 0 ? p.ua : p.uc) += p.unsure_weight[k];
    // Under allele counts each individual adds two units, so the margins double to match the
    // weights.
    const int32_t u = units(cfg);
    p.table = make_table(p.A, p.C, p.ua, p.uc, u * naff, u * (data.ngenos - naff), cfg.matching_mode);
    // Equality with min_chi2 passes, and positive_only rejects only a negative x, not zero.
    p.strong = !(cfg.positive_only != 0 && p.table.x < 0) && p.table.chi2 >= cfg.min_chi2;
  }
}

std::vector<Pattern> frequent_patterns(const Data &data, const Config &cfg, int32_t start,
                                       const unsigned char *status_vector) {
  std::vector<Pattern> pats = frequent_patterns(data, cfg, start);
  score_patterns(pats, data, cfg, status_vector);
  return pats;
}

std::vector<int32_t> contributions(const std::vector<Pattern> &pats, int32_t max_length) {
  std::vector<int32_t> counters(static_cast<size_t>(max_length), 0);
  for (const Pattern &p : pats) {
    if (!p.strong) continue;
    // Wildcard positions count too: (1) and (1 * 1) give 2, 1, 1. No pattern may be longer than
    // max_length, or the index runs past the counters.
    for (size_t k = 0; k < p.alleles.size(); ++k) ++counters[k];
  }
  return counters;
}

}  // namespace ref
