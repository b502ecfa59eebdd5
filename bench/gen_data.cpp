// Writes the synthetic case/control data set of the benchmarks: fenrog
// layout without a title line, one row per individual ("id status
// a/b ..."), markers with 4 alleles, linkage between neighbouring markers
// (haplotypes are mosaics of a few founder haplotypes), missing genotypes
// and a risk haplotype planted among the cases. The generator is seeded,
// so the same arguments always give the same file.
//
// usage: gen_data individuals markers [seed] > file
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rng.h"

namespace {

constexpr int kFounders = 12;
constexpr int kAlleles = 4;
constexpr double kSwitch = 0.03;    // founder switch per marker (recombination)
constexpr double kMutate = 0.01;    // allele replaced at random
constexpr double kMissing = 0.02;   // missing genotype
constexpr double kRiskCase = 0.45;  // a case carries the risk segment on one haplotype
constexpr double kRiskCtrl = 0.10;  // a control carries it
constexpr int kRiskLength = 8;

std::vector<int> haplotype(Rng &rng, const std::vector<std::vector<int>> &founders, int nmarkers) {
  std::vector<int> h(nmarkers);
  int f = rng.below(kFounders);
  for (int m = 0; m < nmarkers; ++m) {
    if (rng.unif() < kSwitch) f = rng.below(kFounders);
    h[m] = rng.unif() < kMutate ? 1 + rng.below(kAlleles) : founders[f][m];
  }
  return h;
}

// A positive whole number of at most max, or 0 when text is not one.
long count_argument(const char *text, long max) {
  char *end = nullptr;
  const long n = strtol(text, &end, 10);
  return end != text && *end == '\0' && n > 0 && n <= max ? n : 0;
}

}  // namespace

int main(int argc, char **argv) {
  constexpr const char *usage = "usage: gen_data individuals markers [seed] > file\n";
  if (argc < 3 || argc > 4) {
    fputs(usage, stderr);
    return 2;
  }
  const int ngenos = static_cast<int>(count_argument(argv[1], 1000000));
  const int nmarkers = static_cast<int>(count_argument(argv[2], 1000000));
  char *seed_end = nullptr;
  Rng rng{argc > 3 ? strtoull(argv[3], &seed_end, 10) : 20261222u};
  if (ngenos == 0 || nmarkers == 0 || (argc > 3 && (seed_end == argv[3] || *seed_end != '\0'))) {
    fputs(usage, stderr);
    return 2;
  }

  std::vector<std::vector<int>> founders(kFounders, std::vector<int>(nmarkers));
  for (auto &f : founders)
    for (auto &a : f) a = 1 + rng.below(kAlleles);
  const int risk_start = nmarkers / 2 - kRiskLength / 2 > 0 ? nmarkers / 2 - kRiskLength / 2 : 0;
  std::vector<int> risk(kRiskLength);
  for (auto &a : risk) a = 1 + rng.below(kAlleles);

  for (int g = 0; g < ngenos; ++g) {
    const bool affected = g % 2 == 1;
    std::vector<int> h1 = haplotype(rng, founders, nmarkers);
    const std::vector<int> h2 = haplotype(rng, founders, nmarkers);
    if (rng.unif() < (affected ? kRiskCase : kRiskCtrl))
      for (int k = 0; k < kRiskLength && risk_start + k < nmarkers; ++k) h1[risk_start + k] = risk[k];
    printf("i%d %c", g + 1, affected ? 'a' : 'c');
    for (int m = 0; m < nmarkers; ++m) {
      if (rng.unif() < kMissing)
        fputs(" 0/0", stdout);
      else
        printf(" %d/%d", h1[m], h2[m]);
    }
    fputc('\n', stdout);
  }
  return 0;
}
