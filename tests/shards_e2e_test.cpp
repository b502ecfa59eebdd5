// Split runs: the parts of 1, 2, 3 and 7 shards (and of a split by marker
// numbers with shards of one marker) merge to the reports of the unsplit
// run, byte for byte apart from the date lines, across the missing-data
// modes, gaps and wildcards, the input formats, several chromosomes and
// list sizes that cut through ties, the tables and the plot too; a part the same at any thread
// count; and every refusal of a part run and of the merge.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "base/fingerprint.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"

namespace {

using Args = std::vector<std::string>;

Args joined(Args a, const Args &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Input {
  Args data;  // the data set's arguments, as in the working directory
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::pair<std::string, std::string>> files;
};

e2e::Result run_in(const Input &input, const Args &args,
                   const std::vector<std::pair<std::string, std::string>> &more_files = {}) {
  e2e::Run spec;
  spec.args = args;
  spec.links = input.links;
  spec.files = input.files;
  spec.files.insert(spec.files.end(), more_files.begin(), more_files.end());
  return e2e::run(spec);
}

const Args REPORTS = {"-R", "r.txt", "-N", "n.txt", "-L", "l.txt", "-M", "m.txt"};

struct Reports {
  std::string result, null, list;
};

Reports reports_of(const e2e::Result &r) {
  return {e2e::mask_date(r.file("r.txt")), e2e::mask_date(r.file("n.txt")), e2e::mask_date(r.file("l.txt"))};
}

// The part of each shard argument list, as (file name, content).
std::vector<std::pair<std::string, std::string>> parts_of(const Input &input, const Args &settings,
                                                          const std::vector<Args> &shards) {
  std::vector<std::pair<std::string, std::string>> parts;
  for (size_t k = 0; k < shards.size(); ++k) {
    const std::string name = "p" + std::to_string(k + 1) + ".part";
    const e2e::Result r = run_in(input, joined(joined(joined(settings, shards[k]), {"-O", name, "-M", "-"}), input.data));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    parts.emplace_back(name, r.file(name));
  }
  return parts;
}

e2e::Result merge(const Input &input, const std::vector<std::pair<std::string, std::string>> &parts) {
  Args args = joined({"merge"}, REPORTS);
  // Given in reverse: the merge orders the parts by their markers.
  for (auto p = parts.rbegin(); p != parts.rend(); ++p) args.push_back(p->first);
  return run_in(input, args, parts);
}

std::vector<Args> even_shards(int n) {
  std::vector<Args> shards;
  for (int k = 1; k <= n; ++k) shards.push_back({"--shard", std::to_string(k) + "/" + std::to_string(n)});
  return shards;
}

Input letters_file() {
  return {{"data.txt"}, {{"data.txt", e2e::example("exercise_s300_letters.txt")}}, {}};
}

Input bed_fileset() {
  Input in{{"--bfile", "study"}, {}, {}};
  for (const char *ext : {".bed", ".bim", ".fam"})
    in.links.emplace_back(std::string("study") + ext, e2e::example(std::string("exercise_s300") + ext));
  return in;
}

// The example fileset with markers 236 to 300 on chromosome 11.
Input two_chromosome_fileset() {
  Input in{{"--bfile", "study"}, {}, {{"study.bim", e2e::example_bim_split_at(236, "11")}}};
  for (const char *ext : {".bed", ".fam"})
    in.links.emplace_back(std::string("study") + ext, e2e::example(std::string("exercise_s300") + ext));
  return in;
}

// The example fileset with its two populations as --within clusters.
Input clustered_fileset() {
  Input in = bed_fileset();
  in.data.insert(in.data.end(), {"--within", "clusters.txt"});
  in.links.emplace_back("clusters.txt", e2e::example("exercise_s300_clusters.txt"));
  return in;
}

Input vcf_file() {
  return {{"--vcf", "study.vcf.gz", "--pheno", "pheno.txt"},
          {{"study.vcf.gz", e2e::example("exercise_s300.vcf.gz")}, {"pheno.txt", e2e::example("exercise_s300_pheno.txt")}},
          {}};
}

// Every pattern of this data set has the same statistic: which of them
// stay listed follows the order of the offers alone.
Input tied_data() {
  std::string data;
  for (int g = 0; g < 12; ++g) {
    data += "i" + std::to_string(g) + (g % 2 == 0 ? " a" : " c");
    for (int m = 0; m < 9; ++m) data += g % 2 == 0 ? " 1/1" : " 2/2";
    data += "\n";
  }
  return {{"data.txt"}, {}, {{"data.txt", data}}};
}

struct SplitCase {
  const char *what;
  Input input;
  Args settings;
  // Besides 1, 2, 3 and 7 even shards: a split by marker numbers.
  std::vector<Args> by_numbers;
};

TEST(ShardsE2E, MergedPartsGiveTheReportsOfTheUnsplitRun) {
  // Markers 1 to 40 of the example (fields 3 to 42).
  const Args first40 = {"-i", "3", "-j", "42"};
  const std::vector<Args> ones = {{"--markers", "1-1"}, {"--markers", "2-2"}, {"--markers", "3-20"},
                                  {"--markers", "21-39"}, {"--markers", "40-40"}};
  const SplitCase cases[] = {
      {"conservative, gaps", letters_file(),
       joined(first40, {"-T", "3", "-l", "6", "-g", "1", "1", "-x", "9", "-p", "60", "-r", "7", "-z", "25"}), ones},
      {"pessimistic, wildcards", letters_file(),
       joined(first40, {"-m", "p", "-l", "5", "-w", "1", "-x", "6", "-p", "40", "-r", "3", "-z", "9", "-d", "4"}), ones},
      {"optimistic, negative associations off, separated", letters_file(),
       joined(first40, {"-m", "o", "1", "1", "0.5", "-n", "-", "-l", "4", "-g", "1", "2", "-x", "5", "-p", "30", "-r",
                        "11", "-z", "40", "-s", "t", "-b", "v"}),
       ones},
      {"PLINK binary fileset, all 300 markers", bed_fileset(),
       {"-l", "6", "-g", "1", "1", "-x", "9", "-p", "30", "-r", "1", "-z", "12", "-o", "l"},
       {{"--markers", "1-150"}, {"--markers", "151-151"}, {"--markers", "152-300"}}},
      {"PLINK binary fileset on two chromosomes, parts ending at the boundary and across it",
       two_chromosome_fileset(), {"-l", "6", "-g", "1", "1", "-x", "9", "-p", "30", "-r", "1", "-z", "12"},
       {{"--markers", "1-235"}, {"--markers", "236-236"}, {"--markers", "237-300"}}},
      {"permutations within clusters, three threads", clustered_fileset(),
       {"-T", "3", "-l", "5", "-g", "1", "1", "-x", "9", "-p", "40", "-r", "2", "-z", "15"},
       {{"--markers", "1-99"}, {"--markers", "100-100"}, {"--markers", "101-300"}}},
      {"VCF, markers 1 to 40", vcf_file(),
       joined(first40, {"-l", "5", "-g", "1", "1", "-x", "7", "-p", "20", "-r", "4", "-z", "10", "-o", "a"}), ones},
      {"single markers, three threads", letters_file(),
       joined(first40, {"-T", "3", "-l", "1", "-x", "3.84", "-p", "50", "-r", "5", "-z", "10"}), ones},
      {"recessive model, gaps", letters_file(),
       joined(first40, {"--model", "recessive", "-l", "5", "-g", "1", "1", "-x", "6", "-p", "40", "-r", "9", "-z", "20"}),
       ones},
      {"allele counts, pessimistic, wildcards", letters_file(),
       joined(first40, {"--model", "alleles", "-m", "p", "-l", "4", "-w", "1", "-x", "9", "-p", "30", "-r", "6", "-z",
                        "15", "-o", "a"}),
       ones},
      {"allele counts beyond the individuals (most cases carry the pattern twice)",
       {{"data.txt"}, {{"data.txt", e2e::test_data("strong_signal.txt")}}, {}},
       {"--model", "alleles", "-l", "4", "-g", "1", "1", "-x", "9", "-p", "30", "-r", "3", "-z", "20", "-o", "a"}, ones},
      {"ties at the cut of the list, max_length beyond every shard", tied_data(),
       {"-t", "-", "-x", "1", "-l", "4", "-p", "5", "-r", "2", "-z", "4", "-b", "c"},
       {{"--markers", "1-1"}, {"--markers", "2-8"}, {"--markers", "9-9"}}},
  };
  for (const SplitCase &c : cases) {
    if (c.input.data.front() == "--vcf" && !VCF_SUPPORTED) continue;  // a build without htslib
    const e2e::Result whole = run_in(c.input, joined(joined(c.settings, REPORTS), c.input.data));
    ASSERT_EQ(whole.status, 0) << c.what << ": " << whole.err;
    const Reports expected = reports_of(whole);
    ASSERT_NE(expected.result.find("# OVERALL_P "), std::string::npos) << c.what;
    ASSERT_NE(expected.null.find("SCORE DISTRIBUTIONS"), std::string::npos) << c.what;
    ASSERT_NE(expected.list.find("# Strongly associated patterns"), std::string::npos) << c.what;
    std::vector<std::vector<Args>> splits;
    for (const int n : {1, 2, 3, 7}) splits.push_back(even_shards(n));
    splits.push_back(c.by_numbers);
    for (const std::vector<Args> &shards : splits) {
      const e2e::Result merged = merge(c.input, parts_of(c.input, c.settings, shards));
      const std::string split = std::string(c.what) + ", " + std::to_string(shards.size()) + " parts";
      ASSERT_EQ(merged.status, 0) << split << ": " << merged.err;
      EXPECT_EQ(merged.out, "") << split;
      const Reports got = reports_of(merged);
      EXPECT_EQ(got.result, expected.result) << split;
      EXPECT_EQ(got.null, expected.null) << split;
      EXPECT_EQ(got.list, expected.list) << split;
    }
  }
}

// A part does not depend on the thread count of its run, byte for byte:
// the workflow reruns no shard when only its thread count changes.
TEST(ShardsE2E, APartIsTheSameAtAnyThreadCount) {
  const Input in = letters_file();
  const Args cases[] = {
      {"-l", "6", "-g", "1", "1", "-x", "9", "-p", "60", "-r", "7", "--shard", "2/3"},
      {"-m", "p", "-l", "5", "-w", "1", "-x", "6", "-p", "40", "-r", "3", "--markers", "100-180"},
  };
  for (const Args &settings : cases) {
    const std::string one = parts_of(in, joined(settings, {"-T", "1"}), {{}}).front().second;
    ASSERT_NE(one, "");
    for (const char *threads : {"2", "5"})
      EXPECT_EQ(parts_of(in, joined(settings, {"-T", threads}), {{}}).front().second, one)
          << settings.back() << " at " << threads << " threads";
  }
}

// Parts written before the settings of later options were recorded (the
// fixture's, by an earlier build) ran with those options' defaults: they
// merge to the reports of today's unsplit run.
TEST(ShardsE2E, PartsOfAnEarlierBuildMerge) {
  const Input in = {{"assoc.txt"}, {{"assoc.txt", e2e::test_data("assoc.txt")}}, {}};
  const e2e::Result whole = run_in(in, {"-l", "2", "-x", "1", "-p", "10", "-r", "3", "-N", "-", "-R", "r.txt", "-L",
                                        "l.txt", "-M", "-", "assoc.txt"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  Input parts = in;
  for (const char *part : {"p1.part", "p2.part"})
    parts.links.emplace_back(part, e2e::test_data(std::string("parts_v1/") + part));
  const e2e::Result merged =
      run_in(parts, {"merge", "-R", "r.txt", "-L", "l.txt", "-M", "-", "p1.part", "p2.part"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(e2e::mask_date(merged.file("r.txt")), e2e::mask_date(whole.file("r.txt")));
  EXPECT_EQ(e2e::mask_date(merged.file("l.txt")), e2e::mask_date(whole.file("l.txt")));
}

// The merge writes the reports on its standard output as the unsplit run
// does when no destination is given.
TEST(ShardsE2E, MergeWritesToStandardOutputByDefault) {
  const Input in = letters_file();
  const Args settings = {"-i", "3", "-j", "22", "-l", "4", "-x", "8", "-p", "20", "-r", "5"};
  const e2e::Result whole = run_in(in, joined(joined(settings, {"-M", "-"}), in.data));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto parts = parts_of(in, settings, even_shards(2));
  const e2e::Result merged = run_in(in, {"merge", "-M", "-", "p1.part", "p2.part"}, parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(e2e::mask_date(merged.out), e2e::mask_date(whole.out));
}

// The tables and the plot come from the parts as well, of one chromosome
// and of several.
TEST(ShardsE2E, MergeWritesTheTablesAndThePlot) {
  const Args settings = {"-l", "4", "-g", "1", "1", "-x", "6", "-p", "50", "-r", "3", "-z", "9"};
  const Args outputs = {"-R", "-", "-L", "-", "-M", "-", "--results-table", "rt.tsv", "--pattern-table", "pt.tsv",
                        "--plot", "plot.svg"};
  for (const Input &in : {bed_fileset(), two_chromosome_fileset()}) {
    const e2e::Result whole = run_in(in, joined(joined(settings, outputs), in.data));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto parts = parts_of(in, settings, even_shards(3));
    const e2e::Result merged = run_in(in, joined(joined({"merge"}, outputs), {"p1.part", "p2.part", "p3.part"}), parts);
    ASSERT_EQ(merged.status, 0) << merged.err;
    for (const char *file : {"rt.tsv", "pt.tsv", "plot.svg"}) {
      EXPECT_NE(whole.file(file), "<missing>") << file;
      EXPECT_EQ(merged.file(file), whole.file(file)) << file;
    }
  }
}

// The part with the line that begins with `start` replaced (left out when
// `replacement` is empty), and its end line made to match again, as if it
// had been written so.
std::string with_line(const std::string &part, const std::string &start, const std::string &replacement) {
  std::string kept;
  Fingerprint content;
  for (size_t at = 0; at < part.size();) {
    const size_t next = part.find('\n', at) + 1;
    std::string line = part.substr(at, next - at);
    at = next;
    if (line.rfind(start, 0) == 0) {
      if (replacement.empty()) continue;
      line = replacement;
    }
    if (line.rfind("end ", 0) == 0) {
      char end[32];
      snprintf(end, sizeof end, "end %016" PRIx64 "\n", content.value());
      return kept + end;
    }
    content.add(line.data(), line.size());
    kept += line;
  }
  return kept;
}

std::string without_line(const std::string &part, const std::string &start) { return with_line(part, start, ""); }

// The line of a log that begins with `start` ("" when it has none).
std::string log_line(const std::string &log, const std::string &start) {
  const size_t at = log.find("\n" + start);
  return at == std::string::npos ? "" : log.substr(at + 1, log.find('\n', at + 1) - at - 1);
}

// The merge, with `outputs`, of the parts of n even shards of a run.
e2e::Result merged_shards(const Input &in, const Args &settings, const Args &outputs, int n) {
  const auto parts = parts_of(in, settings, even_shards(n));
  Args args = joined({"merge"}, outputs);
  for (const auto &p : parts) args.push_back(p.first);
  return run_in(in, args, parts);
}

// The standardized scores, the extrapolated local P values (enough
// permutations for the tail fit) and the corrected P values are the same
// at any thread count and from merged parts, and so are the log's lines
// of the corrected P value and the location.
TEST(ShardsE2E, StandardizedAndCorrectedValuesAreExactAcrossThreadsAndShards) {
  // 40 markers of 100 cases and 100 controls; most cases carry 1/1 at
  // markers 19 to 23.
  const Input in{{"data.txt"}, {{"data.txt", e2e::test_data("strong_signal.txt")}}, {}};
  const Args settings = {"-l", "4", "-g", "1", "1", "-x", "9", "-p", "600", "-r", "3"};
  const Args outputs = {"-R", "-", "-M", "-", "--results-table", "rt.tsv", "--out", "s"};
  const e2e::Result whole = run_in(in, joined(joined(joined(settings, outputs), {"-T", "1"}), in.data));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string table = whole.file("rt.tsv");
  const std::string corrected = log_line(whole.file("s.log"), "Corrected P value of the run");
  EXPECT_NE(corrected, "");
  const std::string location = log_line(whole.file("s.log"), "Location estimate");
  // Most cases carry 1/1 at markers 19 to 23: the best pattern covers 22
  // and 23, the interval the signal's markers.
  EXPECT_EQ(location.substr(0, 52), "Location estimate: marker 22.5, interval markers 18-") << location;
  // The tail is read: some extrapolated local P value differs from the
  // empirical one, and some corrected P value is below 1 / 601.
  bool extrapolated = false;
  bool below_resolution = false;
  std::istringstream rows(table);
  std::string row;
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    std::vector<std::string> f;
    std::istringstream fields(row);
    for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
    ASSERT_EQ(f.size(), 11u) << row;
    extrapolated = extrapolated || f[9] != f[5];
    below_resolution = below_resolution || std::stod(f[10]) < 1.0 / 601;
  }
  EXPECT_TRUE(extrapolated);
  EXPECT_TRUE(below_resolution);
  for (const char *threads : {"3", "8"}) {
    const e2e::Result r = run_in(in, joined(joined(joined(settings, outputs), {"-T", threads}), in.data));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("rt.tsv"), table) << threads << " threads";
    EXPECT_EQ(log_line(r.file("s.log"), "Corrected P value of the run"), corrected) << threads << " threads";
    EXPECT_EQ(log_line(r.file("s.log"), "Location estimate"), location) << threads << " threads";
  }
  for (const int n : {2, 7}) {
    const e2e::Result merged = merged_shards(in, settings, outputs, n);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.file("rt.tsv"), table) << n << " parts";
    EXPECT_EQ(log_line(merged.file("s.log"), "Corrected P value of the run"), corrected) << n << " parts";
    EXPECT_EQ(log_line(merged.file("s.log"), "Location estimate"), location) << n << " parts";
  }
}

// Longer patterns for the location than for the scoring: the location is
// that of a run scored with the longer patterns, the scoring's reports
// those of the shorter, and both hold across threads and merged parts.
TEST(ShardsE2E, LocationLengthPlacesAsTheLongerPatternsAndScoresAsTheShorter) {
  const Input in{{"data.txt"}, {{"data.txt", e2e::test_data("strong_signal.txt")}}, {}};
  const Args common = {"-g", "1", "1", "-x", "9", "-p", "200", "-r", "3", "--model", "alleles"};
  const Args outputs = {"-R", "r.txt", "-M", "-", "--results-table", "rt.tsv", "--out", "s"};
  const auto run = [&](const Args &lengths, const char *threads) {
    const e2e::Result r = run_in(in, joined(joined(joined(joined(common, lengths), outputs), {"-T", threads}), in.data));
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  };
  const e2e::Result shorter = run({"-l", "2"}, "1");
  const e2e::Result longer = run({"-l", "5"}, "1");
  const std::string location = log_line(longer.file("s.log"), "Location estimate");
  ASSERT_NE(location, "");
  ASSERT_NE(log_line(shorter.file("s.log"), "Location estimate"), location);
  for (const char *threads : {"1", "4"}) {
    const e2e::Result both = run({"-l", "2", "--location-length", "5"}, threads);
    EXPECT_EQ(log_line(both.file("s.log"), "Location estimate"), location) << threads << " threads";
    EXPECT_EQ(e2e::mask_date(both.file("r.txt")), e2e::mask_date(shorter.file("r.txt"))) << threads << " threads";
    EXPECT_EQ(both.file("rt.tsv"), shorter.file("rt.tsv")) << threads << " threads";
  }
  // As long as the scored patterns: the default.
  const e2e::Result same = run({"-l", "2", "--location-length", "2"}, "1");
  EXPECT_EQ(log_line(same.file("s.log"), "Location estimate"), log_line(shorter.file("s.log"), "Location estimate"));
  const Args settings = joined(common, {"-l", "2", "--location-length", "5"});
  for (const int n : {2, 7}) {
    const e2e::Result merged = merged_shards(in, settings, outputs, n);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(log_line(merged.file("s.log"), "Location estimate"), location) << n << " parts";
    EXPECT_EQ(merged.file("rt.tsv"), shorter.file("rt.tsv")) << n << " parts";
  }
}

// Parts of an earlier build (without the standardized lines and the
// maxima) merge with NA in the new columns of the results table, alone or
// beside a part of this build.
TEST(ShardsE2E, PartsWithoutStandardizedScoresMergeWithoutThem) {
  const Input in = letters_file();
  const Args settings = {"-i", "3", "-j", "32", "-l", "3", "-x", "8", "-p", "10", "-r", "5"};
  const auto parts = parts_of(in, settings, even_shards(2));
  auto earlier = parts;
  for (auto &p : earlier) p.second = without_line(without_line(p.second, "standardized "), "maxima ");
  for (const auto &given : {earlier, std::vector<std::pair<std::string, std::string>>{earlier[0], parts[1]}}) {
    const e2e::Result merged =
        run_in(in, {"merge", "-R", "r.txt", "-M", "-", "--results-table", "rt.tsv", "p1.part", "p2.part"}, given);
    ASSERT_EQ(merged.status, 0) << merged.err;
    std::istringstream rows(merged.file("rt.tsv"));
    std::string row;
    std::getline(rows, row);
    int n = 0;
    for (; std::getline(rows, row); ++n) EXPECT_EQ(row.substr(row.size() - 9), "\tNA\tNA\tNA") << row;
    EXPECT_EQ(n, 30);
  }
}

struct Refusal {
  const char *what;
  Args args;  // of the merge, or of a part run when it does not start with "merge"
  std::string message;
};

TEST(ShardsE2E, RefusalsSayWhatIsWrongAndWriteNoReport) {
  const Input in = letters_file();
  const Args settings = {"-i", "3", "-j", "32", "-l", "4", "-x", "8", "-p", "10", "-r", "5"};
  auto parts = parts_of(in, settings, even_shards(3));
  const auto other = parts_of(in, joined(settings, {"-z", "7"}), {{"--shard", "2/3"}});
  const auto recessive = parts_of(in, joined(settings, {"--model", "recessive"}), {{"--shard", "2/3"}});
  const auto halves = parts_of(in, settings, {{"--markers", "1-15"}, {"--markers", "11-30"}});
  const auto other_data = parts_of(
      {{"data.txt"}, {}, {{"data.txt", e2e::read_file(e2e::example("exercise_s300_letters.txt")) + "\n"}}}, settings,
      {{"--shard", "3/3"}});
  const std::string clusters = e2e::read_file(e2e::example("exercise_s300_clusters.txt"));
  const Input clustered{{"data.txt", "--within", "c.txt"}, in.links, {{"c.txt", clusters}}};
  const Input reclustered{{"data.txt", "--within", "c.txt"}, in.links, {{"c.txt", clusters + "x y JPT+CHB\n"}}};
  const auto within = parts_of(clustered, settings, {{"--shard", "1/3"}, {"--shard", "2/3"}});
  const auto within_other = parts_of(reclustered, settings, {{"--shard", "3/3"}});
  parts.emplace_back("w1.part", within[0].second);
  parts.emplace_back("w2.part", within[1].second);
  parts.emplace_back("w3.part", within_other[0].second);
  parts.emplace_back("other.part", other[0].second);
  parts.emplace_back("recessive.part", recessive[0].second);
  parts.emplace_back("h1.part", halves[0].second);
  parts.emplace_back("h2.part", halves[1].second);
  parts.emplace_back("data.part", other_data[0].second);
  std::string damaged = parts[1].second;
  damaged[damaged.find("\nmarker ") + 10] ^= 1;
  parts.emplace_back("damaged.part", damaged);
  parts.emplace_back("cut.part", parts[1].second.substr(0, parts[1].second.size() / 2));
  parts.emplace_back("plain.txt", "just text\n");
  for (int k = 0; k < 3; ++k)
    parts.emplace_back("unset" + std::to_string(k + 1) + ".part",
                       without_line(parts[static_cast<size_t>(k)].second, "setting pattern_list_size "));
  // Values no run records: a step of 0 through the null distributions
  // (which never ended), a precision beyond the largest.
  for (int k = 0; k < 3; ++k) {
    const std::string part = parts[static_cast<size_t>(k)].second;  // a copy: the list grows
    parts.emplace_back("step" + std::to_string(k + 1) + ".part", with_line(part, "setting nd_step ", "setting nd_step 0\n"));
    parts.emplace_back("wide" + std::to_string(k + 1) + ".part",
                       with_line(part, "setting precision ", "setting precision 31\n"));
    // A marker without a name, or no label, in data with a title line.
    std::string unnamed = part;
    const size_t marker = unnamed.find("\nmarker ") + 8;
    const size_t name = unnamed.find(' ', marker) + 1;
    unnamed.replace(name, unnamed.find(' ', name) - name, "\\-");
    parts.emplace_back("unnamed" + std::to_string(k + 1) + ".part", without_line(unnamed, "no such line"));
    parts.emplace_back("unlabelled" + std::to_string(k + 1) + ".part",
                       with_line(part, "setting first_marker_label ", "setting first_marker_label \\-\n"));
    // A setting given twice: the offers were checked against the first.
    parts.emplace_back("twice" + std::to_string(k + 1) + ".part",
                       with_line(part, "setting max_length ", "setting max_length 4\nsetting max_length 1\n"));
  }
  const Refusal refusals[] = {
      {"a missing part", {"merge", "-R", "r.txt", "p1.part", "p3.part"},
       "No part covers markers 11-20 of 30: a part file is missing\n"},
      {"a missing last part", {"merge", "-R", "r.txt", "p1.part", "p2.part"},
       "No part covers markers 21-30 of 30: a part file is missing\n"},
      {"a part given twice", {"merge", "-R", "r.txt", "p1.part", "p2.part", "p2.part", "p3.part"},
       "Part files p2.part and p2.part are the same part: both cover markers 11-20\n"},
      {"overlapping parts", {"merge", "-R", "r.txt", "h1.part", "h2.part", "p3.part"},
       "Part files h1.part and h2.part overlap: markers 11-15 are in both\n"},
      {"other settings", {"merge", "-R", "r.txt", "p1.part", "other.part", "p3.part"},
       "Part files p1.part and other.part are not of one run: their setting pattern_list_size differs\n"},
      {"another genotype model", {"merge", "-R", "r.txt", "p1.part", "recessive.part", "p3.part"},
       "Part files p1.part and recessive.part are not of one run: their setting genotype_model differs\n"},
      {"the default genotype model after another", {"merge", "-R", "r.txt", "recessive.part", "p1.part", "p3.part"},
       "Part files recessive.part and p1.part are not of one run: their setting genotype_model differs\n"},
      {"another data file", {"merge", "-R", "r.txt", "p1.part", "p2.part", "data.part"},
       "Part files p1.part and data.part are not of one run: their input data.txt differs\n"},
      {"parts with and without --within", {"merge", "-R", "r.txt", "p1.part", "w2.part", "p3.part"},
       "Part files p1.part and w2.part are not of one run: their setting within_name differs\n"},
      {"parts of another cluster file", {"merge", "-R", "r.txt", "w1.part", "w2.part", "w3.part"},
       "Part files w1.part and w3.part are not of one run: their input c.txt differs\n"},
      {"a damaged part", {"merge", "-R", "r.txt", "p1.part", "damaged.part", "p3.part"},
       "Part file damaged.part is damaged: its content does not match the fingerprint of its end line\n"},
      {"an incomplete part", {"merge", "-R", "r.txt", "p1.part", "cut.part", "p3.part"},
       "Part file cut.part is incomplete: it has no end line\n"},
      {"a part without a setting", {"merge", "-R", "r.txt", "unset1.part", "unset2.part", "unset3.part"},
       "Part file unset1.part has no setting pattern_list_size\n"},
      {"a step no run has", {"merge", "-R", "r.txt", "-N", "n.txt", "step1.part", "step2.part", "step3.part"},
       "Part file step1.part has a malformed setting nd_step\n"},
      {"a precision no run has", {"merge", "-R", "r.txt", "wide1.part", "wide2.part", "wide3.part"},
       "Part file wide1.part has a malformed setting precision\n"},
      {"a marker without a name", {"merge", "-R", "r.txt", "unnamed1.part", "p2.part", "p3.part"},
       "Part file unnamed1.part has no name for marker 1, but its data have a title line\n"},
      {"a field without a label", {"merge", "-R", "r.txt", "unlabelled1.part", "unlabelled2.part", "unlabelled3.part"},
       "Part file unlabelled1.part has no label of the status or marker fields, but its data have a title line\n"},
      {"a setting given twice", {"merge", "-R", "r.txt", "-L", "l.txt", "twice1.part", "twice2.part", "twice3.part"},
       "Part file twice1.part has the setting max_length twice\n"},
      {"no part file", {"merge", "-R", "r.txt", "p1.part", "plain.txt"}, "plain.txt is not a fenrog part file\n"},
      {"no such file", {"merge", "-R", "r.txt", "p1.part", "none.part"}, "Couldn't open part file none.part\n"},
      {"no parts", {"merge", "-R", "r.txt"}, "fenrog merge: no part files given\n"},
      {"a setting given to the merge", {"merge", "-R", "r.txt", "-x", "5", "p1.part"},
       "Command line:\nfenrog merge: -x is a setting of the shard runs; the merge takes every setting from the parts "
       "and accepts only -L, -R, -N, -M, -q, --results-table, --pattern-table, --plot, --out, --out-with and "
       "--progress\n"},
      {"a report over a part", {"merge", "-R", "p1.part", "p1.part", "p2.part", "p3.part"},
       "Output file p1.part is a part file of this merge\n"},
      {"a seed from the clock", joined(joined(settings, {"-r", "t", "--shard", "1/2", "-O", "x.part"}), in.data),
       "A part run needs a fixed seed, the same in every part: a seed taken from the clock (-r t, RNDSEED time) "
       "differs between shards; give one with -r\n"},
      {"more shards than markers", joined(joined(settings, {"--shard", "31/31", "-O", "x.part"}), in.data),
       "--shard 31/31: the data set has only 30 markers, fewer than the shards\n"},
      {"markers beyond the data", joined(joined(settings, {"--markers", "20-31", "-O", "x.part"}), in.data),
       "--markers 20-31: the data set has 30 markers\n"},
      {"a shard without a part file", joined(joined(settings, {"--shard", "1/2"}), in.data),
       "--shard and --markers choose the markers of a part: give its file with -O\n"},
      {"a part file without a shard", joined(joined(settings, {"-O", "x.part"}), in.data),
       "-O: a part covers a shard of the markers: give --shard K/N or --markers FIRST-LAST\n"},
      {"a report file in a part run", joined(joined(settings, {"--shard", "1/2", "-O", "x.part", "-R", "r.txt"}), in.data),
       "A part run writes its part only (-O): the reports, tables and plot come from fenrog merge; give their files "
       "to the merge\n"},
      {"a part on standard output", joined(joined(settings, {"--shard", "1/2", "-O", "-"}), in.data),
       "Command line:\n-O: a part is written to a file: give its name\n"},
      {"a malformed shard", joined(settings, {"--shard", "3/2"}),
       "Command line:\n--shard: K/N expected, shard K of N with 1 <= K <= N (for example --shard 3/10)\n"},
  };
  for (const Refusal &r : refusals) {
    const e2e::Result got = run_in(in, r.args, parts);
    EXPECT_EQ(got.status, 255) << r.what;
    // The data file's diagnostic lines come first in a part run.
    const std::string err = got.err.substr(got.err.size() >= r.message.size() ? got.err.size() - r.message.size() : 0);
    EXPECT_EQ(err, r.message) << r.what << ": " << got.err;
    EXPECT_FALSE(got.has_file("r.txt")) << r.what;
    EXPECT_FALSE(got.has_file("x.part")) << r.what;
  }
}

}  // namespace
