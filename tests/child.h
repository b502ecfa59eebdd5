// Runs a piece of code in a forked child of the test process, so that it
// may change process-wide state or end the process, and captures its
// standard error and exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/settings.h"
#include "input/alleles.h"
#include "input/dataset.h"

namespace child {

struct Result {
  int status = -1;  // exit status as the shell sees it, -1 if killed
  std::string err;
};

// Runs body and does with an early end of the run what the program's
// entry does: writes its text and gives its exit status (0 otherwise).
template <typename Body>
int ending(Body body) {
  try {
    body();
  } catch (const RunEnd &end) {
    fputs(end.text().c_str(), end.stream() == RunEnd::Stream::standard_output ? stdout : stderr);
    return end.status() & 0xFF;
  }
  return 0;
}

template <typename Body>
Result run(Body body) {
  fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    const int status = ending(body);
    fflush(nullptr);
    _exit(status);
  }
  close(fds[1]);
  Result r;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}

// Writable argument vector with the program name in front.
class Args {
 public:
  explicit Args(const std::vector<std::string> &args) : texts_{"fenrog"} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (auto &t : texts_) ptrs_.push_back(t.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts_.size()); }
  char **argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char *> ptrs_;
};

// Collects mismatches in the child; reported on its standard error.
class Mismatches {
 public:
  template <typename T>
  void check(const char *name, const T &actual, const T &expected) {
    if (!(actual == expected)) out_ << name << ": got " << actual << ", expected " << expected << "\n";
  }
  void check_text(const char *name, const char *actual, const char *expected) {
    const std::string a = actual != nullptr ? actual : "<none>";
    const std::string e = expected != nullptr ? expected : "<none>";
    check(name, a, e);
  }
  // Writes the mismatches and ends the child: status 0 if there were none.
  [[noreturn]] void finish() {
    const std::string s = out_.str();
    fputs(s.c_str(), stderr);
    fflush(stderr);
    _exit(s.empty() ? 0 : 1);
  }

 private:
  std::ostringstream out_;
};

}  // namespace child
