// End-to-end tests of the result report, the null-distribution report, the
// progress messages and the pattern list, on small fixtures whose scores,
// P values and chi-squared values are easy to check by hand.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

// One row of the table-driven tests. The rows are brace lists that fill the members by position,
// so reordering or inserting a member changes the meaning of each row in this file. The expected
// texts are compared with masked output, so they must spell the placeholders, <date> and <bytes>,
// and not real values.
struct Case {
  // Shown in the failure trace by check(), so that a mismatch deep in a long table can be tied to
  // its row.
  const char *name;
  // Starts at the first option, without a program name. The input file has to be named here as
  // well as in fixture, because the one selects what is read and the other what is copied.
  std::vector<std::string> args;
  std::string fixture;  // copied from tests/data into the working directory
  // Exact standard output after masking, blanks and line ends included. An empty string asserts
  // that nothing is printed.
  std::string out;
  // Exact standard error after masking. It is rarely empty even with "-M", "-", since the line on
  // the fields read still appears there.
  std::string err;
  // Exit status of the run: 0 for a finished run, 255 in the rows where a combination of options
  // is refused.
  int status;
  std::vector<std::pair<std::string, std::string>> files;  // created files and their content
};

// The peak of accounted memory depends on the pattern tree, not on the
// reports, so the message that reports it is compared without its number.
std::string mask(const std::string &text) {
  // Static, so the expression is compiled once and not for each compared text. It matches the
  // digits alone, so whatever follows the number on the line is still compared.
  static const std::regex memory("Max\\. dynamic memory consumption: [0-9]+");
  // The date is masked first and the number of bytes second; the two touch different text. A text
  // with neither passes through unchanged, which is why check() can apply this to both streams and
  // to every file alike.
  return std::regex_replace(e2e::mask_date(text), memory, "Max. dynamic memory consumption: <bytes>");
}

// The header block of a report on assoc.txt with -l 1 -x 2 (and, with
// permutation lines, -p 8 -r 5).
std::string assoc_header(const std::string &title, bool permutations) {
  // The raw literal starts with the line break that ends the title line. The numbers in
  // parentheses are fields counted from 1, so M1 (3) to X (6) is the same range that kReaderLine
  // gives as 2 to 5, counted from 0. Blanks are significant: values are right-aligned to a common
  // column.
  std::string block = "# FENRO-G v2.0\n#\n# Date: <date>\n#\n# " + title + R"(
#
# Input file:                          assoc.txt
# Status field:                           status (2)
# First marker:                               M1 (3)
# Last marker:                                 X (6)
#
# Chi-squared threshold:                  2.0000
# Min. pattern frequency:                      2
# Max. pattern length:                         1
# Max. number of gaps:                         0
# Max. gap length                              0
# Negative associations:                      no
# Pattern matching:                 conservative
)";
  // The permutation lines sit between the pattern matching line and the marker count, so the block
  // has to be built in three parts.
  if (permutations) {
    // The values 8 and 5 are fixed text. A row that passes true here must therefore run with -p 8
    // -r 5, or the header comparison fails.
    block += R"(# Number of permutations:                      8
# Seed for random number generator:            5
)";
  }
  // Ends with two bare comment lines and a line break, so a caller appends the table directly. The
  // totals add up as 5 + 5 = 10 genotypes.
  return block + R"(# Number of markers:                           4
# Number of genotypes
#      disease-associated:                     5
#      control:                                5
#      total:                                 10
#
#
)";
}

// The header block of the pattern list of layout.txt with -l 1 and the
// given chi-squared threshold.
std::string layout_list_header(const std::string &threshold) {
  // The threshold is inserted as given, with no padding added here, so the caller must pass it
  // already right-aligned to eight characters, as in "  1.0000" and "100.0000". The literal is
  // split in the middle of that line, and the second part begins with its line break.
  return R"(# FENRO-G v2.0
#
# Date: <date>
#
# PATTERNS
#
# Input file:                         layout.txt
# Status field:                           status (2)
# First marker:                                a (3)
# Last marker:                                zz (14)
#
# Chi-squared threshold:                )" +
         threshold + R"(
# Min. pattern frequency:                      2
# Max. pattern length:                         1
# Max. number of gaps:                         0
# Max. gap length                              0
# Negative associations:                      no
# Pattern matching:                 conservative
# Number of markers:                          12
# Number of genotypes
#      disease-associated:                     4
#      control:                                4
#      total:                                  8
#
#
)";
}

