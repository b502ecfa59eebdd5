// Faults of the system around a run, end to end: a memory quota reached in
// the analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using Strings = std::vector<std::string>;

// The quota stops the tree growth once the data are read: the message has
// no line of the data file, on one thread as on several.
TEST(AnalysisFaultsE2E, QuotaStopInTheAnalysisHasNoLineContext) {
  for (const char *threads : {"1", "3"}) {
    const auto r = e2e::run({{"-x", "2", "-l", "3", "-q", "20000", "-T", threads, "-R", "r.txt", "-L", "-", "-M", "-",
                              "assoc.txt"},
                             {{"r.txt", "old\n"}},
                             {},
                             {"assoc.txt"}});
    EXPECT_EQ(r.err, "nfields 6, nmarkers 4, first 2, last 5\nMemory quota exceeded\n") << threads;
    EXPECT_EQ(r.status, 255) << threads;
    EXPECT_EQ(r.out, "") << threads;
    EXPECT_EQ(r.file("r.txt"), "old\n") << threads;
  }
}

}  // namespace
