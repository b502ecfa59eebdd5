// --out PREFIX end to end: the names of the outputs, what a switch names
// otherwise, the run log's content for a run, a part run and a merge, and
// the log of a run that stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using Strings = std::vector<std::string>;

// The fixed seed (-r 5) makes two runs with these switches comparable byte for byte, which the
// comparisons of prefixed with named outputs and of merged with whole runs rest on.
const Strings RUN = {"-l", "1", "-x", "2", "-p", "8", "-r", "5"};

// Puts the extra switches after the fixed ones and the data file last. The default is a bare name,
// which needs the copy that run_in_data puts in the working folder; the part runs pass a full path
// instead.
Strings with(const Strings &extra, const std::string &data = "assoc.txt") {
  Strings args = RUN;
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(data);
  return args;
}

// Copies assoc.txt into the run's own folder, so that relative names, the prefix "s" among them,
// land where has_file and file look for them.
e2e::Result run_in_data(const Strings &args, std::vector<std::pair<std::string, std::string>> files = {}) {
  e2e::Run spec{args, std::move(files), {}, {}};
  spec.copies = {"assoc.txt"};
  return e2e::run(spec);
}

// The log with what differs between runs masked: the folder, the clock
// times, the durations and the memory.
std::string mask_log(const std::string &log) {
  // Each label is matched only at the start of a line and with ": " after it, so a line that
  // merely contains such a word is still compared.
  static const Strings varying = {"Working folder", "Start", "End", "Wall time", "CPU time", "Peak memory",
                                  "Max. dynamic memory consumption"};
  std::string masked;
  // Walks the text line by line instead of using getline, so that a missing newline at the very
  // end stays visible: without one, find gives npos, min turns it into the size, and no newline is
  // added to the masked text.
  for (size_t at = 0; at < log.size();) {
    const size_t end = std::min(log.find('\n', at), log.size());
    std::string line = log.substr(at, end - at);
    for (const std::string &v : varying)
      if (line.rfind(v + ": ", 0) == 0) line = v + ": <varies>";
    // Keeps the progress and masks only the times: in "at marker 1/4 (25%), ..." the "%" is at 17,
    // so the first 21 characters stay, up to and including the blank after the comma.
    const size_t times = line.find("%), ");
    if (line.rfind("at marker ", 0) == 0 && times != std::string::npos) line = line.substr(0, times + 4) + "<times>";
    masked += line;
    if (end < log.size()) masked += '\n';
    at = end + 1;
  }
  return masked;
}

// Runs each combination of switches and checks both what is written and what is not.
TEST(OutPrefixE2E, OutputsNamedByThePrefixUnlessASwitchNamesThem) {
  struct Case {
    Strings args;
    Strings written;  // besides the data and the log
    std::string out;  // on standard output: "" or the pattern list's first line
  };
  // What --out alone writes; the pattern list and the null distributions come only when --out-with
  // asks for them.
  const Strings usual = {"s.results.txt", "s.results.tsv", "s.patterns.tsv", "s.svg"};
  // A switch wins over the prefix in three ways: a name of its own replaces the prefixed file
  // (r.txt), "-" drops the output, and "+" sends it to standard output, where the first line then
  // shows the pattern list's header.
  std::vector<Case> cases = {
      {{"--out", "s"}, usual, ""},
      {{"--out", "s", "--out-with", "list,nulls"},
       {"s.results.txt", "s.results.tsv", "s.patterns.tsv", "s.svg", "s.patterns.txt", "s.nulls.txt"},
       ""},
      {{"--out", "s", "--out-with", "nulls", "-R", "r.txt", "--plot", "-"},
       {"r.txt", "s.results.tsv", "s.patterns.tsv", "s.nulls.txt"},
       ""},
      {{"--out", "s", "-L", "+", "--pattern-table", "-"}, {"s.results.txt", "s.results.tsv", "s.svg"}, "# FENRO-G v2.0"},
  };
#ifdef FENROG_HAVE_ZLIB
  // The compressed table takes the place of s.results.tsv, which must not appear beside it.
  cases.push_back(
      {{"--out", "s", "--results-table", "s.results.tsv.gz"}, {"s.results.txt", "s.results.tsv.gz", "s.patterns.tsv", "s.svg"}, ""});
#endif
  // The union of the names in all cases, so that a file written without being asked for fails the
  // test too. A new name in a case has to be added here, or it goes unchecked.
  const Strings every = {"s.results.txt", "s.results.tsv", "s.patterns.tsv", "s.svg", "s.patterns.txt",
                         "s.nulls.txt", "r.txt", "s.results.tsv.gz"};
  for (const Case &c : cases) {
    const auto r = run_in_data(with(c.args));
    ASSERT_EQ(r.status, 0) << c.args.back() << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.out) << c.args.back();
    EXPECT_TRUE(r.has_file("s.log")) << c.args.back();
    for (const std::string &name : every) {
      const bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      EXPECT_EQ(r.has_file(name), expected) << c.args.back() << ": " << name;
    }
  }
  // The files hold what the switches write.
  const auto prefixed = run_in_data(with({"--out", "s", "--out-with", "list,nulls"}));
  // The same six outputs with every name given by a switch, and no --out.
  const auto named = run_in_data(with({"-R", "r.txt", "-N", "n.txt", "-L", "l.txt", "--results-table", "t.tsv",
                                       "--pattern-table", "p.tsv", "--plot", "p.svg"}));
  const std::vector<std::pair<std::string, std::string>> same = {{"s.results.txt", "r.txt"}, {"s.nulls.txt", "n.txt"},
                                                                 {"s.patterns.txt", "l.txt"}, {"s.results.tsv", "t.tsv"},
                                                                 {"s.patterns.tsv", "p.tsv"}, {"s.svg", "p.svg"}};
  for (const auto &[mine, theirs] : same)
    EXPECT_EQ(e2e::mask_date(prefixed.file(mine)), e2e::mask_date(named.file(theirs))) << mine;
  // The messages must not depend on how the outputs got their names; their times and memory line
  // are masked as in a log.
  EXPECT_EQ(mask_log(prefixed.err), mask_log(named.err));
}

