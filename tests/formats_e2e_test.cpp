// The input formats through the command line: the same data as a data
// file, a PLINK binary and text fileset and a VCF (plain and bgzipped)
// give the same reports; long rows and many marker names are read; bad
// filesets, VCFs and phenotype files get their messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"

namespace {

// The default copies of run_with. The options name these files without the formats/ directory, and
// a fileset by its prefix alone: --bfile formats stands for the .bed, .bim and .fam here, --file
// formats for the .ped and .map.
const std::vector<std::string> kFiles = {"formats/formats.txt", "formats/formats.bed", "formats/formats.bim",
                                         "formats/formats.fam", "formats/formats.ped", "formats/formats.map",
                                         "formats/formats.vcf", "formats/formats.vcf.gz",
                                         "formats/formats_pheno.txt", "formats/formats.txt.gz"};

// Runs the program once with these arguments. files holds pairs of name and content made up by the
// test, copies the test data to bring along. A test that supplies its whole input passes {} for
// copies, so that nothing of the formats set can be read in its place.
e2e::Result run_with(const std::vector<std::string> &args, std::vector<std::pair<std::string, std::string>> files = {},
                     std::vector<std::string> copies = kFiles) {
  e2e::Run run;
  run.args = args;
  run.files = std::move(files);
  run.copies = std::move(copies);
  return e2e::run(run);
}

// Drops the lines that differ between formats by design: the date, the
// input file and the memory consumption.
std::string comparable(const std::string &text) {
  // A line that holds "left out" anywhere is dropped as well, since it names a file of the format
  // at hand; the tests look for that message in the raw text instead. Each kept line gets a
  // newline, so a missing final newline makes no difference.
  std::istringstream in(text);
  std::string kept;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("# Date:", 0) != 0 && l.rfind("# Input file:", 0) != 0 && l.rfind("Max. dynamic memory", 0) != 0 &&
        l.find("left out") == std::string::npos)
      kept += l + "\n";
  return kept;
}

// One way to give the data set. name becomes the end of the test's name, where GoogleTest takes
// only letters, digits and underscores, and input goes after the settings on the command line. vcf
// marks the rows that a build without htslib skips.
struct Format {
  const char *name;
  std::vector<std::string> input;
  const char *left_out;  // the message about the individual without status
  bool vcf;
};

const std::vector<Format> kFormats = {
    {"bed", {"--bfile", "formats"}, "Warning: 1 individual without case/control status in formats.fam left out\n",
     false},
    {"ped", {"--file", "formats"}, "Warning: 1 individual without case/control status in formats.ped left out\n",
     false},
    // The statuses from --pheno: the message names that file.
    {"bed_pheno", {"--bfile", "formats", "--pheno", "formats_pheno.txt"},
     "Warning: 1 individual without case/control status in formats_pheno.txt left out\n", false},
    {"vcf", {"--vcf", "formats.vcf", "--pheno", "formats_pheno.txt"},
     "Warning: 1 individual without case/control status in formats_pheno.txt left out\n", true},
    {"vcf_gz", {"--vcf", "formats.vcf.gz", "--pheno", "formats_pheno.txt"},
     "Warning: 1 individual without case/control status in formats_pheno.txt left out\n", true},
};

// The test adds the input and the -R and -L files to both rows. Only the second row names n.txt,
// with -N.
const std::vector<std::vector<std::string>> kSettings = {
    {"-l", "1", "-x", "0.5", "-p", "20", "-r", "3"},
    {"-l", "3", "-g", "1", "1", "-x", "0.5", "-p", "20", "-o", "a", "-N", "n.txt"},
};

class Equivalence : public testing::TestWithParam<Format> {};