// Reports of assoc.txt with -l 1 -x 2 (and -p 8 -r 5 for the P values).
const std::string kScores = R"(# Number  Marker     Score
       1      M1         1
       2     Mk2         0
       3 Marker3         0
       4       X         1
)";
// With 8 permutations the P values are multiples of 1/8, so 0.1250 is one step. These numbers hold
// for seed 5; another seed, another permutation count or a changed sequence of random numbers can
// move them. The Marker column is seven wide because of Marker3; in the na.txt reports, where the
// name is shorter than the heading, it is six wide.
const std::string kPValues = R"(# Number  Marker Local_P_value     Score
       1      M1        0.0000         1
       2     Mk2        1.0000         0
       3 Marker3        1.0000         0
       4       X        0.1250         1
# OVERALL_P 0.1250
)";
// Rows are sorted by falling chi-squared value, and a dash marks a marker that is not part of the
// pattern. The two rows agree with the scores of 1 for M1 and X in kScores, while the markers with
// score 0 have no row. The rule is as long as the heading: 6 for the value, then a blank and the
// label width for each marker, 6 + 3 + 4 + 8 + 2 = 23.
const std::string kList = R"( CHI^2 M1 Mk2 Marker3 X
=======================
6.6667  1   -       - -
3.6000  -   -       - 3
)";
// Fields are counted from 0 here, so last - first + 1 = 5 - 2 + 1 = 4 markers. The line goes to
// stderr even when messages are switched off or sent to a file, so nearly every row on this input
// expects it.
const std::string kReaderLine = "nfields 6, nmarkers 4, first 2, last 5\n";

// Builds the run description from arguments and one input file. The fixture name is not added to
// the arguments, so the caller must already have put it there. The arguments are taken by value
// and moved on, which leaves the table row they came from intact.
e2e::Run with_fixture(std::vector<std::string> args, const std::string &fixture) {
  e2e::Run run;
  run.args = std::move(args);
  run.copies = {fixture};
  return run;
}

// Runs the rows in order, one program run per row, and compares both streams, the status and the
// listed files. The checks are EXPECT and not ASSERT, so one mismatch neither hides the others of
// the same row nor stops the later rows.
void check(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    // The trace lives until the end of the loop body, so each failure below carries the name of
    // its own row.
    SCOPED_TRACE(c.name);
    const e2e::Result r = e2e::run(with_fixture(c.args, c.fixture));
    EXPECT_EQ(mask(r.out), c.out);
    EXPECT_EQ(mask(r.err), c.err);
    EXPECT_EQ(r.status, c.status);
    // Only the files named in the row are compared. A file the program did not create reads as
    // "<missing>", so a row can also assert that a file is absent, as the one with nd.txt does.
    for (const auto &[name, content] : c.files) EXPECT_EQ(mask(r.file(name)), content) << name;
  }
}

// Covers where each report goes and how it is framed. "-e", "-" drops the header and the closing
// pattern counts, but a list that follows results on the same stream keeps its PATTERNS separator.
// Results go to stdout by default, so sending the null distribution there as well is refused
// unless -R moves or disables the results. Both refused rows expect no reader line, only the error
// text, and the one without permutations also expects that nd.txt was never created.
TEST(ReportsE2E, ResultAndNullDistributionReports) {
  // The null distribution has one column per P value step, k/8 for k = 0 to 7, and -d keeps every
  // d-th: -d 3 leaves 0.0000, 0.3750 and 0.7500, so Mk2's 1 1 1 1 1 0 0 0 becomes 1,1,0. A step of
  // 9 exceeds the 8 columns and leaves just the first. The rows tie in with kPValues: M1 and X
  // have score 1, and the last column that still holds a 1 is headed 0.0000 and 0.1250, their
  // local P values.
  check({
    {"no permutations",
     {"-l", "1", "-x", "2", "-L", "-", "-M", "-", "assoc.txt"},
     "assoc.txt",
     assoc_header("SCORES AND P VALUES", false) + kScores,
     kReaderLine,
     0,
     {}},

    {"permutations with ties, list after results",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-M", "-", "assoc.txt"},
     "assoc.txt",
     assoc_header("SCORES AND P VALUES", true) + kPValues + R"(#
#
# PATTERNS
#
 CHI^2 M1 Mk2 Marker3 X
=======================
6.6667  1   -       - -
3.6000  -   -       - 3
#
# Frequent patterns                            9
# Strongly associated patterns                 2
)",
     kReaderLine,
     0,
     {}},

    {"no header, list after results",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-M", "-", "-e", "-", "assoc.txt"},
     "assoc.txt",
     kPValues + R"(#
#
# PATTERNS
#
)" + kList,
     kReaderLine,
     0,
     {}},

    {"no header, no title line",
     {"-t", "-", "-l", "1", "-x", "2", "-p", "8", "-r", "5", "-e", "-", "-L", "-", "-M", "-", "assoc_nt.txt"},
     "assoc_nt.txt",
     R"(# Number Local_P_value     Score
       1        0.0000         1
       2        1.0000         0
       3        1.0000         0
       4        0.1250         1
# OVERALL_P 0.1250
)",
     kReaderLine,
     0,
     {}},

    {"null distribution on stdout, results in a file",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "res.txt", "-N", "+", "-L", "-", "-M", "-", "assoc.txt"},
     "assoc.txt",
     assoc_header("SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS", true) + R"(# Number Marker 0.0000 0.1250 0.2500 0.3750 0.5000 0.6250 0.7500 0.8750
