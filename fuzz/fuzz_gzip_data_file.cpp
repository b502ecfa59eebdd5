// A gzip-compressed data file (fenrog layout, title line) and the analysis
// of what it read: the input is the compressed file, so that damaged
// streams are tried as well.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  write_input("d.txt.gz", data, size);
  std::vector<std::string> args = ANALYSIS;
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  args.push_back("d.txt.gz");
  run_capped(args);
  return 0;
}
