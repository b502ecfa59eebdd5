// Writes a synthetic PLINK binary fileset PREFIX.bed/.bim/.fam (SNP-major)
// for the input benchmarks: biallelic markers with allele frequencies
// from 0.05 to 0.5, 1 % missing genotypes, half the individuals cases.
// The generator is seeded, so the same arguments give the same files.
//
// With a chromosome count the markers are spread in order over
// chromosomes 1, 2, ... in near-equal runs, each run's positions from
// 1000 on.
//
// usage: gen_bed individuals markers prefix [seed [chromosomes]]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rng.h"

namespace {

long positive(const char *text) {
  char *end;
  const long v = strtol(text, &end, 10);
  return *end == '\0' && v > 0 ? v : -1;
}

FILE *create(const std::string &name) {
  FILE *f = fopen(name.c_str(), "wb");
  if (f == nullptr) {
    fprintf(stderr, "gen_bed: cannot write %s\n", name.c_str());
    exit(1);
  }
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  const long n = argc >= 4 ? positive(argv[1]) : -1;
  const long m = argc >= 4 ? positive(argv[2]) : -1;
  const long seed = argc >= 5 ? positive(argv[4]) : 1;
  const long chromosomes = argc >= 6 ? positive(argv[5]) : 1;
  if (n < 0 || m < 0 || seed < 0 || chromosomes < 0 || chromosomes > m) {
    fputs("usage: gen_bed individuals markers prefix [seed [chromosomes]] (positive numbers, at most one "
          "chromosome a marker)\n",
          stderr);
    return 2;
  }
  const std::string prefix = argv[3];
  Rng rng{static_cast<uint64_t>(seed)};
  FILE *fam = create(prefix + ".fam");
  for (long g = 0; g < n; ++g) fprintf(fam, "f%ld i%ld 0 0 0 %d\n", g, g, g % 2 == 0 ? 2 : 1);
  fclose(fam);
  FILE *bim = create(prefix + ".bim");
  static const char kBases[] = "ACGT";
  long first_of_chromosome = 0;
  for (long k = 0; k < m; ++k) {
    const int a = static_cast<int>(rng.next() % 4);
    const int b = (a + 1 + static_cast<int>(rng.next() % 3)) % 4;
    const long chromosome = k * chromosomes / m + 1;
    if (k == 0 || chromosome != (k - 1) * chromosomes / m + 1) first_of_chromosome = k;
    fprintf(bim, "%ld\tsnp%ld\t0\t%ld\t%c\t%c\n", chromosome, k + 1, 1000 * (k - first_of_chromosome + 1),
            kBases[a], kBases[b]);
  }
  fclose(bim);
  FILE *bed = create(prefix + ".bed");
  fputs("\x6c\x1b\x01", bed);
  std::vector<unsigned char> column(static_cast<size_t>((n + 3) / 4));
  for (long k = 0; k < m; ++k) {
    const double p = 0.05 + 0.45 * rng.unif();
    std::fill(column.begin(), column.end(), 0);
    for (long g = 0; g < n; ++g) {
      unsigned code;  // 00 hom. allele 1, 01 missing, 10 heterozygous, 11 hom. allele 2
      if (rng.unif() < 0.01) {
        code = 1;
      } else {
        const int copies = (rng.unif() < p) + (rng.unif() < p);
        code = copies == 0 ? 0 : copies == 1 ? 2 : 3;
      }
      column[static_cast<size_t>(g / 4)] |= static_cast<unsigned char>(code << (2 * (g % 4)));
    }
    fwrite(column.data(), 1, column.size(), bed);
  }
  fclose(bed);
  return 0;
}