1 M1 1 0 0 0 0 0 0 0
2 Mk2 1 1 1 1 1 0 0 0
3 Marker3 1 0 0 0 0 0 0 0
4 X 1 1 0 0 0 0 0 0
)",
     kReaderLine,
     0,
     { {"res.txt", assoc_header("SCORES AND P VALUES", true) + kPValues},}},

    {"null distribution separated, every third value",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "-", "-N", "+", "-L", "-", "-M", "-", "-e", "-", "-s", "c", "-d", "3", "assoc.txt"},
     "assoc.txt",
     R"(Number,Marker,0.0000,0.3750,0.7500
1,M1,1,0,0
2,Mk2,1,1,0
3,Marker3,1,0,0
4,X,1,0,0
)",
     kReaderLine,
     0,
     {}},

    {"null distribution step beyond the permutations",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "-", "-N", "+", "-L", "-", "-M", "-", "-e", "-", "-d", "9", "assoc.txt"},
     "assoc.txt",
     R"(# Number Marker 0.0000
1 M1 1
2 Mk2 1
3 Marker3 1
4 X 1
)",
     kReaderLine,
     0,
     {}},

    {"null distribution without title line",
     {"-t", "-", "-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "-", "-N", "+", "-L", "-", "-M", "-", "-s", "t", "-d", "2", "assoc_nt.txt"},
     "assoc_nt.txt",
     "# FENRO-G v2.0\n"
     "#\n"
     "# Date: <date>\n"
     "#\n"
     "# SCORE DISTRIBUTIONS UNDER NULL HYPOTHESIS\n"
     "#\n"
     "# Input file:                       assoc_nt.txt\n"
     "# Status field:                                2\n"
     "# First marker:                                3\n"
     "# Last marker:                                 6\n"
     "#\n"
     "# Chi-squared threshold:                  2.0000\n"
     "# Min. pattern frequency:                      2\n"
     "# Max. pattern length:                         1\n"
     "# Max. number of gaps:                         0\n"
     "# Max. gap length                              0\n"
     "# Negative associations:                      no\n"
     "# Pattern matching:                 conservative\n"
     "# Number of permutations:                      8\n"
     "# Seed for random number generator:            5\n"
     "# Number of markers:                           4\n"
     "# Number of genotypes\n"
     "#      disease-associated:                     5\n"
     "#      control:                                5\n"
     "#      total:                                 10\n"
     "#\n"
     "#\n"
     "Number\t\t0.0000\t0.2500\t0.5000\t0.7500\n"
     "1\t1\t0\t0\t0\n"
     "2\t1\t1\t1\t0\n"
     "3\t1\t0\t0\t0\n"
     "4\t1\t0\t0\t0\n"
     "",
     kReaderLine,
     0,
     {}},

    {"results and null distribution both on stdout",
     {"-l", "1", "-x", "2", "-p", "8", "-N", "+", "assoc.txt"},
     "assoc.txt",
     "",
     R"(Cannot output results and null distributions to stdout at the same time
)",
     255,
     {}},

    {"null distribution without permutations",
     {"-l", "1", "-x", "2", "-R", "-", "-N", "nd.txt", "assoc.txt"},
     "assoc.txt",
     "",
     R"(No permutation count given while null distribution output enabled
)",
     255,
     { {"nd.txt", "<missing>"},}},

  });
}

