// The output files end to end: no output over an input or over another
// output, reports replaced only when complete, write errors, closed
// standard streams, and the parameter files' odd bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const char *const DATA = "id status m1 m2\n1 a 1/2 1/1\n2 c 2/2 1/2\n3 a 1/2 1/1\n";
const Strings RUN = {"-x", "1", "-l", "2", "d.txt"};

Strings with_run(Strings args) {
  args.insert(args.end(), RUN.begin(), RUN.end());
  return args;
}

// ---------------------------------------------------------------------------
// Outputs against inputs and against each other

struct RefusedCase {
  Strings args;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, std::string>> env;
  std::string err;
};

TEST(OutputSafetyE2E, OutputOverAnInputOrAnotherOutputIsRefused) {
  const std::vector<RefusedCase> cases = {
      {{"-P", "p.txt", "-R", "p.txt"}, {{"p.txt", "PL_SIZE 5\n"}}, {}, "Output file p.txt is a parameter file of this run"},
      {{"-L", "fenrog_profile.txt"},
       {{"fenrog_profile.txt", "PL_SIZE 5\n"}},
       {},
       "Output file fenrog_profile.txt is a parameter file of this run"},
      {{}, {{"prof.txt", "RES_FILE prof.txt\n"}}, {{"FENROG_PROFILE", "prof.txt"}},
       "Output file prof.txt is a parameter file of this run"},
      {{"-D", "pd", "-P", "q.txt", "-R", "pd/q.txt"},
       {{"pd/q.txt", "PL_SIZE 5\n"}},
       {},
       "Output file pd/q.txt is a parameter file of this run"},
      {{"-R", "same.txt", "-L", "same.txt"}, {}, {}, "Output files same.txt and same.txt are the same file"},
      {{"-R", "x", "-M", "x"}, {}, {}, "Output files x and x are the same file"},
      {{"-R", "./x", "-L", "x"}, {{"x", "old\n"}}, {}, "Output files x and ./x are the same file"},
      {{"-p", "2", "-L", "-", "-R", "/dev/stdout", "-N", "+"},
       {},
       {},
       "Cannot output results and null distributions to stdout at the same time"},
      {{"-L", "/dev/stdout"}, {}, {}, "Output files /dev/stdout and standard output are the same file"},
  };
  for (const auto &c : cases) {
    e2e::Run run{with_run(c.args), c.files, c.env, {}};
    run.files.emplace_back("d.txt", DATA);
    const auto r = e2e::run(run);
    EXPECT_EQ(r.err, c.err + "\n") << c.err;
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    for (const auto &[name, content] : c.files) EXPECT_EQ(r.file(name), content) << c.err;
  }
}

TEST(OutputSafetyE2E, DevicesMayTakeSeveralOutputs) {
  const std::vector<Strings> cases = {
      {"-R", "/dev/null", "-L", "/dev/null", "-M", "-"},
      // The null device takes the results and the null distributions too.
      {"-p", "2", "-R", "/dev/null", "-N", "/dev/null", "-L", "-", "-M", "-"},
      {"-p", "2", "-R", "/dev/null", "-N", "/dev/null", "-L", "/dev/null", "-M", "/dev/null", "--results-table",
       "/dev/null", "--pattern-table", "/dev/null", "--plot", "/dev/null"},
  };
  for (const Strings &c : cases) {
    const auto r = e2e::run({with_run(c), {{"d.txt", DATA}}, {}, {}});
    EXPECT_EQ(r.status, 0) << c[1] << ": " << r.err;
    EXPECT_EQ(r.err, "nfields 4, nmarkers 2, first 2, last 3\n") << c[1];
    EXPECT_EQ(r.out, "") << c[1];
  }
}

// ---------------------------------------------------------------------------
// Reports replaced only when complete

// Names in the working directory besides the given ones.
Strings others(const std::string &dir, const Strings &known) {
  Strings left;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string n = entry.path().filename();
    if (std::find(known.begin(), known.end(), n) == known.end()) left.push_back(n);
  }
  return left;
}

TEST(NoLostResultsE2E, FailedRunLeavesTheEarlierReport) {
  // The data fail after the report was opened: "status expected".
  const std::string bad = std::string(DATA) + "4 x 1/1 1/1\n";
  const auto r = e2e::run({with_run({"-R", "r.txt", "-L", "l.txt"}), {{"d.txt", bad}, {"r.txt", "old\n"}}, {}, {}});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("status expected"), std::string::npos) << r.err;
  EXPECT_EQ(r.file("r.txt"), "old\n");
  EXPECT_EQ(others(r.workdir, {"d.txt", "r.txt"}), Strings{});
}

