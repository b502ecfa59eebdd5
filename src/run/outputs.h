// The output channels of a run: the reports, the tables, the plot, the
// messages and a part. Their files are checked against the run's inputs
// and against each other before any is opened; a named report that is (or
// will be) a regular file is written to a temporary file in the same
// folder (unnamed where the file system allows, so that even a killed
// process leaves none) and put in place when it is complete, so that a run
// that stops early, or is killed, leaves the previous file as it was;
// every write is checked. A named output whose name ends in ".gz" is
// written gzip-compressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <thread>

#include "base/files.h"
#include "base/memory.h"
#include "config/settings.h"
#include "run/progress.h"

enum class Channel { pattern_list, results, null_distributions, messages, results_table, pattern_table, plot, part, log };
constexpr size_t NCHANNELS = 9;

class LaterWrites;

class Outputs {
 public:
  // The channels of the settings' destinations (read as they are when the
  // channels are opened), each on its standard stream (standard error for
  // the messages) until then.
  explicit Outputs(const Settings &settings);
  // A run that stopped early: the outputs written so far are closed and the
  // temporary files removed, so the files they would have replaced stay as
  // they were.
  ~Outputs();
  Outputs(const Outputs &) = delete;
  Outputs &operator=(const Outputs &) = delete;

  FILE *stream(Channel c) const;
  // The message channel, or nullptr when messages are suppressed; and the
  // end of a progress message redrawn in place (a carriage return on
  // standard error, a newline in a message file). While the run log is
  // open, what the messages and standard error get goes to it as well.
  FILE *messages() const;
  // The run log, or nullptr when there is none (or no longer one).
  FILE *log() const;
  char message_end() const;
  // Where the progress goes, and in which form: the message channel's
  // --progress choice, automatic being redrawn on a terminal and one entry
  // per percent on a file or a pipe.
  ProgressSinks progress_sinks() const;

  // Refuses an output that is a file the run reads (the data set's files,
  // the parameter files in `read`), and two outputs on one file (standard
  // streams included, by device and inode).
  void check(const ReadFiles &read) const;
  // Refuses an output on the file `input` (a file the run reads that the
  // data set does not name, such as a part of a merge), with `message` (a
  // format for the output's name).
  void check_against(const FileIdentity &input, const char *message) const;
  // Opens the named outputs of the channels in use, the log first; a
  // report whose folder takes no temporary file stops the run.
  void open();
  // Opens the log alone, for a run that stopped before its outputs were
  // opened: unless it would be a file the run reads or another output's
  // (then there is none).
  void open_log_alone(const ReadFiles &read);
  // Stops the run with a write error if the channel's writes have failed.
  void check(Channel c) const;
  // Writes the text to the channel and takes it (the text is left empty):
  // to a named file through a thread of its own, in order, so that the
  // caller goes on meanwhile. A failed write shows at a later check of the
  // channel, at the latest when it is finished, which waits for every
  // write.
  void write_later(Channel c, AccountedString &text);
  // The channel's report is complete: flushed, checked, closed and, for a
  // temporary file, renamed into place (a standard stream is only flushed
  // and checked).
  void finish(Channel c);
  // The reports of several channels finished at once: each reaches the
  // disk beside the others, then they are put in place in the order
  // given, and the first whose writes failed stops the run, as if each
  // had been finished in turn (the message channel and the log are
  // finished alone).
  void finish(std::initializer_list<Channel> channels);
  // Starts the reports of these channels, complete, on their way to the
  // disk, each on a thread of its own, while the run goes on; finishing
  // them later waits for that and puts them in place. A report on a
  // standard stream waits for its finish.
  void settle_apart(std::initializer_list<Channel> channels);
  // Closes the named outputs and removes the temporary files (the end of a
  // run that stopped early).
  void abandon();

  // A channel's file and its state.
  struct File {
    const Output *output = nullptr;  // the destination, in the run's settings
    FILE *stream = nullptr;
    // Of a gzip-compressed output (a name ending in ".gz"): the file under
    // the compressing stream.
    FILE *file = nullptr;
    int index = 0;  // the channel's number
    bool to_stderr = false;  // the standard stream is standard error
    const char *open_failure = nullptr;
    bool line_buffered = false;
    // A report, written through a temporary file; the message file is
    // written directly, so that its progress can be followed.
    bool report = false;
    // While a temporary file is written: the name it replaces (links
    // resolved) and, for a named one, its name, both in the name pool. An
    // unnamed file (O_TMPFILE) has a name only while it is published.
    const char *target = nullptr;
    const char *temp = nullptr;
    bool unnamed = false;
    // The thread that writes the texts given to write_later, if started,
    // and whether none could be started.
    LaterWrites *later = nullptr;
    bool later_refused = false;
    // The thread that closes the large file the report replaced.
    std::thread closer;
    // The thread that takes the report to the disk ahead of its finish,
    // and whether that succeeded.
    std::thread settler;
    bool settled = false;
  };

 private:
  File &file(Channel c) { return files_[static_cast<size_t>(c)]; }
  const File &file(Channel c) const { return files_[static_cast<size_t>(c)]; }
  // The copies to the log: the message channel through a stream of its
  // own, standard error by standing in for it until the log is finished.
  void start_log_copies();
  void end_log_copies();

  const Settings &settings_;
  std::array<File, NCHANNELS> files_;
  FILE *message_copies_ = nullptr;
  FILE *error_copies_ = nullptr;
  FILE *standard_error_ = nullptr;  // the stream that error_copies_ stands in for
};