// Fixes which updates appear and how they end. With --progress all on stderr, updates end in a
// carriage return, and a run of blanks wipes the line after each marker. On a plain pipe or in a
// message file, the scoring updates are lines of their own. The listing phase uses carriage
// returns in both places. With --progress none the phase titles and the memory line remain, but
// the empty line that closes a progress display is gone.
TEST(ReportsE2E, ProgressMessages) {
  // Texts with carriage returns have to be ordinary literals, since a raw literal would keep \r as
  // two characters. Permutation updates come every 1000 and at the end: 2500 permutations give
  // 1000, 2000 and 2500 with --progress all, whereas a pipe gets the opening update and 2500/2500.
  // With 8 permutations the final 8/8 is the sole count. Without permutations, results on stdout
  // silence the marker updates on stderr and leave just the closing empty line, while a message
  // file still receives them.
  check({
    {"messages to a file with permutations",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-M", "msgs.txt", "-R", "res.txt", "-e", "-", "assoc.txt"},
     "assoc.txt",
     kList,
     kReaderLine,
     0,
     { {"msgs.txt", "Reading data\n"
     "Calculating scores and P values\n"
     "at marker 1/4, processing permutations...\n"
     "at marker 1/4, 8/8 permutations completed\n"
     "at marker 2/4, processing permutations...\n"
     "at marker 2/4, 8/8 permutations completed\n"
     "at marker 3/4, processing permutations...\n"
     "at marker 3/4, 8/8 permutations completed\n"
     "at marker 4/4, processing permutations...\n"
     "at marker 4/4, 8/8 permutations completed\n"
     "\n"
     "Listing patterns\n"
     "at marker 1/4\rat marker 2/4\rat marker 3/4\rat marker 4/4\r\n"
     "Max. dynamic memory consumption: <bytes>\n"
     ""}, {"res.txt", kPValues},}},

    {"messages to stderr with permutations: every update with --progress all",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "res.txt", "-L", "-", "-e", "-", "--progress", "all", "assoc.txt"},
     "assoc.txt",
     "",
     "Reading data\n"
     "nfields 6, nmarkers 4, first 2, last 5\n"
     "Calculating scores and P values\n"
     "at marker 1/4, processing permutations...\rat marker 1/4, 8/8 permutations completed\r                                                            \rat marker 2/4, processing permutations...\rat marker 2/4, 8/8 permutations completed\r                                                            \rat marker 3/4, processing permutations...\rat marker 3/4, 8/8 permutations completed\r                                                            \rat marker 4/4, processing permutations...\rat marker 4/4, 8/8 permutations completed\r                                                            \r\n"
     "Max. dynamic memory consumption: <bytes>\n"
     "",
     0,
     { {"res.txt", kPValues},}},

    {"messages to stderr with permutations: a pipe takes lines",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "res.txt", "-L", "-", "-e", "-", "assoc.txt"},
     "assoc.txt",
     "",
     "Reading data\n"
     "nfields 6, nmarkers 4, first 2, last 5\n"
     "Calculating scores and P values\n"
     "at marker 1/4, processing permutations...\n"
     "at marker 1/4, 8/8 permutations completed\n"
     "at marker 2/4, processing permutations...\n"
     "at marker 2/4, 8/8 permutations completed\n"
     "at marker 3/4, processing permutations...\n"
     "at marker 3/4, 8/8 permutations completed\n"
     "at marker 4/4, processing permutations...\n"
     "at marker 4/4, 8/8 permutations completed\n"
     "\n"
     "Max. dynamic memory consumption: <bytes>\n"
     "",
     0,
     { {"res.txt", kPValues},}},

    {"progress without permutations: every update with --progress all",
     {"-l", "1", "-x", "2", "-R", "res.txt", "-L", "-", "-e", "-", "--progress", "all", "assoc.txt"},
     "assoc.txt",
     "",
     "Reading data\n"
     "nfields 6, nmarkers 4, first 2, last 5\n"
     "Calculating scores and P values\n"
     "at marker 1/4\rat marker 2/4\rat marker 3/4\rat marker 4/4\r\n"
     "Max. dynamic memory consumption: <bytes>\n"
     "",
     0,
     { {"res.txt", kScores},}},

    {"progress without permutations: a pipe takes lines",
     {"-l", "1", "-x", "2", "-R", "res.txt", "-L", "-", "-e", "-", "assoc.txt"},
     "assoc.txt",
     "",
     "Reading data\n"
     "nfields 6, nmarkers 4, first 2, last 5\n"
     "Calculating scores and P values\n"
     "at marker 1/4\nat marker 2/4\nat marker 3/4\nat marker 4/4\n\n"
     "Max. dynamic memory consumption: <bytes>\n"
     "",
     0,
     { {"res.txt", kScores},}},

    {"no progress at all",
     {"-l", "1", "-x", "2", "-p", "8", "-r", "5", "-R", "res.txt", "-e", "-", "--progress", "none", "assoc.txt"},
     "assoc.txt",
     kList,
     "Reading data\n"
     "nfields 6, nmarkers 4, first 2, last 5\n"
     "Calculating scores and P values\n"
     "Listing patterns\n"
     "Max. dynamic memory consumption: <bytes>\n",
     0,
     { {"res.txt", kPValues},}},

    {"no progress while results go to stdout",
     {"-l", "1", "-x", "2", "-L", "-", "-e", "-", "assoc.txt"},
     "assoc.txt",
     kScores,
     R"(Reading data
nfields 6, nmarkers 4, first 2, last 5
Calculating scores and P values

Max. dynamic memory consumption: <bytes>
)",
     0,
     {}},

    {"progress lines in a message file",
     {"-l", "1", "-x", "2", "-M", "msgs.txt", "-L", "-", "-e", "-", "assoc.txt"},
     "assoc.txt",
     kScores,
     kReaderLine,
     0,
     { {"msgs.txt", R"(Reading data
Calculating scores and P values
at marker 1/4
at marker 2/4
at marker 3/4
at marker 4/4

Max. dynamic memory consumption: <bytes>
)"},}},

    {"only the pattern list: no scoring phase",
     {"-l", "1", "-x", "2", "-R", "-", "-e", "-", "assoc.txt"},
     "assoc.txt",
     kList,
     "Reading data\n"
     "nfields 6, nmarkers 4, first 2, last 5\n"
     "Listing patterns\n"
     "at marker 1/4\rat marker 2/4\rat marker 3/4\rat marker 4/4\r\n"
     "Max. dynamic memory consumption: <bytes>\n",
     0,
     {}},
    {"progress every thousand permutations with --progress all",
     {"-l", "1", "-x", "0", "-p", "2500", "-r", "3", "-R", "res.txt", "-L", "-", "-e", "-", "--progress", "all", "na.txt"},
     "na.txt",
     "",
     "Reading data\n"
     "nfields 3, nmarkers 1, first 2, last 2\n"
     "Warning: 2 individuals with every genotype missing are analysed\n"
     "Calculating scores and P values\n"
     "at marker 1/1, processing permutations...\rat marker 1/1, 1000/2500 permutations completed\rat marker 1/1, 2000/2500 permutations completed\rat marker 1/1, 2500/2500 permutations completed\r                                                            \r\n"
     "Max. dynamic memory consumption: <bytes>\n"
     "",
     0,
     { {"res.txt", R"(# Number Marker Local_P_value     Score
       1      M        1.0000         1
# OVERALL_P 1.0000
)"},}},
    {"a pipe takes a marker's first and last permutation update",
     {"-l", "1", "-x", "0", "-p", "2500", "-r", "3", "-R", "+", "-L", "-", "-e", "-", "na.txt"},
     "na.txt",
     R"(# Number Marker Local_P_value     Score
       1      M        1.0000         1
# OVERALL_P 1.0000
)",
     "Reading data\n"
     "nfields 3, nmarkers 1, first 2, last 2\n"
     "Warning: 2 individuals with every genotype missing are analysed\n"
     "Calculating scores and P values\n"
     "at marker 1/1, processing permutations...\n"
     "at marker 1/1, 2500/2500 permutations completed\n"
     "\n"
     "Max. dynamic memory consumption: <bytes>\n"
     "",
     0,
     {}},

  });
}

