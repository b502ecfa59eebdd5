// End to end: the genotype models on a small data set whose tables are
// worked out by hand, and where the model shows in the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using Strings = std::vector<std::string>;

// Pattern 1-1 over markers m1 and m2: i1 and i4 carry it twice, i2, i3, i6
// and i8 once, i5 and i7 not at all; i9 and i10 are missing at one marker
// and carry two copies at the other (possible matches).
const char *const DATA =
    "id s m1 m2\n"
    "i1 a 1/1 1/1\n"
    "i2 a 1/1 1/2\n"
    "i3 a 1/2 1/1\n"
    "i4 a 1/1 1/1\n"
    "i5 c 1/2 2/2\n"
    "i6 c 1/2 1/2\n"
    "i7 c 2/2 1/1\n"
    "i8 c 1/1 1/2\n"
    "i9 a 0/0 1/1\n"
    "i10 c 1/1 0/0\n";

const char *const HEADING =
    "rank\tfirst\tfirst_name\tlast\tlast_name\tpattern\tchi2\taff_with\tctr_with\taff_without\tctr_without\tchromosome\n";

// The pattern tables of every positively associated pattern. Conservative
// matching leaves the possible matches out: i9 from the affected, i10 from
// the controls (from their chromosomes: both, under allele counts).
// Pessimistic matching counts them as not matching.
TEST(ModelsE2E, TablesOfEachModelAsWorkedOutByHand) {
  struct Case {
    Strings args;
    std::string table;
  };
  const std::vector<Case> cases = {
      // 1-1: A 4, B 5-4-1, C 2, D 5-2-1: 8 * 8^2 / (6 * 2 * 4 * 4).
      // 1 at m2: 5 0 3 1, 9 * 5^2 / (8 * 1 * 5 * 4); 1 at m1: 4 0 4 1.
      {{},
       "1\t1\tm1\t2\tm2\t1-1\t2.6666666666666665\t4\t2\t0\t2\tNA\n"
       "2\t2\tm2\t2\tm2\t1\t1.40625\t5\t3\t0\t1\tNA\n"
       "3\t1\tm1\t1\tm1\t1\t0.9\t4\t4\t0\t1\tNA\n"},
      // Homozygous individuals only. 1 at m2: i1, i3, i4 and i7;
      // 9 * 11^2 / (5 * 4 * 5 * 4). 1-1: i1 and i4. 1 at m1: i1, i2, i4, i8.
      {{"--model", "recessive"},
       "1\t2\tm2\t2\tm2\t1\t2.7225\t4\t1\t1\t3\tNA\n"
       "2\t1\tm1\t2\tm2\t1-1\t2.6666666666666665\t2\t0\t2\t4\tNA\n"
       "3\t1\tm1\t1\tm1\t1\t1.1025\t3\t2\t1\t3\tNA\n"},
      // Chromosomes: 1-1 carried on 2+1+1+2 affected and 1+1 control ones,
      // of 10 each less the 2 uncertain ones: 16 * 32^2 / 8^4 = 4.
      // 1 at m2: 9 1 4 4, 18 * 32^2 / (13 * 5 * 10 * 8).
      {{"--model", "alleles"},
       "1\t1\tm1\t2\tm2\t1-1\t4\t6\t2\t2\t6\tNA\n"
       "2\t2\tm2\t2\tm2\t1\t3.5446153846153847\t9\t4\t1\t4\tNA\n"
       "3\t1\tm1\t1\tm1\t1\t1.6753846153846155\t7\t6\t1\t4\tNA\n"},
      // 1 at m2: 4 1 1 4, 10 * 15^2 / 5^4.
      {{"--model", "recessive", "-m", "p"},
       "1\t2\tm2\t2\tm2\t1\t3.6\t4\t1\t1\t4\tNA\n"
       "2\t1\tm1\t2\tm2\t1-1\t2.5\t2\t0\t3\t5\tNA\n"
       "3\t1\tm1\t1\tm1\t1\t0.4\t3\t2\t2\t3\tNA\n"},
      // 1-1: 6 4 2 8, 20 * 40^2 / (8 * 12 * 10 * 10).
      {{"--model", "alleles", "-m", "p"},
       "1\t2\tm2\t2\tm2\t1\t5.4945054945054945\t9\t4\t1\t6\tNA\n"
       "2\t1\tm1\t2\tm2\t1-1\t3.3333333333333335\t6\t2\t4\t8\tNA\n"
       "3\t1\tm1\t1\tm1\t1\t0.21978021978021978\t7\t6\t3\t4\tNA\n"},
  };
  for (const Case &c : cases) {
    Strings args = {"-k", "2", "-l", "2", "-x", "0", "-f", "1", "-R", "-", "-L", "-", "-M", "-",
                    "--pattern-table", "+", "d.txt"};
    args.insert(args.begin(), c.args.begin(), c.args.end());
    const e2e::Result r = e2e::run({args, {{"d.txt", DATA}}, {}, {}});
    const std::string named = c.args.empty() ? "carrier" : c.args[1] + (c.args.size() > 2 ? " -m p" : "");
    EXPECT_EQ(r.out, HEADING + c.table) << named;
    EXPECT_EQ(r.err, "nfields 4, nmarkers 2, first 2, last 3\n") << named;
    EXPECT_EQ(r.status, 0) << named;
  }
}

