// Faults of the system around a run, end to end: a memory quota reached in
// the analysis, threads that cannot be started (a limit on processes, a
// quota reached among many threads), and folders where no temporary
// report can be made (no write access, no free inode); and a replaced
// report's owner, group and permissions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Names in a folder besides the given ones.
Strings others(const std::string &dir, const Strings &known) {
  Strings left;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string n = entry.path().filename();
    if (std::find(known.begin(), known.end(), n) == known.end()) left.push_back(n);
  }
  return left;
}

void write_file(const std::string &path, const std::string &content) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fputs(content.c_str(), f);
  fclose(f);
}

// ---------------------------------------------------------------------------
// A run in a folder of its own, as another user or under a limit

// The exit status of a child that found its set-up impossible here.
constexpr int SKIPPED = 77;

struct Child {
  std::string dir;  // the working folder
  Strings args;
  // A user to run as (the test process being root, whose rights pass
  // over a folder's permissions and a limit on processes), or -1.
  int user = -1;
  // The limit on the processes (threads included) of the user, or 0.
  rlim_t nproc = 0;
};

struct Outcome {
  int status = -1;  // SKIPPED: the user or the limit cannot be had here
  std::string out, err;
};

// An unprivileged user of its own for this test process, so that its
// count of processes is only the child's.
int fresh_user() { return 200000 + static_cast<int>(getpid() % 100000); }

// Whether a limit of nproc processes stops the nproc-th thread of this
// process (the process being the only one of its user). The threads
// started wait for the end of a pipe, so that they count until then.
bool limit_takes_effect(rlim_t nproc) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const auto wait_for_end = [](void *fd) -> void * {
    char c;
    while (read(*static_cast<int *>(fd), &c, 1) > 0) {
    }
    return nullptr;
  };
  std::vector<pthread_t> started;
  bool refused = false;
  while (!refused && started.size() < nproc) {
    pthread_t t;
    refused = pthread_create(&t, nullptr, wait_for_end, &fds[0]) != 0;
    if (!refused) started.push_back(t);
  }
  close(fds[1]);
  for (const pthread_t t : started) pthread_join(t, nullptr);
  close(fds[0]);
  return refused;
}

Outcome run_child(const Child &c) {
  const e2e::TempDir streams;
  const std::string out_path = streams.path() + "/out", err_path = streams.path() + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(c.dir.c_str()) != 0) _exit(100);
    dup2(out, 1);
    dup2(err, 2);
    if (c.user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(c.user)) != 0 ||
                        setuid(static_cast<uid_t>(c.user)) != 0))
      _exit(SKIPPED);
    if (c.nproc != 0) {
      const struct rlimit limit = {c.nproc, c.nproc};
      if (setrlimit(RLIMIT_NPROC, &limit) != 0 || !limit_takes_effect(c.nproc)) _exit(SKIPPED);
      // The leak check at the end of a sanitizer build runs on a thread of
      // its own, which the limit would refuse.
      setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    }
    std::vector<char *> argv = {const_cast<char *>("fenrog")};
    for (const std::string &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(FENROG_BIN, argv.data());
    _exit(101);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Outcome o;
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  o.out = e2e::read_file(out_path);
  o.err = e2e::read_file(err_path);
  return o;
}

// ---------------------------------------------------------------------------
// The analysis

// The quota stops the tree growth once the data are read: the message has
// no line of the data file, on one thread as on several.
TEST(AnalysisFaultsE2E, QuotaStopInTheAnalysisHasNoLineContext) {
  for (const char *threads : {"1", "3"}) {
    const auto r = e2e::run({{"-x", "2", "-l", "3", "-q", "20000", "-T", threads, "-R", "r.txt", "-L", "-", "-M", "-",
                              "assoc.txt"},
                             {{"r.txt", "old\n"}},
                             {},
                             {"assoc.txt"}});
    EXPECT_EQ(e2e::mask_reached(r.err),
              "nfields 6, nmarkers 4, first 2, last 5\n" + e2e::quota_exceeded("<n>", "20000"))
        << threads;
    EXPECT_EQ(r.status, 255) << threads;
    EXPECT_EQ(r.out, "") << threads;
    EXPECT_EQ(r.file("r.txt"), "old\n") << threads;
  }
}

// ---------------------------------------------------------------------------
// Threads that cannot be started

const std::string kFields = "nfields 302, nmarkers 300, first 2, last 301\n";

Strings scoring_run(const std::string &threads) {
  return {"-l", "2", "-x", "3", "-p", "100", "-T", threads, "-R", "r.txt", "-N", "n.txt", "-L", "l.txt",
          "-M", "m.txt", e2e::example("exercise_s300_letters.txt")};
}

