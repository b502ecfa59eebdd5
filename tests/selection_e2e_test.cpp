// What a run keeps of its input, through the command line: phenotypes
// read as numbers, --1 and -u for filesets, runs without cases or
// controls refused, --pheno files naming other samples, the sex
// chromosomes left out by default, --chr, and the subset files --keep,
// --remove, --extract and --exclude in every format. The reference is
// always the same data cut by hand: a data file of the samples and
// markers kept gives the same reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "base/version.h"

namespace {

using Strings = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

std::string formats(const std::string &name) { return e2e::read_file(e2e::test_data("formats/" + name)); }

// Fields are cut at any white space and empty ones vanish, so tabs and runs of blanks in the
// source do not survive a split followed by a join.
Strings split(const std::string &line) {
  std::istringstream in(line);
  Strings fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

// The line breaks are dropped, and a final one does not produce an empty last line. Code that puts
// lines together again has to add the break itself.
Strings lines_of(const std::string &text) {
  std::istringstream in(text);
  Strings lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string join(const Strings &fields, const char *separator) {
  std::string line;
  for (size_t k = 0; k < fields.size(); ++k) line += (k > 0 ? separator : "") + fields[k];
  return line;
}

// The text with field `column` of every line set by `value(line number,
// old value)`; fields joined by `separator`.
template <typename Value>
std::string with_column(const std::string &text, size_t column, const char *separator, Value value) {
  // The number passed to value starts at 0 and counts just the lines that have the column; shorter
  // lines keep their fields. A title line counts too, so callers with a titled file treat number 0
  // apart.
  std::string out;
  int n = 0;
  for (const std::string &l : lines_of(text)) {
    Strings f = split(l);
    if (column < f.size()) f[column] = value(n++, f[column]);
    out += join(f, separator) + "\n";
  }
  return out;
}

// formats.txt without the individuals and markers named.
std::string data_file_without(const std::set<std::string> &individuals, const std::set<std::string> &markers) {
  // The title gives the marker name of every column, so a column is cut from all rows by its
  // position. The first two columns, individual and status, stay. Without s3 and s5, for example,
  // columns 4 and 6 go, counted from 0.
  const Strings lines = lines_of(formats("formats.txt"));
  const Strings title = split(lines[0]);
  std::string out;
  for (const std::string &l : lines) {
    const Strings f = split(l);
    // The title line runs through the same loop, so it loses the same columns as the rows. A name
    // that matches nothing leaves the text as it is.
    if (individuals.count(f[0]) > 0) continue;
    Strings kept;
    for (size_t k = 0; k < f.size(); ++k)
      if (k < 2 || markers.count(title[k]) == 0) kept.push_back(f[k]);
    out += join(kept, " ") + "\n";
  }
  return out;
}

// These are copied for a run unless the caller passes another list; a test whose own files hold
// everything passes an empty one.
const Strings kFormatFiles = {"formats/formats.txt", "formats/formats.bed", "formats/formats.bim",
                              "formats/formats.fam", "formats/formats.ped", "formats/formats.map",
                              "formats/formats.vcf", "formats/formats_pheno.txt"};

// -R and -L name the two report files that reports() reads back, so a test that goes through
// reports() must leave them alone.
const Strings kSettings = {"-l", "3", "-g", "1", "1", "-x", "0.5", "-p", "20", "-r", "3", "-o", "a", "-M", "-",
                           "-R", "r.txt", "-L", "l.txt"};

// The settings come first and the caller's arguments after them, so an option given again in the
// input, such as -M, stands later on the command line than the one in kSettings.
e2e::Result run_with(const Strings &input, const Files &files = {}, const Strings &copies = kFormatFiles) {
  Strings args = kSettings;
  args.insert(args.end(), input.begin(), input.end());
  return e2e::run({args, files, {}, copies});
}

// The two reports without the lines that name the input and the range of
// the field settings (which the subsets leave as they are).
std::string reports(const e2e::Result &r) {
  // The two reports are compared as one text. Searching with rfind from position 0 matches a
  // prefix only, so a line that merely contains such words further on is kept.
  std::string kept;
  for (const std::string &l : lines_of(r.file("r.txt") + r.file("l.txt")))
    if (l.rfind("# Date:", 0) != 0 && l.rfind("# Input file:", 0) != 0 && l.rfind("# First marker:", 0) != 0 &&
        l.rfind("# Last marker:", 0) != 0)
      kept += l + "\n";
  return kept;
}

// The reports of formats.txt cut by hand.
std::string reports_without(const std::set<std::string> &individuals, const std::set<std::string> &markers) {
  // This is the reference side of most comparisons: a plain data file, read without any subset or
  // chromosome option. With two empty sets it is the whole of formats.txt. A failed run is
  // recorded here but does not stop the calling test.
  const e2e::Result r = run_with({"d.txt"}, {{"d.txt", data_file_without(individuals, markers)}}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  return reports(r);
}

// The same samples and markers in one input format. The name of the status file is stored because
// the messages under test quote it, and it differs from the name given on the command line for the
// filesets.
struct DataSet {
  const char *name;
  Strings input;
  const char *status_file;  // where the statuses come from
  bool vcf;
};

const std::vector<DataSet> kDataSets = {
    {"bed", {"--bfile", "formats"}, "formats.fam", false},
    {"ped", {"--file", "formats"}, "formats.ped", false},
    {"vcf", {"--vcf", "formats.vcf", "--pheno", "formats_pheno.txt"}, "formats_pheno.txt", true},
    {"text", {"formats.txt"}, "formats.txt", false},
};

// Reading a VCF depends on how the program was built, so tests ask this before they run such a
// data set.
bool skipped(const DataSet &d) { return d.vcf && !VCF_SUPPORTED; }

// ---------------------------------------------------------------------------
// Phenotypes

// The statuses of a fileset and of a --pheno file are numbers: every
// spelling of 2 and 1 in decimal notation reads as 2 and 1, and those of
// 0 and -9 as missing.
TEST(Phenotypes, ReadAsNumbers) {
  // One reference serves the whole loop: whatever the spelling, the statuses mean the same, so the
  // reports must not change.
  const std::string plain = reports_without({}, {});
  struct Spelling {
    const char *affected;
    const char *control;
    const char *missing;
  };
  for (const Spelling &s : {Spelling{"02", "01", "-9.0"}, Spelling{"2.0", "1.", "0"}, Spelling{"+2", "1e0", "0.0"},
                            Spelling{"2e0", "+1.0", "NA"}}) {
    SCOPED_TRACE(s.affected);
    // Anything that is neither 2 nor 1 in the source becomes the missing spelling, so the number
    // of individuals left out stays at 1 in every round.
    const auto spell = [&](int, const std::string &v) {
      return std::string(v == "2" ? s.affected : v == "1" ? s.control : s.missing);
    };
    // The genotypes and markers are taken over as they are and only column 5 of the .fam, the
    // phenotype, is respelled. A difference in the reports can then come from the reading of the
    // statuses alone.
    const e2e::Result bed = run_with({"--bfile", "x"}, {{"x.bed", formats("formats.bed")},
                                                        {"x.bim", formats("formats.bim")},
                                                        {"x.fam", with_column(formats("formats.fam"), 5, " ", spell)}});
    EXPECT_EQ(bed.status, 0) << bed.err;
    EXPECT_EQ(reports(bed), plain);
    EXPECT_EQ(bed.err, "Warning: 1 individual without case/control status in x.fam left out\n"
                       "nfields 8, nmarkers 6, first 2, last 7\n");
    if (!VCF_SUPPORTED) continue;
    const std::string pheno = with_column(formats("formats_pheno.txt"), 1, " ", [&](int n, const std::string &v) {
      return n == 0 ? v : spell(n, v);
    });
    const e2e::Result vcf = run_with({"--vcf", "formats.vcf", "--pheno", "p.txt"}, {{"p.txt", pheno}});
    EXPECT_EQ(vcf.status, 0) << vcf.err;
    EXPECT_EQ(reports(vcf), plain);
  }
}

// Phenotypes coded 0 (control) and 1 (case): refused without --1, which
// reads them, as -u 1 0 does; --1 applies to a --pheno file too.
TEST(Phenotypes, ZeroOneCoding) {
  const std::string plain = reports_without({}, {});
  // Cases become 1 and controls 0, while the missing value keeps its spelling.
  const auto zero_one = [](int, const std::string &v) { return v == "2" ? "1" : v == "1" ? "0" : v; };
  const Files fileset = {{"x.bed", formats("formats.bed")},
                         {"x.bim", formats("formats.bim")},
                         {"x.fam", with_column(formats("formats.fam"), 5, " ", zero_one)}};
  // Without --1 the recoded file still parses, but with another meaning: the 8 cases, now 1, read
  // as controls, and the 8 controls, now 0, join the 1 missing individual. This gives the 0 cases,
  // 8 controls and 9 individuals without status in the message.
  const e2e::Result refused = run_with({"--bfile", "x"}, fileset);
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.err,
            "Warning: 9 individuals without case/control status in x.fam left out\n"
            "Input file x.fam, line 17:\n"
            "No cases in x.fam: 0 cases and 8 controls kept, 9 individuals without case/control status in x.fam left "
            "out; a case/control analysis needs both (PLINK phenotypes: 2 case, 1 control, 0 and -9 missing; --1 reads "
            "1 as case, 0 as control)\n");
  // In the last coding -u comes before --1, and the reports match the plain ones: of the two, the
  // one given later decides.
  for (const Strings &coding : {Strings{"--1"}, Strings{"-u", "1", "0"}, Strings{"-u", "a", "c", "--1"}}) {
    SCOPED_TRACE(coding[0]);
    Strings input = coding;
    input.insert(input.end(), {"--bfile", "x"});
    const e2e::Result r = run_with(input, fileset);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r), plain);
  }
  // The labels of -u, given last, read the fileset's statuses as texts.
  const e2e::Result labels = run_with({"--1", "-u", "a", "c", "--bfile", "x"}, fileset);
  EXPECT_EQ(labels.status, 255);
  // Just the part of the message that explains the reading of the statuses is looked for; its
  // counts are left open.
  EXPECT_NE(labels.err.find("(statuses read as the labels of -u: \"a\" case, \"c\" control, anything else missing)"),
            std::string::npos)
      << labels.err;
  if (!VCF_SUPPORTED) return;
  const std::string pheno = with_column(formats("formats_pheno.txt"), 1, " ", [&](int n, const std::string &v) {
    return n == 0 ? v : zero_one(n, v);
  });
  const e2e::Result vcf = run_with({"--1", "--vcf", "formats.vcf", "--pheno", "p.txt"}, {{"p.txt", pheno}});
  EXPECT_EQ(vcf.status, 0) << vcf.err;
  EXPECT_EQ(reports(vcf), plain);
}

// A number that is no case/control status (a quantitative trait) is
// refused at its line.
TEST(Phenotypes, OtherNumbersAreRefused) {
  struct Case {
    Strings options;
    std::string value;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, "3.5",
       "Input file x.fam, line 2:\nPhenotype 3.5 is not a case/control status: PLINK's phenotypes are 2 (case), 1 "
       "(control), 0 and -9 (missing); a quantitative phenotype is not analysed\n"},
      {{"--1"}, "2",
       "Input file x.fam, line 1:\nPhenotype 2 is not a case/control status under --1, which reads 1 as case, 0 as "
       "control and -9 as missing: for phenotypes 2 (case) and 1 (control) leave out --1\n"},
  };
  for (const Case &c : cases) {
    const auto value = [&](int n, const std::string &v) { return n == 1 ? c.value : v; };
    Strings input = c.options;
    input.insert(input.end(), {"--bfile", "x"});
    const e2e::Result r = run_with(input, {{"x.bed", formats("formats.bed")},
                                           {"x.bim", formats("formats.bim")},
                                           {"x.fam", with_column(formats("formats.fam"), 5, " ", value)}});
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 255);
  }
}

