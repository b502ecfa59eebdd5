// A VCF or BCF file (plain or compressed) with its phenotype file, and the
// analysis of what they gave: the input gives the phenotype text and the
// VCF bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  write_input("ph.txt", provider.ConsumeRandomLengthString());
  write_input("v.vcf", provider.ConsumeRemainingBytesAsString());
  std::vector<std::string> args = ANALYSIS;
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  args.insert(args.end(), {"--vcf", "v.vcf", "--pheno", "ph.txt"});
  run_capped(args);
  return 0;
}
