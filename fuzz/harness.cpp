#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "base/files.h"
#include "config/param.h"

void harness_init() {
  char folder[] = "/tmp/fenrog-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) abort();
}

// Every harness starts in a folder of its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  harness_init();
  return 0;
}

void write_input(const char *name, const uint8_t *data, size_t size) {
  FILE *f = fopen(name, "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  if (fclose(f) != 0) abort();
}

void write_input(const char *name, const std::string &text) {
  write_input(name, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

void restore_run_state() {
  set_context(Context::input_file, nullptr);
  line = 0;
}

void release_run_state() {
  release_names();
  release_all_blocks();
}