// Every format: no cases, no controls, or no status at all, once every
// sample left out is left out, stop the run with the counts.
class OneClass : public testing::TestWithParam<DataSet> {};

// Every format must count in the same way, so the expected message is put together from the data
// set's description. It differs in the status file, in the rule that explains the codes, and in
// the individual without status, which the text data file does not have.
TEST_P(OneClass, IsRefusedWithTheCounts) {
  const DataSet &d = GetParam();
  if (skipped(d)) GTEST_SKIP() << "built without htslib";
  const std::string name = d.name;
  // Every individual but one control left out by --remove.
  std::string remove;
  // i2 is the control that stays. The other 15 of i1 to i16 go into the list, which gives the 15
  // in the message.
  for (int k = 1; k <= 16; ++k)
    if (k != 2) remove += "i" + std::to_string(k) + "\n";
  Strings input = d.input;
  input.insert(input.end(), {"--remove", "remove.txt"});
  const e2e::Result r = run_with(input, {{"remove.txt", remove}});
  EXPECT_EQ(r.status, 255);
  const std::string status_file = d.status_file;
  const std::string missing =
      name == "text" ? "" : ", 1 individual without case/control status in " + status_file + " left out";
  const std::string rule = name == "text" ? "status labels (-u): \"a\" case, \"c\" control"
                                          : "PLINK phenotypes: 2 case, 1 control, 0 and -9 missing; --1 reads 1 as "
                                            "case, 0 as control";
  const std::string message = "No cases in " + status_file + ": 0 cases and 1 control kept, 15 individuals in --remove "
                              "remove.txt left out" + missing + "; a case/control analysis needs both (" + rule + ")\n";
  // The message is searched for instead of compared whole, because the warnings and the location
  // in front of it vary with the format.
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  // An input that was read but lost its cases must not be reported as an empty one.
  EXPECT_EQ(r.err.find("No data found"), std::string::npos) << r.err;
}

