// The frozen reports of tests/golden (written by tests/golden/freeze):
// every build must reproduce them byte for byte, apart from the date line
// and the memory-consumption line, with one thread and with several.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  std::string set;   // exercise or synthetic
  std::string name;  // 01, 02, ...
  std::string dir;
};

std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;
  for (const std::string set : {"exercise", "synthetic"}) {
    const fs::path root = fs::path(FENROG_GOLDEN) / set;
    if (!fs::is_directory(root)) continue;
    for (const auto &entry : fs::directory_iterator(root))
      if (entry.is_directory()) cases.push_back({set, entry.path().filename().string(), entry.path().string()});
  }
  std::sort(cases.begin(), cases.end(), [](const GoldenCase &a, const GoldenCase &b) { return a.dir < b.dir; });
  return cases;
}

// The data file and the fixed switches of each set, as tests/golden/freeze runs them.
struct SetInput {
  std::string file_name;
  std::string path;
  std::vector<std::string> fixed;
};

SetInput set_input(const std::string &set) {
  if (set == "exercise")
    return {"exercise_s300_letters.txt", e2e::example("exercise_s300_letters.txt"), {"-i", "200", "-j", "259"}};
  return {"synthetic_400x50.txt", std::string(FENROG_GOLDEN) + "/synthetic_400x50.txt", {"-t", "-"}};
}

std::vector<std::string> split_words(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Drops the lines that change from run to run.
std::string without_varying_lines(const std::string &text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("# Date:", 0) == 0 || l.find("dynamic memory consumption") != std::string::npos) continue;
    kept += l + "\n";
  }
  return kept;
}

// The run of a case with extra switches (none for the plain comparison).
void expect_golden(const GoldenCase &c, const std::vector<std::string> &extra) {
  const SetInput input = set_input(c.set);
  e2e::Run spec;
  spec.args = input.fixed;
  for (const auto &w : split_words(e2e::read_file(c.dir + "/settings"))) spec.args.push_back(w);
  for (const auto &w : std::vector<std::string>{"-r", "17", "-R", "result.txt", "-N", "null.txt", "-L",
                                                "patterns.txt", "-M", "messages.txt"})
    spec.args.push_back(w);
  spec.args.insert(spec.args.end(), extra.begin(), extra.end());
  spec.args.push_back(input.file_name);
  spec.links = {{input.file_name, input.path}};
  const e2e::Result r = e2e::run(spec);

  const auto expected = [&](const std::string &name) { return e2e::read_file(c.dir + "/" + name); };
  EXPECT_EQ(std::to_string(r.status) + "\n", expected("status"));
  EXPECT_EQ(r.out, expected("stdout.txt"));
  EXPECT_EQ(r.err, expected("stderr.txt"));
  for (const std::string f : {"result.txt", "null.txt", "patterns.txt", "messages.txt"}) {
    const bool frozen = fs::exists(c.dir + "/" + f);
    ASSERT_EQ(r.has_file(f), frozen) << f;
    if (frozen) {
      EXPECT_EQ(without_varying_lines(r.file(f)), expected(f)) << f;
    }
  }
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ReportsAreUnchanged) { expect_golden(GetParam(), {}); }

// The same bytes for any thread count.
TEST_P(Golden, ReportsAreUnchangedWithThreads) {
  for (const char *n : {"2", "3", "8"}) {
    SCOPED_TRACE(std::string("-T ") + n);
    expect_golden(GetParam(), {"-T", n});
  }
}

INSTANTIATE_TEST_SUITE_P(Frozen, Golden, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<GoldenCase> &info) {
                           return info.param.set + "_" + info.param.name;
                         });

}  // namespace
