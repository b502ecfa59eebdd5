// The data file reader through the command line: whole standard error,
// standard output and exit status of fenrog runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_cases.h"
#include "e2e.h"

namespace {

using namespace data_cases;

// Scoring off, the pattern list to a file that is not compared and messages
// suppressed: standard error then holds only what the reader writes.
const std::vector<std::string> kQuiet = {"-x", "10", "-l", "2", "-R", "-", "-L", "pl.txt", "-M", "-"};

e2e::Result run_fenrog(const std::vector<std::string> &extra, const std::string &data_file,
                       const std::string &content) {
  e2e::Run run;
  run.args = kQuiet;
  run.args.insert(run.args.end(), extra.begin(), extra.end());
  run.args.push_back(data_file);
  if (!content.empty()) run.files = {{data_file, content}};
  return e2e::run(run);
}

class ReaderCommandLine : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCommandLine, ReadsOrRejects) {
  const ReaderCase &c = GetParam();
  const e2e::Result r = run_fenrog(to_args(c.positions), "data.txt", c.content);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderCommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

TEST(ReaderCommandLine, ParameterLinesAreCommentsThatCountAsLines) {
  // The parameter line selects the linkage layout; for the reader it is a
  // comment, but it counts in the line numbers.
  const e2e::Result r = run_fenrog({}, "data.txt", "!FORMAT linkage\nid status m1\ni1 a 1 2\n\ni2 c 1 ?\n");
  EXPECT_EQ(r.err, "nfields 3, nmarkers 1, first 2, last 2\n" + failure(5, "Invalid allele"));
  EXPECT_EQ(r.status, 255);
}

TEST(ReaderCommandLine, MemoryQuotaWhileTakingTheArrays) {
  const e2e::Result r = run_fenrog({"-q", "8"}, "data.txt", kTitle + "i1 a 1/1 1/1 1/1\n");
  EXPECT_EQ(e2e::mask_reached(r.err),
            "nfields 5, nmarkers 3, first 2, last 4\n" + context(2) + e2e::quota_exceeded("<n>", "8"));
  EXPECT_EQ(r.status, 255);
}

TEST(ReaderCommandLine, ExampleData) {
  for (const char *file : {"exercise_s300_letters.txt", "exercise_s300_numbers.txt"}) {
    SCOPED_TRACE(file);
    const e2e::Result r = run_fenrog({}, e2e::example(file), "");
    EXPECT_EQ(r.err, "nfields 302, nmarkers 300, first 2, last 301\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