TEST(NoLostResultsE2E, CompleteReportReplacesTheOldOneKeepingItsModeAndLink) {
  e2e::Run run{with_run({"-R", "link.txt", "-L", "l.txt", "-M", "-"}), {{"d.txt", DATA}, {"real.txt", "old\n"}}, {}, {}};
  run.links = {{"link.txt", "real.txt"}};
  const auto first = e2e::run(run);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.file("real.txt").find("SCORES AND P VALUES"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(first.workdir + "/link.txt"));
  EXPECT_EQ(others(first.workdir, {"d.txt", "real.txt", "link.txt", "l.txt"}), Strings{});

  // A second run keeps the permissions of the file it replaces.
  chmod((first.workdir + "/l.txt").c_str(), 0640);
  const std::string again = "cd '" + first.workdir + "' && '" FENROG_BIN "' -x 1 -l 2 -R - -L l.txt -M - d.txt";
  ASSERT_EQ(system(again.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat((first.workdir + "/l.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A report of several megabytes in a file, whose disk writes start while
// it is written, holds the bytes the same run writes to standard output;
// the larger file it replaces (freed by a thread of its own) leaves
// nothing behind.
TEST(NoLostResultsE2E, LargeReportInAFileIsTheOneOnStandardOutput) {
  const Strings run = {"-l", "1", "-x", "3.84", "-p", "10000", "-r", "1", "-T", "3", "-R", "r.txt",
                       "-L", "l.txt", "-M", "m.txt", e2e::example("exercise_s300_letters.txt")};
  Strings to_file = {"-N", "n.txt"}, to_stdout = {"-N", "+"};
  to_file.insert(to_file.end(), run.begin(), run.end());
  to_stdout.insert(to_stdout.end(), run.begin(), run.end());
  const auto in_file = e2e::run({to_file, {{"n.txt", std::string(size_t{9} << 20, 'o')}}, {}, {}});
  const auto on_stdout = e2e::run({to_stdout, {}, {}, {}});
  ASSERT_EQ(in_file.status, 0) << in_file.err;
  ASSERT_EQ(on_stdout.status, 0) << on_stdout.err;
  const std::string report = in_file.file("n.txt");
  EXPECT_GT(report.size(), size_t{5} << 20);
  EXPECT_EQ(e2e::mask_date(report), e2e::mask_date(on_stdout.out));
  EXPECT_EQ(others(in_file.workdir, {"n.txt", "r.txt", "l.txt", "m.txt"}), Strings{});
}

// Whether the file system of dir makes unnamed files (O_TMPFILE), which a
// killed process leaves nowhere.
bool makes_unnamed_files(const std::string &dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Starts a run of some seconds in dir that writes the given reports and
// its messages to m.txt, and sends it sig once its outputs are open (the
// messages have begun); returns whether the signal ended it.
bool killed_run(const std::string &dir, const Strings &reports, int sig) {
  const std::string data = e2e::example("exercise_s300_letters.txt");
  Strings args = {"-l", "6", "-x", "9", "-p", "100000", "-M", "m.txt"};
  args.insert(args.end(), reports.begin(), reports.end());
  args.push_back(data);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char *> argv = {const_cast<char *>("fenrog")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(FENROG_BIN, argv.data());
    _exit(101);
  }
  bool opened = false;
  for (int k = 0; k < 2000 && !opened; ++k) {
    opened = e2e::read_file(dir + "/m.txt").find("Reading data\n") != std::string::npos;
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(opened) << sig;
  kill(pid, sig);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig;
}

// A run of some seconds, killed once its result file is open: the earlier
// result file stays, and the temporary file goes (an unnamed one with the
// process, a named one at a signal that can be caught).
TEST(NoLostResultsE2E, KilledRunLeavesTheEarlierReport) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    e2e::TempDir dir;
    const std::string work = dir.path();
    {
      FILE *f = fopen((work + "/r.txt").c_str(), "w");
      ASSERT_NE(f, nullptr);
      fputs("old\n", f);
      fclose(f);
    }
    EXPECT_TRUE(killed_run(work, {"-R", "r.txt", "-L", "-"}, sig)) << sig;
    EXPECT_EQ(e2e::read_file(work + "/r.txt"), "old\n") << sig;
    if (sig == SIGTERM || makes_unnamed_files(work)) {
      EXPECT_EQ(others(work, {"r.txt", "m.txt"}), Strings{}) << sig;
    }
  }
}

// Killed with SIGKILL, which no process can take notice of, a run leaves
// every earlier report and no temporary file, its reports being unnamed
// files until they are complete.
TEST(NoLostResultsE2E, RunKilledWithoutNoticeLeavesNoHiddenFile) {
  e2e::TempDir dir;
  const std::string work = dir.path();
  if (!makes_unnamed_files(work)) GTEST_SKIP() << "the file system of " << work << " makes no unnamed files";
  const Strings reports = {"r.txt", "n.txt", "l.txt", "rt.tsv", "p.svg"};
  for (const std::string &name : reports) {
    FILE *f = fopen((work + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(("old " + name + "\n").c_str(), f);
    fclose(f);
  }
  EXPECT_TRUE(killed_run(work,
                         {"-R", "r.txt", "-N", "n.txt", "-L", "l.txt", "--results-table", "rt.tsv", "--plot", "p.svg"},
                         SIGKILL));
  for (const std::string &name : reports) EXPECT_EQ(e2e::read_file(work + "/" + name), "old " + name + "\n");
  Strings known = reports;
  known.push_back("m.txt");
  EXPECT_EQ(others(work, known), Strings{});
}

// ---------------------------------------------------------------------------
// Write errors and closed standard streams

struct Outcome {
  int status = -1;
  std::string err;
};

enum class Stream { closed, full, file };

// Runs fenrog in dir with standard output and standard error as given
// (a file: out.txt and err.txt in dir).
Outcome run_with_streams(const std::string &dir, const Strings &args, Stream out, Stream err) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    const auto set = [](int fd, Stream s, const char *file) {
      if (s == Stream::closed) {
        close(fd);
        return;
      }
      const int opened = open(s == Stream::full ? "/dev/full" : file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(opened, fd);
      close(opened);
    };
    set(1, out, "out.txt");
    set(2, err, "err.txt");
    std::vector<char *> argv = {const_cast<char *>("fenrog")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(FENROG_BIN, argv.data());
    _exit(101);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome o;
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  o.err = err == Stream::file ? e2e::read_file(dir + "/err.txt") : "";
  return o;
}

void write_data(const std::string &dir) {
  FILE *f = fopen((dir + "/d.txt").c_str(), "w");
  fputs(DATA, f);
  fclose(f);
}

TEST(WriteErrorsE2E, FailedWritesEndTheRunWithStatus255) {
  e2e::TempDir dir;
  write_data(dir.path());
  struct Case {
    Strings args;
    Stream out;
    std::string err;
  };
  const std::string fields = "nfields 4, nmarkers 2, first 2, last 3\n";
  const std::vector<Case> cases = {
      {{"-R", "/dev/full", "-L", "-", "-M", "-"}, Stream::file, fields + "Write error on /dev/full\n"},
      {{"-R", "-", "-L", "/dev/full", "-M", "-"}, Stream::file, fields + "Write error on /dev/full\n"},
      {{"-M", "/dev/full", "-L", "-", "-R", "-", "-N", "n.txt", "-p", "2"},
       Stream::file,
       fields + "Write error on /dev/full\n"},
      {{"-N", "/dev/full", "-p", "2", "-L", "-", "-R", "-", "-M", "-"}, Stream::file, fields + "Write error on /dev/full\n"},
      {{"-M", "-"}, Stream::full, fields + "Write error on standard output\n"},
      {{"--help"}, Stream::full, "Write error on standard output\n"},
  };
  for (const auto &c : cases) {
    Strings args = c.args;
    if (args[0] != "--help") args.insert(args.end(), RUN.begin(), RUN.end());
    const Outcome o = run_with_streams(dir.path(), args, c.out, Stream::file);
    const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(o.err, c.err) << what;
    EXPECT_EQ(o.status, 255) << what;
  }
}

TEST(WriteErrorsE2E, FailedPatternListKeepsTheScoringReports) {
  // The pattern list is written while the scoring reports reach the disk:
  // when it fails, they are still put in place, whole.
  e2e::TempDir dir;
  write_data(dir.path());
  const Strings reports = {"-R", "r.txt", "-N", "n.txt", "-p", "2", "-M", "-"};
  Strings good = reports;
  good.insert(good.end(), {"-L", "l.txt"});
  ASSERT_EQ(run_with_streams(dir.path(), with_run(good), Stream::file, Stream::file).status, 0);
  const std::string results = e2e::mask_date(e2e::read_file(dir.path() + "/r.txt"));
  const std::string nulls = e2e::mask_date(e2e::read_file(dir.path() + "/n.txt"));
  ASSERT_FALSE(results.empty());
  ASSERT_FALSE(nulls.empty());
  for (const char *name : {"r.txt", "n.txt"}) ASSERT_EQ(unlink((dir.path() + "/" + name).c_str()), 0);
  Strings failing = reports;
  failing.insert(failing.end(), {"-L", "/dev/full"});
  const Outcome o = run_with_streams(dir.path(), with_run(failing), Stream::file, Stream::file);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "nfields 4, nmarkers 2, first 2, last 3\nWrite error on /dev/full\n");
  EXPECT_EQ(e2e::mask_date(e2e::read_file(dir.path() + "/r.txt")), results);
  EXPECT_EQ(e2e::mask_date(e2e::read_file(dir.path() + "/n.txt")), nulls);
}

TEST(WriteErrorsE2E, ClosedStandardStreamsAreNotTakenByOutputs) {
  e2e::TempDir dir;
  write_data(dir.path());
  // Messages on a closed standard error, the result file named.
  Outcome o = run_with_streams(dir.path(), with_run({"-R", "r.txt", "-L", "-", "-p", "5"}), Stream::file, Stream::closed);
  EXPECT_EQ(o.status, 0);
  const std::string results = e2e::read_file(dir.path() + "/r.txt");
  EXPECT_EQ(results.find("at marker"), std::string::npos) << results;
  EXPECT_EQ(results.rfind("# FENRO-G", 0), 0u) << results;
  // The result report on a closed standard output, the pattern list named.
  o = run_with_streams(dir.path(), with_run({"-L", "l.txt", "-M", "-"}), Stream::closed, Stream::file);
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string list = e2e::read_file(dir.path() + "/l.txt");
  EXPECT_EQ(list.find("SCORES AND P VALUES"), std::string::npos) << list;
  EXPECT_NE(list.find("PATTERNS"), std::string::npos) << list;
}

// ---------------------------------------------------------------------------
// Parameter files: NUL bytes, directories, byte-order marks, shown bytes

TEST(ParameterFileBytesE2E, NulDirectoryBomAndEscapedBytes) {
  struct Case {
    std::string content;  // of p.txt; empty: p.txt is a directory
    std::string err;
  };
  const std::vector<Case> cases = {
      {std::string("PL_SIZE 5\nMAXLENGTH 5\0 junk\n", 27), "Parameter file p.txt, line 2:\nNUL byte in line\n"},
      {"", "Command line:\nParameter file p.txt is a directory\n"},
      {"\xEF\xBB\xBFMAXLENGTH 0\n", "Parameter file p.txt, line 1:\nMAXLENGTH: Maximum length must be > 0\n"},
      {"MAX\x01LEN\xFF 5\n", "Parameter file p.txt, line 1:\nUnknown variable MAX\\x01LEN\\xFF\n"},
      {"L\xC3\xA4nge 5\n", "Parameter file p.txt, line 1:\nUnknown variable L\xC3\xA4nge\n"},
  };
  for (const auto &c : cases) {
    e2e::TempDir dir;
    write_data(dir.path());
    const std::string p = dir.path() + "/p.txt";
    if (c.content.empty()) {
      fs::create_directory(p);
    } else {
      FILE *f = fopen(p.c_str(), "w");
      fwrite(c.content.data(), 1, c.content.size(), f);
      fclose(f);
    }
    const Outcome o = run_with_streams(dir.path(), with_run({"-P", "p.txt"}), Stream::file, Stream::file);
    EXPECT_EQ(o.err, c.err) << c.err;
    EXPECT_EQ(o.status, 255) << c.err;
  }
  // A directory as the start-up profile.
  e2e::TempDir dir;
  write_data(dir.path());
  fs::create_directory(dir.path() + "/prof");
  const auto r = e2e::run({RUN, {{"d.txt", DATA}}, {{"FENROG_PROFILE", dir.path() + "/prof"}}, {}});
  EXPECT_EQ(r.err, "Parameter file " + dir.path() + "/prof is a directory\n");
  EXPECT_EQ(r.status, 255);
}

}  // namespace
