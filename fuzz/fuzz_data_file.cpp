// The data file reader in each layout, with or without a title line, and
// the analysis of what it read: the first byte of the input chooses, the
// rest is the file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  write_input("d.txt", data + 1, size - 1);
  static const char *const layouts[] = {"l", "g", "f"};  // linkage, fenrog, fenro
  static const char *const status_fields[] = {"1", "2", "3"};
  std::vector<std::string> args = ANALYSIS;
  args.insert(args.end(), {"-y", layouts[choice % 3]});
  const bool title_line = (choice / 3) % 2 != 0;
  args.insert(args.end(), {"-t", title_line ? "+" : "-"});
  if (!title_line) args.insert(args.end(), {"-k", status_fields[(choice / 6) % 3]});
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  args.push_back("d.txt");
  run_capped(args);
  return 0;
}
