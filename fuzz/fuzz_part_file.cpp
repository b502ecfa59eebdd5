// Part files of a split run (fenrog merge): the input is a part without
// its end line, which the harness adds with the fingerprint of the input,
// so that the lines reach the parser instead of the fingerprint check. A
// part that reads gets its settings applied and its sorted scores read
// again, as the merge does.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/fingerprint.h"
#include "fuzz/harness.h"
#include "run/part.h"

namespace {

class Drop : public PartScores {
 public:
  void marker(int32_t, const int32_t *) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fingerprint content;
  content.add(data, size);
  char end[32];
  snprintf(end, sizeof end, "end %016" PRIx64 "\n", content.value());
  write_input("p.part", std::string(reinterpret_cast<const char *>(data), size) + end);
  run_input([](Settings &s) {
    Part part;
    read_part("p.part", part);
    apply_part_settings(part, s);
    Drop drop;
    read_part_scores(part, drop);
  });
  return 0;
}
