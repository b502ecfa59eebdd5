// A PLINK text fileset and the analysis of what it read: the input gives
// the .map and the .ped texts.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  write_input("fs.map", provider.ConsumeRandomLengthString());
  write_input("fs.ped", provider.ConsumeRemainingBytesAsString());
  std::vector<std::string> args = ANALYSIS;
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  args.insert(args.end(), {"--file", "fs"});
  run_capped(args);
  return 0;
}
