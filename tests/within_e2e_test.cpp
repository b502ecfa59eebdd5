// End to end: --within, the permutations within clusters. The same
// clusters give the same reports from every input format (a data file,
// both PLINK filesets, a VCF); clusters that
// separate the cases from the controls leave nothing to permute; the
// message channel counts what the cluster file does not match; and every
// refusal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "base/version.h"

namespace {

using Args = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// Takes a by value, so shared lists such as SETTINGS stay unchanged; b goes last, which small_run
// relies on.
Args joined(Args a, const Args &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A report without its date and input file lines, which name the run.
std::string content_of(const std::string &report) {
  std::string kept;
  // Each pass takes one line with its newline, so the report has to end in a newline for at to
  // reach the end.
  for (size_t at = 0; at < report.size();) {
    const size_t next = report.find('\n', at) + 1;
    const std::string l = report.substr(at, next - at);
    at = next;
    // rfind with position 0 matches only at the start of the line, so these words elsewhere in a
    // line do not drop it.
    if (l.rfind("# Date: ", 0) != 0 && l.rfind("# Input file: ", 0) != 0) kept += l;
  }
  return kept;
}

// Markers 200 to 259 of the example, its strongest signal.
const Args SETTINGS = {"-i", "202", "-j", "261", "-l", "4", "-g", "1", "1", "-x", "9", "-p", "200", "-r", "5",
                       "-R", "r.txt", "-N", "n.txt", "-L", "-", "-M", "-"};

e2e::Result example_run(const Args &data, const Args &more = {}) {
  e2e::Run spec{joined(joined(SETTINGS, more), data), {}, {}, {}};
  // Every run gets all the inputs under their bare names, so only the arguments choose the format,
  // and the report header shows the cluster file without a path.
  for (const char *file : {"exercise_s300_letters.txt", "exercise_s300.bed", "exercise_s300.bim", "exercise_s300.fam",
                           "exercise_s300.vcf.gz", "exercise_s300_pheno.txt", "exercise_s300_clusters.txt"})
    spec.links.emplace_back(file, e2e::example(file));
  return e2e::run(spec);
}

const Args WITHIN = {"--within", "exercise_s300_clusters.txt"};

// The run on the letters file is the reference: its r.txt and n.txt are what the other formats
// have to reproduce.
TEST(WithinE2E, SameReportsFromEveryFormat) {
  const e2e::Result text = example_run({"exercise_s300_letters.txt"}, WITHIN);
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string result = text.file("r.txt");
  EXPECT_NE(result.find("\n# Permuted within the clusters of:  exercise_s300_clusters.txt\n"), std::string::npos)
      << result;
  EXPECT_NE(text.file("n.txt").find("\n# Permuted within the clusters of:"), std::string::npos);
  const e2e::Result plain = example_run({"exercise_s300_letters.txt"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.file("r.txt").find("Permuted within"), std::string::npos);
  EXPECT_NE(content_of(plain.file("r.txt")), content_of(result)) << "the clusters change the P values";
  std::vector<Args> others = {{"--bfile", "exercise_s300"}};
  // A build without VCF support still compares the binary fileset. A VCF holds no case or control
  // status, hence the separate --pheno file.
  if (VCF_SUPPORTED) others.push_back({"--vcf", "exercise_s300.vcf.gz", "--pheno", "exercise_s300_pheno.txt"});
  for (const Args &data : others) {
    const e2e::Result r = example_run(data, WITHIN);
    ASSERT_EQ(r.status, 0) << data[0] << ": " << r.err;
    // The input file line differs between formats by nature, so the comparison goes through
    // content_of; all other lines, header included, must be equal.
    EXPECT_EQ(content_of(r.file("r.txt")), content_of(result)) << data[0];
    EXPECT_EQ(content_of(r.file("n.txt")), content_of(text.file("n.txt"))) << data[0];
  }
}

// tests/data/assoc.txt: p1 to p5 are cases, p6 to p10 controls.
e2e::Result small_run(const std::string &clusters, const Args &more = {}) {
  // The extra arguments come after --within c.txt so that Refusals can repeat an option with
  // another value, or end the command line on a bare --within.
  return e2e::run({joined({"assoc.txt", "-l", "2", "-x", "1", "-p", "20", "-r", "3", "-R", "r.txt", "-L", "-",
                           "-M", "m.txt", "--within", "c.txt"},
                          more),
                   {{"c.txt", clusters}},
                   {},
                   {"assoc.txt"}});
}

// Lines of the result report after its header block.
std::string rows_of(const std::string &report) { return report.substr(report.rfind('\n', report.find(" Score\n")) + 1); }

// tests/data/assoc.txt as a PLINK text fileset a.ped, a.map.
Files assoc_as_ped() {
  const std::string text = e2e::read_file(e2e::test_data("assoc.txt"));
  std::string ped;
  // Starts after the header line, which has no counterpart in a .ped file; the marker names go
  // into a.map instead.
  for (size_t at = text.find('\n') + 1; at < text.size();) {
    const size_t next = text.find('\n', at);
    std::string row = text.substr(at, next - at);
    at = next + 1;
    const size_t id_end = row.find(' ');
    const std::string id = row.substr(0, id_end);
    // Skips a space, the one-character status and another space: for "p10" id_end is 3, the status
    // is at 4 and the genotypes start at 6.
    std::string genotypes = row.substr(id_end + 3);
    // A .ped file gives the two alleles of a genotype as separate fields.
    for (char &c : genotypes) c = c == '/' ? ' ' : c;
    // The id serves as both family and individual, parents and sex are 0 for unknown, and status a
    // becomes 2 (case), anything else 1 (control).
    ped += id + " " + id + " 0 0 0 " + (row[id_end + 1] == 'a' ? "2 " : "1 ") + genotypes + "\n";
  }
  // The marker names must be those of assoc.txt in the same order, or the two reports would differ
  // in their rows.
  return {{"a.ped", ped}, {"a.map", "1 M1 0 1\n1 Mk2 0 2\n1 Marker3 0 3\n1 X 0 4\n"}};
}

// The cluster file says family F while a.ped has each id as its own family, so the match has to
// come from the individual alone. Nine of the ten are listed; p5 is left out and gives the one
// individual in the message.
TEST(WithinE2E, PlinkTextFilesetMatchesItsIndividuals) {
  const std::string clusters = "F p1 A\nF p2 B\nF p3 A\nF p4 B\nF p6 A\nF p7 B\nF p8 A\nF p9 B\nF p10 A\n";
  const Args settings = {"-l", "2", "-x", "1", "-p", "20", "-r", "3", "-R", "r.txt", "-L", "-", "-M", "m.txt",
                         "--within", "c.txt"};
  Files files = assoc_as_ped();
  files.emplace_back("c.txt", clusters);
  const e2e::Result fileset = e2e::run({joined(settings, {"--file", "a"}), files, {}, {}});
  const e2e::Result text = e2e::run({joined(settings, {"assoc.txt"}), {{"c.txt", clusters}}, {}, {"assoc.txt"}});
  ASSERT_EQ(fileset.status, 0) << fileset.err;
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(content_of(fileset.file("r.txt")), content_of(text.file("r.txt")));
  EXPECT_NE(fileset.file("m.txt").find("\n1 individual without a cluster in c.txt keeps its status in every "
                                       "permutation\n"),
            std::string::npos)
      << fileset.file("m.txt");
}

// Cluster A holds just the cases p1 to p5 and B just the controls p6 to p10, so a shuffle inside
// either swaps equal statuses. Each permuted score then ties with the observed one, and ties count
// towards P, which gives 1.0000 throughout.
TEST(WithinE2E, ClustersOfCasesAndOfControlsLeaveNothingToPermute) {
  std::string clusters;
  for (int g = 1; g <= 10; ++g) clusters += "p" + std::to_string(g) + " p" + std::to_string(g) + (g <= 5 ? " A\n" : " B\n");
  const e2e::Result r = small_run(clusters);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows_of(r.file("r.txt")),
            "# Number  Marker Local_P_value     Score\n"
            "       1      M1        1.0000         3\n"
            "       2     Mk2        1.0000         3\n"
            "       3 Marker3        1.0000         3\n"
            "       4       X        1.0000         2\n"
            "# OVERALL_P 1.0000\n")
      << "every permutation is the observed status";
  // Without a cluster an individual keeps its status: the same.
  const e2e::Result none = small_run("p1 NA\n");
  ASSERT_EQ(none.status, 0) << none.err;
  // p1 has NA, which counts as no cluster, and the other nine are not listed, so all ten stay
  // fixed.
  EXPECT_EQ(rows_of(none.file("r.txt")), rows_of(r.file("r.txt")));
}

TEST(WithinE2E, MessagesCountWhatTheFileDoesNotMatch) {
  struct Case {
    std::string clusters;
    std::string messages;  // after the reader's line
  };
  // The second case mixes lines of three and two fields: q1 is unknown, while p5 (NA) and p10 (not
  // listed) make the 2 individuals. In the third neither name matches, so all 10 lack a cluster.
  // The fourth has empty lines, which are skipped without a message, and lacks p10.
  const std::vector<Case> cases = {
      {"p1 A\np2 A\np3 A\np4 A\np5 A\np6 A\np7 A\np8 A\np9 A\np10 A\n", ""},
      {"F p1 A\nF p2 A\nF p3 B\nF p4 B\nF p5 NA\nq1 A\np6 A\np7 A\np8 B\np9 B\n",
       "1 sample of c.txt is not in the data set: ignored\n"
       "2 individuals without a cluster in c.txt keep their status in every permutation\n"},
      {"x1 A\nx2 B\n",
       "2 samples of c.txt are not in the data set: ignored\n"
       "10 individuals without a cluster in c.txt keep their status in every permutation\n"},
      {"\np1 A\n\np2 A\np3 A\np4 A\np5 A\np6 A\np7 A\np8 A\np9 A\n",
       "1 individual without a cluster in c.txt keeps its status in every permutation\n"},
  };
  for (const Case &c : cases) {
    const e2e::Result r = small_run(c.clusters);
    ASSERT_EQ(r.status, 0) << c.clusters << r.err;
    // Anchored at the start and closed by the line that follows the messages, so an extra, missing
    // or reordered message fails, also in the first case, which expects none.
    EXPECT_EQ(r.file("m.txt").rfind("Reading data\n" + c.messages + "Calculating scores and P values\n", 0), 0u)
        << r.file("m.txt");
  }
}

TEST(WithinE2E, Refusals) {
  struct Case {
    const char *what;
    Args args;
    std::string clusters;
    std::string err;
  };
  // Line numbers in the errors count from 1. In the duplicate case one line names p1 without a
  // family and another with family F, and they still clash, as only the individual identifies a
  // sample.
  const std::vector<Case> cases = {
      {"a line of one field", {}, "p1 A\np2\n", "Input file c.txt, line 2:\n3 fields (family, individual, cluster) or "
                                                "2 fields (sample, cluster) expected\n"},
      {"a line of four fields", {}, "F p1 A B\n", "Input file c.txt, line 1:\n3 fields (family, individual, cluster) "
                                                  "or 2 fields (sample, cluster) expected\n"},
      {"a sample given twice", {}, "p1 A\np2 B\nF p1 B\n", "Input file c.txt, line 3:\nSample p1 is given twice\n"},
      {"no cluster file", {"--within", "none.txt"}, "", "Couldn't open cluster file none.txt\n"},
      {"a directory", {"--within", "."}, "", "Cluster file . is a directory\n"},
      {"no sample field in the data file", {"-k", "1", "-i", "3"}, "p1 A\n",
       "--within matches the samples of assoc.txt by the first field of a row, but there it is the status or a "
       "marker\n"},
      {"no file name", {"--within"}, "", "Command line:\nCluster file name expected after --within\n"},
      {"an output over the cluster file", {"-R", "c.txt"}, "p1 A\n", "Output file c.txt is the data file\n"},
  };
  for (const Case &c : cases) {
    const e2e::Result r = small_run(c.clusters, c.args);
    EXPECT_EQ(r.status, 255) << c.what;
    // Only the end of the error output is compared; whatever comes before it is shown on failure
    // but not checked.
    EXPECT_TRUE(r.err.ends_with(c.err)) << c.what << ": " << r.err;
    // The refusal has to come before the result report is created, so that a failed run leaves no
    // r.txt behind.
    EXPECT_FALSE(r.has_file("r.txt")) << c.what;
  }
}

}  // namespace