// The reports of a run on one thread, for comparison.
struct Reports {
  std::string result, null, list;
};

Reports one_thread_reports() {
  const e2e::TempDir dir;
  const Outcome o = run_child({dir.path(), scoring_run("1")});
  EXPECT_EQ(o.status, 0) << o.err;
  return {e2e::without_date_and_memory(e2e::read_file(dir.path() + "/r.txt")), e2e::without_date_and_memory(e2e::read_file(dir.path() + "/n.txt")),
          e2e::without_date_and_memory(e2e::read_file(dir.path() + "/l.txt"))};
}

// The thread counts of the messages that the run went on with fewer.
std::vector<int> shortage_counts(const std::string &messages) {
  const std::string shortage =
      "\nNot all 64 threads could be started (Resource temporarily unavailable): the run goes on with ";
  std::vector<int> counts;
  for (size_t at = messages.find(shortage); at != std::string::npos; at = messages.find(shortage, at + 1))
    counts.push_back(std::stoi(messages.substr(at + shortage.size())));
  return counts;
}

// Under a limit on processes the run goes on with the threads it could
// start (none beside the first, or a few), says so once and writes the
// reports of a run on one thread.
TEST(ThreadFaultsE2E, LimitOnProcessesLeavesTheThreadsThatStart) {
  const bool root = geteuid() == 0;
  const Reports expected = one_thread_reports();
  struct Case {
    rlim_t nproc;
    int most;  // the most threads the run can go on with: a runtime
               // (a sanitizer's) may hold some of the processes
  };
  // Only a user of its own has a known count of processes: the threads of
  // the run are its only ones.
  std::vector<Case> cases = {{1, 1}};
  if (root) cases.push_back({6, 5});
  for (const Case &c : cases) {
    const e2e::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const Outcome o = run_child({dir.path(), scoring_run("64"), root ? fresh_user() : -1, c.nproc});
    if (o.status == SKIPPED) GTEST_SKIP() << "a limit on processes does not take effect for this user";
    EXPECT_EQ(o.err, kFields) << c.nproc;
    EXPECT_EQ(o.status, 0) << c.nproc;
    const std::string messages = e2e::read_file(dir.path() + "/m.txt");
    const std::vector<int> counts = shortage_counts(messages);
    ASSERT_EQ(counts.size(), 1u) << c.nproc << ": " << messages.substr(0, 300);
    EXPECT_GE(counts[0], 1) << c.nproc;
    EXPECT_LE(counts[0], c.most) << c.nproc;
    EXPECT_EQ(e2e::without_date_and_memory(e2e::read_file(dir.path() + "/r.txt")), expected.result) << c.nproc;
    EXPECT_EQ(e2e::without_date_and_memory(e2e::read_file(dir.path() + "/n.txt")), expected.null) << c.nproc;
    EXPECT_EQ(e2e::without_date_and_memory(e2e::read_file(dir.path() + "/l.txt")), expected.list) << c.nproc;
    EXPECT_EQ(others(dir.path(), {"r.txt", "n.txt", "l.txt", "m.txt"}), Strings{}) << c.nproc;
  }
}

// Thousands of threads asked for under a quota that holds a few hundred
// trees: the run stops at the quota or completes, never aborts, and
// leaves the earlier report and no other file when it stops.
TEST(ThreadFaultsE2E, QuotaAmongManyThreadsStopsTheRunCleanly) {
  const Reports expected = one_thread_reports();
  for (int k = 0; k < 8; ++k) {
    const e2e::TempDir dir;
    write_file(dir.path() + "/r.txt", "old\n");
    Strings args = scoring_run("10000");
    args.insert(args.begin(), {"-q", "45000000"});
    const Outcome o = run_child({dir.path(), args});
    if (o.status == 255) {
      EXPECT_EQ(e2e::mask_reached(o.err), kFields + e2e::quota_exceeded("<n>", "45000000")) << k;
      EXPECT_EQ(e2e::read_file(dir.path() + "/r.txt"), "old\n") << k;
      EXPECT_EQ(others(dir.path(), {"r.txt", "m.txt"}), Strings{}) << k;
      continue;
    }
    EXPECT_EQ(o.status, 0) << k << ": " << o.err;
    EXPECT_EQ(o.err, kFields) << k;
    EXPECT_EQ(e2e::without_date_and_memory(e2e::read_file(dir.path() + "/r.txt")), expected.result) << k;
  }
}

// ---------------------------------------------------------------------------
// Temporary reports

const char *const kData = "id status m1 m2\n1 a 1/2 1/1\n2 c 2/2 1/2\n3 a 1/2 1/1\n";

