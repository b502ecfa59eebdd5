// End to end: the messages of the command line, of parameter files and of
// the data file's parameter lines, the run driver's checks, and the order
// in which the sources of settings apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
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

using Files = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

// A data file with a title line and no parameter lines.
const char *const DATA = "id status m1 m2\n1 a 1/2 1/1\n2 c 2/2 1/2\n";

// For example, commas(3, "a") gives "a0,a1,a2"; n = 0 gives an empty string.
std::string commas(int n, const std::string &prefix) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? "," : "") + prefix + std::to_string(i);
  return s;
}

// ---------------------------------------------------------------------------
// Command line

struct CommandCase {
  Strings args;
  // The text expected below the heading "Command line:", without its last line break; the Messages
  // test adds both.
  std::string message;
};

// Rows for the Messages test below, built on the first call and kept for the rest of the process,
// so the returned reference stays valid. Whatever stands before the fault in a row has to be
// acceptable, or another message would come first: {"-P", "p.txt", "-D", "/d", "-l", "0"} reaches
// the fault of -l because p.txt exists and holds a valid line.
const std::vector<CommandCase> &command_cases() {
  // The two -D lists in one row hold 20 and 13 directories, 33 together. Neither is too long by
  // itself for a path of 32, so the row shows that repeated -D switches add to the path instead of
  // replacing it. Other rows stand right at a limit: 31 is the first precision refused, 101 the
  // first spacing, 2147483648 the first permutation count beyond 32-bit signed integers, and
  // 4294967296 and -2147483649 lie just outside what 32 bits can hold as a seed.
  static const std::vector<CommandCase> cases = {
      {{}, "Type \"fenrog -h\" for help"},
      {{"-"}, "Empty switch encountered"},
      {{"-v"}, "Unsupported switch"},
      {{"-v", "x"}, "Unsupported switch"},
      {{"--"}, "Unsupported switch"},
      {{"--verbose"}, "Unknown option --verbose\nType \"fenrog -h\" for help"},
      {{"--plots=a.svg"}, "Unknown option --plots\nType \"fenrog -h\" for help"},
      {{"--help=all"}, "Option --help takes no value"},
      {{"--plot"}, "Name of plot file, \"+\", or \"-\" expected after --plot"},
      {{"--plot="}, "Name of plot file, \"+\", or \"-\" expected after --plot"},
      {{"--results-table"}, "Name of results table file, \"+\", or \"-\" expected after --results-table"},
      {{"--pattern-table"}, "Name of pattern table file, \"+\", or \"-\" expected after --pattern-table"},
      {{"-l", "3", "--pattern-table", "p.tsv", "--wrong"}, "Unknown option --wrong\nType \"fenrog -h\" for help"},
      {{"-P"}, "List of parameter files expected after -P"},
      {{"-P", "nope.txt"}, "Couldn't open parameter file nope.txt"},
      {{"-P", "p.txt,nope.txt"}, "Couldn't open parameter file nope.txt"},
      {{"-P", "p.txt", "-P", "nope.txt"}, "Couldn't open parameter file nope.txt"},
      {{"-P", "p.txt", "-D", "/d", "-l", "0"}, "-l: Maximum pattern length must be > 0"},
      {{"-D"}, "List of directories expected after -D"},
      {{"-D", commas(20, "a"), "-D", commas(13, "b")}, "-D: Too many directories in path"},
      {{"-l"}, "Maximum pattern length expected after -l"},
      {{"-l", "abc"}, "-l: Maximum pattern length must be > 0"},
      // Text after a number is refused, and reals are decimal only.
      {{"-l", "5x"}, "-l: Maximum pattern length must be > 0"},
      {{"-p", "1e3"}, "-p: Number of permutations must be > 0"},
      {{"-x", "abc"}, "-x: Chi-squared threshold must be positive"},
      {{"-x", "3.84e0z"}, "-x: Chi-squared threshold must be positive"},
      {{"-x", "0x10"}, "-x: Chi-squared threshold must be positive"},
      {{"-x", "inf"}, "-x: Chi-squared threshold must be positive"},
      {{"-x", "1e400"}, "-x: Invalid value: the chi-squared threshold is beyond the range of real numbers"},
      {{"-m", "o", "1", "2", "0x1p-1"}, "-m o: Max. proportion of missing alleles must be in[0,1]"},
      {{"-m", "o", "1x", "2", "0.5"}, "-m o: Min. number of matching alleles must be > 0"},
      {{"-m", "o", "1", "2.0", "0.5"}, "-m o: Max. number of missing alleles must be >= 0"},
      {{"-g", "1", "2x"}, "-g: Max. number of gaps and max. gap length must be >= 0"},
      {{"-k", "3x"}, "-k: field number must be >= 0"},
      {{"-r", "time"}, "-r: Seed value or \"t\" expected"},
      {{"-r", "12abc"}, "-r: Seed value or \"t\" expected"},
      {{"-q", "1e6"}, "-q: Memory quota must be a whole number"},
      // Settings that size the layout have upper bounds.
      {{"-c", "31"}, "-c: Floating-point precision must be <= 30"},
      {{"-c", "2147483647"}, "-c: Floating-point precision must be <= 30"},
      {{"-a", "101"}, "-a: Number of space characters must be <= 100"},
      {{"-a", "1073741823"}, "-a: Number of space characters must be <= 100"},
      {{"-l-5"}, "-l: Maximum pattern length must be > 0"},
      {{"-g"}, "Maximum number of gaps and maximum gap length expected after -g"},
      {{"-g", "1"}, "Maximum number of gaps and maximum gap length expected after -g"},
      {{"-g", "1", "-2"}, "-g: Max. number of gaps and max. gap length must be >= 0"},
      {{"-g", "-1", "2"}, "-g: Max. number of gaps and max. gap length must be >= 0"},
      {{"-w"}, "Maximum number of wildcards expected after -w"},
      {{"-w", "-1"}, "-w: Max. no wildcards must be > 0"},
      {{"-x"}, "Chi-squared threshold expected after -x"},
      {{"-x", "-1"}, "-x: Chi-squared threshold must be positive"},
      {{"-x", "nan"}, "-x: Chi-squared threshold must be positive"},
      {{"-f"}, "Minimum frequency expected after -f"},
      {{"-f", "0"}, "-f: Min. frequency must be >= 1"},
      {{"-n"}, "\"+\" or \"-\" expected after -n"},
      {{"-n", "+x"}, "-n: \"+\" or \"-\" expected"},
      {{"-m"}, "\"c\", \"p\", or \"o\" expected after -m"},
      {{"-m", "cp"}, "-m: \"c\", \"p\", or \"o\" expected"},
      {{"--model"}, "\"carrier\", \"recessive\", or \"alleles\" expected after --model"},
      {{"--model="}, "\"carrier\", \"recessive\", or \"alleles\" expected after --model"},
      {{"--model", "dominant"}, "--model: \"carrier\", \"recessive\", or \"alleles\" expected"},
      {{"--model=Recessive"}, "--model: \"carrier\", \"recessive\", or \"alleles\" expected"},
      {{"--location-length"}, "Maximum pattern length expected after --location-length"},
      {{"--location-length", "0"}, "--location-length: Maximum pattern length must be > 0"},
      {{"-m", "o", "2", "1"},
       "Minimimum number of matching alleles, maximum number of missing alleles,and maximum proportion of missing "
       "alleles expected after -m o"},
      {{"-m", "o", "0", "1", "0.5"}, "-m o: Min. number of matching alleles must be > 0"},
      {{"-m", "o", "2", "-1", "0.5"}, "-m o: Max. number of missing alleles must be >= 0"},
      {{"-m", "o", "2", "1", "1.5"}, "-m o: Max. proportion of missing alleles must be in[0,1]"},
      {{"-m", "o", "2", "1", "-0.1"}, "-m o: Max. proportion of missing alleles must be in[0,1]"},
      {{"-p"}, "Number of permutations expected after -p"},
      {{"-p", "0"}, "-p: Number of permutations must be > 0"},
      {{"-r"}, "Random number seed or \"time\" expected after -r"},
      {{"-y"}, "\"l\", \"f\", or \"g\" expected after -y"},
      {{"-y", "x"}, "-y: \"l\", \"f\", or \"g\" expected"},
      {{"-t"}, "\"+\" or \"-\" expected after -t"},
      {{"-t", "yes"}, "-t: \"+\" or \"-\" expected"},
      {{"-u"}, "Labels for affecteds and controls expected after -u"},
      {{"-u", "A"}, "Labels for affecteds and controls expected after -u"},
      {{"-k"}, "Field number or quoted label expected after -k"},
      {{"-k", "-1"}, "-k: field number must be >= 0"},
      {{"-k", ":"}, "-k: Empty label"},
      {{"-i"}, "Field number or quoted label expected after -i"},
      {{"-i", "-1"}, "-i: field number must be >= 0"},
      {{"-i:"}, "-i: Empty label"},
      {{"-j"}, "Field number or quoted label expected after -j"},
      {{"-j", "-1"}, "-j: field number must be >= 0"},
      {{"-j", ":"}, "-j: Empty label"},
      {{"-c"}, "Floating-point output precision expected after -c"},
      {{"-c", "1"}, "-c: Floating-point precision must be > 1"},
      {{"-e"}, "\"+\" or \"-\" expected after -e"},
      {{"-e", "++"}, "-e: \"+\" or \"-\" expected"},
      {{"-s"}, "\"t\", \"s\", \"c\", \"e\", or \"f\"  expected after -s"},
      {{"-s", "tab"}, "-s: \"t\", \"s\", \"c\", \"e\", or \"f\"  expected"},
      {{"-b"}, "\"h\", \"v\", \"n\", \"c\", or \"-\" expected after -b"},
      {{"-b", "V"}, "-b: \"h\", \"v\", \"n\", \"c\", or \"-\" expected"},
      {{"-b", "x"}, "-b: \"h\", \"v\", \"n\", \"c\", or \"-\" expected"},
      {{"-a"}, "Number of space characters expected after -a"},
      {{"-a", "-1"}, "-a: Number of space characters must be >= 0"},
      {{"-o"}, "\"x\", \"l\", \"s\", or \"a\" expected after -o"},
      {{"-o", "xl"}, "-o: \"x\", \"l\", \"s\", or \"a\" expected"},
      {{"-z"}, "Pattern list size expected after -z"},
      {{"-z", "0"}, "-z: Pattern list size must be > 0"},
      {{"-d"}, "Stepsize in null distribution output expected after -d"},
      {{"-d", "0"}, "-d: Stepsize must be > 0"},
      {{"-L"}, "Name of pattern list file, \"+\", or \"-\" expected after -L"},
      {{"-R"}, "Name of result file, \"+\", or \"-\" expected after -R"},
      {{"-N"}, "Name of score distribution file, \"+\", or \"-\" expected after -N"},
      {{"-M"}, "Name of message file, \"+\", or \"-\" expected after -M"},
      {{"-q"}, "Memory quota expected after -q"},
      {{"d.txt", "e.txt"}, "Multiple datafiles specified"},
      {{"missing.txt"}, "Couldn't open data file missing.txt"},
      {{"-l", "0", "-h"}, "-l: Maximum pattern length must be > 0"},
      // Numbers beyond their type are refused, not clamped.
      {{"-p", "99999999999999999999"}, "-p: Number of permutations must be > 0 and <= 2147483647"},
      {{"-p", "2147483648"}, "-p: Number of permutations must be > 0 and <= 2147483647"},
      {{"-T", "99999999999"}, "-T: Number of threads must be >= 0 and <= 2147483647"},
      {{"-l", "-99999999999"}, "-l: Maximum pattern length must be > 0"},
      {{"-g", "1", "99999999999"}, "-g: Max. number of gaps and max. gap length must be >= 0 and <= 2147483647"},
      {{"-k", "99999999999"}, "-k: field number must be >= 0 and <= 2147483647"},
      {{"-c", "99999999999"}, "-c: Floating-point precision must be <= 30"},
      {{"-q", "99999999999999999999"}, "-q: Memory quota must lie between -9223372036854775808 and 9223372036854775807"},
      {{"-q", "-9223372036854775809"}, "-q: Memory quota must lie between -9223372036854775808 and 9223372036854775807"},
      {{"-r", "4294967296"}, "-r: Seed value or \"t\" expected"},
      {{"-r", "-2147483649"}, "-r: Seed value or \"t\" expected"},
      {{"--shard", "1/99999999999"},
       "--shard: K/N expected, shard K of N with 1 <= K <= N (for example --shard 3/10)"},
      {{"-x", std::string(400, '9')}, "-x: Invalid value: the chi-squared threshold is beyond the range of real numbers"},
      // An empty output name is refused at once.
      {{"-R", ""}, "Name of result file, \"+\", or \"-\" expected after -R"},
      {{"-L", ""}, "Name of pattern list file, \"+\", or \"-\" expected after -L"},
      {{"-N", ""}, "Name of score distribution file, \"+\", or \"-\" expected after -N"},
      {{"-M", ""}, "Name of message file, \"+\", or \"-\" expected after -M"},
      {{"-R", "\"\""}, "Name of result file, \"+\", or \"-\" expected after -R"},
      {{"--plot", ""}, "Name of plot file, \"+\", or \"-\" expected after --plot"},
      {{"--results-table="}, "Name of results table file, \"+\", or \"-\" expected after --results-table"},
      {{"--pattern-table", ""}, "Name of pattern table file, \"+\", or \"-\" expected after --pattern-table"},
      {{"-O", ""}, "Name of part file expected after -O"},
      {{"--part="}, "Name of part file expected after --part"},
  };
  return cases;
}

