// Parameter files: the input is the file, read with -P before a small data
// file, which is then analysed with the settings it gave.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = [] {
    write_input("d.txt", "id status m1 m2 m3\n1 a 1/2 1/1 A/A\n2 c 2/2 1/2 A/C\n3 a 1/2 0/0 C/C\n4 c 1/1 2/2 A/C\n");
    return true;
  }();
  (void)prepared;
  write_input("p.txt", data, size);
  std::vector<std::string> args = ANALYSIS;
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  args.insert(args.end(), {"-P", "p.txt", "d.txt"});
  run_capped(args);
  return 0;
}