TEST(OutPrefixE2E, TheLogOfARun) {
  // Messages suppressed: the log still takes them, and standard error's.
  const auto r = run_in_data({"--out", "s", "-l", "1", "-x", "2", "-p", "8", "-r", "5", "-M", "-", "assoc.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "nfields 6, nmarkers 4, first 2, last 5\n");
  // The whole log is compared, so a new setting, a changed default or an edit to assoc.txt (its
  // size and fingerprint are listed) needs a change here. The corrected P value is 2/9, from 8
  // permutations.
  EXPECT_EQ(mask_log(r.file("s.log")), std::string(R"(fenrog 2.0
Command line:
  )") + FENROG_BIN + R"( --out s -l 1 -x 2 -p 8 -r 5 -M - assoc.txt
Working folder: <varies>
Start: <varies>
Outputs:
  results              s.results.txt
  results table        s.results.tsv
  pattern table        s.patterns.tsv
  plot                 s.svg
  log                  s.log

Reading data
nfields 6, nmarkers 4, first 2, last 5
Settings (as the data set resolved them; \- stands for none):
  min_chi2 2
  npermu 8
  max_length 1
  max_gaps 0
  max_gap_length 0
  min_freq 2
  rndseed 5
  input_format 1
  matching_mode 1
  pattern_mode 0
  positive_only 1
  field_separator 0
  status_label status
  first_marker_label M1
  last_marker_label X
  field_spacing 1
  marker_output 1
  pattern_info 0
  nd_step 1
  pattern_list_size 200
  precision 4
  title_line 1
  header 1
  status_field 1
  first_marker 2
  last_marker 5
  label_a a
  label_c c
  min_matching 0
  max_missing 0
  max_missing_prop 0
  df_name assoc.txt
  data_source text_file
  data_prefix \-
  pheno_name \-
  within_name \-
  status_coding 0
  keep_name \-
  remove_name \-
  extract_name \-
  exclude_name \-
  chromosomes \-
  allow_sex_chr 0
  genotype_model 0
  location_length 0
  threads 0 (0: every core the process may use)
  memory_quota 2147483648
Inputs (size in bytes, fingerprint):
  assoc.txt 238 7ab7f34f64ee1639
Individuals: 10 kept (5 affected, 5 controls)
Markers: 4 in the data set, 4 reported by this run (1 to 4)

Calculating scores and P values
at marker 1/4 (25%), <times>
at marker 2/4 (50%), <times>
at marker 3/4 (75%), <times>
at marker 4/4 (100%), <times>
Corrected P value of the run (max-T over 4 markers and 8 permutations): 0.2222222222222222 at marker 1 (M1), standardized score 1
Location estimate: marker 1, interval markers 1-4, peak chi-squared 6.666666666666667 at markers 1-1
Listing patterns
at marker 1/4 (25%), <times>
at marker 2/4 (50%), <times>
at marker 3/4 (75%), <times>
at marker 4/4 (100%), <times>
Max. dynamic memory consumption: <varies>

End: <varies>
Wall time: <varies>
CPU time: <varies>
Peak memory: <varies>
Exit status: 0
)");
}

// An argument with a quote is closed, escaped and reopened ('it'\''s'), one with a tab takes the
// $'...' form with \x09, and plain words stay bare. The order is kept, even for a switch after the
// data file.
TEST(OutPrefixE2E, TheCommandLineCanBePastedBack) {
  const auto r = run_in_data({"--out", "it's", "-l", "1", "-x", "2", "assoc.txt", "-D", "a b,\t"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = r.file("it's.log");
  EXPECT_NE(log.find(" --out 'it'\\''s' -l 1 -x 2 assoc.txt -D $'a b,\\x09'\n"), std::string::npos) << log;
}

TEST(OutPrefixE2E, ARunThatStopsLeavesALogThatSaysWhy) {
  struct Case {
    Strings args;
    std::string data;  // "" for assoc.txt
    std::string err;   // the message, also at the end of the log; "" for no log
  };
  const std::vector<Case> cases = {
      // The settings fail, before any output is opened.
      {{"--out", "s", "-l", "1", "assoc.txt"}, "", "Chi-squared threshold not given\n"},
      // The data fail once the outputs are open: the log has the messages.
      {{"--out", "s", "-l", "1", "-x", "1", "d.txt"}, "id status m1\n1 a 1/2\n2 x 1/1\n",
       "Input file d.txt, line 3:\nstatus expected (a or c), found x\n"},
      // No log: the command line stops before --out is read, and a log
      // over another output would replace that output's file.
      {{"-l", "x", "--out", "s", "assoc.txt"}, "", ""},
      {{"--out", "s", "-R", "s.log", "-l", "1", "-x", "1", "assoc.txt"}, "", ""},
  };
  for (const Case &c : cases) {
    // An earlier report is put in place for every case, since no failed run may replace it. An old
    // log is added only where the run must leave it alone.
    std::vector<std::pair<std::string, std::string>> files = {{"s.results.txt", "old\n"}};
    if (!c.data.empty()) files.emplace_back("d.txt", c.data);
    if (c.err.empty()) files.emplace_back("s.log", "old log\n");
    const auto r = run_in_data(c.args, files);
    EXPECT_EQ(r.status, 255) << c.args[1];
    EXPECT_EQ(r.file("s.results.txt"), "old\n") << c.args[1];
    const std::string log = r.file("s.log");
    if (c.err.empty()) {
      EXPECT_EQ(log, "old log\n") << c.args[1];
      continue;
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // The message has to stand directly between the heading and the End line, with nothing lost or
    // added.
    const std::string tail = "\nThe run stopped:\n" + c.err + "End: ";
    EXPECT_NE(log.find(tail), std::string::npos) << log;
    // Taken from the last "Exit status" to the end of the text, so nothing may follow that line.
    EXPECT_EQ(log.substr(log.rfind("Exit status")), "Exit status: 255\n");
    // Neither case gets as far as the settings, which are listed as the data set resolved them;
    // only the case with its own data reaches "Reading data".
    EXPECT_EQ(log.find("Settings (") != std::string::npos, false) << log;
    EXPECT_EQ(log.find("Reading data\n") != std::string::npos, !c.data.empty()) << log;
  }
}

TEST(OutPrefixE2E, PartsAndTheMergeLogTheirInputs) {
  // The folder outlives the single runs, so that the merge can read the parts that two earlier
  // runs wrote.
  e2e::TempDir dir;
  const std::string data = e2e::test_data("assoc.txt");
  Strings first = with({"--out", dir.path() + "/shard1", "--shard", "1/2", "-O", dir.path() + "/1.part"}, data);
  Strings second = with({"--out", dir.path() + "/shard2", "--shard", "2/2", "-O", dir.path() + "/2.part"}, data);
  for (const Strings &args : {first, second}) {
    const auto r = e2e::run({args, {}, {}, {}});
    ASSERT_EQ(r.status, 0) << r.err;
    // A part run writes its part and its log only.
    EXPECT_EQ(r.out, "");
  }
  const std::string log = e2e::read_file(dir.path() + "/shard2.log");
  EXPECT_NE(log.find("Markers: 4 in the data set, 2 reported by this run (3 to 4)\n"), std::string::npos) << log;
  // The size and fingerprint equal those of the copy in TheLogOfARun, though the path differs.
  EXPECT_NE(log.find("\nInputs (size in bytes, fingerprint):\n  " + data + " 238 7ab7f34f64ee1639\n"),
            std::string::npos);
  // read_file gives "<missing>" for a file that is not there.
  EXPECT_FALSE(e2e::read_file(dir.path() + "/shard2.results.txt") != "<missing>");

  const auto merged = e2e::run({{"merge", "--out", "all", "-M", "-", dir.path() + "/1.part", dir.path() + "/2.part"}, {}, {}, {}});
  ASSERT_EQ(merged.status, 0) << merged.err;
  const std::string merge_log = merged.file("all.log");
  // Ends at the blank after the path: the size and fingerprint of a part are not pinned.
  EXPECT_NE(merge_log.find("\nParts (size in bytes, fingerprint):\n  " + dir.path() + "/1.part "), std::string::npos)
      << merge_log;
  EXPECT_NE(merge_log.find("Writing scores and P values\n"), std::string::npos);
  // The same switches and seed without --shard: the merged report must equal the whole run's apart
  // from the date.
  const auto whole = e2e::run({with({"--out", "s"}, data), {}, {}, {}});
  EXPECT_EQ(e2e::mask_date(merged.file("all.results.txt")), e2e::mask_date(whole.file("s.results.txt")));
}

}  // namespace
