// Progress of a run's marker phases (scoring, listing patterns) on the
// message channel and in the run log. Each sink gets a form of its own:
//  - every: every update as it comes ("at marker i/n" once per marker, and
//    with permutations their count every thousand), each redrawn in place
//    on standard error and a line of its own in a message file;
//  - redraw (a terminal): the update redrawn in place with the time spent
//    and the time still to go, at most ten times a second;
//  - percent (a file or a pipe): the updates of the markers that complete
//    a percent of the phase's markers, so that a phase writes at most a
//    hundred markers' lines however many markers it has;
//  - none.
// The run log takes one line per completed percent, with the times.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "base/memory.h"

enum class ProgressStyle { every, redraw, percent, none };

// Where the progress of a run goes.
struct ProgressSinks {
  FILE *channel = nullptr;  // the message channel itself (nullptr: suppressed)
  ProgressStyle style = ProgressStyle::none;
  char end = '\n';       // the end of an update in place (every): '\r' on standard error
  FILE *log = nullptr;   // the run log (nullptr: none)
};

// What a phase's updates are: the scoring phase's markers, or the pattern
// list's (whose updates end in a carriage return wherever they go).
enum class ProgressPhase { scoring, listing };

// A time as a person reads it: "M:SS", or "H:MM:SS" from an hour on.
AccountedString duration_text(double seconds);

class Progress {
 public:
  // The phase goes over the markers first .. end - 1 of nmarkers (an update
  // names marker i as "i+1/nmarkers"). With `on_channel` false the marker
  // updates stay off the channel (permutation counts and the end of the
  // phase still go there), as when the reports share its terminal.
  Progress(const ProgressSinks &sinks, ProgressPhase phase, int32_t first, int32_t end, int32_t nmarkers,
           bool on_channel = true);
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Marker i is done.
  void marker(int32_t i);
  // Marker i is done with its npermu permutations.
  void permutations(int32_t i, int32_t npermu);
  // The phase is over: the channel's last line ended.
  void finish();

 private:
  bool completes_percent(int32_t i) const;
  int32_t percent(int32_t done) const;
  double elapsed() const;
  void every_permutation(const AccountedString &at, int32_t npermu);
  void draw(const AccountedString &text, int32_t i);
  void log_line(int32_t i);

  const ProgressSinks sinks_;
  const ProgressPhase phase_;
  const int32_t first_;
  const int32_t end_;
  const int32_t nmarkers_;
  const bool on_channel_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double last_drawn_ = -1.0;
  size_t drawn_length_ = 0;
};
