// Final values of the settings after the command line, parameter files
// and data-file parameter lines, checked in a child process since the
// settings are process-wide.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "config/cline.h"
#include "config/param.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"
#include "input/reader.h"
#include "input/text.h"

namespace {

using Check = std::function<void(child::Mismatches &, const Settings &)>;

// A mode or flag as its code.
template <typename T>
int code(T value) {
  // The explicit cast also accepts a scoped enum, which does not convert to int by itself; a bool
  // becomes 0 or 1, so modes and flags can share one integer comparison.
  return static_cast<int>(value);
}

// Parses the arguments in a child and runs the check there.
void expect_settings(const std::vector<std::string> &args, const Check &check) {
  // A new child for each call starts from untouched process-wide state, so one command line cannot
  // colour the next. The lambda may capture args and check by reference, as the result holds the
  // finished child's error text and status and both outlive the call.
  const auto r = child::run([&] {
    // Declared before the settings and kept in scope until the checks are done, so a setting that
    // points into the argument text can still be read.
    child::Args a(args);
    Settings s;
    ReadFiles read;
    // The last argument is the hook for parameter lines inside a data file; the tests that name a
    // data file among the arguments depend on it to see those values.
    parse_command_line(s, read, a.argc(), a.argv(), read_datafile_parameters);
    child::Mismatches m;
    check(m, s);
    // The parent looks at nothing but error text and exit status, so mismatches have to reach it
    // that way. This call therefore comes after the check has collected them all.
    m.finish();
  });
  // The cases run in a loop and fail at the same source line, so the joined arguments tell which
  // one it was. The added space keeps "-l5" and "-l 5" apart.
  std::string joined;
  for (const auto &s : args) joined += s + " ";
  // An empty error text is required as well as status 0, so a command line that is accepted but
  // prints a message there fails too.
  EXPECT_EQ(r.err, "") << joined;
  EXPECT_EQ(r.status, 0) << joined;
}

// The std::string around the macro makes the plus signs join text; two plain character pointers
// could not be added.
std::string data(const char *name) { return std::string(FENROG_TEST_DATA) + "/" + name; }

// Constructs the settings without running the parser, so these are the initial values themselves.
// Other tests lean on them: a case proves that a switch works only if its expected value differs
// from the one here.
TEST(Settings, Defaults) {
  const auto r = child::run([] {
    const Settings s;
    child::Mismatches m;
    // The default is negative so that it stays distinct from an explicit threshold of zero, which
    // "-x 0" stores as 0.0.
    m.check("min_chi2", s.mining.min_chi2, -1.0);
    m.check("npermu", s.permutation.npermu, 0);
    m.check("max_length", s.mining.max_length, 0);
    m.check("max_gaps", s.mining.max_gaps, 0);
    m.check("max_gap_length", s.mining.max_gap_length, 0);
    m.check("min_freq", s.mining.min_freq, 2);
    m.check("rndseed", s.permutation.rndseed, 0u);
    m.check("input_format", code(s.input.input_format), 1);
    m.check("matching_mode", code(s.missing.matching_mode), 1);
    m.check("pattern_mode", code(s.mining.pattern_mode), 0);
    m.check("positive_only", code(s.mining.positive_only), 1);
    // Compared as a number because the default is the zero character, which would not show up as
    // text; "-s f" leads back to this value.
    m.check("field_separator", static_cast<int>(s.output.field_separator), 0);
    // A null pointer means that no label was given, and the column is then chosen by position.
    m.check_text("status_label", s.input.status_label, nullptr);
    m.check_text("first_marker_label", s.input.first_marker_label, nullptr);
    m.check_text("last_marker_label", s.input.last_marker_label, nullptr);
    m.check("field_spacing", s.output.field_spacing, 1);
    m.check("marker_output", code(s.output.marker_output), 1);
    m.check("pattern_info", code(s.output.pattern_info), 0);
    m.check("nd_step", s.output.nd_step, 1);
    m.check("pattern_list_size", s.output.pattern_list_size, 200);
    m.check("precision", s.output.precision, 4);
    m.check("title_line", code(s.input.title_line), 1);
    m.check("header", code(s.output.header), 1);
    // Positions are stored counting from zero while switches count from one, so the default 1 is
    // what "-k 2" would give.
    m.check("status_field", s.input.status_field, 1);
    // Minus one means that no position is set. It is also what a switch value of 0 yields after
    // one is subtracted.
    m.check("first_marker", s.input.first_marker, -1);
    m.check("last_marker", s.input.last_marker, -1);
    m.check_text("label_a", s.input.label_a, "a");
    m.check_text("label_c", s.input.label_c, "c");
    // 2147483648, one more than a signed 32-bit integer can hold; the expected value is spelled as
    // uint64_t to match the 64-bit setting.
    m.check("mem_abort_level", s.output.mem_abort_level, uint64_t{0x80000000u});
    // Output files share these mode codes: 0 is off, 1 is on without a given name, and 2 is on
    // with the name stored beside it.
    m.check("lfile", code(s.output.lfile.mode), 1);
    m.check("rfile", code(s.output.rfile.mode), 1);
    m.check("nfile", code(s.output.nfile.mode), 0);
    m.check("mfile", code(s.output.mfile.mode), 1);
    m.check_text("lf_name", s.output.lfile.name, nullptr);
    m.check_text("rf_name", s.output.rfile.name, nullptr);
    m.check_text("nf_name", s.output.nfile.name, nullptr);
    m.check_text("mf_name", s.output.mfile.name, nullptr);
    m.check_text("df_name", s.input.df_name, nullptr);
    m.check("min_matching", s.missing.min_matching, 0);
    m.check("max_missing", s.missing.max_missing, 0);
    m.check("max_missing_prop", s.missing.max_missing_prop, 0.0);
    m.check("path_length", s.input.path_length, 0);
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// One command line and the check on what it leaves behind. Switches build on each other within a
// case but not from one case to the next.
struct SwitchCase {
  std::vector<std::string> args;
  Check check;
};

// Besides single switches, the table covers repeated ones, values attached or given separately,
// and numbers at the edge of their type. Where a switch appears twice, the expected values show
// which parts the second one replaces and which it leaves alone.
TEST(Settings, CommandLine) {
  const std::vector<SwitchCase> cases = {
      {{"--results-table", "r.tsv", "--pattern-table=p=q.tsv", "--plot=+"},
       [](auto &m, const Settings &s) {
         // The value of a long switch may follow as its own argument or after an equals sign. Just
         // the first equals sign separates, so "--pattern-table=p=q.tsv" names the file p=q.tsv.
         m.check("rtfile", code(s.output.rtfile.mode), 2);
         m.check_text("rtf_name", s.output.rtfile.name, "r.tsv");
         m.check("ptfile", code(s.output.ptfile.mode), 2);
         m.check_text("ptf_name", s.output.ptfile.name, "p=q.tsv");
         m.check("gfile", code(s.output.gfile.mode), 1);
       }},
      {{"--plot", "x.svg", "--plot", "-", "--results-table", "--"},
       [](auto &m, const Settings &s) {
         // A single dash switches the file off but leaves the name from the earlier switch in
         // place, so code that uses the name has to look at the mode first.
         m.check("gfile", code(s.output.gfile.mode), 0);
         m.check_text("gf_name", s.output.gfile.name, "x.svg");
         // Two dashes are an ordinary file name here, neither "off" nor an end of the options.
         m.check_text("rtf_name", s.output.rtfile.name, "--");
       }},
      {{"-k", ":Status", "-k", "3"},
       [](auto &m, const Settings &s) {
         // The number 3 is stored as 2, and it clears the label given before it. Position and
         // label exclude each other.
         m.check("status_field", s.input.status_field, 2);
         m.check_text("status_label", s.input.status_label, nullptr);
       }},
      {{"-k", "3", "-k", ":Status"},
       [](auto &m, const Settings &s) {
         // The same pair in the other order: the label wins and the position falls back to -1, so
         // a stale number cannot compete with it.
         m.check("status_field", s.input.status_field, -1);
         m.check_text("status_label", s.input.status_label, "Status");
       }},
      {{"-k:a b:c"}, [](auto &m, const Settings &s) { m.check_text("status_label", s.input.status_label, "a b:c"); }},
      {{"-k", "0"},
       [](auto &m, const Settings &s) {
         // Zero selects neither a position nor a label, which differs from the default position 1.
         m.check("status_field", s.input.status_field, -1);
         m.check_text("status_label", s.input.status_label, nullptr);
       }},
      {{"-i", "5", "-i", "0"},
       [](auto &m, const Settings &s) {
         // The first switch stores 4, and the zero then takes the setting back to its default of
         // -1.
         m.check("first_marker", s.input.first_marker, -1);
         m.check_text("label", s.input.first_marker_label, nullptr);
       }},
      {{"-i", ":M1", "-j", ":M9"},
       [](auto &m, const Settings &s) {
         m.check_text("first", s.input.first_marker_label, "M1");
         m.check_text("last", s.input.last_marker_label, "M9");
       }},
      {{"-j", "12"}, [](auto &m, const Settings &s) { m.check("last_marker", s.input.last_marker, 11); }},
      {{"-g", "2", "3", "-w", "1"},
       [](auto &m, const Settings &s) {
         // "-g 2 3" stores two gaps of length 3 with mode 0; "-w 1" then sets mode 1 and one gap.
         // It does not touch the length, so 3 remains.
         m.check("pattern_mode", code(s.mining.pattern_mode), 1);
         m.check("max_gaps", s.mining.max_gaps, 1);
         m.check("max_gap_length", s.mining.max_gap_length, 3);
       }},
      {{"-w", "0", "-g1", "0"},
       [](auto &m, const Settings &s) {
         // With the order reversed, "-g" comes last and sets the mode back to 0. Its first value
         // is attached and its second separate, giving one gap of length 0.
         m.check("pattern_mode", code(s.mining.pattern_mode), 0);
         m.check("max_gaps", s.mining.max_gaps, 1);
         m.check("max_gap_length", s.mining.max_gap_length, 0);
       }},
      {{"-w", "0"},
       [](auto &m, const Settings &s) {
         // The gap count equals its default, so the mode is what shows that the switch took
         // effect.
         m.check("pattern_mode", code(s.mining.pattern_mode), 1);
         m.check("max_gaps", s.mining.max_gaps, 0);
       }},
      {{"-m", "o", "2", "1", "0.25", "-m", "c"},
       [](auto &m, const Settings &s) {
         // Going back to mode "c" changes the mode alone; the three limits given with "o" stay
         // stored.
         m.check("matching_mode", code(s.missing.matching_mode), 1);
         m.check("min_matching", s.missing.min_matching, 2);
         m.check("max_missing", s.missing.max_missing, 1);
         m.check("max_missing_prop", s.missing.max_missing_prop, 0.25);
       }},
      {{"-mo", "3", "0", "1"},
       [](auto &m, const Settings &s) {
         // The mode letter may be attached to the switch, with the three limits still following as
         // separate arguments.
         m.check("matching_mode", code(s.missing.matching_mode), 2);
         m.check("max_missing_prop", s.missing.max_missing_prop, 1.0);
       }},
      {{"-m", "p"}, [](auto &m, const Settings &s) { m.check("matching_mode", code(s.missing.matching_mode), 0); }},
      {{"-l5"}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, 5); }},
      {{"-l", "5"}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, 5); }},
      {{"-l", " 7"}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, 7); }},
      {{"-l", "2147483647"}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, INT32_MAX); }},
      {{"-L", "-"}, [](auto &m, const Settings &s) { m.check("lfile", code(s.output.lfile.mode), 0); }},
      {{"-L", "+"}, [](auto &m, const Settings &s) { m.check("lfile", code(s.output.lfile.mode), 1); }},
      {{"-L", "--"},
       [](auto &m, const Settings &s) {
         m.check("lfile", code(s.output.lfile.mode), 2);
         m.check_text("lf_name", s.output.lfile.name, "--");
       }},
      {{"-R", "r.txt", "-R", "-"},
       [](auto &m, const Settings &s) {
         // As with the plot file, switching off after a name keeps that name.
         m.check("rfile", code(s.output.rfile.mode), 0);
         m.check_text("rf_name", s.output.rfile.name, "r.txt");
       }},
      {{"-N", "+", "-M", "+"},
       [](auto &m, const Settings &s) {
         // The first file is off by default, so the plus sign turns it on; the second is on
         // already and must stay so.
         m.check("nfile", code(s.output.nfile.mode), 1);
         m.check("mfile", code(s.output.mfile.mode), 1);
       }},
      {{"-M", "-"}, [](auto &m, const Settings &s) { m.check("mfile", code(s.output.mfile.mode), 0); }},
      {{"-r", "-1"}, [](auto &m, const Settings &s) { m.check("rndseed", s.permutation.rndseed, 0xFFFFFFFFu); }},
      {{"-r", "4294967295"}, [](auto &m, const Settings &s) { m.check("rndseed", s.permutation.rndseed, 0xFFFFFFFFu); }},
      {{"-r", "3000000000"}, [](auto &m, const Settings &s) { m.check("rndseed", s.permutation.rndseed, 3000000000u); }},
      {{"-r", "-2147483648"}, [](auto &m, const Settings &s) { m.check("rndseed", s.permutation.rndseed, 0x80000000u); }},
      {{"-r", "t"},
       [](auto &m, const Settings &s) {
         // The child reads the clock again after parsing, and a second may have passed, hence the
         // tolerance of 2. The subtraction is done in long long because a small negative
         // difference would wrap to a huge number in 32-bit unsigned arithmetic.
         m.check("seeded from the clock",
                 std::llabs(static_cast<long long>(s.permutation.rndseed) - static_cast<uint32_t>(time(nullptr))) <= 2, true);
       }},
      {{"-x", "0"}, [](auto &m, const Settings &s) { m.check("min_chi2", s.mining.min_chi2, 0.0); }},
      {{"-x", "3.84e0"}, [](auto &m, const Settings &s) { m.check("min_chi2", s.mining.min_chi2, 3.84); }},
      {{"-x", ".5"}, [](auto &m, const Settings &s) { m.check("min_chi2", s.mining.min_chi2, 0.5); }},
      {{"-x", "1e-400"}, [](auto &m, const Settings &s) { m.check("min_chi2", s.mining.min_chi2, 0.0); }},
      {{"-c", "30", "-a", "100"},
       [](auto &m, const Settings &s) {
         m.check("precision", s.output.precision, 30);
         m.check("field_spacing", s.output.field_spacing, 100);
       }},
      {{"-q", "-1"}, [](auto &m, const Settings &s) { m.check("mem_abort_level", s.output.mem_abort_level, UINT64_MAX); }},
      {{"-q", "16000000000"}, [](auto &m, const Settings &s) { m.check("mem_abort_level", s.output.mem_abort_level, uint64_t{16000000000}); }},
      {{"-b", "c"}, [](auto &m, const Settings &s) { m.check("marker_output", code(s.output.marker_output), 4); }},
      {{"-b", "-"}, [](auto &m, const Settings &s) { m.check("marker_output", code(s.output.marker_output), 0); }},
      {{"-b", "v"}, [](auto &m, const Settings &s) { m.check("marker_output", code(s.output.marker_output), 2); }},
      {{"-s", "t"}, [](auto &m, const Settings &s) { m.check("field_separator", static_cast<int>(s.output.field_separator), int{'\t'}); }},
      {{"-s", "e"}, [](auto &m, const Settings &s) { m.check("field_separator", static_cast<int>(s.output.field_separator), int{';'}); }},
      {{"-s", "c", "-s", "f"}, [](auto &m, const Settings &s) { m.check("field_separator", static_cast<int>(s.output.field_separator), 0); }},
      {{"-n", "+"}, [](auto &m, const Settings &s) { m.check("positive_only", code(s.mining.positive_only), 0); }},
      {{"-n", "+", "-n", "-"}, [](auto &m, const Settings &s) { m.check("positive_only", code(s.mining.positive_only), 1); }},
      {{"-t", "-", "-e", "-"},
       [](auto &m, const Settings &s) {
         m.check("title_line", code(s.input.title_line), 0);
         m.check("header", code(s.output.header), 0);
       }},
      {{"-y", "f"}, [](auto &m, const Settings &s) { m.check("input_format", code(s.input.input_format), 2); }},
      {{"-y", "l"}, [](auto &m, const Settings &s) { m.check("input_format", code(s.input.input_format), 0); }},
      {{"-o", "a"}, [](auto &m, const Settings &s) { m.check("pattern_info", code(s.output.pattern_info), 3); }},
      {{"-o", "s"}, [](auto &m, const Settings &s) { m.check("pattern_info", code(s.output.pattern_info), 2); }},
      {{"-u", "A", "U"},
       [](auto &m, const Settings &s) {
         m.check_text("label_a", s.input.label_a, "A");
         m.check_text("label_c", s.input.label_c, "U");
       }},
      {{"-f", "3", "-p", "100", "-c", "2", "-a", "0", "-z", "5", "-d", "10"},
       [](auto &m, const Settings &s) {
         // These six values all differ from their defaults, so a switch that was ignored or stored
         // in another's place shows up.
         m.check("min_freq", s.mining.min_freq, 3);
         m.check("npermu", s.permutation.npermu, 100);
         m.check("precision", s.output.precision, 2);
         m.check("field_spacing", s.output.field_spacing, 0);
         m.check("pattern_list_size", s.output.pattern_list_size, 5);
         m.check("nd_step", s.output.nd_step, 10);
       }},
      {{"-D", "/srv/a,,/srv/b/,", "-D", "c"},
       [](auto &m, const Settings &s) {
         // The list is split at commas and empty pieces are dropped, so the first switch adds two
         // directories despite its double and trailing comma. The second switch appends instead of
         // replacing, which makes three. A trailing slash is kept as written.
         m.check("path_length", s.input.path_length, 3);
         m.check_text("path[0]", s.input.path[0], "/srv/a");
         m.check_text("path[1]", s.input.path[1], "/srv/b/");
         m.check_text("path[2]", s.input.path[2], "c");
       }},
  };
  // Runs one child process after another; a failed expectation does not stop the loop, so the
  // remaining cases are still reported.
  for (const auto &c : cases) expect_settings(c.args, c.check);
}

