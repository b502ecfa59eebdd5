// A PLINK binary fileset and the analysis of what it read: the input gives
// the .fam and .bim texts and the .bed bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  write_input("fs.fam", provider.ConsumeRandomLengthString());
  write_input("fs.bim", provider.ConsumeRandomLengthString());
  write_input("fs.bed", provider.ConsumeRemainingBytesAsString());
  std::vector<std::string> args = ANALYSIS;
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  args.insert(args.end(), {"--bfile", "fs"});
  run_capped(args);
  return 0;
}
