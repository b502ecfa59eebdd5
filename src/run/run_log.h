// The run log (--out PREFIX: PREFIX.log), as a PLINK user expects one:
// the program and its version, the command line as it can be pasted back
// into a shell, the working folder and the start; the outputs; then, as
// the run goes, every message and everything written to standard error
// (what the readers report of the samples and markers they keep and leave
// out, the warnings), the settings as the data set resolved them, each
// input with its size and fingerprint, the counts, one progress line per
// completed percent of each phase; and at the end the wall and CPU time,
// the peak of the accounted memory and the process's largest resident
// size, and how the run ended (with the error of a run that stopped).
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "base/error.h"
#include "base/memory.h"
#include "config/settings.h"
#include "input/dataset.h"

class Outputs;
class ReadFiles;

// The command line as a shell reads it back: each argument as it is when
// it holds only characters that the shell leaves alone, else in single
// quotes ($'...' with \xHH for bytes that are not printable).
AccountedString shell_words(int argc, char *const *argv);

class RunLog {
 public:
  // The run of the command line argv starts; the command line is taken
  // as it is now, before its reading splits lists in place (only when it
  // names an --out: a run without one takes no memory for its log).
  // A merge's argv starts at the word "merge": `program` goes before it.
  RunLog(int argc, char **argv, const char *program = nullptr);

  // The log is open on `log` (nullptr: the run has none): the head, and
  // the outputs of the settings.
  void start(FILE *log, const Settings &settings);
  bool started() const { return started_; }
  // The data set is read and the settings resolved: the settings, the
  // inputs and the counts.
  void data_read(const Settings &settings, const Dataset &data);
  // The part files a merge read, with their sizes and fingerprints.
  void parts_read(const AccountedVector<const char *> &names);
  // The end of the run, with the end of a run that stopped early
  // (nullptr: none): the times, the memory and the exit status.
  void end(const RunEnd *stop);

 private:
  void line(const char *format, ...) __attribute__((format(printf, 2, 3)));

  FILE *log_ = nullptr;
  bool started_ = false;
  AccountedString command_line_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  const time_t start_time_ = time(nullptr);
};

// The message of an exception that is not the end of a run.
std::string unexpected_fault(const std::exception_ptr &fault);

// In the handler of what stopped a run (after the outputs of `outputs`
// were made from `s`): the run's log is kept, ending with the message of
// the stop, when its name is known (the command line was read): the log
// opened at the start, or else one opened now (unless it would be a file
// the run reads, in `read`, or another output's). Then the stop goes on as
// it came, whatever becomes of the log.
[[noreturn]] void keep_log(Outputs &outputs, RunLog &log, const ReadFiles &read, const Settings &s);