// The minimum frequency counts in the model's units: 1-1 is surely carried
// by 6 individuals, on 2 of them twice, and on 8 chromosomes.
TEST(ModelsE2E, MinimumFrequencyCountsTheModelsUnits) {
  struct Case {
    Strings args;
    bool listed;
  };
  const std::vector<Case> cases = {
      {{"-f", "6"}, true},
      {{"-f", "7"}, false},
      {{"-f", "2", "--model", "recessive"}, true},
      {{"-f", "3", "--model", "recessive"}, false},
      {{"-f", "8", "--model", "alleles"}, true},
      {{"-f", "9", "--model", "alleles"}, false},
  };
  for (const Case &c : cases) {
    Strings args = {"-k", "2", "-l", "2", "-x", "0", "-R", "-", "-L", "-", "-M", "-", "--pattern-table", "+", "d.txt"};
    args.insert(args.begin(), c.args.begin(), c.args.end());
    const e2e::Result r = e2e::run({args, {{"d.txt", DATA}}, {}, {}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\t1-1\t") != std::string::npos, c.listed) << c.args[1] << " " << r.out;
  }
}

// The header block names a model other than the carrier rule, after the
// seed; the keyword and the option set the same model.
TEST(ModelsE2E, HeaderNamesAModelOtherThanTheDefault) {
  const auto result = [](const Strings &more) {
    Strings args = {"-k", "2", "-l", "2", "-x", "1", "-p", "5", "-r", "3", "-L", "-", "-M", "-"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("d.txt");
    const e2e::Result r = e2e::run({args, {{"d.txt", DATA}, {"p.txt", "MODEL recessive\n"}}, {}, {}});
    EXPECT_EQ(r.status, 0) << r.err;
    return e2e::mask_date(r.out);
  };
  const std::string carrier = result({});
  EXPECT_EQ(result({"--model", "carrier"}), carrier);
  EXPECT_EQ(carrier.find("Genotype model"), std::string::npos);
  const std::string recessive = result({"--model", "recessive"});
  EXPECT_NE(recessive.find("# Seed for random number generator:            3\n"
                           "# Genotype model:                      recessive\n"
                           "# Number of markers:                           2\n"),
            std::string::npos)
      << recessive;
  EXPECT_EQ(result({"-P", "p.txt"}), recessive);
  EXPECT_NE(result({"--model=alleles"}).find("# Genotype model:                        alleles\n"), std::string::npos);
  // The plot's caption names it too.
  const e2e::Result plot = e2e::run(
      {{"-k", "2", "-l", "2", "-x", "1", "-p", "5", "-r", "3", "-R", "-", "-L", "-", "-M", "-", "--model", "recessive",
        "--plot", "+", "d.txt"},
       {{"d.txt", DATA}},
       {},
       {}});
  EXPECT_NE(plot.out.find("seed 3, recessive model</text>"), std::string::npos) << plot.out;
}

}  // namespace