// A setting given in the parameter file, before the data file, in the
// data file and after the data file ends with the last value.
TEST(Settings, SourcesApplyLeftToRight) {
  // The parameter file sets max_length to 7 and the data file sets it to 6. The cases below use
  // other numbers on the command line, so the final value reveals which source came last.
  const std::string p = data("settings_all.txt");
  const std::string d = data("embedded.txt");
  // The value goes from 9 to 7 to 6: the data file is read at its place among the arguments.
  expect_settings({"-l", "9", "-P", p, d}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, 6); });
  expect_settings({"-P", p, "-l", "9"}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, 9); });
  // Here max_length runs through 7, 9, 6 and 8. The data file also replaces the 10.0 that the
  // parameter file gives for min_chi2, while npermu keeps its 1000 from the parameter file.
  expect_settings({"-P", p, "-l", "9", d, "-l", "8"}, [](auto &m, const Settings &s) {
    m.check("max_length", s.mining.max_length, 8);
    m.check("min_chi2 from the data file", s.mining.min_chi2, 6.5);
    m.check("npermu from the parameter file", s.permutation.npermu, 1000);
  });
  // With the data file named first, its 6 is overwritten by the 7 from the parameter file.
  expect_settings({d, "-P", p}, [](auto &m, const Settings &s) { m.check("max_length", s.mining.max_length, 7); });
}

