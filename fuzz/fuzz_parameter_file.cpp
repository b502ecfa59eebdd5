// Parameter files: the input is the file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  write_input("p.txt", data, size);
  run_input([] { read_parameters(process_settings(), "p.txt"); });
  return 0;
}
