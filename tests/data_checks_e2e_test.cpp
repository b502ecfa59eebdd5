// What the data say beside their genotypes, end to end: markers and
// individuals with every genotype missing (a warning with the count, NA
// in the results table, the reports as they were, the same
// in a split run), and marker names given to more than one marker (a
// warning; -i and -j cannot choose them by name).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/version.h"
#include "e2e.h"

namespace {

using Strings = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// Marker m2 is missing in every individual, and so is every genotype of
// i8; a gap pattern covers m2, so that its score is not 0.
const std::string kGapData =
    "id status m1 m2 m3 m4\n"
    "i1 a 1/1 0/0 2/2 1/2\ni2 a 1/1 0/0 2/2 1/1\ni3 a 1/1 0/0 2/2 2/2\ni4 a 1/2 0/0 2/2 1/1\n"
    "i5 c 2/2 0/0 1/1 1/2\ni6 c 2/2 0/0 1/1 1/1\ni7 c 1/2 0/0 1/2 2/2\ni8 c 0/0 0/0 0/0 0/0\n";

// The same as a binary fileset (.bed code 01 is missing): markers m1 to
// m4, individuals i1 to i8, four a byte.
const std::string kBim = "1\tm1\t0\t10\t1\t2\n1\tm2\t0\t20\t1\t2\n1\tm3\t0\t30\t2\t1\n1\tm4\t0\t40\t1\t2\n";
const std::string kFam =
    "f i1 0 0 0 2\nf i2 0 0 0 2\nf i3 0 0 0 2\nf i4 0 0 0 2\nf i5 0 0 0 1\nf i6 0 0 0 1\nf i7 0 0 0 1\nf i8 0 0 0 1\n";
// Per marker and individual the two-bit codes: 00 homozygous allele 1,
// 01 missing, 10 heterozygous, 11 homozygous allele 2.
std::string bed_byte(const int codes[4]) {
  return std::string(1, static_cast<char>(codes[0] | codes[1] << 2 | codes[2] << 4 | codes[3] << 6));
}
std::string gap_bed() {
  const int columns[4][8] = {{0, 0, 0, 2, 3, 3, 2, 1},
                             {1, 1, 1, 1, 1, 1, 1, 1},
                             {0, 0, 0, 0, 3, 3, 2, 1},
                             {2, 0, 3, 0, 2, 0, 3, 1}};
  std::string bed("\x6c\x1b\x01", 3);
  for (const auto &column : columns) bed += bed_byte(column) + bed_byte(column + 4);
  return bed;
}

const std::string kTable =
    "number\tname\tchromosome\tposition\tscore\tlocal_p\tlocal_p_bound\tbeat_all\tstandardized_score\t"
    "local_p_tail\tcorrected_p\n"
    "1\tm1\tNA\tNA\t2\t0.6\t0.2\tFALSE\t0.2\t0.6\t0.8333333333333334\n"
    "2\tm2\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n"
    "3\tm3\tNA\tNA\t3\t0.8\t0.2\tFALSE\t-0.1533929977694741\t0.8\t0.8333333333333334\n"
    "4\tm4\tNA\tNA\t1\t1\t0.2\tFALSE\t-1.4\t1\t1\n";
const std::string kResults =
    "# Number Marker Local_P_value     Score\n"
    "       1     m1        0.6000         2\n"
    "       2     m2        0.8000         1\n"
    "       3     m3        0.8000         3\n"
    "       4     m4        1.0000         1\n"
    "# OVERALL_P 0.8000\n";
const std::string kWarnings =
    "Warning: 1 individual with every genotype missing is analysed\n"
    "Warning: 1 marker with every genotype missing (NA in the results table)\n";

const Strings kSettings = {"-x", "1", "-l", "3", "-g", "1", "1", "-p", "5", "-r", "2"};

Strings with(Strings args, const Strings &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The messages between "Reading data" and the analysis.
std::string reader_messages(const std::string &messages) {
  const size_t from = messages.find("Reading data\n");
  const size_t to = std::min(messages.find("Calculating scores"), messages.find("Listing patterns"));
  if (from == std::string::npos || to == std::string::npos) return "<no reader messages: " + messages + ">";
  return messages.substr(from + 13, to - from - 13);
}

// The table shows NA where the marker says nothing, and the result
// report keeps its values, from a data file, a .bed (two-bit columns)
// and a .ped.
TEST(MissingGenotypesE2E, NaInTheTableAndACount) {
  std::string ped;
  {
    const char *rows[8][4] = {{"1 1", "0 0", "2 2", "1 2"}, {"1 1", "0 0", "2 2", "1 1"}, {"1 1", "0 0", "2 2", "2 2"},
                              {"1 2", "0 0", "2 2", "1 1"}, {"2 2", "0 0", "1 1", "1 2"}, {"2 2", "0 0", "1 1", "1 1"},
                              {"1 2", "0 0", "1 2", "2 2"}, {"0 0", "0 0", "0 0", "0 0"}};
    for (int g = 0; g < 8; ++g) {
      ped += "f i" + std::to_string(g + 1) + " 0 0 0 " + (g < 4 ? "2" : "1");
      for (const char *genotype : rows[g]) ped += std::string(" ") + genotype;
      ped += "\n";
    }
  }
  struct Case {
    const char *name;
    Strings input;
    Files files;
    std::string table;  // the positions are the fileset's
  };
  const std::string fileset_table =
      "number\tname\tchromosome\tposition\tscore\tlocal_p\tlocal_p_bound\tbeat_all\tstandardized_score\t"
      "local_p_tail\tcorrected_p\n"
      "1\tm1\t1\t10\t2\t0.6\t0.2\tFALSE\t0.2\t0.6\t0.8333333333333334\n"
      "2\tm2\t1\t20\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n"
      "3\tm3\t1\t30\t3\t0.8\t0.2\tFALSE\t-0.1533929977694741\t0.8\t0.8333333333333334\n"
      "4\tm4\t1\t40\t1\t1\t0.2\tFALSE\t-1.4\t1\t1\n";
  const std::vector<Case> cases = {
      {"data file", {"d.txt"}, {{"d.txt", kGapData}}, kTable},
      {"bed", {"--bfile", "x"}, {{"x.bim", kBim}, {"x.fam", kFam}, {"x.bed", gap_bed()}}, fileset_table},
      {"ped", {"--file", "x"}, {{"x.map", "1 m1 0 10\n1 m2 0 20\n1 m3 0 30\n1 m4 0 40\n"}, {"x.ped", ped}},
       fileset_table},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Strings args = with(kSettings, with({"-R", "r.txt", "-e", "-", "-L", "-", "--results-table", "t.tsv", "-M",
                                               "m.txt"},
                                              c.input));
    const e2e::Result r = e2e::run({args, c.files, {}, {}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file("t.tsv"), c.table);
    EXPECT_EQ(r.file("r.txt"), kResults);
    // Warnings, which the message file does not take.
    EXPECT_EQ(reader_messages(r.file("m.txt")), "");
    EXPECT_EQ(r.err, "nfields 6, nmarkers 4, first 2, last 5\n" + kWarnings);
  }
}

// A split run writes the table of the whole run: the part says which of
// its markers have no genotypes.
TEST(MissingGenotypesE2E, SplitRunWritesTheSameTable) {
  const Files files = {{"d.txt", kGapData}};
  const Strings args = with(kSettings, {"-M", "-"});
  const e2e::Result whole = e2e::run({with(args, {"-R", "-", "-L", "-", "--results-table", "t.tsv", "d.txt"}), files, {}, {}});
  ASSERT_EQ(whole.status, 0) << whole.err;
  Files parts;
  for (const char *shard : {"1/2", "2/2"}) {
    const e2e::Result part = e2e::run({with(args, {"--shard", shard, "-O", "p.part", "d.txt"}), files, {}, {}});
    ASSERT_EQ(part.status, 0) << part.err;
    // Marker 2, the one without genotypes, is in the first shard.
    const bool has_m2 = std::string(shard) == "1/2";
    EXPECT_EQ(part.file("p.part").find("\nungenotyped 2\nmarker 2 m2 ") != std::string::npos, has_m2) << shard;
    parts.push_back({std::string("s") + shard[0] + ".part", part.file("p.part")});
  }
  const e2e::Result merged = e2e::run(
      {{"merge", "-M", "-", "-R", "-", "-L", "-", "--results-table", "t.tsv", "s2.part", "s1.part"}, parts, {}, {}});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.file("t.tsv"), whole.file("t.tsv"));
  EXPECT_EQ(merged.file("t.tsv"), kTable);
}

// Marker names given twice: a warning that names the first, in every
// format; -i and -j refuse such a name, and take it by number.
TEST(DuplicateNamesE2E, WarningAndRefusedLabels) {
  const std::string data = "id status m1 m2 m1 m3 m2\ni1 a 1/1 1/2 2/2 1/1 1/2\ni2 c 1/2 2/2 1/1 1/2 2/2\n";
  const std::string bim = "1\trs1\t0\t10\tA\tG\n1\trs2\t0\t20\tA\tG\n1\trs1\t0\t30\tA\tG\n";
  const std::string fam = "f i1 0 0 0 2\nf i2 0 0 0 1\n";
  const std::string bed = std::string("\x6c\x1b\x01\x08\x08\x08", 6);
  const std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n"
      "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n1\t9\tv1\tG\tT\t.\t.\t.\tGT\t0/1\t0/0\n";
  const Files fileset = {{"x.bim", bim}, {"x.fam", fam}, {"x.bed", bed}};
  const Files vcf_files = {{"x.vcf", vcf}, {"p.txt", "s1 2\ns2 1\n"}};
  struct Case {
    Strings args;
    Files files;
    std::string err;  // after the reader's line
    std::string warnings;  // on standard error, before it
    int status;
  };
  const Strings quiet = {"-x", "1", "-l", "1", "-R", "-", "-L", "l.txt", "-M", "m.txt"};
  std::vector<Case> cases = {
      {with(quiet, {"d.txt"}), {{"d.txt", data}}, "", "Warning: marker name m1 and 1 more are given to more than one marker\n", 0},
      {with(quiet, {"-i", "4", "d.txt"}), {{"d.txt", data}}, "", "Warning: marker name m2 is given to more than one marker\n", 0},
      {with(quiet, {"-j", "5", "d.txt"}), {{"d.txt", data}}, "", "Warning: marker name m1 is given to more than one marker\n", 0},
      {with(quiet, {"-i", ":m3", "d.txt"}), {{"d.txt", data}}, "", "", 0},
      {with(quiet, {"--bfile", "x"}), fileset, "", "Warning: marker name rs1 is given to more than one marker\n", 0},
      {with(quiet, {"-i", ":m1", "d.txt"}),
       {{"d.txt", data}},
       "Input file d.txt, line 1:\nFirst marker label m1 names more than one field: give its field number\n",
       "",
       255},
      {with(quiet, {"-j", ":m2", "d.txt"}),
       {{"d.txt", data}},
       "Input file d.txt, line 1:\nLast marker label m2 names more than one field: give its field number\n",
       "",
       255},
      {with(quiet, {"-i", ":rs1", "--bfile", "x"}),
       fileset,
       "Input file x.bim, line 3:\nFirst marker label rs1 names more than one field: give its field number\n",
       "",
       255},
  };
  if (VCF_SUPPORTED) {
    cases.push_back({with(quiet, {"--vcf", "x.vcf", "--pheno", "p.txt"}), vcf_files, "",
                     "Warning: marker name v1 is given to more than one marker\n", 0});
    cases.push_back({with(quiet, {"-j", ":v1", "--vcf", "x.vcf", "--pheno", "p.txt"}), vcf_files,
                     "Last marker label v1 names more than one field: give its field number\n", "", 255});
  }
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    const e2e::Result r = e2e::run({c.args, c.files, {}, {}});
    EXPECT_EQ(r.status, c.status) << joined << r.err;
    const size_t reader_line = r.err.find("nfields ");
    const std::string err = reader_line == std::string::npos ? r.err : r.err.substr(r.err.find('\n', reader_line) + 1);
    EXPECT_EQ(err, c.warnings + c.err) << joined;
  }
}

}  // namespace