// The three files are there in every run, so a row that names d.txt, e.txt or p.txt fails for its
// arguments, while one that names nope.txt or missing.txt fails because that file is absent.
TEST(CommandLineE2E, Messages) {
  for (const auto &c : command_cases()) {
    const auto r = e2e::run({c.args, {{"d.txt", DATA}, {"e.txt", DATA}, {"p.txt", "MAXLENGTH 3\n"}}, {}, {}});
    // The arguments are joined for the failure output only, to tell which row went wrong; the run
    // gets them as separate strings.
    std::string joined;
    for (const auto &a : c.args) joined += a + " ";
    // The whole of standard error is compared, so a row also fails when a second message follows
    // the expected one or when the heading names another place than the command line.
    EXPECT_EQ(r.err, "Command line:\n" + c.message + "\n") << joined;
    EXPECT_EQ(r.status, 255) << joined;
    EXPECT_EQ(r.out, "") << joined;
  }
}

// The expected text of both -h and --help, compared byte for byte, so blanks, the tab in the line
// of -n and line breaks all count. Whoever adds an option to the program's help or rewords it has
// to make the same change here, or both help tests fail.
const char *const HELP =
    "USAGE: fenrog [options] file [options]\n"
    "\nOptions:\n========\n"
    "-P file[,file..] : Read parameters from file(s)\n"
    "-l n             : Max. length for patterns\n"
    "-g n n           : Max. number and length of gaps\n"
    "-w n             : Max. number of wildcards\n"
    "-x n             : Chi-squared threshold value\n"
    "-f n             : Minimum frequency\n"
    "-n (+|-)\t  : Accept(+) or reject(-) negative associations\n"
    "-m (c|p|o m n p) : Method for handling missing data\n"
    "                    c: conservative\n"
    "                    p: pessimistic\n"
    "                    o: optimistic, m is min. number of matches required,\n"
    "                       n is max. number of missing alleles allowed,\n"
    "                       and p is max. proportion of missing alleles allowed\n"
    "-p n             : Number of permutations\n"
    "-r (n|t)         : Seed for random number generator, or \"t\": from clock\n"
    "-y (l|f|g)       : Input file format: (l)inkage, (f)enro, or fenro(g)\n"
    "-t (+|-)         : Title line: present(+) or absent(-)\n"
    "-u label label   : Status labels (affected/control)\n"
    "-k (n|:label)    : Status field number or label after colon\n"
    "-i (n|:label)    : Field number or label of first marker\n"
    "-j (n|:label)    : Field number or label of last marker\n"
    "-c precision     : Output precision for floating-point numbers\n"
    "-e (+|-)         : Print headers: yes(+) or no(-)\n"
    "-s (t|s|c|e|f)   : Field separarator in pattern list (t)ab, (s)pace, (c)omma,\n"
    "                   s(e)micolon, or (f)ormatted output\n"
    "-b (h|v|n|c|-)   : Print marker labels in pattern list\n"
    "                    h: horizontally\n"
    "                    v: vertically\n"
    "                    n: numbers only\n"
    "                    c: compressed numbers\n"
    "                    -: suppress\n"
    "-a n             : Number of space characters between markers in pattern list\n"
    "-o (x|l|s|a)     : Pattern information format:\n"
    "                    x: chi-squared value only,\n"
    "                    l: relative frequencies, long format\n"
    "                    s: relative frequencies, short format\n"
    "                    a: absolute frequencies\n"
    "-z n             : Number of patterns in pattern list\n"
    "-d n             : Output every nth value from null distribution\n"
    "-L (+|-|file)    : Write patterns to file, to stdout(+), or suppress output(-)\n"
    "-R (+|-|file)    : Write results to file, to stdout(+), or suppress output(-)\n"
    "-N (+|-|file)    : Write null distribution to file, to stdout(+),\n"
    "                   or suppress output(-)\n"
    "-D dir[,dir..]   : Add directories to parameter file search path\n"
    "-M (+|-|file)    : Write messages to file, to stderr(+), or suppress output(-)\n"
    "-q n             : Memory quota (bytes)\n"
    "-T n             : Number of threads, 0: every core the process may use\n"
    "-h               : Display this help message\n"
    "\nLong options (value after a blank or \"=\"):\n===========================================\n"
    "--model MODEL              : How an individual counts: carrier (the default),\n"
    "                             recessive (two copies) or alleles (chromosomes)\n"
    "--location-length n        : Max. length of the patterns that place the gene\n"
    "                             (the location estimate; default: -l)\n"
    "--bfile prefix             : Read the PLINK binary fileset prefix.bed/.bim/.fam\n"
    "--file prefix              : Read the PLINK text fileset prefix.ped/.map\n"
    "--vcf file                 : Read a VCF or BCF file (statuses from --pheno)\n"
    "--pheno file               : Read statuses (2 affected, 1 control) from file\n"
    "--within file              : Permute within the clusters of file (FID IID cluster)\n"
    "--1                        : Read phenotypes 1 as affected, 0 as control (PLINK's --1)\n"
    "--keep file                : Keep only the individuals listed in file (FID IID or IID)\n"
    "--remove file              : Leave out the individuals listed in file\n"
    "--extract file             : Keep only the markers named in file\n"
    "--exclude file             : Leave out the markers named in file\n"
    "--chr list                 : Keep only the markers on these chromosomes (1-4,22,X)\n"
    "--allow-sex-chr            : Keep the markers on X, Y, XY and MT (left out by default)\n"
    "--results-table (+|-|file) : Write results as a tab-separated table\n"
    "--pattern-table (+|-|file) : Write patterns as a tab-separated table\n"
    "--plot (+|-|file)          : Draw scores and P values along the markers (SVG)\n"
    "                             to file, to stdout(+), or suppress output(-)\n"
    "--out prefix               : Write the outputs that no option names to\n"
    "                             prefix.results.txt, prefix.results.tsv,\n"
    "                             prefix.patterns.tsv and prefix.svg, the log to prefix.log\n"
    "--out-with (list|nulls)    : With --out, also the pattern list prefix.patterns.txt\n"
    "                             or the null distributions prefix.nulls.txt (list,nulls)\n"
    "--progress (auto|all|none) : Progress messages: redrawn with times on a terminal,\n"
    "                             one per percent of the markers on a file or pipe\n"
    "                             (auto); every update (all); none\n"
    "--help                     : Display this help message on standard output\n"
    "--version                  : Display the program's name and version\n"
    "\nSplit runs (one part per shard, then one merge):\n=================================================\n"
    "--shard K/N                : Analyse shard K of N near-equal marker ranges\n"
    "--markers FIRST-LAST       : Analyse the markers FIRST to LAST (counted from 1)\n"
    "-O file, --part file       : Write the shard's part to file (needs a seed -r n)\n"
    "merge [options] part...    : fenrog merge: the reports of the whole run from its\n"
    "                             parts; options: -L, -R, -N, -M, -q, --results-table,\n"
    "                             --pattern-table, --plot, --out, --out-with, --progress\n";