TEST_P(Equivalence, SameReportsAsTheDataFile) {
  // Each settings row is run twice, on formats.txt and on the format under test, and the results
  // are compared with each other rather than with stored reports. A new report layout needs no
  // change here, while a difference between two readers shows up.
  const Format &f = GetParam();
  if (f.vcf && !VCF_SUPPORTED) GTEST_SKIP() << "built without htslib";
  for (const auto &settings : kSettings) {
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"-R", "r.txt", "-L", "l.txt"});
    // The copy is taken before the format's options join args, so that the reference run gets
    // formats.txt as its only input.
    std::vector<std::string> text_args = args;
    text_args.push_back("formats.txt");
    args.insert(args.end(), f.input.begin(), f.input.end());
    const e2e::Result text = run_with(text_args);
    const e2e::Result other = run_with(args);
    // The reference must have worked before anything is compared: two runs that failed alike could
    // otherwise agree on missing reports.
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(other.status, 0) << other.err;
    // With the first settings row neither run is asked for n.txt, so its comparison tells
    // something about the readers for the second row alone.
    for (const char *report : {"r.txt", "l.txt", "n.txt"})
      EXPECT_EQ(comparable(other.file(report)), comparable(text.file(report))) << report;
    EXPECT_EQ(comparable(other.err), comparable(text.err));
    EXPECT_NE(other.err.find(f.left_out), std::string::npos) << other.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Equivalence, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

// The text with field `column` of each line that contains `line_key`
// replaced by `replacement` (removed when it is empty); the fields of
// those lines are joined by tabs.
std::string with_field(const std::string &text, size_t column, const std::string &line_key,
                       const std::string &replacement) {
  // column counts from 0, and line_key may stand anywhere in the line, not just in one field. For
  // the line "1 m1 0 20", column 2 and an empty replacement give "1", "m1" and "20" joined by
  // tabs, so the position moves from column 3 to column 2.
  std::istringstream in(text);
  std::string out;
  for (std::string l; std::getline(in, l);) {
    if (l.find(line_key) != std::string::npos) {
      std::vector<std::string> fields;
      std::istringstream split(l);
      for (std::string f; split >> f;) fields.push_back(f);
      // The index is not checked: each line that matches must have more than column fields.
      fields[column] = replacement;
      l.clear();
      for (const std::string &f : fields)
        if (!f.empty()) l += (l.empty() ? "" : "\t") + f;
    }
    out += l + "\n";
  }
  return out;
}