// The lambda turns the name of the data set into the suffix of the test, so a failure shows its
// format. The names must be unique and made of characters allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Formats, OneClass, testing::ValuesIn(kDataSets),
                         [](const testing::TestParamInfo<DataSet> &info) { return std::string(info.param.name); });

// Phenotypes that are all missing, or all cases: the message says which.
TEST(Phenotypes, AllMissingAndAllCases) {
  struct Case {
    const char *value;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"-9",
       "Warning: 17 individuals without case/control status in x.fam left out\nInput file x.fam, line 17:\n"
       "No cases and no controls in x.fam: 0 cases and 0 controls kept, 17 individuals without case/control status "
       "in x.fam left out; a case/control analysis needs both (PLINK phenotypes: 2 case, 1 control, 0 and -9 "
       "missing; --1 reads 1 as case, 0 as control)\n"},
      {"2",
       "Input file x.fam, line 17:\nNo controls in x.fam: 17 cases and 0 controls kept; a case/control analysis "
       "needs both (PLINK phenotypes: 2 case, 1 control, 0 and -9 missing; --1 reads 1 as case, 0 as control)\n"},
  };
  for (const Case &c : cases) {
    // Both arguments are ignored: each row gets the same phenotype, whatever it held.
    const auto value = [&](int, const std::string &) { return std::string(c.value); };
    const e2e::Result r = run_with({"--bfile", "x"}, {{"x.bed", formats("formats.bed")},
                                                      {"x.bim", formats("formats.bim")},
                                                      {"x.fam", with_column(formats("formats.fam"), 5, " ", value)}});
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 255);
  }
}