// --help and --version answer on standard output with status 0, wherever
// they stand and whatever follows them.
TEST(CommandLineE2E, HelpAndVersionOnStandardOutput) {
  struct Case {
    Strings args;
    std::string out;
  };
  // The second row puts "-l 0", which is an error by itself, behind --help, and the fourth puts
  // --help behind --version. Both show that the first of these options to be reached answers at
  // once and that what follows is not acted on.
  const std::vector<Case> cases = {
      {{"--help"}, HELP},
      {{"-l", "3", "--help", "-l", "0"}, HELP},
      {{"--version"}, "fenrog " FENROG_VERSION "\n"},
      {{"d.txt", "--version", "--help"}, "fenrog " FENROG_VERSION "\n"},
  };
  for (const auto &c : cases) {
    // The data file exists, so naming it in front of --version does not end the run with a message
    // about a file that cannot be opened.
    const auto r = e2e::run({c.args, {{"d.txt", DATA}}, {}, {}});
    EXPECT_EQ(r.out, c.out) << c.args[0];
    // Standard error has to stay empty, so the help and the version can be piped or captured
    // without mixing in messages.
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_EQ(r.status, 0) << c.args[0];
  }
}

TEST(CommandLineE2E, Help) {
  // -h consumes the next argument and ignores everything after it.
  for (const Strings &args :
       {Strings{"-h"}, Strings{"-h", "-l"}, Strings{"-x", "3", "-h", "x", "-l", "0"}, Strings{"-hx"}}) {
    // No files are supplied, and none is needed, as the run ends at -h. In the third row "-l 0"
    // would bring its own error message if anything behind the argument of -h were still read;
    // "-hx" shows the same switch with its argument attached.
    const auto r = e2e::run({args, {}, {}, {}});
    // The text is the one --help gives, but here it goes to standard error and the status is 255,
    // as after an error.
    EXPECT_EQ(r.err, HELP) << args[0];
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
  }
}

