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
#include "fenrog.h"

namespace {

using Check = std::function<void(child::Mismatches &)>;

// Parses the arguments in a child and runs the check there.
void expect_settings(const std::vector<std::string> &args, const Check &check) {
  const auto r = child::run([&] {
    child::Args a(args);
    parse_command_line(a.argc(), a.argv());
    child::Mismatches m;
    check(m);
    m.finish();
  });
  std::string joined;
  for (const auto &s : args) joined += s + " ";
  EXPECT_EQ(r.err, "") << joined;
  EXPECT_EQ(r.status, 0) << joined;
}

std::string data(const char *name) { return std::string(FENROG_TEST_DATA) + "/" + name; }

TEST(Settings, Defaults) {
  const auto r = child::run([] {
    child::Mismatches m;
    m.check("min_chi2", min_chi2, -1.0);
    m.check("npermu", npermu, 0);
    m.check("max_length", max_length, 0);
    m.check("max_gaps", max_gaps, 0);
    m.check("max_gap_length", max_gap_length, 0);
    m.check("min_freq", min_freq, 2);
    m.check("rndseed", rndseed, 0u);
    m.check("input_format", input_format, 1);
    m.check("matching_mode", matching_mode, 1);
    m.check("pattern_mode", pattern_mode, 0);
    m.check("positive_only", positive_only, 1);
    m.check("field_separator", static_cast<int>(field_separator), 0);
    m.check_text("status_label", status_label, nullptr);
    m.check_text("first_marker_label", first_marker_label, nullptr);
    m.check_text("last_marker_label", last_marker_label, nullptr);
    m.check("field_spacing", field_spacing, 1);
    m.check("marker_output", marker_output, 1);
    m.check("pattern_info", pattern_info, 0);
    m.check("nd_step", nd_step, 1);
    m.check("pattern_list_size", pattern_list_size, 200);
    m.check("precision", precision, 4);
    m.check("title_line", title_line, 1);
    m.check("header", header, 1);
    m.check("status_field", status_field, 1);
    m.check("first_marker", first_marker, -1);
    m.check("last_marker", last_marker, -1);
    m.check_text("label_a", label_a, "a");
    m.check_text("label_c", label_c, "c");
    m.check("mem_abort_level", mem_abort_level, 0x80000000u);
    m.check("lfile", lfile, 1);
    m.check("rfile", rfile, 1);
    m.check("nfile", nfile, 0);
    m.check("mfile", mfile, 1);
    m.check_text("lf_name", lf_name, nullptr);
    m.check_text("rf_name", rf_name, nullptr);
    m.check_text("nf_name", nf_name, nullptr);
    m.check_text("mf_name", mf_name, nullptr);
    m.check_text("df_name", df_name, nullptr);
    m.check("min_matching", min_matching, 0);
    m.check("max_missing", max_missing, 0);
    m.check("max_missing_prop", max_missing_prop, 0.0);
    m.check("path_length", path_length, 0);
    m.finish();
  });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

struct SwitchCase {
  std::vector<std::string> args;
  Check check;
};

TEST(Settings, CommandLine) {
  const std::vector<SwitchCase> cases = {
      {{"--results-table", "r.tsv", "--pattern-table=p=q.tsv", "--plot=+"},
       [](auto &m) {
         m.check("rtfile", rtfile, 2);
         m.check_text("rtf_name", rtf_name, "r.tsv");
         m.check("ptfile", ptfile, 2);
         m.check_text("ptf_name", ptf_name, "p=q.tsv");
         m.check("gfile", gfile, 1);
       }},
      {{"--plot", "x.svg", "--plot", "-", "--results-table", "--"},
       [](auto &m) {
         m.check("gfile", gfile, 0);
         m.check_text("gf_name", gf_name, "x.svg");
         m.check_text("rtf_name", rtf_name, "--");
       }},
      {{"-k", ":Status", "-k", "3"},
       [](auto &m) {
         m.check("status_field", status_field, 2);
         m.check_text("status_label", status_label, nullptr);
       }},
      {{"-k", "3", "-k", ":Status"},
       [](auto &m) {
         m.check("status_field", status_field, -1);
         m.check_text("status_label", status_label, "Status");
       }},
      {{"-k:a b:c"}, [](auto &m) { m.check_text("status_label", status_label, "a b:c"); }},
      {{"-k", "0"},
       [](auto &m) {
         m.check("status_field", status_field, -1);
         m.check_text("status_label", status_label, nullptr);
       }},
      {{"-i", "5", "-i", "0"},
       [](auto &m) {
         m.check("first_marker", first_marker, -1);
         m.check_text("label", first_marker_label, nullptr);
       }},
      {{"-i", ":M1", "-j", ":M9"},
       [](auto &m) {
         m.check_text("first", first_marker_label, "M1");
         m.check_text("last", last_marker_label, "M9");
       }},
      {{"-j", "12"}, [](auto &m) { m.check("last_marker", last_marker, 11); }},
      {{"-g", "2", "3", "-w", "1"},
       [](auto &m) {
         m.check("pattern_mode", pattern_mode, 1);
         m.check("max_gaps", max_gaps, 1);
         m.check("max_gap_length", max_gap_length, 3);
       }},
      {{"-w", "0", "-g1", "0"},
       [](auto &m) {
         m.check("pattern_mode", pattern_mode, 0);
         m.check("max_gaps", max_gaps, 1);
         m.check("max_gap_length", max_gap_length, 0);
       }},
      {{"-w", "0"},
       [](auto &m) {
         m.check("pattern_mode", pattern_mode, 1);
         m.check("max_gaps", max_gaps, 0);
       }},
      {{"-m", "o", "2", "1", "0.25", "-m", "c"},
       [](auto &m) {
         m.check("matching_mode", matching_mode, 1);
         m.check("min_matching", min_matching, 2);
         m.check("max_missing", max_missing, 1);
         m.check("max_missing_prop", max_missing_prop, 0.25);
       }},
      {{"-mo", "3", "0", "1"},
       [](auto &m) {
         m.check("matching_mode", matching_mode, 2);
         m.check("max_missing_prop", max_missing_prop, 1.0);
       }},
      {{"-m", "p"}, [](auto &m) { m.check("matching_mode", matching_mode, 0); }},
      {{"-l5"}, [](auto &m) { m.check("max_length", max_length, 5); }},
      {{"-l", "5"}, [](auto &m) { m.check("max_length", max_length, 5); }},
      {{"-l", " 7"}, [](auto &m) { m.check("max_length", max_length, 7); }},
      {{"-l", "99999999999"}, [](auto &m) { m.check("max_length", max_length, INT32_MAX); }},
      {{"-L", "-"}, [](auto &m) { m.check("lfile", lfile, 0); }},
      {{"-L", "+"}, [](auto &m) { m.check("lfile", lfile, 1); }},
      {{"-L", "--"},
       [](auto &m) {
         m.check("lfile", lfile, 2);
         m.check_text("lf_name", lf_name, "--");
       }},
      {{"-R", "r.txt", "-R", "-"},
       [](auto &m) {
         m.check("rfile", rfile, 0);
         m.check_text("rf_name", rf_name, "r.txt");
       }},
      {{"-N", "+", "-M", "+"},
       [](auto &m) {
         m.check("nfile", nfile, 1);
         m.check("mfile", mfile, 1);
       }},
      {{"-M", "-"}, [](auto &m) { m.check("mfile", mfile, 0); }},
      {{"-r", "-1"}, [](auto &m) { m.check("rndseed", rndseed, 0xFFFFFFFFu); }},
      {{"-r", "4294967295"}, [](auto &m) { m.check("rndseed", rndseed, 0xFFFFFFFFu); }},
      {{"-r", "3000000000"}, [](auto &m) { m.check("rndseed", rndseed, 3000000000u); }},
      {{"-r", "99999999999"}, [](auto &m) { m.check("rndseed", rndseed, 0xFFFFFFFFu); }},
      {{"-r", "-99999999999"}, [](auto &m) { m.check("rndseed", rndseed, 0x80000000u); }},
      {{"-r", "t"},
       [](auto &m) {
         m.check("seeded from the clock",
                 std::llabs(static_cast<long long>(rndseed) - static_cast<uint32_t>(time(nullptr))) <= 2, true);
       }},
      {{"-x", "0"}, [](auto &m) { m.check("min_chi2", min_chi2, 0.0); }},
      {{"-x", "3.84e0"}, [](auto &m) { m.check("min_chi2", min_chi2, 3.84); }},
      {{"-x", ".5"}, [](auto &m) { m.check("min_chi2", min_chi2, 0.5); }},
      {{"-x", "1e-400"}, [](auto &m) { m.check("min_chi2", min_chi2, 0.0); }},
      {{"-c", "30", "-a", "100"},
       [](auto &m) {
         m.check("precision", precision, 30);
         m.check("field_spacing", field_spacing, 100);
       }},
      {{"-q", "-1"}, [](auto &m) { m.check("mem_abort_level", mem_abort_level, 0xFFFFFFFFu); }},
      {{"-q", "99999999999"}, [](auto &m) { m.check("mem_abort_level", mem_abort_level, 0x7FFFFFFFu); }},
      {{"-q", "-99999999999"}, [](auto &m) { m.check("mem_abort_level", mem_abort_level, 0x80000000u); }},
      {{"-b", "c"}, [](auto &m) { m.check("marker_output", marker_output, 4); }},
      {{"-b", "-"}, [](auto &m) { m.check("marker_output", marker_output, 0); }},
      {{"-b", "v"}, [](auto &m) { m.check("marker_output", marker_output, 2); }},
      {{"-s", "t"}, [](auto &m) { m.check("field_separator", static_cast<int>(field_separator), int{'\t'}); }},
      {{"-s", "e"}, [](auto &m) { m.check("field_separator", static_cast<int>(field_separator), int{';'}); }},
      {{"-s", "c", "-s", "f"}, [](auto &m) { m.check("field_separator", static_cast<int>(field_separator), 0); }},
      {{"-n", "+"}, [](auto &m) { m.check("positive_only", positive_only, 0); }},
      {{"-n", "+", "-n", "-"}, [](auto &m) { m.check("positive_only", positive_only, 1); }},
      {{"-t", "-", "-e", "-"},
       [](auto &m) {
         m.check("title_line", title_line, 0);
         m.check("header", header, 0);
       }},
      {{"-y", "f"}, [](auto &m) { m.check("input_format", input_format, 2); }},
      {{"-y", "l"}, [](auto &m) { m.check("input_format", input_format, 0); }},
      {{"-o", "a"}, [](auto &m) { m.check("pattern_info", pattern_info, 3); }},
      {{"-o", "s"}, [](auto &m) { m.check("pattern_info", pattern_info, 2); }},
      {{"-u", "A", "U"},
       [](auto &m) {
         m.check_text("label_a", label_a, "A");
         m.check_text("label_c", label_c, "U");
       }},
      {{"-f", "3", "-p", "100", "-c", "2", "-a", "0", "-z", "5", "-d", "10"},
       [](auto &m) {
         m.check("min_freq", min_freq, 3);
         m.check("npermu", npermu, 100);
         m.check("precision", precision, 2);
         m.check("field_spacing", field_spacing, 0);
         m.check("pattern_list_size", pattern_list_size, 5);
         m.check("nd_step", nd_step, 10);
       }},
      {{"-D", "/srv/a,,/srv/b/,", "-D", "c"},
       [](auto &m) {
         m.check("path_length", path_length, 3);
         m.check_text("path[0]", path[0], "/srv/a");
         m.check_text("path[1]", path[1], "/srv/b/");
         m.check_text("path[2]", path[2], "c");
       }},
  };
  for (const auto &c : cases) expect_settings(c.args, c.check);
}

// A setting given in the parameter file, before the data file, in the
// data file and after the data file ends with the last value.
TEST(Settings, SourcesApplyLeftToRight) {
  const std::string p = data("settings_all.txt");
  const std::string d = data("embedded.txt");
  expect_settings({"-l", "9", "-P", p, d}, [](auto &m) { m.check("max_length", max_length, 6); });
  expect_settings({"-P", p, "-l", "9"}, [](auto &m) { m.check("max_length", max_length, 9); });
  expect_settings({"-P", p, "-l", "9", d, "-l", "8"}, [](auto &m) {
    m.check("max_length", max_length, 8);
    m.check("min_chi2 from the data file", min_chi2, 6.5);
    m.check("npermu from the parameter file", npermu, 1000);
  });
  expect_settings({d, "-P", p}, [](auto &m) { m.check("max_length", max_length, 7); });
}

// Every keyword of a parameter file.
TEST(Settings, ParameterFileKeywords) {
  expect_settings({"-P", data("settings_all.txt")}, [](auto &m) {
    m.check("max_length", max_length, 7);
    m.check("min_chi2", min_chi2, 10.0);
    m.check("min_freq", min_freq, 4);
    m.check("positive_only", positive_only, 0);
    m.check("matching_mode", matching_mode, 2);
    m.check("min_matching", min_matching, 2);
    m.check("max_missing", max_missing, 1);
    m.check("max_missing_prop", max_missing_prop, 1.0);
    m.check("pattern_mode", pattern_mode, 1);
    m.check("max_gaps", max_gaps, 0);
    m.check("max_gap_length", max_gap_length, 3);
    m.check("npermu", npermu, 1000);
    m.check("rndseed", rndseed, 3000000042u);
    m.check("input_format", input_format, 2);
    m.check("title_line", title_line, 0);
    m.check_text("label_a", label_a, "AFF");
    m.check_text("label_c", label_c, "CTR");
    m.check("status_field", status_field, -1);
    m.check_text("status_label", status_label, "Aff\"ection");
    m.check("first_marker", first_marker, -1);
    m.check_text("first_marker_label", first_marker_label, nullptr);
    m.check("last_marker", last_marker, 11);
    m.check("precision", precision, 6);
    m.check("rfile", rfile, 2);
    m.check_text("rf_name", rf_name, "-");
    m.check("nfile", nfile, 1);
    m.check("nd_step", nd_step, 5);
    m.check("pattern_list_size", pattern_list_size, 50);
    m.check("lfile", lfile, 0);
    m.check("marker_output", marker_output, 4);
    m.check("header", header, 0);
    m.check("field_separator", static_cast<int>(field_separator), int{';'});
    m.check("field_spacing", field_spacing, 0);
    m.check("pattern_info", pattern_info, 3);
    m.check("mfile", mfile, 2);
    m.check_text("mf_name", mf_name, "stdout");
    m.check("path_length", path_length, 2);
    m.check_text("path[1]", path[1], "/srv/b");
    m.check("mem_abort_level", mem_abort_level, 1u);
  });
  expect_settings({"-P", data("settings_more.txt")}, [](auto &m) {
    m.check("max_length", max_length, 5);
    m.check("matching_mode", matching_mode, 0);
    m.check("max_missing_prop unchanged", max_missing_prop, 0.0);
    m.check("pattern_mode", pattern_mode, 0);
    m.check("max_gaps", max_gaps, 2);
    m.check("max_gap_length", max_gap_length, 1);
    m.check("min_chi2", min_chi2, 3.84);
    m.check("status_field", status_field, 4);
    m.check_text("status_label", status_label, nullptr);
    m.check_text("first_marker_label", first_marker_label, "M1");
    m.check("first_marker", first_marker, -1);
    m.check("last_marker", last_marker, -1);
    m.check("rfile", rfile, 1);
    m.check("lfile", lfile, 2);
    m.check_text("lf_name", lf_name, "patterns.txt");
    m.check("mfile", mfile, 1);
    m.check("nfile", nfile, 0);
    m.check("input_format", input_format, 0);
    m.check("mem_abort_level", mem_abort_level, 0u);
    m.check("min_freq", min_freq, INT32_MAX);
    m.check("rtfile", rtfile, 2);
    m.check_text("rtf_name", rtf_name, "results.tsv");
    m.check("ptfile", ptfile, 1);
    m.check("gfile", gfile, 0);
    m.check_text("gf_name", gf_name, "plot.svg");
    m.check("rndseed from the clock",
            std::llabs(static_cast<long long>(rndseed) - static_cast<uint32_t>(time(nullptr))) <= 2, true);
  });
  // Comments and blank lines only: nothing changes.
  expect_settings({"-P", data("comments_only.txt")}, [](auto &m) {
    m.check("max_length", max_length, 0);
    m.check("min_chi2", min_chi2, -1.0);
  });
}

}  // namespace

namespace {

// An empty directory entry cannot be added by -D or PARAM_DIR; the search
// refuses one as an internal error, without context line.
TEST(Settings, EmptySearchDirectoryIsAnInternalError) {
  const auto r = child::run([] {
    path[0] = "";
    path_length = 1;
    set_context(CONTEXT_COMMAND_LINE, nullptr);
    read_parameters("no-such-parameter-file.txt");
  });
  EXPECT_EQ(r.err, "Internal error: lp == 0\n");
  EXPECT_EQ(r.status, 256 - 24);
}

}  // namespace
