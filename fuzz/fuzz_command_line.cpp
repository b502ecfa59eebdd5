// The command line: the input is the arguments, separated by NUL bytes,
// run as fenrog runs them (a run that gets that far analyses its data).
// Names lead only into the harness's own folder, which holds a small data
// file d.txt and a parameter file p.txt: arguments with a slash are not
// tried.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = [] {
    write_input("d.txt", "id status m1 m2\n1 a 1/2 1/1\n2 c 2/2 1/2\n!MAXLENGTH 3\n");
    write_input("p.txt", "THRESHOLD 3.84\nGAPS 1 1\nRES_FILE r.txt\n");
    return true;
  }();
  (void)prepared;
  constexpr size_t MAX_ARGS = 64;
  if (memchr(data, '/', size) != nullptr) return 0;
  std::vector<std::string> args;
  std::string current;
  for (size_t k = 0; k < size; ++k) {
    if (data[k] != '\0') {
      current += static_cast<char>(data[k]);
      continue;
    }
    args.push_back(current);
    current.clear();
    if (args.size() >= MAX_ARGS) return 0;
  }
  if (!current.empty()) args.push_back(current);
  run_capped(args);
  return 0;
}