// ---------------------------------------------------------------------------
// Parameter files

struct LineCase {
  // One parameter line without its line break and without the "!" that a data file needs in front;
  // the test adds what each kind of file requires.
  std::string line;
  // The text expected below the heading that names the file and line; it has to be the same for
  // both kinds of file.
  std::string message;
};

// Rows for the test of parameter lines, again built once and kept. Keywords and their values are
// case-sensitive, as the rows "maxlength 5" and "NEGATIVE Yes" show. For MAXLENGTH an absent or
// malformed number gives the "expected after" text (5x, 5.0), whereas a whole number out of range
// gives the message on the permitted values (0). A new row should keep to a single fault, since
// reading stops at the first.
const std::vector<LineCase> &parameter_line_cases() {
  // In the row "PRECISION 21474836483" the number is 5 * 2^32 + 3. Cut down to 32 bits it would
  // become 3, a permitted precision, so the row shows that the value is checked before it is
  // narrowed. The row "PARAM_DIR # a comment" shows that a comment does not count as the list a
  // keyword asks for.
  static const std::vector<LineCase> cases = {
      {"maxlength 5", "Unknown variable maxlength"},
      {"MAXLENGTH", "Maximum pattern length expected after MAXLENGTH"},
      {"MAXLENGTH 5x", "Maximum pattern length expected after MAXLENGTH"},
      {"MAXLENGTH 5.0", "Maximum pattern length expected after MAXLENGTH"},
      {"MAXLENGTH 0", "MAXLENGTH: Maximum length must be > 0"},
      {"THRESHOLD", "Chi-squared threshold value expected after THRESHOLD"},
      {"THRESHOLD 3.8x", "Chi-squared threshold value expected after THRESHOLD"},
      {"THRESHOLD 0", "THRESHOLD: Chi-squared threshold must be greater than zero"},
      {"THRESHOLD nan", "THRESHOLD: Chi-squared threshold must be greater than zero"},
      {"MINFREQ", "Minimum frequency expected after MINFREQ"},
      {"MINFREQ 0", "MINFREQ: Minimum frequency must be greater than zero"},
      {"NEGATIVE", "\"yes\" or \"no\" expected after NEGATIVE"},
      {"NEGATIVE Yes", "NEGATIVE: \"yes\" or \"no\" expected"},
      {"MISSING", "\"conservative\", \"optimistic\", or \"pessimistic\" expected after MISSING"},
      {"MISSING Optimistic", "MISSING: \"conservative\", \"optimistic\", or \"pessimistic\" expected"},
      {"MISSING optimistic", "MISSING optimistic: Min. number of matches expected"},
      {"MISSING optimistic 0 1 0.5", "MISSING optimistic: Min. number of matches must be > 0"},
      {"MISSING optimistic 2", "MISSING optimistic: Max. number of missing alleles expected"},
      {"MISSING optimistic 2 -1 0.5", "MISSING optimistic: Max. number of missing alleles must be >= 0"},
      {"MISSING optimistic 2 1", "MISSING optimistic: Max. proportion of missing alleles expected"},
      {"MISSING optimistic 2 1 1.5", "MISSING optimistic: Max. proportion of missing alleles must be in [0,1]"},
      {"MODEL", "\"carrier\", \"recessive\", or \"alleles\" expected after MODEL"},
      {"MODEL allele", "MODEL: \"carrier\", \"recessive\", or \"alleles\" expected"},
      {"LOCATIONLENGTH", "Maximum pattern length expected after LOCATIONLENGTH"},
      {"LOCATIONLENGTH 0", "LOCATIONLENGTH: Maximum length must be > 0"},
      {"GAPS", "Max. number and length of gaps expected after GAPS"},
      {"GAPS -1", "GAPS: Max. number of gaps must be >= 0"},
      {"GAPS 2", "Max. gap length expected"},
      {"GAPS 2 0", "GAPS: Max. length must be > 0"},
      {"WILDCARDS", "Max. number of wildcards expected after WILDCARDS"},
      {"WILDCARDS -1", "MAXWILDCARDS: number must be >= 0"},
      {"PERMUTATIONS", "Number of permutations expected after PERMUTATIONS"},
      {"PERMUTATIONS 0", "PERMUTATIONS: number must be > 0"},
      {"RNDSEED", "Seed for random number generator or \"time\" expected after RNDSEED"},
      {"RNDSEED t", "RNDSEED: Seed value or \"time\" expected"},
      {"FORMAT", "\"linkage\", \"fenro\", or \"fenrog\" expected after FORMAT"},
      {"FORMAT Linkage", "FORMAT: \"linkage\", \"fenro\", or \"fenrog\" expected"},
      {"TITLE_LINE", "\"yes\" or \"no\" expected after TITLE_LINE"},
      {"TITLE_LINE +", "TITLE_LINE: \"yes\" or \"no\" expected"},
      {"STATUS_LABELS", "Labels for affected and control statuses expected after STATUS_LABELS"},
      {"STATUS_LABELS A", "Labels for affected and control statuses expected after STATUS_LABELS"},
      {"STATUS_FIELD", "Field number or quoted label expected after STATUS_FIELD"},
      {"STATUS_FIELD \"", "STATUS_FIELD: Closing quote missing"},
      {"STATUS_FIELD \"Affection", "STATUS_FIELD: Closing quote missing"},
      {"STATUS_FIELD \"\"", "STATUS_FIELD: Empty label"},
      {"STATUS_FIELD Affection", "STATUS_FIELD: field number or quoted label expected"},
      {"STATUS_FIELD 0", "STATUS_FIELD: Field number must be > 0"},
      {"FIRST_MARKER", "Field number or quoted label expected after FIRST_MARKER"},
      {"FIRST_MARKER \"M", "FIRST_MARKER: Closing quote missing"},
      {"FIRST_MARKER \"\"", "FIRST_MARKER: Empty label"},
      {"FIRST_MARKER 1x", "FIRST_MARKER: field number or quoted label expected"},
      {"FIRST_MARKER -1", "FIRST_MARKER: Field number must be >= 0"},
      {"LAST_MARKER", "Field number or quoted label expected after LAST_MARKER"},
      {"LAST_MARKER \"M", "LAST_MARKER: Closing quote missing"},
      {"LAST_MARKER \"\"", "LAST_MARKER: Empty label"},
      {"LAST_MARKER M", "LAST_MARKER: field number or quoted label expected"},
      {"LAST_MARKER -1", "LAST_MARKER: Field number must be >= 0"},
      {"PRECISION", "Floating-point output precision expected after PRECISION"},
      {"PRECISION 1", "PRECISION: precision must be at least 2"},
      {"PRECISION 21474836483", "PRECISION: precision must be at most 30"},
      {"RES_FILE", "Filename, \"stdout\", or \"none\" expected after RES_FILE"},
      {"ND_FILE", "Filename, \"stdout\", or \"none\" expected after ND_FILE"},
      {"ND_STEP", "Step size expected after ND_STEP"},
      {"ND_STEP 0", "ND_STEP: Step size must be > 0"},
      {"PL_SIZE", "Pattern list size expected after PL_SIZE"},
      {"PL_SIZE 0", "PL_SIZE: Pattern list size must be > 0"},
      {"PL_FILE", "Filename, \"stdout\", or \"none\" expected after PL_FILE"},
      {"MK_LABELS", "\"horizontal\", \"vertical\", \"number\", \"cnum\", or \"none\" expected after MK_LABELS"},
      {"MK_LABELS h", "MK_LABELS: \"horizontal\", \"vertical\", \"number\", \"cnum\", or \"none\" expected"},
      {"HEADER", "\"yes\" or \"no\" expected after HEADER"},
      {"HEADER YES", "HEADER: \"yes\" or \"no\" expected"},
      {"SEPARATOR", "\"tab\", \"space\", \"comma\", \"semicolon\", or \"formatted\" expected after SEPARATOR"},
      {"SEPARATOR t", "SEPARATOR: \"tab\", \"space\", \"comma\", \"semicolon\", or \"formatted\" expected"},
      {"SPACING", "Number of space characters expected after SPACING"},
      {"SPACING -1", "SPACING: number of space characters must be >= 0"},
      {"SPACING 101", "SPACING: number of space characters must be <= 100"},
      {"PATTERN_INFO", "\"x2\", \"long\", \"short\", or \"abs\" expected after PATTERN_INFO"},
      {"PATTERN_INFO x", "PATTERN_INFO: \"x2\", \"long\", \"short\", or \"abs\" expected"},
      {"MESSAGES", "Filename, \"stderr\", or \"none\" expected after MESSAGES"},
      {"PARAM_DIR", "List of directories expected after PARAM_DIR"},
      {"PARAM_DIR # a comment", "List of directories expected after PARAM_DIR"},
      {"MEMORY", "Memory quota (in bytes) expected after MEMORY"},
      {"RES_TABLE", "Filename, \"stdout\", or \"none\" expected after RES_TABLE"},
      {"PL_TABLE", "Filename, \"stdout\", or \"none\" expected after PL_TABLE"},
      {"PLOT_FILE", "Filename, \"stdout\", or \"none\" expected after PLOT_FILE"},
      {"MEMORY 1e6", "Memory quota (in bytes) expected after MEMORY"},
      {"THRESHOLD 0x10", "THRESHOLD: Chi-squared threshold must be greater than zero"},
      {"THRESHOLD inf", "THRESHOLD: Chi-squared threshold must be greater than zero"},
      {"THRESHOLD 1e400", "THRESHOLD: Invalid value: the chi-squared threshold is beyond the range of real numbers"},
      {"THRESHOLD 3x", "Chi-squared threshold value expected after THRESHOLD"},
      // Numbers beyond their type are refused, not clamped.
      {"PERMUTATIONS 99999999999", "PERMUTATIONS: number must be > 0 and <= 2147483647"},
      {"THREADS 99999999999", "THREADS: number must be >= 0 and <= 2147483647"},
      {"MAXLENGTH 2147483648", "MAXLENGTH: Maximum length must be > 0 and <= 2147483647"},
      {"FIRST_MARKER 99999999999", "FIRST_MARKER: Field number must be >= 0 and <= 2147483647"},
      {"MEMORY 99999999999999999999", "MEMORY: Memory quota must lie between -9223372036854775808 and 9223372036854775807"},
      {"RNDSEED 99999999999", "RNDSEED: Seed value or \"time\" expected"},
      {"THRESHOLD " + std::string(400, '9'),
       "THRESHOLD: Invalid value: the chi-squared threshold is beyond the range of real numbers"},
      // An empty output name ("") is refused at once.
      {"RES_FILE \"\"", "Filename, \"stdout\", or \"none\" expected after RES_FILE"},
      {"PL_FILE \"\"", "Filename, \"stdout\", or \"none\" expected after PL_FILE"},
      {"MESSAGES \"\"", "Filename, \"stderr\", or \"none\" expected after MESSAGES"},
      {"PLOT_FILE \"\"", "Filename, \"stdout\", or \"none\" expected after PLOT_FILE"},
      {"MISSING optimistic 2 1 0x1p-1", "MISSING optimistic: Max. proportion of missing alleles must be in [0,1]"},
  };
  return cases;
}