// Covers the column layout. -o picks the statistics, -b the marker labels, -a the blanks between
// columns and -s a separator that replaces alignment and drops the rule. Vertical names are
// aligned at the bottom, so the five letters of Long5 and Ten10 make five heading lines.
// Compressed numbers show 10, 11 and 12 as 0, 1 and 2 under "10+". With -a 0 the two-character
// column of Ab still keeps a blank on either side. Some heading lines end in blanks that belong to
// the expected text; an editor that strips them breaks the test.
TEST(ReportsE2E, PatternList) {
  // The layout.txt rows with -x 1 share three patterns. The first has MA MC NA NC = 4 1 0 3, so
  // F(A) = 4/4, F(C) = 1/4, CONF = 4/(4+1) = 0.8 and chi-squared = 8*(4*3 - 1*0)^2/(4*4*5*3) =
  // 4.8. With -z 2 the list stops after two rows, yet the closing count still says 3. With -x 100
  // no row is left, but the heading and the 15 frequent patterns stay. In wild.txt a star is a gap
  // inside the pattern and a dash a marker outside it.
  check({
    {"long information, marker numbers",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-o", "l", "-b", "n", "layout.txt"},
     "layout.txt",
     R"(AFF CTR   F(A)   F(C)   CONF  CHI^2 1 2 3 4  5 6 7 8 9 10 11 12
===============================================================
  4   4 1.0000 0.2500 0.8000 4.8000 - - - - Ab - - - -  -  -  -
  4   4 1.0000 0.5000 0.6667 2.6667 - - - -  - - - - -  -  -  3
  4   4 0.7500 0.2500 0.7500 2.0000 - - - -  - - - - -  -  2  -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"short information",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-o", "s", "-b", "n", "layout.txt"},
     "layout.txt",
     R"(  F(A)   F(C)  CHI^2 1 2 3 4  5 6 7 8 9 10 11 12
================================================
1.0000 0.2500 4.8000 - - - - Ab - - - -  -  -  -
1.0000 0.5000 2.6667 - - - -  - - - - -  -  -  3
0.7500 0.2500 2.0000 - - - -  - - - - -  -  2  -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"absolute frequencies",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-o", "a", "-b", "n", "layout.txt"},
     "layout.txt",
     R"(MA MC NA NC  CHI^2 1 2 3 4  5 6 7 8 9 10 11 12
==============================================
 4  1  0  3 4.8000 - - - - Ab - - - -  -  -  -
 4  2  0  2 2.6667 - - - -  - - - - -  -  -  3
 3  1  1  3 2.0000 - - - -  - - - - -  -  2  -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"names horizontally",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "layout.txt"},
     "layout.txt",
     R"( CHI^2 a bb ccc d Long5 e ff g h Ten10 k zz
===========================================
4.8000 -  -   - -    Ab -  - - -     - -  -
2.6667 -  -   - -     - -  - - -     - -  3
2.0000 -  -   - -     - -  - - -     - 2  -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"names vertically",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-b", "v", "layout.txt"},
     "layout.txt",
     R"(                L         T    
                o         e    
           c    n         n    
         b c    g   f     1   z
 CHI^2 a b c d  5 e f g h 0 k z
===============================
4.8000 - - - - Ab - - - - - - -
2.6667 - - - -  - - - - - - - 3
2.0000 - - - -  - - - - - - 2 -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"compressed numbers",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-b", "c", "layout.txt"},
     "layout.txt",
     R"(                          10+
 CHI^2 1 2 3 4  5 6 7 8 9 0 1 2
===============================
4.8000 - - - - Ab - - - - - - -
2.6667 - - - -  - - - - - - - 3
2.0000 - - - -  - - - - - - 2 -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"no marker labels",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-b", "-", "layout.txt"},
     "layout.txt",
     R"( CHI^2
===============================
4.8000 - - - - Ab - - - - - - -
2.6667 - - - -  - - - - - - - 3
2.0000 - - - -  - - - - - - 2 -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"names vertically without spacing",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-a", "0", "-b", "v", "layout.txt"},
     "layout.txt",
     R"(             L     T  
             o     e  
         c   n     n  
        bc   g  f  1 z
 CHI^2 abcd  5 efgh0kz
======================
4.8000 ---- Ab -------
2.6667 ----  - ------3
2.0000 ----  - -----2-
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"compressed numbers without spacing",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-a", "0", "-b", "c", "layout.txt"},
     "layout.txt",
     R"(                   10+
 CHI^2 1234  5 6789012
======================
4.8000 ---- Ab -------
2.6667 ----  - ------3
2.0000 ----  - -----2-
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"names vertically with double spacing",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-a", "2", "-b", "v", "layout.txt"},
     "layout.txt",
     R"(                     L              T      
                     o              e      
              c      n              n      
           b  c      g     f        1     z
 CHI^2  a  b  c  d   5  e  f  g  h  0  k  z
===========================================
4.8000  -  -  -  -  Ab  -  -  -  -  -  -  -
2.6667  -  -  -  -   -  -  -  -  -  -  -  3
2.0000  -  -  -  -   -  -  -  -  -  -  2  -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"tab separated",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-s", "t", "-o", "l", "layout.txt"},
     "layout.txt",
     "AFF\tCTR\tF(A)\tF(C)\tCONF\tCHI^2\ta\tbb\tccc\td\tLong5\te\tff\tg\th\tTen10\tk\tzz\n"
     "4\t4\t1.0000\t0.2500\t0.8000\t4.8000\t-\t-\t-\t-\tAb\t-\t-\t-\t-\t-\t-\t-\n"
     "4\t4\t1.0000\t0.5000\t0.6667\t2.6667\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t3\n"
     "4\t4\t0.7500\t0.2500\t0.7500\t2.0000\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t2\t-\n"
     "",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"blank separated",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-s", "s", "-o", "a", "layout.txt"},
     "layout.txt",
     R"(MA MC NA NC CHI^2 a bb ccc d Long5 e ff g h Ten10 k zz
4 1 0 3 4.8000 - - - - Ab - - - - - - -
4 2 0 2 2.6667 - - - - - - - - - - - 3
3 1 1 3 2.0000 - - - - - - - - - - 2 -
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"comma separated",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-s", "c", "-o", "s", "layout.txt"},
     "layout.txt",
     R"(F(A),F(C),CHI^2,a,bb,ccc,d,Long5,e,ff,g,h,Ten10,k,zz
1.0000,0.2500,4.8000,-,-,-,-,Ab,-,-,-,-,-,-,-
1.0000,0.5000,2.6667,-,-,-,-,-,-,-,-,-,-,-,3
0.7500,0.2500,2.0000,-,-,-,-,-,-,-,-,-,-,2,-
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"semicolon separated",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-s", "e", "layout.txt"},
     "layout.txt",
     R"(CHI^2;a;bb;ccc;d;Long5;e;ff;g;h;Ten10;k;zz
4.8000;-;-;-;-;Ab;-;-;-;-;-;-;-
2.6667;-;-;-;-;-;-;-;-;-;-;-;3
2.0000;-;-;-;-;-;-;-;-;-;-;2;-
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"separated without title line",
     {"-t", "-", "-l", "1", "-x", "2", "-R", "-", "-M", "-", "-e", "-", "-s", "c", "assoc_nt.txt"},
     "assoc_nt.txt",
     R"(CHI^2,1,2,3,4
6.6667,1,-,-,-
3.6000,-,-,-,3
)",
     kReaderLine,
     0,
     {}},

    {"vertical names without title line",
     {"-t", "-", "-l", "1", "-x", "2", "-R", "-", "-M", "-", "-e", "-", "-b", "v", "assoc_nt.txt"},
     "assoc_nt.txt",
     R"(       
 CHI^2 1 2 3 4
==============
6.6667 1 - - -
3.6000 - - - 3
)",
     kReaderLine,
     0,
     {}},

    {"longer than the list size",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-z", "2", "layout.txt"},
     "layout.txt",
     layout_list_header("  1.0000") + R"( CHI^2 a bb ccc d Long5 e ff g h Ten10 k zz
===========================================
4.8000 -  -   - -    Ab -  - - -     - -  -
2.6667 -  -   - -     - -  - - -     - -  3
#
# Frequent patterns                           15
# Strongly associated patterns                 3
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"no strongly associated pattern",
     {"-l", "1", "-x", "100", "-R", "-", "-M", "-", "-o", "l", "layout.txt"},
     "layout.txt",
     layout_list_header("100.0000") + R"(AFF CTR   F(A)   F(C)   CONF  CHI^2 a bb ccc d Long5 e ff g h Ten10 k zz
========================================================================
#
# Frequent patterns                           15
# Strongly associated patterns                 0
)",
     R"(nfields 14, nmarkers 12, first 2, last 13
)",
     0,
     {}},

    {"wildcards and markers outside the pattern",
     {"-l", "3", "-w", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "wild.txt"},
     "wild.txt",
     R"( CHI^2 W1 W2 W3
===============
6.6667  1  *  A
1.6667  1  -  -
)",
     R"(nfields 5, nmarkers 3, first 2, last 4
)",
     0,
     {}},

    {"chi-squared value that rounds up to a further digit",
     {"-l", "1", "-x", "1", "-R", "-", "-M", "-", "-e", "-", "-c", "2", "round.txt"},
     "round.txt",
     " CHI^2 M\n========\n100.00 1\n",
     "nfields 3, nmarkers 1, first 2, last 2\n",
     0,
     {}},

    {"list in a file, results on stdout",
     {"-l", "1", "-x", "2", "-L", "list.txt", "-M", "-", "assoc.txt"},
     "assoc.txt",
     assoc_header("SCORES AND P VALUES", false) + kScores,
     kReaderLine,
     0,
     { {"list.txt", assoc_header("PATTERNS", false) + kList + R"(#
# Frequent patterns                            9
# Strongly associated patterns                 2
)"},}},

  });
}