// A marker with a negative position is left out of a fileset, as PLINK
// leaves it out: the reports are those of the data file without it, on
// any shard, and the message channel says how many.
TEST(Fileset, NegativePositionsAreLeftOut) {
  const auto data = [](const char *name) { return e2e::read_file(e2e::test_data(std::string("formats/") + name)); };
  // The data file without marker s3 (its fifth field).
  std::string text;
  {
    std::istringstream in(data("formats.txt"));
    for (std::string l; std::getline(in, l);) {
      std::istringstream split(l);
      std::vector<std::string> fields;
      for (std::string f; split >> f;) fields.push_back(f);
      // Index 4 is s3, after id, status, s1 and s2. The title line and the rows lose the same
      // field and so stay in step.
      fields.erase(fields.begin() + 4);
      std::string joined;
      for (const std::string &f : fields) joined += (joined.empty() ? "" : " ") + f;
      text += joined + "\n";
    }
  }
  const std::vector<std::string> settings = {"-l", "3", "-g", "1", "1", "-x", "0.5", "-p", "20", "-r", "3",
                                             "-R", "r.txt", "-L", "l.txt", "-M", "m.txt"};
  std::vector<std::string> text_args = settings;
  text_args.push_back("d.txt");
  // The comparisons of whole runs below rest on this one, so a failure here ends the test.
  const e2e::Result expected = run_with(text_args, {{"d.txt", text}}, {});
  ASSERT_EQ(expected.status, 0) << expected.err;
  struct Case {
    std::vector<std::string> input;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
  };
  // Only the position of s3 changes. Its row stays, so the .bim or .map still has a row for each
  // marker stored in the .bed or .ped. In the last case the inner with_field drops column 2 from
  // the lines that hold a tab, which moves the position there, and the outer one then overwrites
  // it: an s3 line ending in 0 and 30 would end in 30, then in -1.
  const std::vector<Case> cases = {
      {{"--bfile", "x"},
       {{"x.bim", with_field(data("formats.bim"), 3, "s3", "-5")}, {"x.fam", data("formats.fam")},
        {"x.bed", data("formats.bed")}},
       "1 marker with a negative position in x.bim left out\n"},
      {{"--file", "x"},
       {{"x.map", with_field(data("formats.map"), 3, "s3", "-1")}, {"x.ped", data("formats.ped")}},
       "1 marker with a negative position in x.map left out\n"},
      // A .map without centimorgans.
      {{"--file", "x"},
       {{"x.map", with_field(with_field(data("formats.map"), 2, "\t", ""), 2, "s3", "-1")},
        {"x.ped", data("formats.ped")}},
       "1 marker with a negative position in x.map left out\n"},
  };
  for (const Case &c : cases) {
    // The empty string stands for a run over all markers, which ends in continue; 2/3 goes on to
    // the part files below.
    for (const char *shard : {"", "2/3"}) {
      if (shard[0] == '\0') {
        std::vector<std::string> args = settings;
        args.insert(args.end(), c.input.begin(), c.input.end());
        const e2e::Result r = run_with(args, c.files, {});
        EXPECT_EQ(r.status, 0) << r.err;
        // The header's field numbers count the marker left out, as they
        // count the markers that --exclude leaves out.
        const auto counted = [](std::string report) {
          // s6 is the last marker. In the fileset it is field 8 (id, status, s1 to s6); in d.txt,
          // which lacks s3, it is field 7. Only the first match is changed, and both texts have
          // the same length, so the line keeps its alignment.
          const std::string last = "s6 (8)";
          const size_t at = report.find(last);
          if (at != std::string::npos) report.replace(at, last.size(), "s6 (7)");
          return comparable(report);
        };
        EXPECT_EQ(counted(r.file("r.txt")), comparable(expected.file("r.txt"))) << c.message;
        EXPECT_EQ(counted(r.file("l.txt")), comparable(expected.file("l.txt"))) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        continue;
      }
      // A shard of the fileset covers the markers of that shard of the data
      // file: its part holds their lines (but for the chromosome and the
      // position, which the data file has not).
      std::vector<std::string> part_args = {"-l", "3", "-g", "1", "1", "-x", "0.5", "-p", "20", "-r", "3",
                                            "--shard", shard, "-O", "p.part", "-M", "-"};
      std::vector<std::string> fileset_part = part_args;
      fileset_part.insert(fileset_part.end(), c.input.begin(), c.input.end());
      std::vector<std::string> text_part = part_args;
      text_part.push_back("d.txt");
      const e2e::Result from_fileset = run_with(fileset_part, c.files, {});
      const e2e::Result from_text = run_with(text_part, {{"d.txt", text}}, {});
      ASSERT_EQ(from_fileset.status, 0) << from_fileset.err;
      const auto marker_lines = [](const std::string &part) {
        std::istringstream in(part);
        std::string kept;
        for (std::string l; std::getline(in, l);) {
          // Pattern lines are compared whole, marker lines by fields 0 to 4 and 7, so they need at
          // least eight fields. Fields 5 and 6 are the chromosome and position named above. What
          // follows field 7 is not compared, and lines of other kinds are skipped.
          if (l.rfind("pattern ", 0) == 0) kept += l + "\n";
          if (l.rfind("marker ", 0) != 0) continue;
          std::istringstream split(l);
          std::vector<std::string> f;
          for (std::string field; split >> field;) f.push_back(field);
          kept += f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[7] + "\n";
        }
        return kept;
      };
      EXPECT_EQ(marker_lines(from_fileset.file("p.part")), marker_lines(from_text.file("p.part"))) << c.message;
      // Two parts without a single such line would also be equal, so the shard must have produced
      // something to compare.
      EXPECT_NE(marker_lines(from_text.file("p.part")), "");
    }
  }
}