// Each line stands as line 3 of a parameter file, after a comment and a
// blank line; the same line is then given as a parameter line of a data
// file.
TEST(ParameterFileE2E, Messages) {
  // Both kinds of file go through the same table, so a keyword whose message differed between a
  // parameter file and a data file would fail here.
  for (const auto &c : parameter_line_cases()) {
    // Valid switches stand on both sides of -P. The fault must still be reported under the file's
    // name and line, and reading must stop there instead of going on to -x.
    const auto p =
        e2e::run({{"-l", "2", "-P", "p.txt", "-x", "3"}, {{"p.txt", "# settings\n\n" + c.line + "\n"}}, {}, {}});
    EXPECT_EQ(p.err, "Parameter file p.txt, line 3:\n" + c.message + "\n") << c.line;
    EXPECT_EQ(p.status, 255) << c.line;

    const auto d = e2e::run({{"d.txt"}, {{"d.txt", std::string(DATA) + "!" + c.line + "\n"}}, {}, {}});
    EXPECT_EQ(d.err, "Parameter file d.txt, line 4:\n" + c.message + "\n") << c.line;
    EXPECT_EQ(d.status, 255) << c.line;
  }
}

TEST(ParameterFileE2E, TooManyDirectories) {
  // The loop makes one line with 31 directories, /d0 to /d30, separated by blanks. That leaves
  // room for exactly one more in the path.
  std::string dirs = "PARAM_DIR";
  for (int i = 0; i < 31; ++i) dirs += " /d" + std::to_string(i);
  // 31 from the file, one from -D: the next one overflows either way.
  const auto a = e2e::run({{"-D", "/x", "-P", "p.txt"}, {{"p.txt", dirs + " /y\n"}}, {}, {}});
  // Here /x from -D is already in the path when the file is read. The file's 31 directories fill
  // it to 32, and /y at the end of the same line is one too many, so the fault belongs to the
  // file.
  EXPECT_EQ(a.err, "Parameter file p.txt, line 1:\nPARAM_DIR: Too many directories in path\n");
  EXPECT_EQ(a.status, 255);
  // Here the file comes first and leaves one place free. The switch then brings two directories,
  // /x and /y, so the same overflow is now reported for the command line.
  const auto b = e2e::run({{"-P", "p.txt", "-D", ",/x,,/y"}, {{"p.txt", dirs + "\n"}}, {}, {}});
  EXPECT_EQ(b.err, "Command line:\n-D: Too many directories in path\n");
  EXPECT_EQ(b.status, 255);
}