// A relative frequency without denominator: every affected genotype is
// missing at the marker, so the pattern has no affected genotype at all.
TEST(ReportsE2E, FrequencyWithoutDenominatorIsNotAvailable) {
  // The pattern has 0 affected and 2 control carriers. F(A) would be 0/0 and is printed as n/a,
  // F(C) is 2/2 = 1 and CONF is 0/(0+2) = 0. The threshold of 0 is needed to list it at all,
  // because its chi-squared value is 0. The n/a is right-aligned like a number in the formatted
  // list and stands bare in the separated one. The warning on missing genotypes reaches stderr in
  // spite of "-M", "-".
  check({
    {"formatted",
     {"-l", "1", "-x", "0", "-R", "-", "-M", "-", "-e", "-", "-o", "l", "na.txt"},
     "na.txt",
     R"(AFF CTR   F(A)   F(C)   CONF  CHI^2 M
=====================================
  0   2    n/a 1.0000 0.0000 0.0000 1
)",
     "nfields 3, nmarkers 1, first 2, last 2\nWarning: 2 individuals with every genotype missing are analysed\n",
     0,
     {}},
    {"separated",
     {"-l", "1", "-x", "0", "-R", "-", "-M", "-", "-e", "-", "-o", "l", "-s", "c", "na.txt"},
     "na.txt",
     "AFF,CTR,F(A),F(C),CONF,CHI^2,M\n0,2,n/a,1.0000,0.0000,0.0000,1\n",
     "nfields 3, nmarkers 1, first 2, last 2\nWarning: 2 individuals with every genotype missing are analysed\n",
     0,
     {}},
  });
}

