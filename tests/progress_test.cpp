// Progress on the message channel and in the run log: every update, one
// entry per completed percent, a terminal's redrawn line with its times.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e.h"
#include "run/progress.h"

namespace {

using Strings = std::vector<std::string>;

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Progress, DurationsAsAPersonReadsThem) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0:00"}, {0.4, "0:00"}, {59.6, "1:00"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"},
      {3661, "1:01:01"}, {360000, "100:00:00"}, {-3, "0:00"}};
  for (const auto &[seconds, text] : cases) EXPECT_EQ(duration_text(seconds).c_str(), text) << seconds;
}

// The text a phase of n markers (npermu permutations each, 0: none) writes
// to a channel of the given style, and to a log.
struct Written {
  std::string channel;
  std::string log;
};
Written phase_text(ProgressStyle style, ProgressPhase phase, int32_t n, int32_t npermu) {
  char *channel_text = nullptr, *log_text = nullptr;
  size_t channel_size = 0, log_size = 0;
  FILE *channel = open_memstream(&channel_text, &channel_size);
  FILE *log = open_memstream(&log_text, &log_size);
  {
    Progress progress({channel, style, '\n', log}, phase, 0, n, n);
    for (int32_t i = 0; i < n; ++i) npermu > 0 ? progress.permutations(i, npermu) : progress.marker(i);
    progress.finish();
  }
  fclose(channel);
  fclose(log);
  Written w{channel_text, log_text};
  free(channel_text);
  free(log_text);
  return w;
}

TEST(Progress, AFileTakesAtMostAHundredMarkersWhateverTheRun) {
  struct Case {
    int32_t markers;
    int32_t npermu;
    size_t lines;  // on the channel, the closing one included
  };
  const std::vector<Case> cases = {{1, 0, 2}, {7, 0, 8}, {100, 0, 101}, {101, 0, 101}, {1000000, 0, 101},
                                   {3, 5000, 7}, {250000, 100000, 201}};
  for (const Case &c : cases) {
    const Written w = phase_text(ProgressStyle::percent, ProgressPhase::scoring, c.markers, c.npermu);
    EXPECT_EQ(count_of(w.channel, "\n"), c.lines) << c.markers << " " << c.npermu;
    EXPECT_EQ(count_of(w.log, "\n"), std::min<size_t>(c.markers, 100)) << c.markers;
    EXPECT_EQ(w.channel.find('\r'), std::string::npos);
  }
  // The markers that complete a percent: 3, 6, ..., 300 of 300.
  const Written w = phase_text(ProgressStyle::percent, ProgressPhase::scoring, 300, 0);
  EXPECT_EQ(w.channel.substr(0, 42), "at marker 3/300\nat marker 6/300\nat marker ");
  EXPECT_EQ(w.channel.substr(w.channel.rfind("at marker 297")), "at marker 297/300\nat marker 300/300\n\n");
  EXPECT_EQ(w.log.substr(0, w.log.find('\n')), "at marker 3/300 (1%), 0:00 elapsed, ETA 0:00");
  EXPECT_EQ(w.log.substr(w.log.rfind("at marker")), "at marker 300/300 (100%), 0:00 elapsed\n");
  // The pattern list's updates are redrawn in place in a file too.
  const Written list = phase_text(ProgressStyle::percent, ProgressPhase::listing, 300, 0);
  EXPECT_EQ(count_of(list.channel, "\r"), 100u);
  EXPECT_EQ(count_of(list.channel, "\n"), 1u);
}

TEST(Progress, EveryUpdateAndNone) {
  const Written every = phase_text(ProgressStyle::every, ProgressPhase::scoring, 1000, 2500);
  EXPECT_EQ(count_of(every.channel, "\n"), 1000u * 4 + 1);
  EXPECT_EQ(every.channel.substr(0, every.channel.find("2000/2500")),
            "at marker 1/1000, processing permutations...\nat marker 1/1000, 1000/2500 permutations completed\n"
            "at marker 1/1000, ");
  const Written none = phase_text(ProgressStyle::none, ProgressPhase::scoring, 1000, 2500);
  EXPECT_EQ(none.channel, "");
  EXPECT_EQ(count_of(none.log, "\n"), 100u);
}

// ---------------------------------------------------------------------------
// End to end

// Runs fenrog in dir with standard error on a terminal (standard output
// on the null device); returns what the terminal showed.
std::string run_on_terminal(const std::string &dir, const Strings &args, int *status) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(101);
    std::vector<char *> argv = {const_cast<char *>("fenrog")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(FENROG_BIN, argv.data());
    _exit(102);
  }
  std::string shown;
  char buffer[4096];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(n));
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return shown;
}

const Strings RUN = {"-l", "2", "-x", "9", "-p", "30", "-r", "2", "-R", "r.txt", "-L", "l.txt"};

Strings with_data(Strings args) {
  args.push_back(e2e::example("exercise_s300_letters.txt"));
  return args;
}

TEST(ProgressE2E, ATerminalShowsTheTimesAndThePhasesEnd) {
  e2e::TempDir dir;
  int status = -1;
  const std::string shown = run_on_terminal(dir.path(), with_data(RUN), &status);
  ASSERT_EQ(status, 0) << shown;
  // The terminal turns each line feed into a carriage return and a line feed.
  EXPECT_NE(shown.find("Calculating scores and P values\r\nat marker 1/300, 30/30 permutations completed, 0:0"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(" elapsed, ETA "), std::string::npos);
  // The last update has no time to go; the phase's end leaves it shown.
  const size_t last = shown.find("at marker 300/300, 30/30 permutations completed, 0:0");
  ASSERT_NE(last, std::string::npos) << shown;
  const size_t elapsed = shown.find(" elapsed", last) + 8;
  const size_t end = shown.find('\r', elapsed);
  EXPECT_EQ(shown.substr(elapsed, end - elapsed).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(shown.substr(end, 3), "\r\r\n");
  EXPECT_NE(shown.find("Listing patterns\r\nat marker 1/300, 0:0"), std::string::npos);
  EXPECT_EQ(shown.find("processing permutations"), std::string::npos);
}

TEST(ProgressE2E, APipeOrAFileTakesOneEntryPerPercent) {
  struct Case {
    Strings args;
    std::string file;  // the messages, or "" for standard error
    size_t scoring_lines;
  };
  const std::vector<Case> cases = {
      {{}, "", 200},
      {{"-M", "m.txt"}, "m.txt", 200},
      {{"--progress", "all"}, "", 600},
      {{"-M", "m.txt", "--progress", "all"}, "m.txt", 600},
  };
  for (const Case &c : cases) {
    Strings args = RUN;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = e2e::run({with_data(args), {}, {}, {}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string messages = c.file.empty() ? r.err : r.file(c.file);
    const std::string scoring = messages.substr(0, messages.find("Listing patterns"));
    EXPECT_EQ(count_of(scoring, "at marker"), c.scoring_lines) << c.args.size();
    // Reading data, the reader's line on standard error, the phase, its end.
    const size_t others = c.file.empty() ? 4 : 3;
    const bool every_on_stderr = c.file.empty() && c.args.size() == 2;
    EXPECT_EQ(count_of(scoring, "\n"), every_on_stderr ? others : c.scoring_lines + others) << c.args.size();
    const std::string listing = messages.substr(messages.find("Listing patterns"));
    EXPECT_EQ(count_of(listing, "at marker"), c.scoring_lines / 2) << c.args.size();
  }
}

}  // namespace