TEST(ParameterFileE2E, SearchPath) {
  const std::string dir = e2e::test_data("params");
  struct Case {
    Strings args;
    Files files;
    // The full text of standard error with its heading, because some cases fail inside the
    // parameter file and others on the command line.
    std::string err;
  };
  // With 600 letters in the last part of the name, substr(0, 512) gives exactly 512 characters,
  // however long the path of the test data is. A directory of that length is refused by itself,
  // before a file name is joined to it.
  const std::string long_dir(FENROG_TEST_DATA "/" + std::string(600, 'd'));
  // The name is 500 characters long, the slash included, which is short enough as a directory.
  // Joined by a slash to the 20 characters of 0123456789abcdef.txt it makes 500 + 1 + 20 = 521,
  // which is refused, and the message shows the first 512. Cut to 491 characters it makes 491 + 1
  // + 20 = 512, which is still tried, so that case ends with the ordinary message that the file
  // could not be opened.
  const std::string dir500 = "/" + std::string(499, 'd');
  // The order of the switches matters in these cases: -P looks only in directories known when it
  // is reached, so those from an earlier -D or a start-up file count and those from a later -D do
  // not.
  const std::vector<Case> cases = {
      // found in the second directory; messages name the file as given
      {{"-D", "/nonexistent," + dir + "/", "-P", "bad_length.txt"},
       {},
       "Parameter file bad_length.txt, line 2:\nMAXLENGTH: Maximum length must be > 0\n"},
      // a directory from a start-up file serves -P
      {{"-P", "bad_length.txt"},
       {{"fenrog_profile.txt", "PARAM_DIR " + dir + "\n"}},
       "Parameter file bad_length.txt, line 2:\nMAXLENGTH: Maximum length must be > 0\n"},
      // the working directory comes first
      {{"-D", dir, "-P", "bad_length.txt"},
       {{"bad_length.txt", "MAXLENGTH\n"}},
       "Parameter file bad_length.txt, line 1:\nMaximum pattern length expected after MAXLENGTH\n"},
      // -D after -P does not serve it
      {{"-P", "bad_length.txt", "-D", dir}, {}, "Command line:\nCouldn't open parameter file bad_length.txt\n"},
      // names with a slash or backslash are not searched
      {{"-D", dir, "-P", "x/bad_length.txt"}, {}, "Command line:\nCouldn't open parameter file x/bad_length.txt\n"},
      {{"-D", dir, "-P", "x\\bad_length.txt"}, {}, "Command line:\nCouldn't open parameter file x\\bad_length.txt\n"},
      {{"-D", long_dir.substr(0, 512), "-P", "p.txt"},
       {},
       "Command line:\nToo long filename prefix " + long_dir.substr(0, 512) + "\n"},
      {{"-D", dir500, "-P", "0123456789abcdef.txt"},
       {},
       "Command line:\nToo long file name " + (dir500 + "/0123456789abcdef.txt").substr(0, 512) + "\n"},
      {{"-D", dir500.substr(0, 491), "-P", "0123456789abcdef.txt"},
       {},
       "Command line:\nCouldn't open parameter file 0123456789abcdef.txt\n"},
  };
  for (const auto &c : cases) {
    const auto r = e2e::run({c.args, c.files, {}, {}});
    // Every case has at least two arguments, so args[1] exists; it labels the failure.
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(r.status, 255) << c.args[1];
  }
}

TEST(ParameterFileE2E, LongLinesAreReadInPieces) {
  // A line of more than 8191 characters is read in pieces, each counted
  // as a line; a comment still runs to the end of the whole line.
  const std::string pad(8191 - 12, ' ');
  // One "#" and 8190 letters fill a piece of 8191 characters exactly, so whatever is appended
  // begins the next piece.
  const std::string comment = "#" + std::string(8190, 'x');
  struct Case {
    std::string text;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"MAXLENGTH 3" + pad + " MAXLENGTH 0\n", "Parameter file p.txt, line 2:\nMAXLENGTH: Maximum length must be > 0\n"},
      {comment + "MAXLENGTH 0\nMAXLENGTH\n",
       "Parameter file p.txt, line 3:\nMaximum pattern length expected after MAXLENGTH\n"},
      {comment + comment + "x\nMAXLENGTH\n",
       "Parameter file p.txt, line 4:\nMaximum pattern length expected after MAXLENGTH\n"},
      {std::string(8191, 'x') + "\n", "Parameter file p.txt, line 1:\nUnknown variable " + std::string(8191, 'x') + "\n"},
  };
  for (const auto &c : cases) {
    const auto r = e2e::run({{"-P", "p.txt"}, {{"p.txt", c.text}}, {}, {}});
    // The texts run to thousands of characters, so the label shows only the first 20.
    EXPECT_EQ(r.err, c.err) << c.text.substr(0, 20);
    EXPECT_EQ(r.status, 255);
  }
}