// 50 affected, 50 controls, threshold 10: a pattern carried by affected
// genotypes only reaches the threshold at 9.09 carriers.
TEST(ReportsE2E, PessimisticMatchingRaisesTheFrequencyFloor) {
  // With a affected carriers and no control carriers, chi-squared is 100a/(100 - a). That is 9.89
  // for 9 carriers and 11.11 for 10, so pessimistic matching (-m p) lifts the minimum frequency
  // from 2 to 10. It is a lower bound: an explicit -f 12 is higher and stays 12. The other two
  // modes keep the 2.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-m", "p"}, "10"},
      {{"-m", "p", "-f", "12"}, "12"},
      {{"-m", "c"}, "2"},
      {{"-m", "o", "1", "0", "0"}, "2"},
  };
  for (const auto &[options, floor] : cases) {
    // Built afresh in each pass, so options from one case do not leak into the next. The header
    // must stay enabled here, because the frequency is read from it.
    std::vector<std::string> args{"-l", "1", "-x", "10", "-L", "-", "-M", "-"};
    // Options go before the input file, which is appended last as in the other tests.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("floor.txt");
    const e2e::Result r = e2e::run(with_fixture(args, "floor.txt"));
    // Names the matching mode, the second word of the options, so each entry needs at least two
    // words. Both "-m", "p" cases show the same trace and are told apart by the expected line.
    SCOPED_TRACE(options[1]);
    EXPECT_EQ(r.status, 0);
    // Pads the number to six characters: "10" gets four blanks and "2" gets five. The subtraction
    // is unsigned, so a number longer than six digits would wrap around to a huge count. The line
    // breaks at both ends make this match a whole line, so a longer number that merely starts with
    // the same digits does not pass.
    const std::string line = "\n# Min. pattern frequency:                 " + std::string(6 - floor.size(), ' ') + floor + "\n";
    // The full report is printed on failure, since a failed search alone would not show which
    // frequency was reported.
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

// Compares two runs with each other and not with fixed text, so it holds whatever numbers seed 11
// produces. Patterns of up to two markers and 40 permutations make the runs draw more random
// numbers than the small tables above.
TEST(ReportsE2E, SameSeedGivesIdenticalReports) {
  const e2e::Run run =
      with_fixture({"-l", "2", "-x", "1", "-p", "40", "-r", "11", "-N", "nd.txt", "assoc.txt"}, "assoc.txt");
  const e2e::Result first = e2e::run(run);
  const e2e::Result second = e2e::run(run);
  EXPECT_EQ(first.status, 0);
  // Only the date may differ between the runs, so it alone is masked; the memory figure belongs to
  // the messages on stderr, which are not compared.
  EXPECT_EQ(e2e::mask_date(first.out), e2e::mask_date(second.out));
  EXPECT_EQ(e2e::mask_date(first.file("nd.txt")), e2e::mask_date(second.file("nd.txt")));
  // Guards against an empty success: two reports without any P values would also be identical.
  EXPECT_NE(first.out.find("# OVERALL_P "), std::string::npos);
}

// "-r", "t" takes the seed from the current time. The exact second is not known to the test, so
// the clock is read before and after the run and the reported seed must lie between the two, both
// ends included. An exact comparison would fail whenever the second changes during the run.
TEST(ReportsE2E, SeedFromTheClock) {
  const long before = static_cast<long>(time(nullptr));
  const e2e::Result r =
      e2e::run(with_fixture({"-l", "1", "-x", "2", "-p", "4", "-r", "t", "-L", "-", "-M", "-", "assoc.txt"}, "assoc.txt"));
  const long after = static_cast<long>(time(nullptr));
  // ASSERT, because a failed run has no header to take the seed from.
  ASSERT_EQ(r.status, 0);
  std::smatch m;
  // Must stop the test on failure: without a match m[1] is empty and std::stol would throw. The
  // match refers into r.out and does not copy it, so r has to outlive m. The blanks before the
  // number vary with its length, hence the " +".
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("# Seed for random number generator: +([0-9]+)\n")));
  const long seed = std::stol(m[1]);
  EXPECT_GE(seed, before);
  EXPECT_LE(seed, after);
  // Confirms that the run went on to compute P values with this seed and did not merely print it
  // in the header.
  EXPECT_NE(r.out.find("# OVERALL_P "), std::string::npos);
}

}  // namespace