// The message of a report whose folder takes no temporary file.
std::string no_temp_file(const std::string &report, const std::string &name, const std::string &folder,
                         const std::string &reason) {
  return "Couldn't open " + report + " " + name + " for writing: no temporary file can be made in its folder " +
         folder + " (" + reason + "), where the report is written until complete: the folder needs write access " +
         "and room for a file; or give another output name\n";
}

// A folder the user cannot write, an earlier report in it that the user
// could write in place: the run stops before reading the data, and the
// report stays as it was.
TEST(TemporaryReportsE2E, FolderWithoutWriteAccessStopsTheRunBeforeTheAnalysis) {
  const bool root = geteuid() == 0;
  struct Case {
    Strings args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-R", "ro/r.txt", "-L", "-"}, no_temp_file("result file", "ro/r.txt", "ro", "Permission denied")},
      {{"-R", "-", "-L", "ro/l.txt"}, no_temp_file("pattern list file", "ro/l.txt", "ro", "Permission denied")},
  };
  for (const Case &c : cases) {
    const e2e::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    write_file(dir.path() + "/d.txt", kData);
    fs::create_directory(dir.path() + "/ro");
    write_file(dir.path() + "/ro/r.txt", "old\n");
    fs::permissions(dir.path() + "/ro/r.txt", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                                  fs::perms::others_exec));
    fs::permissions(dir.path() + "/ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    Strings args = {"-x", "1", "-l", "2", "-M", "+"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("d.txt");
    const Outcome o = run_child({dir.path(), args, root ? fresh_user() : -1});
    EXPECT_EQ(o.err, c.err) << c.args[1];
    EXPECT_EQ(o.out, "") << c.args[1];
    EXPECT_EQ(o.status, 255) << c.args[1];
    EXPECT_EQ(e2e::read_file(dir.path() + "/ro/r.txt"), "old\n") << c.args[1];
    EXPECT_EQ(others(dir.path() + "/ro", {"r.txt"}), Strings{}) << c.args[1];
  }
}

// Enters a mount namespace of its own (and, for a user other than root, a
// user namespace, in which the user may mount), whose mounts no other
// process sees.
bool enter_mount_namespace() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto put = [](const char *file, const std::string &text) {
      const int fd = open(file, O_WRONLY);
      const bool put = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return put;
    };
    if (!put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A file system without a free inode, an earlier report on it: the run
// stops before reading the data, and the report stays as it was. The
// file system is a small tmpfs in a mount namespace of the child's own.
TEST(TemporaryReportsE2E, FileSystemWithoutAFreeInodeStopsTheRunBeforeTheAnalysis) {
  const e2e::TempDir dir;
  write_file(dir.path() + "/d.txt", kData);
  fs::create_directory(dir.path() + "/full");
  const std::string full = dir.path() + "/full";
  const auto r = child::run([&] {
    if (!enter_mount_namespace() || mount("fenrog-test", full.c_str(), "tmpfs", 0, "nr_inodes=8,size=1m") != 0)
      _exit(SKIPPED);
    child::Mismatches m;
    write_file(full + "/r.txt", "old\n");
    int made = 0;
    for (; made < 100; ++made) {
      const int fd = open((full + "/f" + std::to_string(made)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) break;
      close(fd);
    }
    m.check("inodes left", made < 100, true);
    const Outcome o = run_child({full, {"-x", "1", "-l", "2", "-M", "+", "-R", "r.txt", "-L", "-", dir.path() + "/d.txt"}});
    m.check("err", o.err, no_temp_file("result file", "r.txt", ".", "No space left on device"));
    m.check("status", o.status, 255);
    m.check("r.txt", e2e::read_file(full + "/r.txt"), std::string("old\n"));
    m.finish();
  });
  if (r.status == SKIPPED) GTEST_SKIP() << "no mount namespace of its own for the test, to mount a tmpfs in";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A replaced report keeps its owner and group (as root, a user and group
// that are not the runner's), and its permissions without the
// set-user-ID, set-group-ID and sticky bits.
TEST(TemporaryReportsE2E, ReplacedReportKeepsItsOwnerAndGroupButNoSetIdBit) {
  const bool root = geteuid() == 0;
  const e2e::TempDir dir;
  write_file(dir.path() + "/d.txt", kData);
  const std::string report = dir.path() + "/r.txt";
  write_file(report, "old\n");
  const uid_t owner = root ? static_cast<uid_t>(fresh_user()) : geteuid();
  const gid_t group = root ? static_cast<gid_t>(fresh_user() + 1) : getegid();
  ASSERT_EQ(chown(report.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(report.c_str(), 07754), 0);
  const Outcome o = run_child({dir.path(), {"-x", "1", "-l", "2", "-M", "+", "-R", "r.txt", "-L", "-", "d.txt"}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(e2e::read_file(report).find("SCORES AND P VALUES"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(report.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, 0754u);
}

}  // namespace