TEST(ParameterFileE2E, StartupFiles) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string err;
  };
  const Files files = {{"env.txt", "\n\nMAXLENGTH 0\n"}};
  // The last case shows that an empty variable is treated like one that is not set: no file is
  // looked for, and the run goes on to the complaint about its missing arguments.
  const std::vector<Case> cases = {
      // before any context is set there is no location to report
      {"missing profile", {{"FENROG_PROFILE", "nope.txt"}}, "Couldn't open parameter file nope.txt\n"},
      {"profile error",
       {{"FENROG_PROFILE", "env.txt"}},
       "Parameter file env.txt, line 3:\nMAXLENGTH: Maximum length must be > 0\n"},
      {"empty profile variable", {{"FENROG_PROFILE", ""}}, "Command line:\nType \"fenrog -h\" for help\n"},
  };
  for (const auto &c : cases) {
    // The run gets no arguments. The messages of the first two cases can therefore come only from
    // the start-up file, and they must appear before the command line is looked at, since that
    // would give the hint to type "fenrog -h".
    const auto r = e2e::run({{}, files, c.env, {}});
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Data-file parameter lines

TEST(DataFileParametersE2E, WhichLinesCount) {
  // Ignored: "!" alone, a "!" not in the first field, a commented "!".
  const std::string ignored =
      "!\n  !   # nothing\nx !MAXLENGTH 0\n#!MAXLENGTH 0\nid status m1\n1 a 1/1 #!MAXLENGTH 0\n";
  const auto a = e2e::run({{"d.txt"}, {{"d.txt", ignored}}, {}, {}});
  // Each MAXLENGTH 0 in the ignored lines would stop the run with a message of its own if it were
  // read. Getting as far as the check of the threshold shows that none was.
  EXPECT_EQ(a.err, "Chi-squared threshold not given\n");
  EXPECT_EQ(a.status, 255);

  // Both forms apply; the whole file is read, a later line included.
  const auto b =
      e2e::run({{"d.txt"},
                {{"d.txt", "!THRESHOLD 3\nid status m1\n1 a 1/1\n! MAXLENGTH 2\n!RES_FILE none\n!PL_FILE none\n"}},
                {},
                {}});
  // The run can reach this message only if all four lines were applied: without THRESHOLD or
  // MAXLENGTH an earlier check would stop it, and with either output still on there would be
  // nothing to complain about. MAXLENGTH stands after the data of the first individual, so the
  // reader does not stop looking for parameters where the data begin.
  EXPECT_EQ(b.err, "All outputs suppressed\n");
  EXPECT_EQ(b.status, 255);

  std::string twelve;
  for (int i = 1; i < 12; ++i) twelve += "# line\n";
  // Only the first "!" marks the line; the second stays part of the keyword and makes it unknown.
  const auto c = e2e::run({{"d.txt"}, {{"d.txt", twelve + "!!MAXLENGTH 5\n"}}, {}, {}});
  EXPECT_EQ(c.err, "Parameter file d.txt, line 12:\nUnknown variable !MAXLENGTH\n");
  EXPECT_EQ(c.status, 255);

  // The parameter lines of the first data file are read before the
  // second name is refused.
  const auto d = e2e::run({{"d.txt", "e.txt"}, {{"d.txt", "!MAXLENGTH 0\n"}, {"e.txt", DATA}}, {}, {}});
  // Had the second name been looked at first, the message would be "Multiple datafiles specified"
  // under the heading of the command line.
  EXPECT_EQ(d.err, "Parameter file d.txt, line 1:\nMAXLENGTH: Maximum length must be > 0\n");
}

// ---------------------------------------------------------------------------
// Order of the sources of settings. The names of the report files that a
// run completed with a threshold, a length and permutations creates show
// which source won.

TEST(SettingsOrderE2E, LastWriteWins) {
  struct Case {
    const char *name;
    Strings args;
    Files files;
    std::vector<std::pair<std::string, std::string>> env;
    // The names of the files that the run creates, separated by blanks and in any order; empty
    // when it creates none.
    std::string created;
  };
  // The file from the environment names both reports, the one in the working directory only the
  // results. A case that uses both must therefore end with the results under the later name and
  // the pattern list still under the earlier one, which shows that a later source replaces only
  // the settings it gives.
  const Files profiles = {{"env.txt", "RES_FILE env_r.txt\nPL_FILE env_l.txt\n"},
                          {"fenrog_profile.txt", "RES_FILE wd_r.txt\n"},
                          {"d.txt", DATA}};
  // The data file carries a parameter line in front of its title, so the place of d.txt among the
  // arguments decides whether that line comes before or after -R.
  const Files data_param = {{"d.txt", std::string("!RES_FILE data_r.txt\n") + DATA}};
  // The case on reserved words shows that on the command line just the exact texts "+" and "-" are
  // special: "--", "+x" and "stdout" become ordinary file names there, although "stdout" has a
  // meaning in a parameter file. In the last case -R first names r.txt and then ends on standard
  // output, so no file may appear at all.
  const std::vector<Case> cases = {
      {"working-directory profile after the environment's",
       {"d.txt"},
       profiles,
       {{"FENROG_PROFILE", "env.txt"}},
       "env_l.txt wd_r.txt"},
      {"command line after both profiles",
       {"-R", "cl_r.txt", "d.txt"},
       profiles,
       {{"FENROG_PROFILE", "env.txt"}},
       "cl_r.txt env_l.txt"},
      {"data file after an earlier switch", {"-R", "before.txt", "d.txt"}, data_param, {}, "data_r.txt"},
      {"later switch after the data file", {"d.txt", "-R", "after.txt"}, data_param, {}, "after.txt"},
      {"-P files in order, empty entries skipped",
       {"-P", ",a.txt,,b.txt,", "d.txt"},
       {{"a.txt", "RES_FILE a_r.txt\n"}, {"b.txt", "RES_FILE b_r.txt\n"}, {"d.txt", DATA}},
       {},
       "b_r.txt"},
      {"-P twice",
       {"-P", "b.txt", "-P", "a.txt", "d.txt"},
       {{"a.txt", "RES_FILE a_r.txt\n"}, {"b.txt", "RES_FILE b_r.txt\n"}, {"d.txt", DATA}},
       {},
       "a_r.txt"},
      {"reserved words and file names",
       {"-L", "--", "-M", "stdout", "-N", "+x", "d.txt"},
       {{"d.txt", DATA}},
       {},
       "+x -- stdout"},
      {"a destination name stays when the mode changes",
       {"-R", "r.txt", "-R", "-", "-R", "+", "d.txt"},
       {{"d.txt", DATA}},
       {},
       ""},
  };
  for (const auto &c : cases) {
    Files files = c.files;
    Strings args = c.args;
    // These switches let each run get through the checks and finish, since only a completed run
    // leaves its reports behind. The permutations are needed by the case that writes null
    // distributions. None of the three names an output, so adding them at the end does not disturb
    // the order under test.
    for (const char *a : {"-x", "3", "-l", "2", "-p", "2"}) args.emplace_back(a);
    const auto r = e2e::run({args, files, c.env, {}});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    std::string created;
    // Everything in the working directory that the test did not put there counts as created, so an
    // unexpected extra file fails the case as well as a missing one.
    for (const auto &entry : std::filesystem::directory_iterator(r.workdir)) {
      const std::string n = entry.path().filename().string();
      bool input = false;
      // The comparison is by name, so an output written over one of the inputs would not be listed
      // as created.
      for (const auto &f : files) input = input || f.first == n;
      if (!input) created += (created.empty() ? "" : " ") + n;
    }
    // directory order is unspecified: compare sorted
    Strings got, want;
    // Both lists are split at blanks, so a file name used in these cases may not contain one.
    std::istringstream gs(created), ws(c.created);
    for (std::string w; gs >> w;) got.push_back(w);
    for (std::string w; ws >> w;) want.push_back(w);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Run driver: the data file name, the output files and the checks of the
// settings, in their order. Each step adds switches that cure the
// previous step's fault and leaves every later fault in place.

TEST(RunDriverE2E, ChecksInOrder) {
  struct Step {
    // The switches are added behind those of all earlier steps; where a switch is repeated, the
    // later value holds.
    Strings add;
    std::string message;
  };
  // The order of the rows is the order of the checks. For example, "-k 0" leaves the status field
  // unselected; ":Status" then selects it by name, which fails because "-t -" says there is no
  // title line; "-k 2" cures that and the first marker is next. "-x 0" counts as a given
  // threshold, so the run goes on to the missing length. The message file m.txt does not count as
  // an output, so the run still has all outputs suppressed. In the last row the results move to
  // r.txt, but the null distributions stay on standard output and collide with the plot.
  const std::vector<Step> steps = {
      {{"-t", "-", "-L", "-", "-R", "-", "-N", "-", "-k", "0"}, "Status field not selected"},
      {{"-k", ":Status"}, "No title line, status field cannot be determined by name"},
      {{"-k", "2", "-i", ":M1"}, "No title line, first marker cannot be determined by name"},
      {{"-i", "3", "-j", ":M2"}, "No title line, last marker cannot be determined by name"},
      {{"-j", "0"}, "Chi-squared threshold not given"},
      {{"-x", "0"}, "Max. pattern length not given"},
      {{"-l", "2", "-M", "m.txt"}, "All outputs suppressed"},
      {{"-N", "n.txt"}, "No permutation count given while null distribution output enabled"},
      {{"-N", "+", "-R", "+", "-p", "5"}, "Cannot output results and null distributions to stdout at the same time"},
      {{"-R", "r.txt", "--plot", "+"}, "Cannot output a table or the plot to stdout together with another report"},
  };
  // The list is kept across the steps and only grows. A step moved or left out therefore changes
  // what all later ones see.
  Strings args = {"d.txt"};
  for (const auto &s : steps) {
    args.insert(args.end(), s.add.begin(), s.add.end());
    const auto r = e2e::run({args, {{"d.txt", DATA}}, {}, {}});
    // There is no "Command line:" heading here, because these checks come after the arguments have
    // been read.
    EXPECT_EQ(r.err, s.message + "\n") << s.message;
    EXPECT_EQ(r.status, 255) << s.message;
    EXPECT_EQ(r.out, "") << s.message;
  }
}

// The settings are checked before any output file is opened, and a run
// that stops leaves no file behind and the earlier r.txt as it was.
TEST(RunDriverE2E, DataFileAndOutputFiles) {
  struct Case {
    Strings args;
    std::string err;
  };
  // Cases with two names in the absent directory "no" show the order in which the files are
  // opened: the pattern list before the results, the results before the null distributions, and
  // these before the messages. Only the first that fails is reported. In the second case all four
  // names are usable, but the missing threshold stops the run before any is opened.
  const std::vector<Case> cases = {
      {{"-k", "0", "-L", "l.txt"}, "No data file specified\n"},
      {{"d.txt", "-L", "l.txt", "-R", "r.txt", "-N", "n.txt", "-M", "m.txt"}, "Chi-squared threshold not given\n"},
      {{"d.txt", "-L", "no/l.txt", "-R", "no/r.txt"}, "Couldn't open pattern list file no/l.txt for writing\n"},
      {{"d.txt", "-p", "2", "-L", "l.txt", "-R", "no/r.txt", "-N", "no/n.txt"},
       "Couldn't open result file no/r.txt for writing\n"},
      {{"d.txt", "-p", "2", "-N", "no/n.txt", "-M", "no/m.txt"},
       "Couldn't open null distribution file no/n.txt for writing\n"},
      {{"d.txt", "-R", "r.txt", "-M", "no/m.txt"}, "Couldn't open message file no/m.txt for writing\n"},
  };
  for (const auto &c : cases) {
    Strings args = c.args;
    // The case without a data file gets no length either, so it shows that the missing data file
    // is reported ahead of the missing length.
    if (args[0] == "d.txt")
      for (const char *a : {"-l", "2"}) args.emplace_back(a);
    // The expected message itself decides here: the case that waits for the complaint about the
    // threshold must not get one, and the others need -x so that this check does not stop them
    // first. Rewording that message in the table would change the arguments too.
    if (c.err.find("threshold") == std::string::npos)
      for (const char *a : {"-x", "3"}) args.emplace_back(a);
    // An r.txt with known content is there before the run, and two cases name it as their result
    // file.
    const auto r = e2e::run({args, {{"d.txt", DATA}, {"r.txt", "old results\n"}}, {}, {}});
    EXPECT_EQ(r.err, c.err) << c.err;
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_EQ(r.file("r.txt"), "old results\n") << c.err;
    Strings left;
    // The directory itself is listed, so leftovers count under whatever name they have, temporary
    // files included.
    for (const auto &entry : std::filesystem::directory_iterator(r.workdir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // In the case where l.txt can be opened and no/r.txt cannot, this also requires that the
    // pattern list already begun is gone again.
    EXPECT_EQ(left, (Strings{"d.txt", "r.txt"})) << c.err;
  }
}

// An output file that names the data file is refused before it is
// opened, so the data are never emptied; the data file's parameter lines
// have been read by then.
TEST(RunDriverE2E, OutputFileNamingTheDataFileIsRefused) {
  for (const char *sw : {"-L", "-R", "-N", "-M"}) {
    // The output is written "./d.txt" and the data file "d.txt", so a plain comparison of the two
    // texts would not notice that they are the same file. The switch stands before the data file's
    // name, so the clash can be seen only after both are known. The permutations are given so that
    // -N is not refused for another reason.
    const auto r = e2e::run({{"-x", "3", "-l", "2", "-p", "2", sw, "./d.txt", "d.txt"}, {{"d.txt", DATA}}, {}, {}});
    EXPECT_EQ(r.err, "Output file ./d.txt is the data file\n") << sw;
    EXPECT_EQ(r.status, 255) << sw;
    // The content is checked as well as the message, because opening the file for writing would
    // already have emptied it.
    EXPECT_EQ(r.file("d.txt"), DATA) << sw;
  }
}

}  // namespace

namespace {

// The memory quota from -q and MEMORY stops the first accounted
// allocation, which the data reader makes.
TEST(MemoryQuotaE2E, FromSwitchAndKeyword) {
  struct Case {
    Strings args;
    std::string params;
    // The quota in force at the end, as text, since it is inserted into the expected message.
    std::string quota;  // as the message gives it
  };
  // The second case sets a quota by switch and another in the file, the third sets two in the file
  // after the one of the switch. The message must name the last value each time: 1 and 2.
  const std::vector<Case> cases = {
      {{"-q", "0"}, "", "0"},
      // The file's value is later: the large quota gives way to it.
      {{"-q", "-99999999999"}, "MEMORY 1\n", "1"},
      {{"-q", "16000000000"}, "MEMORY 99999999999\nMEMORY 2\n", "2"},
  };
  for (const auto &c : cases) {
    Strings args = c.args;
    // The case's own -q stands in front of -P, so MEMORY in p.txt is always the later source. In
    // the first case p.txt is empty and leaves the switch in force.
    for (const char *a : {"-P", "p.txt", "d.txt", "-x", "3", "-l", "2", "-M", "-"}) args.emplace_back(a);
    const auto r = e2e::run({args, {{"d.txt", DATA}, {"p.txt", c.params}}, {}, {}});
    EXPECT_EQ(e2e::mask_reached(r.err), "nfields 4, nmarkers 2, first 2, last 3\nInput file d.txt, line 3:\n" +
                                            e2e::quota_exceeded("<n>", c.quota))
        << c.params << c.args[1];
    EXPECT_EQ(r.status, 255);
  }
}

// A quota beyond 32 bits, from either source, lets the run through.
TEST(MemoryQuotaE2E, QuotaAbove4GiB) {
  for (const std::string params : {"", "MEMORY 16000000000\n"}) {
    // Each pass sets the quota from one source alone: an empty text means the switch with an empty
    // p.txt, the other text means MEMORY without -q. The value is above 2^32 = 4294967296, so it
    // has to be held in more than 32 bits on both ways.
    Strings args = params.empty() ? Strings{"-q", "16000000000"} : Strings{};
    for (const char *a : {"-P", "p.txt", "d.txt", "-x", "3", "-l", "2", "-M", "-"}) args.emplace_back(a);
    const auto r = e2e::run({args, {{"d.txt", DATA}, {"p.txt", params}}, {}, {}});
    // The line about the fields is expected even with "-M -", which turns off the message file;
    // nothing about memory may follow it.
    EXPECT_EQ(r.err, "nfields 4, nmarkers 2, first 2, last 3\n") << params;
    EXPECT_EQ(r.status, 0) << params;
  }
}

}  // namespace
