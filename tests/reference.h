// Straightforward enumeration of the patterns of a data set, written from
// the definition of a pattern alone and independent of the pattern tree.
// It is slow (every pattern is checked against every genotype) and only
// meant for small data sets in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"

namespace ref {

// A data set: genotype pairs, individual-major, the smaller code first;
// a missing genotype is 0/0.  status: non-zero = affected.
struct Data {
  int32_t ngenos = 0;
  int32_t nmarkers = 0;
  std::vector<allele_t> a1;
  std::vector<allele_t> a2;
  std::vector<unsigned char> status;

  allele_t first(int32_t g, int32_t m) const { return a1[static_cast<size_t>(g) * nmarkers + m]; }
  allele_t second(int32_t g, int32_t m) const { return a2[static_cast<size_t>(g) * nmarkers + m]; }
  bool missing(int32_t g, int32_t m) const { return first(g, m) == ALLELE_MISSING; }
  bool carries(int32_t g, int32_t m, allele_t e) const { return first(g, m) == e || second(g, m) == e; }
  int32_t naff() const;
  int32_t nctr() const { return ngenos - naff(); }
};

// The settings that decide which patterns exist and how they are scored.
struct Config {
  int32_t max_length = 1;
  int32_t max_gaps = 0;
  int32_t max_gap_length = 0;
  int32_t pattern_mode = 0;   // 0 gaps, 1 wildcards
  int32_t matching_mode = 1;  // 0 pessimistic, 1 conservative, 2 optimistic
  int32_t min_freq = 2;
  double min_chi2 = 0.0;
  int32_t positive_only = 1;
  int32_t min_matching = 1;
  int32_t max_missing = 0;
  double max_missing_prop = 0.0;
  int32_t genotype_model = 0;  // 0 carrier, 1 recessive, 2 allele counts
};

// What an individual carrying `copies` copies of a pattern (the least
// number of the pattern's allele at its non-missing positions) counts in a
// table under the genotype model: 1 as a carrier, 1 with both copies under
// the recessive model, its copies under allele counts.
int32_t weight(const Config &cfg, int32_t copies);
// Individuals or chromosomes: the units of one individual in a table.
int32_t units(const Config &cfg);

// The 2 x 2 table of a pattern and its statistic.
struct Table {
  int32_t a = 0, b = 0, c = 0, d = 0;
  long double x = 0;     // a*d - b*c
  long double chi2 = 0;  // Pearson's chi-squared, 0 when a margin is empty
};

// Table of a pattern with A, C surely matching affected/control genotypes
// and ua, uc possibly but not surely matching ones (all in table units,
// naff and nctr too).
Table make_table(int32_t A, int32_t C, int32_t ua, int32_t uc, int32_t naff, int32_t nctr,
                 int32_t matching_mode);

// One frequent pattern.
struct Pattern {
  int32_t start = 0;
  std::vector<allele_t> alleles;  // ALLELE_WILDCARD at wildcard positions
  std::vector<int32_t> sure;      // genotypes that surely match
  std::vector<int32_t> unsure;    // genotypes that possibly but not surely match
  std::vector<int32_t> sure_weight, unsure_weight;  // what each of them counts
  // Counted for one status vector by score_patterns:
  int32_t A = 0, C = 0, ua = 0, uc = 0;
  Table table;
  bool strong = false;  // strongly associated
};

// Every allowed shape (1 = concrete, 0 = wildcard) of a pattern starting at
// marker start, shortest first.
std::vector<std::vector<char>> shapes(const Config &cfg, int32_t start, int32_t nmarkers);

// Every frequent pattern starting at marker start, not yet counted.
std::vector<Pattern> frequent_patterns(const Data &data, const Config &cfg, int32_t start);

// Counts and evaluates the patterns for a status vector (one byte per
// genotype, non-zero = affected; it must have as many affected entries as
// data.status).
void score_patterns(std::vector<Pattern> &pats, const Data &data, const Config &cfg,
                    const unsigned char *status_vector);

// Both of the above.
std::vector<Pattern> frequent_patterns(const Data &data, const Config &cfg, int32_t start,
                                       const unsigned char *status_vector);

// Counter k: number of strongly associated patterns among pats that cover
// position k (k = 0 .. max_length - 1).
std::vector<int32_t> contributions(const std::vector<Pattern> &pats, int32_t max_length);

}  // namespace ref