// The marker range and marker names of a fileset are those of a data file
// with the title line "id status marker...".
TEST(Fileset, MarkerRangeByNumberAndName) {
  // -i counts fields from 1, the message from 0. With id, status and s1 to s6 there are 8 fields:
  // s2 is field 4 and shown as first 3, s5 is field 7 and shown as last 6, which makes 6 - 3 + 1 =
  // 4 markers. The colon in :s5 marks a name instead of a number.
  const e2e::Result r = run_with({"-l", "1", "-x", "0.5", "-i", "4", "-j", ":s5", "-L", "-", "-M", "-", "--bfile",
                                  "formats"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string left_out = "Warning: 1 individual without case/control status in formats.fam left out\n";
  EXPECT_EQ(r.err, left_out + "nfields 8, nmarkers 4, first 3, last 6\n");
  EXPECT_NE(r.out.find("# First marker:                               s2 (4)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("# Last marker:                                s5 (7)\n"), std::string::npos) << r.out;
  const e2e::Result status = run_with({"-l", "1", "-x", "1", "-k", "1", "-M", "-", "--bfile", "formats"});
  EXPECT_EQ(status.err, left_out + "Input file formats.bim, line 6:\nThe status of a fileset is field 2 (\"status\")\n");
  EXPECT_EQ(status.status, 255);
}

// Allele texts the text layouts have no code for are kept whole.
TEST(Fileset, LongAlleleTextsArePrintedWhole) {
  const std::string bim = "1\tv1\t0\t10\tATTG\tA\n1\tv2\t0\t20\tC\tGTTTA\n";
  const std::string fam = "f a1 0 0 0 2\nf a2 0 0 0 2\nf c1 0 0 0 1\nf c2 0 0 0 1\n";
  // a1, a2: ATTG/ATTG and C/C; c1, c2: A/A and GTTTA/GTTTA.
  const std::string bed = std::string("\x6c\x1b\x01", 3) + std::string(1, '\xf0') + std::string(1, '\x0f');
  // Each marker has one byte in the .bed here, two bits per individual from the low end: 00 is
  // twice the fifth column of the .bim, 11 twice the sixth. So 0xf0 gives a1 and a2 ATTG/ATTG and
  // c1 and c2 A/A, and 0x0f gives a1 and a2 GTTTA/GTTTA and c1 and c2 C/C. The cases (2 in the
  // .fam) share ATTG and GTTTA, the alleles expected in the report.
  const e2e::Result r = run_with({"-l", "2", "-x", "1", "-R", "-", "-s", "s", "-z", "4", "-M", "-", "-e", "-",
                                  "--bfile", "x"},
                                 {{"x.bim", bim}, {"x.fam", fam}, {"x.bed", bed}}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  // A dash fills the column of a marker that is not part of the pattern: the last two rows are v1
  // alone and v2 alone.
  EXPECT_EQ(r.out, "CHI^2 v1 v2\n4.0000 ATTG GTTTA\n4.0000 ATTG -\n4.0000 - GTTTA\n");
}

// A row of more than 100 000 characters and 20 000 named markers.
TEST(TextLayout, LongRowsAndManyMarkerNames) {
  constexpr int kMarkers = 20000;
  std::string title = "id status";
  std::string rows;
  for (int m = 0; m < kMarkers; ++m) title += " marker_name_" + std::to_string(m + 1);
  for (int g = 0; g < 4; ++g) {
    rows += "i" + std::to_string(g) + (g % 2 == 0 ? " a" : " c");
    for (int m = 0; m < kMarkers; ++m) rows += g % 2 == 0 ? " 10/12" : " 12/12";
    rows += "\n";
  }
  // The first row is "i0 a" and 20000 fields of 6 characters, such as " 10/12": 4 + 120000 =
  // 120004 in all. The check keeps the row as long as the test needs it should its text change.
  ASSERT_GT(rows.find('\n'), 100000u);
  const e2e::Result r = run_with({"-l", "1", "-x", "100", "-L", "-", "-M", "-", "-e", "-", "big.txt"},
                                 {{"big.txt", title + "\n" + rows}}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "nfields 20002, nmarkers 20000, first 2, last 20001\n");
  // The last marker, printed with its own name, shows that names are kept up to the end of the
  // title line.
  EXPECT_NE(r.out.find("20000 marker_name_20000"), std::string::npos);
}

// Inputs that cannot be read twice or need care: each gives the reports
// of the plain file, or its message.
TEST(TextLayout, PipeGzipAndByteOrderMarkReadLikeThePlainFile) {
  const std::vector<std::string> args = {"-l", "2", "-x", "0.5", "-p", "10", "-R", "r.txt", "-L", "l.txt"};
  const auto reports = [](const e2e::Result &r) { return comparable(r.file("r.txt") + r.file("l.txt")); };
  std::vector<std::string> plain_args = args;
  plain_args.push_back("formats.txt");
  const e2e::Result plain = run_with(plain_args);
  ASSERT_EQ(plain.status, 0);
  const std::string text = e2e::read_file(e2e::test_data("formats/formats.txt"));

#ifdef FENROG_HAVE_ZLIB  // a build without zlib refuses gzip-compressed files
  std::vector<std::string> gz_args = args;
  gz_args.push_back("formats.txt.gz");
  const e2e::Result gz = run_with(gz_args);
  EXPECT_EQ(gz.status, 0) << gz.err;
  EXPECT_EQ(reports(gz), reports(plain));
#endif

  std::vector<std::string> bom_args = args;
  bom_args.push_back("bom.txt");
  // EF BB BF is the UTF-8 byte order mark. Left in place, it would become part of the first name
  // in the title line.
  const e2e::Result bom = run_with(bom_args, {{"bom.txt", "\xEF\xBB\xBF" + text}}, {});
  EXPECT_EQ(reports(bom), reports(plain));

  // The data file through a named pipe, written once.
  const e2e::TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer has to be a process of its own and start first: opening a pipe for writing blocks
  // until a reader has it open, and this process is busy in run_with while the program reads.
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    // A pipe gives its bytes once, so a program that went back to the start of its input would not
    // find them again. The single write blocks while the pipe is full and goes on as the reader
    // empties it.
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // _exit ends the child at once. It must not go on to the rest of the test, where it would
    // start a run of its own and destroy its copy of dir, nor flush a second time what was
    // buffered before the fork.
    _exit(written ? 0 : 1);
  }
  std::vector<std::string> pipe_args = args;
  pipe_args.push_back(fifo);
  const e2e::Result piped = run_with(pipe_args, {}, {});
  int ws = 0;
  // Waits after the run, since the writer can finish only once the program reads; without this
  // call it would stay behind as a zombie process.
  waitpid(writer, &ws, 0);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(reports(piped), reports(plain));
}

// Data files that are not what they seem: each gets its message.
TEST(TextLayout, OddDataFiles) {
  const std::vector<std::string> quiet = {"-l", "1", "-x", "1", "-M", "-"};
  struct Case {
    std::string content;
    std::string err;
  };
  // All cases use the name d.txt, so only the content can tell what the file is. The strings that
  // hold a NUL byte are given with their length, as a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {std::string("id status m1 m2\np1 a 1/1 1/2\0 3/3 junk\nq c 2/2 1/1\n", 45),
       "Parameter file d.txt, line 2:\nNUL byte in line\n"},
      {std::string("\x6c\x1b\x01\x00", 4),
       "Command line:\nData file d.txt is a PLINK binary file: read its fileset with --bfile PREFIX\n"},
      {"##fileformat=VCFv4.2\n", "Command line:\nData file d.txt is a VCF or BCF file: read it with --vcf FILE --pheno FILE\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = quiet;
    args.push_back("d.txt");
    const e2e::Result r = run_with(args, {{"d.txt", c.content}}, {});
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 255);
  }
  std::vector<std::string> args = quiet;
  args.push_back(".");
  const e2e::Result dir = run_with(args, {}, {});
  EXPECT_EQ(dir.err, "Command line:\nData file . is a directory\n");
  EXPECT_EQ(dir.status, 255);
}

// A first line that reads as a data row under a title line on: a hint.
TEST(TextLayout, TitleLineThatReadsAsADataRow) {
  // Without -t the first line is taken as the title, so p2 (c) and p3 (a) are left as rows, one of
  // each status, and the run succeeds. The hint does not change the exit status.
  const e2e::Result r = run_with({"-l", "1", "-x", "1", "-L", "-", "-R", "r.txt", "d.txt"},
                                 {{"d.txt", "p1 a 1/1 1/2\np2 c 2/2 1/1\np3 a 1/2 1/1\n"}}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("The title line (line 1) reads as a data row: if the file has no title line, give -t -\n"),
            std::string::npos)
      << r.err;
  const e2e::Result titled = run_with({"-l", "1", "-x", "1", "-L", "-", "-R", "r.txt", "formats.txt"});
  EXPECT_EQ(titled.err.find("reads as a data row"), std::string::npos) << titled.err;
}

// One malformed input and the error output it must give. The text is compared in full, so a
// changed word in a message means a change here. vcf comes last and has a default, so rows for the
// other formats leave it out.
struct BadInput {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;
  std::string err;
  bool vcf = false;
};

// Two markers, three individuals and the five .bed bytes that match them: three leading bytes,
// then one byte a marker, as up to four individuals fit in a byte. The --bfile cases below change
// one of the three files at a time.
const std::string kBim = "1\tm1\t0\t10\tA\tG\n1\tm2\t0\t20\tC\tT\n";
const std::string kFam = "f i1 0 0 0 2\nf i2 0 0 0 1\nf i3 0 0 0 2\n";
const std::string kBed = std::string("\x6c\x1b\x01\x08\x2c", 5);
// The first two lines take 21 + 16 = 37 characters with their newlines. The case
// vcf_split_chromosome cuts them off with substr(37) to declare a second contig, so that number
// must follow any change to them. Nine fixed columns and the samples s1 and s2 make the 11 columns
// that the messages count.
const std::string kVcfHead =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n";
const std::vector<std::string> kRun = {"-l", "1", "-x", "1", "-M", "-"};

// Reads kRun while kBadInputs is being built at program start. Such constants are initialised from
// top to bottom within a source file, so kRun, kBim, kFam, kBed and kVcfHead must stay above that
// table.
std::vector<std::string> with_run(std::vector<std::string> extra) {
  std::vector<std::string> args = kRun;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// An err text that begins with nfields shows that the markers were counted before the fault was
// found; the other cases stop without that line. The .bed sizes are 3 bytes plus, for each marker,
// a quarter of the individuals rounded up: 3 + 2 * 1 = 5, with three markers 3 + 3 * 1 = 6, with
// five individuals 3 + 2 * 2 = 7. In pheno_sample_not_in_vcf_leaves_no_control, s1 is a case, s2
// has no status and s3 is no sample, which leaves 1 case and 0 controls.
const std::vector<BadInput> kBadInputs = {
    {"truncated_bed",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", kFam}, {"x.bed", kBed.substr(0, 4)}},
     "nfields 4, nmarkers 2, first 2, last 3\n"
     "x.bed has 4 bytes, but the 2 markers of x.bim and the 3 individuals of x.fam need 5: the file is truncated\n"},
    {"bim_longer_than_bed",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim + "1\tm3\t0\t30\tA\tC\n"}, {"x.fam", kFam}, {"x.bed", kBed}},
     "nfields 5, nmarkers 3, first 2, last 4\n"
     "x.bed has 5 bytes, but the 3 markers of x.bim and the 3 individuals of x.fam need 6: the file is truncated\n"},
    {"fam_longer_than_bed",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", kFam + "f i4 0 0 0 1\nf i5 0 0 0 1\n"}, {"x.bed", kBed}},
     "nfields 4, nmarkers 2, first 2, last 3\n"
     "x.bed has 5 bytes, but the 2 markers of x.bim and the 5 individuals of x.fam need 7: the file is truncated\n"},
    {"bed_longer_than_counts",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", kFam}, {"x.bed", kBed + std::string(1, '\0')}},
     "nfields 4, nmarkers 2, first 2, last 3\n"
     "x.bed has 6 bytes, but the 2 markers of x.bim and the 3 individuals of x.fam need 5\n"},
    {"bad_magic",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", kFam}, {"x.bed", "BED\x01\x02"}},
     "nfields 4, nmarkers 2, first 2, last 3\nx.bed is not a PLINK .bed file (its first two bytes are not 6c 1b)\n"},
    {"individual_major",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", kFam}, {"x.bed", std::string("\x6c\x1b\x00\x08\x2c", 5)}},
     "nfields 4, nmarkers 2, first 2, last 3\nx.bed is in individual-major mode, which is not read: write it in "
     "SNP-major mode with plink --bfile x --make-bed --out NEWPREFIX\n"},
    {"fam_field_count",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", "f i1 0 0 0 2\nf i2 0 0 1\n"}, {"x.bed", kBed}},
     "Input file x.fam, line 2:\n6 fields expected: family, individual, father, mother, sex, phenotype\n"},
    {"duplicate_individual",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim}, {"x.fam", "f i1 0 0 0 2\nf i2 0 0 0 1\nf i1 0 0 0 1\n"}, {"x.bed", kBed}},
     "Input file x.fam, line 3:\nIndividual f i1 is given twice\n"},
    // The patterns need the markers in order along each chromosome.
    {"bim_position_going_back",
     with_run({"--bfile", "x"}),
     {{"x.bim", "1\tm1\t0\t10\tA\tG\n1\tm2\t0\t5\tC\tT\n"}, {"x.fam", kFam}, {"x.bed", kBed}},
     "Input file x.bim, line 2:\nMarker m2 at position 5 comes after position 10 on chromosome 1: the markers of a "
     "chromosome must be together and sorted by position (plink --bfile x --make-bed --out NEWPREFIX sorts them)\n"},
    {"bim_split_chromosome",
     with_run({"--bfile", "x"}),
     {{"x.bim", kBim + "2\tm3\t0\t5\tA\tC\n1\tm4\t0\t30\tA\tC\n"}, {"x.fam", kFam}, {"x.bed", kBed}},
     "Input file x.bim, line 4:\nMarker m4 is on chromosome 1, which came before another one: the markers of a "
     "chromosome must be together and sorted by position (plink --bfile x --make-bed --out NEWPREFIX sorts them)\n"},
    {"map_position_going_back",
     with_run({"--file", "x"}),
     {{"x.map", "1 m1 0 20\n1 m2 10\n"}, {"x.ped", "f i1 0 0 0 2 A G C T\n"}},
     "Input file x.map, line 2:\nMarker m2 at position 10 comes after position 20 on chromosome 1: the markers of a "
     "chromosome must be together and sorted by position (plink --file x --make-bed --out NEWPREFIX sorts them)\n"},
    {"bim_only_negative_positions",
     with_run({"--bfile", "x"}),
     {{"x.bim", "1\tm1\t0\t-10\tA\tG\n"}, {"x.fam", kFam}, {"x.bed", kBed}},
     "nfields 3, nmarkers 1, first 2, last 2\nNo markers left: all 1 marker left out (1 marker with a negative position in x.bim)\n"},
    {"vcf_more_columns_than_samples",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n1\t9\tv2\tG\tT\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"},
      {"p.txt", "s1 2\ns2 1\n"}},
     "x.vcf, site 2 (1:9 v2): 12 columns, but the #CHROM line has 11\n", true},
    {"vcf_fewer_columns_than_samples",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\t.\tA\tC\t.\t.\t.\tGT\t0/1\n"}, {"p.txt", "s1 2\ns2 1\n"}},
     "x.vcf, site 1 (1:5 .): 10 columns, but the #CHROM line has 11\n", true},
    {"vcf_empty_line",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n\n"}, {"p.txt", "s1 2\ns2 1\n"}},
     "x.vcf, site 2: an empty line\n", true},
    {"vcf_position_going_back",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t9\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n1\t5\tv2\tG\tT\t.\t.\t.\tGT\t0/1\t1/1\n"},
      {"p.txt", "s1 2\ns2 1\n"}},
     "x.vcf, site 2 (1:5 v2): it comes after position 9; the sites of a chromosome must be together and sorted by "
     "position (bcftools sort sorts them)\n",
     true},
    {"vcf_split_chromosome",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=2>\n" + kVcfHead.substr(37) +
                    "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n2\t5\tv2\tG\tT\t.\t.\t.\tGT\t0/1\t1/1\n"
                    "1\t9\tv3\tG\tT\t.\t.\t.\tGT\t0/1\t1/1\n"},
      {"p.txt", "s1 2\ns2 1\n"}},
     "x.vcf, site 3 (1:9 v3): its chromosome came before another one; the sites of a chromosome must be together "
     "and sorted by position (bcftools sort sorts them)\n",
     true},
    {"bim_position",
     with_run({"--bfile", "x"}),
     {{"x.bim", "1\tm1\t0\t10\tA\tG\n1\tm2\t0\t2e3\tC\tT\n"}, {"x.fam", kFam}, {"x.bed", kBed}},
     "Input file x.bim, line 2:\nPosition 2e3 is not a whole number\n"},
    {"ped_partial_genotype",
     with_run({"--file", "x"}),
     {{"x.map", "1 m1 0 10\n1 m2 20\n"}, {"x.ped", "f i1 0 0 0 2 A G C T\nf i2 0 0 0 1 A 0 C C\n"}},
     "nfields 4, nmarkers 2, first 2, last 3\nInput file x.ped, line 2:\nPartial genotypes are not allowed\n"},
    {"ped_too_few_fields",
     with_run({"--file", "x"}),
     {{"x.map", "1 m1 0 10\n1 m2 0 20\n"}, {"x.ped", "f i1 0 0 0 2 A G C T\nf i2 0 0 0 1 A A C\n"}},
     "nfields 4, nmarkers 2, first 2, last 3\nInput file x.ped, line 2:\nToo few fields at line\n"},
    {"vcf_without_pheno", with_run({"--vcf", "x.vcf"}), {{"x.vcf", kVcfHead}},
     "--vcf needs --pheno FILE: the case/control status of the samples\n", true},
    {"vcf_without_gt",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf",
       "##fileformat=VCFv4.2\n##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t5\tv1\tA\tC\t.\t.\t.\n"},
      {"p.txt", ""}},
     "x.vcf has no GT field (no FORMAT line for GT in its header)\n", true},
    {"pheno_sample_not_in_vcf_leaves_no_control",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n"}, {"p.txt", "IID STATUS\ns1 2\ns3 1\n"}},
     "Warning: 1 row of p.txt names no sample of the data set and is ignored (line 3: s3)\n"
     "Warning: 1 individual without case/control status in p.txt left out\n"
     "Input file p.txt, line 3:\nNo controls in p.txt: 1 case and 0 controls kept, 1 individual without case/control "
     "status in p.txt left out; a case/control analysis needs both (PLINK phenotypes: 2 case, 1 control, 0 and -9 "
     "missing; --1 reads 1 as case, 0 as control)\n",
     true},
    {"pheno_sample_twice",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n"}, {"p.txt", "s1 2\ns2 1\ns1 1\n"}},
     "Input file p.txt, line 3:\nSample s1 is given twice\n", true},
    {"vcf_duplicate_sample",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf",
       "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts1\n1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n"},
      {"p.txt", "s1 2\n"}},
     "Sample s1 is given twice in the VCF header\n", true},
    {"vcf_format_colon_gt",  // htslib would end the process on its GT values
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\tv1\tA\tC\t.\t.\t.\t:GT\t0/1\t1/1\n"}, {"p.txt", "s1 2\ns2 1\n"}},
     "nfields 3, nmarkers 1, first 2, last 2\nx.vcf, site 1 (1:5 v1): the GT values cannot be read: the FORMAT "
     "column or a sample column is malformed\n",
     true},
    {"vcf_haploid_call",
     with_run({"--vcf", "x.vcf", "--pheno", "p.txt"}),
     {{"x.vcf", kVcfHead + "1\t5\tv1\tA\tC\t.\t.\t.\tGT\t0/1\t1/1\n1\t9\t.\tG\tT,GA\t.\t.\t.\tGT\t2|0\t1\n"},
      {"p.txt", "s1 2\ns2 1\n"}},
     "nfields 4, nmarkers 2, first 2, last 3\nx.vcf, site 2 (1:9 .), sample s2: the genotype is not diploid\n", true},
};

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, GetTheirMessage) {
  const BadInput &c = GetParam();
  // Skipped before the run, as the messages expected for a VCF are those of a build that can read
  // one.
  if (c.vcf && !VCF_SUPPORTED) GTEST_SKIP() << "built without htslib";
  const e2e::Result r = run_with(c.args, c.files, {});
  // The whole output must match, so a stray extra warning fails the case just as a wrong message
  // does.
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, 255);
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputs, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

}  // namespace
