// Part files of a split run, merged as fenrog merge merges them: the input
// is a part without its end line, which the harness adds with the
// fingerprint of the input, so that the lines reach the parser instead of
// the fingerprint check. A part that covers every marker of its run is
// merged alone into every report.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/fingerprint.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fingerprint content;
  content.add(data, size);
  char end[32];
  snprintf(end, sizeof end, "end %016" PRIx64 "\n", content.value());
  const std::string part(reinterpret_cast<const char *>(data), size);
  write_input("p.part", part + end);
  std::vector<std::string> args = {"merge"};
  args.insert(args.end(), ALL_OUTPUTS.begin(), ALL_OUTPUTS.end());
  // The null distributions need permutations.
  if (part.find("\nsetting npermu 0\n") != std::string::npos) args.erase(args.begin() + 3, args.begin() + 5);
  // The merge takes its settings from the part, which no cap reaches: the
  // quota is given here, as for the other harnesses.
  args.insert(args.end(), {"-q", "536870912", "p.part"});
  run_capped(args);
  return 0;
}
