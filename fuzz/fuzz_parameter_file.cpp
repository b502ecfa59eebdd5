// Parameter files: the input is the file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  write_input("p.txt", data, size);
  run_input([](Settings &s) {
    ReadFiles read;
    read_parameters(s, read, "p.txt");
  });
  return 0;
}
