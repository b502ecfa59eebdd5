/*
 * Gives the fuzz targets a private folder, input files in it and a bounded run of the program.
 * LLVMFuzzerInitialize changes into the folder once per process, so the relative names given to
 * write_input resolve there. Many inputs then run in that one process, so run_capped resets the
 * process-wide context and quota before it hands run_fenrog the arguments and cap_analysis.
 */
#include "fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

#include "base/error.h"
#include "base/memory.h"
#include "config/settings.h"
#include "run/main.h"

void harness_init() {
  char folder[] = "/tmp/fenrog-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) abort();
}

// Every harness starts in a folder of its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  harness_init();
  return 0;
}

// Replaces what the previous input left under this name; size 0 leaves an empty file.
void write_input(const char *name, const uint8_t *data, size_t size) {
  FILE *f = fopen(name, "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  if (fclose(f) != 0) abort();
}

void write_input(const char *name, const std::string &text) {
  write_input(name, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// The order matters: fuzz_part_file.cpp erases the -N pair by its position, second in this list.
const std::vector<std::string> ALL_OUTPUTS = {"-R", "/dev/null", "-N", "/dev/null", "-L", "/dev/null",
                                              "--results-table", "/dev/null", "--pattern-table", "/dev/null",
                                              "--plot", "/dev/null", "-M", "/dev/null"};
const std::vector<std::string> ANALYSIS = {"-x", "0.5", "-l", "3", "-g", "1", "1", "-p", "5", "-r", "1"};

namespace {

constexpr uint64_t QUOTA = uint64_t{512} << 20;

// The minimums only lower a setting: a max_length of 10 becomes 3, while 2 stays 2.
void cap_analysis(Settings &s) {
  MiningSettings &m = s.mining;
  m.max_length = std::min(m.max_length, 3);
  m.max_gap_length = std::min(m.max_gap_length, 3);
  PermutationSettings &p = s.permutation;
  p.npermu = std::min(p.npermu, 5);
  p.threads = 1;
  OutputSettings &o = s.output;
  o.pattern_list_size = std::min(o.pattern_list_size, 50);
  o.mem_abort_level = std::min(o.mem_abort_level, QUOTA);
  // The global was reset to the default before the run, so it has to follow the capped setting.
  mem_abort_level = o.mem_abort_level;
  for (Output *out : {&o.lfile, &o.rfile, &o.nfile, &o.mfile, &o.rtfile, &o.ptfile, &o.gfile, &o.logfile, &s.shard.pfile})
    if (out->to_file()) out->name = "/dev/null";
}

}  // namespace

void run_capped(const std::vector<std::string> &args) {
  // A fresh state, as a process starts: no file in the context (the name
  // pool of the run before is released), the default quota until the
  // settings give another.
  context = Context::input_file;
  context_filename = nullptr;
  line = 0;
  mem_abort_level = Settings{}.output.mem_abort_level;
  std::vector<std::string> texts = {"fenrog"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // These pointers lead into the strings of texts, which must not grow or change from here on.
  for (std::string &t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  const int status = run_fenrog(static_cast<int>(texts.size()), argv.data(), cap_analysis);
  if (status != 0 && status != EXIT_ERROR && status != 141) {
    fprintf(stderr, "fenrog ended with exit status %d\n", status);
    abort();
  }
  if (mem_allocated != 0) {
    fprintf(stderr, "%lu accounted bytes not given back\n", static_cast<unsigned long>(mem_allocated));
    abort();
  }
}
