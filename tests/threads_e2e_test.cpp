// The same reports for any thread count: seeded random data sets across
// the missing-data modes, gaps and wildcards, positive_only, pattern list
// sizes that cut through ties and patterns longer than the data, run with
// 1, 2, 3 and 8 threads; and a quota that stops a run with several
// threads as it stops a run with one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "random_data.h"

namespace {

using testdata::Rng;

// The data set in the fenrog layout without a title line.
std::string data_file(const ref::Data &d) {
  std::ostringstream o;
  for (int32_t g = 0; g < d.ngenos; ++g) {
    o << "i" << g << ' ' << (d.status[static_cast<size_t>(g)] != 0 ? 'a' : 'c');
    for (int32_t m = 0; m < d.nmarkers; ++m) {
      o << ' ' << allele_to_asc(d.first(g, m));
      o << '/' << allele_to_asc(d.second(g, m));
    }
    o << '\n';
  }
  return o.str();
}

struct Outcome {
  int status;
  std::string out, err, result, null, patterns, messages;
  bool operator==(const Outcome &) const = default;
};

Outcome run_with(const std::vector<std::string> &settings, const std::string &data, int threads) {
  e2e::Run spec;
  spec.args = settings;
  for (const std::string &w : {std::string("-T"), std::to_string(threads), std::string("-R"), std::string("r.txt"),
                               std::string("-N"), std::string("n.txt"), std::string("-L"), std::string("l.txt"),
                               std::string("-M"), std::string("m.txt"), std::string("data.txt")})
    spec.args.push_back(w);
  spec.files = {{"data.txt", data}};
  const e2e::Result r = e2e::run(spec);
  return {r.status, r.out, r.err, e2e::without_date_and_memory(r.file("r.txt")), e2e::without_date_and_memory(r.file("n.txt")),
          e2e::without_date_and_memory(r.file("l.txt")), e2e::without_date_and_memory(r.file("m.txt"))};
}

TEST(ThreadsE2E, ReportsDoNotDependOnTheThreadCount) {
  for (uint32_t n = 0; n < 18; ++n) {
    Rng r(4100u + n);
    ref::Data d = testdata::random_data(r, r.pick({0, 70}));
    const ref::Config c = testdata::random_config(r, static_cast<int32_t>(n % 3), static_cast<int32_t>(n / 3 % 2));
    std::vector<std::string> settings = {"-t", "-", "-x", std::to_string(c.min_chi2), "-f", std::to_string(c.min_freq),
                                         "-l", std::to_string(n % 4 == 0 ? d.nmarkers + 3 : c.max_length),
                                         "-n", c.positive_only != 0 ? "-" : "+",
                                         "-p", std::to_string(r.pick({3, 20, 150})), "-r", std::to_string(n),
                                         "-z", std::to_string(r.pick({1, 2, 3, 5}))};
    const char *modes[] = {"p", "c", "o"};
    settings.insert(settings.end(), {"-m", modes[n % 3]});
    if (n % 3 == 2)
      settings.insert(settings.end(), {std::to_string(c.min_matching), std::to_string(c.max_missing),
                                       std::to_string(c.max_missing_prop)});
    // The last data sets under the recessive and the allele-count models.
    if (n >= 12) settings.insert(settings.end(), {"--model", n % 2 == 0 ? "recessive" : "alleles"});
    if (n / 3 % 2 == 0)
      settings.insert(settings.end(), {"-g", std::to_string(c.max_gaps), std::to_string(c.max_gap_length)});
    else
      settings.insert(settings.end(), {"-w", std::to_string(c.max_gaps)});
    const std::string data = data_file(d);
    const Outcome one = run_with(settings, data, 1);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const int t : {2, 3, 8}) EXPECT_EQ(run_with(settings, data, t), one) << "data set " << n << ", " << t << " threads";
  }
}

// Ties at the cut of the list: every pattern of this data set has the same
// statistic, so which of them stay listed follows the order of the offers.
TEST(ThreadsE2E, ListCutThroughTiesDoesNotDependOnTheThreadCount) {
  std::string data;
  for (int g = 0; g < 12; ++g) {
    data += "i" + std::to_string(g) + (g % 2 == 0 ? " a" : " c");
    for (int m = 0; m < 9; ++m) data += g % 2 == 0 ? " 1/1" : " 2/2";
    data += "\n";
  }
  const std::vector<std::string> settings = {"-t", "-", "-x", "1", "-l", "2", "-p", "5", "-z", "4"};
  const Outcome one = run_with(settings, data, 1);
  ASSERT_EQ(one.status, 0) << one.err;
  for (const int t : {2, 3, 8}) EXPECT_EQ(run_with(settings, data, t), one) << t << " threads";
}

TEST(ThreadsE2E, QuotaStopsEveryThreadCountWithTheSameMessage) {
  e2e::Run spec;
  spec.links = {{"data.txt", e2e::example("exercise_s300_letters.txt")}};
  for (const int t : {1, 4}) {
    spec.args = {"-l", "6", "-g", "1", "1", "-x", "9", "-p", "50", "-q", "3000000", "-T", std::to_string(t),
                 "-R", "r.txt", "-L", "l.txt", "data.txt"};
    const e2e::Result r = e2e::run(spec);
    EXPECT_EQ(r.status, 255) << t;
    EXPECT_NE(r.err.find("Memory quota exceeded\n"), std::string::npos) << t << ": " << r.err;
    EXPECT_EQ(r.err.find("MEMORY LEAK"), std::string::npos) << t;
  }
}

}  // namespace
