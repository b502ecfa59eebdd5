/*
 * Turns finished markers into progress text for the message channel and the run log. A caller
 * reports a marker through marker or permutations; both first write a log line if the marker
 * completes a percent, then choose the channel's form by the sinks' style. Counts, percentages and
 * remaining time come from the marker's index, not from the number of calls, so markers are
 * expected in ascending order. Times run from the object's construction, and finish comes last.
 * The redraw state has no lock, so calls must not overlap.
 */
#include "run/progress.h"

#include <charconv>
#include <cmath>

namespace {

void append_decimal(AccountedString &text, long value) {
  // Room for a 64-bit value with its sign; to_chars writes no terminator, so the end it returns
  // bounds the append.
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Holds for 0 to 99 only: a larger value would give a first character past '9'.
void append_two_digits(AccountedString &text, long value) {
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

// "at marker i+1/n".
AccountedString at_marker(int32_t i, int32_t nmarkers) {
  AccountedString at("at marker ");
  append_decimal(at, static_cast<long>(i) + 1);
  at += '/';
  append_decimal(at, static_cast<long>(nmarkers));
  return at;
}

void append_permutations_done(AccountedString &text, const AccountedString &at, int32_t done, int32_t npermu) {
  text += at;
  text += ", ";
  append_decimal(text, static_cast<long>(done));
  text += '/';
  append_decimal(text, static_cast<long>(npermu));
  text += " permutations completed";
}

void put(FILE *f, const AccountedString &text) { fwrite(text.data(), 1, text.size(), f); }

constexpr double REDRAW_INTERVAL = 0.1;  // seconds between redraws on a terminal

}  // namespace

// Rounds to whole seconds before splitting, so 3599.6 becomes 1:00:00 and not 59:60. A negative,
// infinite or NaN time gives 0:00.
AccountedString duration_text(double seconds) {
  const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  AccountedString text;
  const long hours = total / 3600;
  if (hours > 0) {
    append_decimal(text, hours);
    text += ':';
    append_two_digits(text, total / 60 % 60);
  } else {
    append_decimal(text, total / 60);
  }
  text += ':';
  append_two_digits(text, total % 60);
  return text;
}

Progress::Progress(const ProgressSinks &sinks, ProgressPhase phase, int32_t first, int32_t end, int32_t nmarkers,
                   bool on_channel)
    : sinks_(sinks), phase_(phase), first_(first), end_(end), nmarkers_(nmarkers), on_channel_(on_channel) {}

// Rounds down, in 64 bits so that the product cannot overflow; an empty phase counts as complete.
int32_t Progress::percent(int32_t done) const {
  const int64_t total = end_ - first_;
  return total > 0 ? static_cast<int32_t>(int64_t{100} * done / total) : 100;
}

// True when marker i lifts the rounded-down percentage. Of 250 markers, the third does (300/250 =
// 1 against 200/250 = 0); of 3 markers, each does (33, 66, 100).
bool Progress::completes_percent(int32_t i) const {
  const int32_t done = i - first_ + 1;
  return percent(done) > percent(done - 1);
}

double Progress::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::marker(int32_t i) {
  // Comes before the channel's checks, so the log gets its lines even when the channel is
  // suppressed.
  if (completes_percent(i)) log_line(i);
  if (sinks_.channel == nullptr || !on_channel_) return;
  // The pattern list's updates are redrawn in place wherever they go.
  const char listing_end = phase_ == ProgressPhase::listing ? '\r' : '\n';
  switch (sinks_.style) {
    case ProgressStyle::every:
      fprintf(sinks_.channel, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(nmarkers_),
              phase_ == ProgressPhase::listing ? '\r' : sinks_.end);
      break;
    case ProgressStyle::percent:
      if (completes_percent(i))
        fprintf(sinks_.channel, "at marker %ld/%ld%c", static_cast<long>(i) + 1, static_cast<long>(nmarkers_),
                listing_end);
      break;
    case ProgressStyle::redraw:
      draw(at_marker(i, nmarkers_), i);
      break;
    case ProgressStyle::none:
      break;
  }
}

// A marker's updates differ in their counts only; they are made in one text
// and written a block at a time.
void Progress::every_permutation(const AccountedString &at, int32_t npermu) {
  // Characters gathered before a write; the text may pass this by one update.
  constexpr size_t BLOCK = 1 << 16;
  const char end = sinks_.end;
  AccountedString text = at;
  text += ", processing permutations...";
  text += end;
  const auto completed = [&](int32_t done) {
    append_permutations_done(text, at, done, npermu);
    text += end;
    if (text.size() < BLOCK) return;
    put(sinks_.channel, text);
    text.clear();
  };
  // With 2500 permutations the counts are 1000, 2000 and, from the line after the loop, 2500; with
  // 2000 the loop already ends on the total.
  for (int32_t done = 1000; done <= npermu; done += 1000) completed(done);
  if (npermu % 1000 != 0) completed(npermu);
  // Blanks the last update left on the line and returns to its start, so that shorter text written
  // next shows no remains.
  if (end == '\r') text.append(60, ' ') += '\r';
  put(sinks_.channel, text);
}

void Progress::permutations(int32_t i, int32_t npermu) {
  if (completes_percent(i)) log_line(i);
  if (sinks_.channel == nullptr) return;
  const AccountedString at = at_marker(i, nmarkers_);
  switch (sinks_.style) {
    case ProgressStyle::every:
      every_permutation(at, npermu);
      break;
    case ProgressStyle::percent:
      if (completes_percent(i)) {
        AccountedString text = at;
        text += ", processing permutations...\n";
        append_permutations_done(text, at, npermu, npermu);
        text += '\n';
        put(sinks_.channel, text);
      }
      break;
    case ProgressStyle::redraw: {
      AccountedString text;
      append_permutations_done(text, at, npermu, npermu);
      draw(text, i);
      break;
    }
    case ProgressStyle::none:
      break;
  }
}

// Redraws the terminal's line with the times, over the whole of the line
// drawn before; the phase's last marker is always drawn.
void Progress::draw(const AccountedString &text, int32_t i) {
  const double now = elapsed();
  // A negative last_drawn_ means nothing is drawn yet, so the first update skips the interval
  // check.
  if (i + 1 < end_ && last_drawn_ >= 0 && now - last_drawn_ < REDRAW_INTERVAL) return;
  last_drawn_ = now;
  const int32_t done = i - first_ + 1;
  AccountedString line = text;
  line += ", ";
  line += duration_text(now);
  line += " elapsed";
  if (done < end_ - first_) {
    line += ", ETA ";
    // Assumes the remaining markers take the average time so far: 25 of 100 done in 30 s leaves 30
    // * 75 / 25 = 90 s, shown as 1:30. done is at least 1 for a marker of the phase, so the
    // division is sound.
    line += duration_text(now * (end_ - first_ - done) / done);
  }
  const size_t length = line.size();
  if (length < drawn_length_) line.append(drawn_length_ - length, ' ');
  // Kept without the padding: the spaces have already cleared the older tail, so the next line has
  // only this text to cover.
  drawn_length_ = length;
  line += '\r';
  put(sinks_.channel, line);
}

// Does not limit itself to completed percents; the callers check that first.
void Progress::log_line(int32_t i) {
  if (sinks_.log == nullptr) return;
  const int32_t done = i - first_ + 1;
  const double now = elapsed();
  AccountedString line = at_marker(i, nmarkers_);
  line += " (";
  append_decimal(line, percent(done));
  line += "%), ";
  line += duration_text(now);
  line += " elapsed";
  if (done < end_ - first_) {
    line += ", ETA ";
    line += duration_text(now * (end_ - first_ - done) / done);
  }
  line += '\n';
  put(sinks_.log, line);
}

// Moves past an update that ended in a carriage return, which later output would otherwise
// overwrite.
void Progress::finish() {
  if (sinks_.channel != nullptr && sinks_.style != ProgressStyle::none) fputs("\n", sinks_.channel);
}