// Every keyword of a parameter file.
TEST(Settings, ParameterFileKeywords) {
  // The expected values mirror the contents of the data file, so a change there has to be made
  // here too. Two files are needed because settings such as a position and a label exclude each
  // other and modes have several values.
  expect_settings({"-P", data("settings_all.txt")}, [](auto &m, const Settings &s) {
    m.check("max_length", s.mining.max_length, 7);
    m.check("min_chi2", s.mining.min_chi2, 10.0);
    m.check("min_freq", s.mining.min_freq, 4);
    m.check("positive_only", code(s.mining.positive_only), 0);
    m.check("matching_mode", code(s.missing.matching_mode), 2);
    m.check("min_matching", s.missing.min_matching, 2);
    m.check("max_missing", s.missing.max_missing, 1);
    m.check("max_missing_prop", s.missing.max_missing_prop, 1.0);
    m.check("pattern_mode", code(s.mining.pattern_mode), 1);
    m.check("max_gaps", s.mining.max_gaps, 0);
    m.check("max_gap_length", s.mining.max_gap_length, 3);
    m.check("npermu", s.permutation.npermu, 1000);
    // Above 2147483647, so the number has to be read as unsigned 32-bit to arrive intact.
    m.check("rndseed", s.permutation.rndseed, 3000000042u);
    m.check("input_format", code(s.input.input_format), 2);
    m.check("title_line", code(s.input.title_line), 0);
    m.check_text("label_a", s.input.label_a, "AFF");
    m.check_text("label_c", s.input.label_c, "CTR");
    m.check("status_field", s.input.status_field, -1);
    // The backslash belongs to the C++ literal; the label itself contains one double quote, which
    // must survive the reading of the file.
    m.check_text("status_label", s.input.status_label, "Aff\"ection");
    m.check("first_marker", s.input.first_marker, -1);
    m.check_text("first_marker_label", s.input.first_marker_label, nullptr);
    // Stored counting from zero, as for "-j 12" on the command line.
    m.check("last_marker", s.input.last_marker, 11);
    m.check("precision", s.output.precision, 6);
    m.check("rfile", code(s.output.rfile.mode), 2);
    // In a parameter file a lone dash can be a real file name, with mode 2, whereas on the command
    // line it switches the file off.
    m.check_text("rf_name", s.output.rfile.name, "-");
    m.check("nfile", code(s.output.nfile.mode), 1);
    m.check("nd_step", s.output.nd_step, 5);
    m.check("pattern_list_size", s.output.pattern_list_size, 50);
    m.check("lfile", code(s.output.lfile.mode), 0);
    m.check("marker_output", code(s.output.marker_output), 4);
    m.check("header", code(s.output.header), 0);
    m.check("field_separator", static_cast<int>(s.output.field_separator), int{';'});
    m.check("field_spacing", s.output.field_spacing, 0);
    m.check("pattern_info", code(s.output.pattern_info), 3);
    m.check("mfile", code(s.output.mfile.mode), 2);
    // The word is stored like any other file name, as mode 2 shows.
    m.check_text("mf_name", s.output.mfile.name, "stdout");
    m.check("path_length", s.input.path_length, 2);
    m.check_text("path[1]", s.input.path[1], "/srv/b");
    m.check("mem_abort_level", s.output.mem_abort_level, uint64_t{1});
  });
  // Takes the choices that the first file leaves out: the status by position, the first marker by
  // label, other matching and pattern modes, and a seed from the clock.
  expect_settings({"-P", data("settings_more.txt")}, [](auto &m, const Settings &s) {
    m.check("max_length", s.mining.max_length, 5);
    m.check("matching_mode", code(s.missing.matching_mode), 0);
    // This matching mode comes without limits, so the proportion must still have its default.
    m.check("max_missing_prop unchanged", s.missing.max_missing_prop, 0.0);
    m.check("pattern_mode", code(s.mining.pattern_mode), 0);
    m.check("max_gaps", s.mining.max_gaps, 2);
    m.check("max_gap_length", s.mining.max_gap_length, 1);
    m.check("min_chi2", s.mining.min_chi2, 3.84);
    m.check("status_field", s.input.status_field, 4);
    m.check_text("status_label", s.input.status_label, nullptr);
    m.check_text("first_marker_label", s.input.first_marker_label, "M1");
    m.check("first_marker", s.input.first_marker, -1);
    m.check("last_marker", s.input.last_marker, -1);
    m.check("rfile", code(s.output.rfile.mode), 1);
    m.check("lfile", code(s.output.lfile.mode), 2);
    m.check_text("lf_name", s.output.lfile.name, "patterns.txt");
    m.check("mfile", code(s.output.mfile.mode), 1);
    m.check("nfile", code(s.output.nfile.mode), 0);
    m.check("input_format", code(s.input.input_format), 0);
    m.check("mem_abort_level", s.output.mem_abort_level, uint64_t{0});
    // The largest signed 32-bit value, 2147483647, has to be accepted without overflow.
    m.check("min_freq", s.mining.min_freq, INT32_MAX);
    m.check("rtfile", code(s.output.rtfile.mode), 2);
    m.check_text("rtf_name", s.output.rtfile.name, "results.tsv");
    m.check("ptfile", code(s.output.ptfile.mode), 1);
    // Off and yet named, the same state that "--plot x.svg --plot -" leaves on the command line.
    m.check("gfile", code(s.output.gfile.mode), 0);
    m.check_text("gf_name", s.output.gfile.name, "plot.svg");
    // Allows for the clock moving on between reading the file and this check, with the same
    // widened subtraction as the command-line case.
    m.check("rndseed from the clock",
            std::llabs(static_cast<long long>(s.permutation.rndseed) - static_cast<uint32_t>(time(nullptr))) <= 2, true);
  });
  // Comments and blank lines only: nothing changes.
  expect_settings({"-P", data("comments_only.txt")}, [](auto &m, const Settings &s) {
    // These two stand in for the rest and must equal the values from the defaults test.
    m.check("max_length", s.mining.max_length, 0);
    m.check("min_chi2", s.mining.min_chi2, -1.0);
  });
}

}  // namespace

namespace {

// An empty directory entry cannot be added by -D or PARAM_DIR; the search
// refuses one as an internal error, without context line.
TEST(Settings, EmptySearchDirectoryIsAnInternalError) {
  // Calls the child directly, since expect_settings demands an empty error text and status 0,
  // while this run has to fail.
  const auto r = child::run([] {
    Settings s;
    // Written straight into the array, because the normal ways of adding a directory drop empty
    // entries. The length has to be set along with it, or the search would not look at the entry.
    s.input.path[0] = "";
    s.input.path_length = 1;
    set_context(Context::command_line, nullptr);
    ReadFiles read;
    // The name must not exist in the working directory either, so that the search gets as far as
    // the directory list.
    read_parameters(s, read, "no-such-parameter-file.txt");
  });
  // Matches the whole text, so an additional context line would fail the test, and so would
  // rewording the asserted condition.
  EXPECT_EQ(r.err, "Internal error: lp == 0\n");
  // An exit status keeps just its low eight bits, so -24 is seen by the parent as 232.
  EXPECT_EQ(r.status, 256 - 24);
}

}  // namespace