// The lines about what was left out go to standard error, as the line of
// the fields does, whatever -M says.
TEST(Phenotypes, LeftOutLinesAreNotHiddenByMessageSettings) {
  const std::string expected = "Warning: 1 individual without case/control status in formats.fam left out\n"
                               "nfields 8, nmarkers 6, first 2, last 7\n";
  // The two values send the messages to different places. In both runs standard error has to be
  // the same to the byte, and the file m.txt must not get the lines about those left out.
  for (const char *messages : {"-", "m.txt"}) {
    const e2e::Result r = run_with({"-M", messages, "--bfile", "formats"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected) << messages;
    if (std::string(messages) == "m.txt") {
      EXPECT_EQ(r.file("m.txt").find("left out"), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------------------
// --pheno files of more samples, and VCF samples FID_IID

TEST(PhenoFile, OtherSamplesAreIgnoredWithOneWarning) {
  const std::string plain = reports_without({}, {});
  const std::string extra = formats("formats_pheno.txt") + "y1 2\ny2 1\ny3 2\n";
  const e2e::Result bed = run_with({"--bfile", "formats", "--pheno", "p.txt"}, {{"p.txt", extra}});
  EXPECT_EQ(bed.status, 0) << bed.err;
  EXPECT_EQ(reports(bed), plain);
  EXPECT_EQ(bed.err,
            "Warning: 3 rows of p.txt name no sample of the data set and are ignored (the first, line 19: y1)\n"
            "Warning: 1 individual without case/control status in p.txt left out\n"
            "nfields 8, nmarkers 6, first 2, last 7\n");
}

// A VCF written by PLINK names its samples FID_IID: a row "FID IID
// status" names them.
TEST(PhenoFile, VcfSamplesNamedFamilyUnderscoreIndividual) {
  if (!VCF_SUPPORTED) GTEST_SKIP() << "built without htslib";
  std::string vcf;
  for (const std::string &l : lines_of(formats("formats.vcf"))) {
    // Only the line of column names is rewritten. The other header lines and the genotypes pass
    // through, so the data behind the new sample names are unchanged.
    if (l.rfind("#CHROM", 0) != 0) {
      vcf += l + "\n";
      continue;
    }
    Strings f = split(l);
    // A VCF has nine fixed columns before its samples, so the names start at index 9. They become
    // fam_i1 and so on.
    for (size_t k = 9; k < f.size(); ++k) f[k] = "fam_" + f[k];
    vcf += join(f, "\t") + "\n";
  }
  // The old title starts with IID and is dropped below in favour of this one with three columns,
  // while the other rows get the family in front. A row "fam i1 2" then has to find the sample
  // fam_i1.
  std::string pheno = "FID IID STATUS\n";
  for (const std::string &l : lines_of(formats("formats_pheno.txt")))
    if (l.rfind("IID", 0) != 0) pheno += "fam " + l + "\n";
  const e2e::Result r = run_with({"--vcf", "f.vcf", "--pheno", "p.txt"}, {{"f.vcf", vcf}, {"p.txt", pheno + "other i99 2\n"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reports(r), reports_without({}, {}));
  EXPECT_EQ(r.err,
            "Warning: 1 row of p.txt names no sample of the data set and is ignored (line 19: other i99, looked for "
            "as sample i99 or other_i99)\n"
            "Warning: 1 individual without case/control status in p.txt left out\n"
            "nfields 8, nmarkers 6, first 2, last 7\n");
}

// ---------------------------------------------------------------------------
// Chromosomes

// The chromosomes of the six markers s1 to s6 in a .bim, a .map and a VCF.
Files fileset_on(const Strings &chromosomes) {
  // The line number serves as the index, so the list must have an entry for every marker, in the
  // order of the files.
  const auto chromosome = [&](int n, const std::string &) { return chromosomes[static_cast<size_t>(n)]; };
  std::string vcf;
  int site = 0;
  for (const std::string &l : lines_of(formats("formats.vcf"))) {
    if (l[0] == '#') {
      vcf += l + "\n";
      continue;
    }
    // The chromosome is the first field of a VCF record. Records are counted apart from header
    // lines, so site matches the marker numbers of the .bim and .map.
    Strings f = split(l);
    f[0] = chromosomes[static_cast<size_t>(site++)];
    vcf += join(f, "\t") + "\n";
  }
  // All formats share the base name x in one set of files. The arguments of a run alone decide
  // which of them is read, so the same set serves the whole of kChromosomeInputs.
  return {{"x.bed", formats("formats.bed")},
          {"x.bim", with_column(formats("formats.bim"), 0, "\t", chromosome)},
          {"x.fam", formats("formats.fam")},
          {"x.ped", formats("formats.ped")},
          {"x.map", with_column(formats("formats.map"), 0, "\t", chromosome)},
          {"x.vcf", vcf},
          {"p.txt", formats("formats_pheno.txt")}};
}

const std::vector<Strings> kChromosomeInputs = {
    {"--bfile", "x"}, {"--file", "x"}, {"--vcf", "x.vcf", "--pheno", "p.txt"}};

bool is_vcf(const Strings &input) { return input[0] == "--vcf"; }

// X, Y, XY and MT, by name or PLINK's number, with or without "chr", are
// left out with one warning unless --allow-sex-chr keeps them.
TEST(Chromosomes, SexChromosomesAreLeftOutByDefault) {
  // The markers kept are on one chromosome, as in a data file; kept, the
  // sex chromosomes end patterns as autosomes in their places would.
  const Files files = fileset_on({"1", "1", "1", "chrX", "23", "MT"});
  // The same markers in the same places, but on chromosomes that are kept by default. This is the
  // reference for --allow-sex-chr; a data file cannot serve there, as it has no chromosomes.
  const Files autosomes = fileset_on({"1", "1", "1", "5", "6", "7"});
  const std::string without = reports_without({}, {"s4", "s5", "s6"});
  for (const Strings &input : kChromosomeInputs) {
    SCOPED_TRACE(input[0]);
    if (is_vcf(input) && !VCF_SUPPORTED) continue;
    const std::string plain = reports(run_with(input, autosomes, {}));
    const e2e::Result r = run_with(input, files, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r), without);
    // The warning is looked for together with the line of the fields, which fixes their order: the
    // file is reported with its 6 markers first, and then what was left out of them.
    EXPECT_NE(r.err.find("nfields 8, nmarkers 6, first 2, last 7\n"
                         "Warning: 3 markers on sex chromosomes and MT left out (X 2, MT 1): --allow-sex-chr keeps "
                         "them\n"),
              std::string::npos)
        << r.err;
    Strings allowed = input;
    allowed.push_back("--allow-sex-chr");
    const e2e::Result all = run_with(allowed, files, {});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(reports(all), plain);
    // With the option nothing is left out, so the warning must be gone as well.
    EXPECT_EQ(all.err.find("sex chromosomes"), std::string::npos) << all.err;
  }
}

// --chr takes names and ranges as PLINK does; a listed sex chromosome is
// kept.
TEST(Chromosomes, ListsChooseTheMarkers) {
  // Markers s1 to s6 in this order. The list "23,10" therefore keeps s6, since 23 is X, and s4,
  // and leaves out the other four; "chr1-chr2, x" keeps s1, s2 and s6, which also shows that the
  // prefix, the case and blanks after a comma do not matter.
  const Files files = fileset_on({"1", "2", "3", "10", "22", "X"});
  struct Case {
    const char *list;
    std::set<std::string> left_out;
  };
  const std::vector<Case> cases = {
      {"1-3", {"s4", "s5", "s6"}},          {"2,22", {"s1", "s3", "s4", "s6"}},
      {"chr1-chr2, x", {"s3", "s4", "s5"}}, {"23,10", {"s1", "s2", "s3", "s5"}},
      {"1-26", {}},                         {"1,3 , 22", {"s2", "s4", "s6"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    // Each marker is on a chromosome of its own, so the markers kept
    // are those that --extract keeps by name.
    std::string kept;
    for (const char *marker : {"s1", "s2", "s3", "s4", "s5", "s6"})
      if (c.left_out.count(marker) == 0) kept += std::string(marker) + "\n";
    // The list file goes into a copy, so the runs with --chr do not have it.
    Files with_list = files;
    with_list.emplace_back("k.txt", kept);
    for (const Strings &input : kChromosomeInputs) {
      if (is_vcf(input) && !VCF_SUPPORTED) continue;
      Strings by_name = input;
      // s6 is on X and would be left out by default even if --extract names it, so the reference
      // needs --allow-sex-chr. The run with --chr does without it: listing X is enough.
      by_name.insert(by_name.end(), {"--allow-sex-chr", "--extract", "k.txt"});
      const std::string expected = reports(run_with(by_name, with_list, {}));
      Strings args = input;
      args.insert(args.end(), {"--chr", c.list});
      const e2e::Result r = run_with(args, files, {});
      EXPECT_EQ(r.status, 0) << input[0] << r.err;
      EXPECT_EQ(reports(r), expected) << input[0];
      // A list that covers every marker prints no such line. In the other cases 3 or 4 markers go,
      // so the plural in the expected text fits. The list is quoted as it was typed, blanks
      // included.
      if (!c.left_out.empty()) {
        EXPECT_NE(r.err.find(std::to_string(c.left_out.size()) + " markers not on the chromosomes of --chr " + c.list +
                             " left out\n"),
                  std::string::npos)
            << r.err;
      }
    }
  }
}

TEST(Chromosomes, BadListsAndDataWithoutChromosomes) {
  struct Case {
    Strings args;
    std::string err;
  };
  // A range that runs backwards and a list with nothing between its commas get the same message,
  // which belongs to the command line and not to an input file.
  const std::string list_message =
      "Command line:\n--chr: a list of chromosomes expected, names and ranges separated by commas (for example --chr "
      "1-4,22,X)\n";
  const std::vector<Case> cases = {
      {{"--chr", "3-1", "--bfile", "x"}, list_message},
      {{"--chr", ",", "--bfile", "x"}, list_message},
      {{"--bfile", "x", "--chr"}, "Command line:\nChromosome list expected after --chr\n"},
      {{"--allow-sex-chr=yes", "--bfile", "x"}, "Command line:\nOption --allow-sex-chr takes no value\n"},
      {{"--chr", "5", "--bfile", "x"},
       "Warning: 1 individual without case/control status in x.fam left out\n"
       "nfields 8, nmarkers 6, first 2, last 7\nNo markers left: all 6 markers left out (6 markers not on the "
       "chromosomes of --chr 5)\n"},
      {{"--chr", "1", "formats.txt"}, "--chr chooses markers by chromosome, but formats.txt gives none\n"},
  };
  // Chromosome 5 is a valid list but none of these markers is on it. The run therefore gets as far
  // as reading the fileset and stops with the count of markers left out, not with the message
  // about the list.
  Files files = fileset_on({"1", "1", "2", "2", "3", "3"});
  files.emplace_back("formats.txt", formats("formats.txt"));
  for (const Case &c : cases) {
    // These runs stop before any report, so they take a short set of options instead of kSettings,
    // and standard error is compared whole.
    Strings args = {"-l", "1", "-x", "1", "-M", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const e2e::Result r = e2e::run({args, files, {}, {}});
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.status, 255);
  }
}

// ---------------------------------------------------------------------------
// Subsets

struct Subset {
  // The expected result is stored twice: as the sets with which the reference is cut, and as the
  // lines the run prints. An error in the selection and an error in its count are thus told apart.
  const char *name;
  Strings options;
  Files files;
  std::set<std::string> individuals;  // left out
  std::set<std::string> markers;      // left out
  std::string lines;                  // what the run says it left out (after the fields line in a data file)
};

// The lists show the forms a row may take: one name or two, further fields, blank lines, leading
// blanks, several markers in a row, and names that are not in the data and are passed over. In
// all_four the counts depend on the order: i11 to i16 fall to --keep, and --remove then counts
// just i2; likewise s5 falls to --extract and s2 to --exclude.
const std::vector<Subset> kSubsets = {
    {"keep",
     {"--keep", "k.txt"},
     {{"k.txt", "i1 i1\ni2\ni5 i5 ignored\n\ni6\ni7 i7\ni8\ni9\ni10\ni11 i11\ni12\ni13\ni14\ni15\ni16\nx17\n"}},
     {"i3", "i4"},
     {},
     "2 individuals not in --keep k.txt left out\n"},
    {"remove", {"--remove", "rm.txt"}, {{"rm.txt", "i3 i3\ni4\nnobody\n"}}, {"i3", "i4"}, {},
     "2 individuals in --remove rm.txt left out\n"},
    {"extract", {"--extract", "e.txt"}, {{"e.txt", "s1 s2\ns4\n  s6 unknown\n"}}, {}, {"s3", "s5"},
     "2 markers not in --extract e.txt left out\n"},
    {"exclude", {"--exclude", "x.txt"}, {{"x.txt", "s3\ns5\n"}}, {}, {"s3", "s5"},
     "2 markers in --exclude x.txt left out\n"},
    {"all_four",
     {"--keep", "k.txt", "--remove", "rm.txt", "--extract", "e.txt", "--exclude", "x.txt"},
     {{"k.txt", "i1\ni2\ni3\ni4\ni5\ni6\ni7\ni8\ni9\ni10\nx17\n"},
      {"rm.txt", "i2\n"},
      {"e.txt", "s1 s2 s3 s4 s6\n"},
      {"x.txt", "s2\n"}},
     {"i2", "i11", "i12", "i13", "i14", "i15", "i16"},
     {"s2", "s5"},
     "6 individuals not in --keep k.txt left out\n1 individual in --remove rm.txt left out\n"
     "1 marker not in --extract e.txt left out\n1 marker in --exclude x.txt left out\n"},
};

class Subsets : public testing::TestWithParam<DataSet> {};

// Every format keeps the same individuals and markers: the reports, their
// header counts included, are those of the data cut by hand.
TEST_P(Subsets, EqualTheDataCutByHand) {
  const DataSet &d = GetParam();
  if (skipped(d)) GTEST_SKIP() << "built without htslib";
  for (const Subset &s : kSubsets) {
    SCOPED_TRACE(s.name);
    Strings input = d.input;
    input.insert(input.end(), s.options.begin(), s.options.end());
    const e2e::Result r = run_with(input, s.files);
    EXPECT_EQ(r.status, 0) << r.err;
    // Equal header counts mean that the selection has to act before anything is counted, and not
    // merely hide results at the end.
    EXPECT_EQ(reports(r), reports_without(s.individuals, s.markers));
    // Each line is looked for by itself, because the formats print different warnings around them.
    for (const std::string &l : lines_of(s.lines)) EXPECT_NE(r.err.find(l + "\n"), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Subsets, testing::ValuesIn(kDataSets),
                         [](const testing::TestParamInfo<DataSet> &info) { return std::string(info.param.name); });

// The results table has the kept markers only.
TEST(SubsetFiles, TablesHaveTheKeptMarkers) {
  const e2e::Result r = run_with({"--bfile", "formats", "--exclude", "x.txt", "--results-table", "t.tsv"},
                                 {{"x.txt", "s2 s5\n"}});
  EXPECT_EQ(r.status, 0) << r.err;
  Strings names;
  // The second column of the table holds the marker name. The title line is not skipped, so its
  // word "name" is the first entry expected.
  for (const std::string &l : lines_of(r.file("t.tsv"))) names.push_back(split(l)[1]);
  EXPECT_EQ(names, (Strings{"name", "s1", "s3", "s4", "s6"}));
}

TEST(SubsetFiles, Errors) {
  struct Case {
    Strings args;
    Files files;
    std::string err;
  };
  // The table goes from files that cannot be opened or would be overwritten, over a selection that
  // leaves no marker, to options that do not suit a plain data file: no title line means no marker
  // names, and a first field that is not the individual leaves --keep nothing to match.
  const std::vector<Case> cases = {
      {{"--keep", "absent.txt", "formats.txt"}, {}, "--keep: couldn't open file absent.txt\n"},
      {{"--extract", ".", "formats.txt"}, {}, "--extract file . is a directory\n"},
      {{"--remove", "r.txt", "-R", "r.txt", "formats.txt"}, {{"r.txt", "i1\n"}}, "Output file r.txt is the data file\n"},
      {{"--exclude", "x.txt", "--bfile", "formats"},
       {{"x.txt", "s1 s2 s3\ns4 s5 s6\n"}},
       "Warning: 1 individual without case/control status in formats.fam left out\n"
       "nfields 8, nmarkers 6, first 2, last 7\nNo markers left: all 6 markers left out (6 markers in --exclude "
       "x.txt)\n"},
      {{"-t", "-", "--extract", "x.txt", "formats.txt"},
       {{"x.txt", "s1\n"}},
       "--extract and --exclude choose markers by name, but formats.txt is read without a title line (-t -), so "
       "its markers have none\n"},
      {{"-k", "1", "-i", "3", "--keep", "x.txt", "formats.txt"},
       {{"x.txt", "i1\n"}},
       "--keep and --remove name individuals by the first field of their rows, but in formats.txt it holds the "
       "status or a marker\n"},
      {{"--pheno", "formats_pheno.txt", "formats.txt"}, {},
       "--pheno gives the statuses of a fileset or a VCF; the statuses of a data file are its status field (-k) "
       "with the labels of -u\n"},
      {{"--1", "formats.txt"}, {},
       "--1 reads the phenotypes of a fileset or a --pheno file; the statuses of a data file are labels: give -u 1 "
       "0\n"},
  };
  for (const Case &c : cases) {
    // One marker per pattern and a short option list suffice, since none of these runs gets to the
    // analysis.
    Strings args = {"-l", "1", "-x", "1", "-M", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const e2e::Result r = e2e::run({args, c.files, {}, kFormatFiles});
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.status, 255);
  }
}

// The data file and a list may both be pipes, each read once.
TEST(SubsetFiles, DataFileAndListThroughPipes) {
  const e2e::TempDir dir;
  const auto pipe_of = [&](const std::string &name, const std::string &content) {
    const std::string path = dir.path() + "/" + name;
    // A named pipe delivers its content once. A program that opened the data file or the list a
    // second time, for example to count rows first, would find no writer and would wait or read
    // nothing.
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until someone opens it for reading, so each writer needs a
    // process of its own while this one goes on to start the run.
    const pid_t writer = fork();
    if (writer == 0) {
      const int fd = open(path.c_str(), O_WRONLY);
      const bool written = fd >= 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
      // _exit keeps the child from running the exit handlers and flushing the buffers it shares by
      // copy with the test process.
      _exit(written ? 0 : 1);
    }
    return std::make_pair(path, writer);
  };
  const auto [data, data_writer] = pipe_of("data", formats("formats.txt"));
  const auto [list, list_writer] = pipe_of("list", "i3\ni4\n");
  // No files and no copies are passed, so the pipes are the only source of the data.
  const e2e::Result r = run_with({data, "--remove", list}, {}, {});
  for (const pid_t writer : {data_writer, list_writer}) {
    int ws = 0;
    // The writers are collected after the run, since they end only once their pipe has been read;
    // waiting earlier would block for ever.
    waitpid(writer, &ws, 0);
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reports(r), reports_without({"i3", "i4"}, {}));
}

// A part records the subset files as inputs, with their fingerprints, and
// their options as settings: a merge refuses parts of other subsets, and
// merges those of one run into its reports.
TEST(SubsetFiles, PartsRecordTheSubsets) {
  const Strings run = {"-l", "3", "-x", "0.5", "-p", "20", "-r", "3", "-M", "-", "--bfile", "formats"};
  // Runs one shard and returns the text of its part file, so parts of different runs can be
  // combined freely below.
  const auto part = [&](const Strings &extra, const std::string &shard, const Files &files) {
    Strings args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--shard", shard, "-O", "p.part"});
    const e2e::Result r = e2e::run({args, files, {}, kFormatFiles});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.file("p.part");
  };
  const Files keep = {{"k.txt", "i1\ni2\ni3\ni4\ni5\ni6\ni7\ni8\ni9\ni10\n"}};
  const std::string p1 = part({"--keep", "k.txt"}, "1/2", keep);
  const std::string p2 = part({"--keep", "k.txt"}, "2/2", keep);
  EXPECT_NE(p1.find("\nsetting keep_name k.txt\n"), std::string::npos);
  // The number is the size of k.txt in bytes: i1 to i9 take 3 bytes each with the line break and
  // i10 takes 4, so 27 + 4 = 31.
  EXPECT_NE(p1.find("\ninput k.txt 31 "), std::string::npos);
  // Three second parts, each with one thing changed: the same option and file name with other
  // content, the same file under --remove, and no subset at all. The first can be told only by the
  // fingerprint of the input, the others by the settings.
  const std::string other_content = part({"--keep", "k.txt"}, "2/2", {{"k.txt", "i1\ni2\ni3\ni4\n"}});
  const std::string other_option = part({"--remove", "k.txt"}, "2/2", keep);
  const std::string none = part({}, "2/2", {});

  Strings whole = run;
  whole.insert(whole.end(), {"--keep", "k.txt", "-R", "r.txt", "-L", "l.txt"});
  const e2e::Result unsplit = e2e::run({whole, keep, {}, kFormatFiles});
  // Without a good unsplit run the comparisons below would say nothing, so the test ends here on
  // failure.
  ASSERT_EQ(unsplit.status, 0) << unsplit.err;
  const e2e::Result merged =
      e2e::run({{"merge", "-M", "-", "-R", "r.txt", "-L", "l.txt", "p1.part", "p2.part"}, {{"p1.part", p1}, {"p2.part", p2}}, {}, {}});
  EXPECT_EQ(merged.status, 0) << merged.err;
  // Unlike reports(), this compares the reports whole, with the lines that name the input; only
  // the date is masked.
  EXPECT_EQ(e2e::mask_date(merged.file("r.txt")), e2e::mask_date(unsplit.file("r.txt")));
  EXPECT_EQ(e2e::mask_date(merged.file("l.txt")), e2e::mask_date(unsplit.file("l.txt")));

  struct Case {
    std::string second;
    std::string err;
  };
  // For --remove and for no subset the message names keep_name, as the first part has that setting
  // and these have not.
  for (const Case &c : {Case{other_content, "their input k.txt differs"},
                        Case{other_option, "their setting keep_name differs"},
                        Case{none, "their setting keep_name differs"}}) {
    const e2e::Result r = e2e::run({{"merge", "-M", "-", "-R", "r.txt", "p1.part", "p2.part"}, {{"p1.part", p1}, {"p2.part", c.second}}, {}, {}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Part files p1.part and p2.part are not of one run: " + c.err + "\n");
  }
}

// A data file of several blocks of rows, read on one thread and on
// several: the individuals and markers of --keep and --extract, and the
// samples of --within, are those of the file cut by hand.
TEST(SubsetFiles, DataFileOfSeveralBlocks) {
  constexpr int n = 2400;
  constexpr int markers = 300;
  const char *const genotypes[] = {"1/1", "1/2", "2/2", "1/2", "0/0"};
  // The full file and the one cut by hand grow side by side from the same genotypes, so they can
  // differ in nothing but the rows and columns left out.
  std::string full = "id status";
  std::string cut = "id status";
  std::string extract;
  // Drops every fifth marker, m2, m7 and so on, 60 of the 300. The rule below drops every fourth
  // individual, i1, i5 and so on, 600 of the 2400. The gaps run through the whole file, so no
  // block of rows goes untouched.
  const auto marker_kept = [](int k) { return k % 5 != 2; };
  const auto individual_kept = [](int g) { return g % 4 != 1; };
  for (int k = 0; k < markers; ++k) {
    full += " m" + std::to_string(k);
    if (marker_kept(k)) {
      cut += " m" + std::to_string(k);
      extract += "m" + std::to_string(k) + "\n";
    }
  }
  full += "\n";
  cut += "\n";
  std::string keep;
  std::string clusters;
  for (int g = 0; g < n; ++g) {
    const std::string id = "i" + std::to_string(g);
    // A fixed formula in place of random numbers keeps the test the same in every run. For g = 1
    // and k = 2 it gives (7 + 26 + 0) % 5 = 3, the genotype 1/2. The product of g / 5 and k / 7
    // keeps the rows from simply repeating every five individuals.
    const auto genotype = [&](int k) { return std::string(" ") + genotypes[(g * 7 + k * 13 + (g / 5) * (k / 7)) % 5]; };
    // The status goes with a genotype of a marker that moves along the
    // individuals, so that every marker has a signal of its own.
    const bool affected = (genotype(g % markers) == " 1/1") != (g % 3 == 0);
    // Both rows start with the same individual and status. The status may rest on a marker that is
    // cut, but it is the same in both files.
    std::string row = id + (affected ? " a" : " c");
    std::string kept_row = row;
    for (int k = 0; k < markers; ++k) {
      row += genotype(k);
      if (marker_kept(k)) kept_row += genotype(k);
    }
    full += row + "\n";
    if (individual_kept(g)) {
      cut += kept_row + "\n";
      keep += id + "\n";
    }
    // The cluster file lists all individuals, those left out by --keep included, so the run has to
    // match clusters by name and not by row number. Individual 6 goes to c0 and individual 7 to
    // c2.
    clusters += id + " " + id + " c" + std::to_string(g % 3 == 0 ? g % 2 : g % 5) + "\n";
  }
  // Guards the premise of the test: more than 2 MiB of text, so that the file is read in several
  // blocks. If the generator shrank, the test would otherwise pass without testing this.
  ASSERT_GT(full.size(), size_t{2} << 20);
  const Strings settings = {"-l", "2", "-x", "1", "-p", "20", "-r", "4", "-M", "-", "-R", "r.txt", "-L", "l.txt",
                            "--within", "w.txt"};
  Strings by_hand = settings;
  // The reference is read on one thread and without --keep or --extract, so it depends on neither
  // of the things compared.
  by_hand.insert(by_hand.end(), {"-T", "1", "d.txt"});
  const e2e::Result expected = e2e::run({by_hand, {{"d.txt", cut}, {"w.txt", clusters}}, {}, {}});
  ASSERT_EQ(expected.status, 0) << expected.err;
  // One thread separates an error in the selection from one in sharing the blocks: if just the run
  // with 3 threads differs, the order or the borders of the blocks are to blame.
  for (const char *threads : {"1", "3"}) {
    Strings args = settings;
    args.insert(args.end(), {"-T", threads, "--keep", "k.txt", "--extract", "e.txt", "d.txt"});
    const e2e::Result r =
        e2e::run({args, {{"d.txt", full}, {"w.txt", clusters}, {"k.txt", keep}, {"e.txt", extract}}, {}, {}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r), reports(expected)) << threads << " threads";
  }
}

}  // namespace
