/*
 * Builds the text of a run's log and lets a run stopped by an exception still leave one. The
 * RunLog constructor keeps the quoted command line, and start writes the head and sets the stream
 * that data_read, parts_read and end append to, so it has to come first; without a stream they
 * write nothing. keep_log hands whatever stopped the run to publish_log as a RunEnd, which starts
 * a log if none was started, writes the end and then finishes the log's output, before the
 * exception goes on.
 */
#include "run/run_log.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "base/fingerprint.h"
#include "base/version.h"
#include "config/options.h"
#include "run/outputs.h"
#include "run/part.h"

namespace {

// strchr also matches the terminator of its string, so a zero byte would pass; append_word stops
// before it.
bool shell_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("_@%+=:,./-", c) != nullptr;
}

// Picks the plainest form that a shell reads back as the same bytes: bare, single-quoted, or
// $'...'. An empty word is not safe but counts as printable, so it becomes '' and keeps its place
// among the arguments. Bytes from 0x80 up count as printable here, so a UTF-8 name without control
// bytes stays readable within single quotes.
void append_word(AccountedString &text, const char *word) {
  const auto *p = reinterpret_cast<const unsigned char *>(word);
  bool safe = *p != '\0';
  bool printable_only = true;
  for (const unsigned char *q = p; *q != '\0'; ++q) {
    safe = safe && shell_safe(*q);
    printable_only = printable_only && *q >= 0x20 && *q != 0x7F;
  }
  if (safe) {
    text += word;
    return;
  }
  if (printable_only) {
    text += '\'';
    for (const unsigned char *q = p; *q != '\0'; ++q) {
      // Nothing can be escaped within single quotes, so a quote closes them, adds \' and opens
      // them again: it's becomes 'it'\''s'.
      if (*q == '\'')
        text += "'\\''";
      else
        text += static_cast<char>(*q);
    }
    text += '\'';
    return;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  text += "$'";
  for (const unsigned char *q = p; *q != '\0'; ++q) {
    // Quote and backslash are special within $'...', so they go out as hex too (\x27 and \x5c), as
    // does each byte outside 0x20 to 0x7E: a newline becomes \x0a.
    if (*q >= 0x20 && *q < 0x7F && *q != '\'' && *q != '\\') {
      text += static_cast<char>(*q);
      continue;
    }
    text += "\\x";
    text += HEX[*q >> 4];
    text += HEX[*q & 0xF];
  }
  text += '\'';
}

// The outputs a log lists, by the names it gives them.
struct Listed {
  const char *what;
  const Output OutputSettings::*output;
};
constexpr Listed LISTED[] = {
    {"results", &OutputSettings::rfile},
    {"null distributions", &OutputSettings::nfile},
    {"pattern list", &OutputSettings::lfile},
    {"results table", &OutputSettings::rtfile},
    {"pattern table", &OutputSettings::ptfile},
    {"plot", &OutputSettings::gfile},
    {"messages", &OutputSettings::mfile},
    {"log", &OutputSettings::logfile},
};

AccountedString destination(const Output &o, const char *standard) {
  if (o.to_file()) return AccountedString(printable(o.name).c_str());
  return o.to_standard() ? standard : "none";
}

double seconds_of(const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// The end of the log of a run that stopped, published.
void publish_log(Outputs &outputs, RunLog &log, const ReadFiles &read, const Settings &s, const RunEnd &stop) {
  try {
    // A stop before start() leaves no head, so the log is opened and its head written now, ahead
    // of the end.
    if (!log.started()) {
      outputs.open_log_alone(read);
      log.start(outputs.log(), s);
    }
    if (outputs.log() == nullptr) return;
    log.end(&stop);
    outputs.finish(Channel::log);
  } catch (...) {
    // A log that cannot be written is lost; the stop's own message stays.
  }
}

}  // namespace

AccountedString shell_words(int argc, char *const *argv) {
  AccountedString text;
  for (int k = 0; k < argc; ++k) {
    if (k > 0) text += ' ';
    append_word(text, argv[k]);
  }
  return text;
}

RunLog::RunLog(int argc, char **argv, const char *program) {
  // The scan begins after argv[0] and takes either spelling, "--out PREFIX" or "--out=PREFIX".
  // With no match command_line_ stays empty.
  for (int k = 1; k < argc; ++k)
    if (strcmp(argv[k], "--out") == 0 || strncmp(argv[k], "--out=", 6) == 0) {
      if (program != nullptr) (command_line_ = program) += ' ';
      command_line_ += shell_words(argc, argv);
      return;
    }
}

// Ends the line itself, so formats carry no newline of their own.
void RunLog::line(const char *format, ...) {
  if (log_ == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(log_, format, args);
  va_end(args);
  fputc('\n', log_);
}

void RunLog::start(FILE *log, const Settings &settings) {
  // Set even when there is no stream: it records that the choice was made, so publish_log does not
  // try to open a log again.
  started_ = true;
  log_ = log;
  if (log_ == nullptr) return;
  line("fenrog %s", FENROG_VERSION);
  line("Command line:");
  line("  %s", command_line_.c_str());
  // With a null buffer the C library allocates one of the size needed; on failure the pointer is
  // null, which free() accepts.
  char *folder = getcwd(nullptr, 0);
  line("Working folder: %s", folder != nullptr ? printable(folder).c_str() : "(unknown)");
  free(folder);  // the C library's block, not an accounted one
  char when[64];
  // The time is that of the RunLog's construction, not of this call. strftime returns 0 when the
  // text does not fit and leaves the buffer unspecified, so nothing is printed from it then.
  line("Start: %s", strftime(when, sizeof when, "%c", localtime(&start_time_)) > 0 ? when : "");
  line("Outputs:");
  const OutputSettings &out = settings.output;
  for (const Listed &l : LISTED) {
    const Output &o = out.*l.output;
    if (o.on()) line("  %-20s %s", l.what, destination(o, l.output == &OutputSettings::mfile ? "standard error" : "standard output").c_str());
  }
  if (settings.part_run()) line("  %-20s %s", "part", printable(settings.shard.pfile.name).c_str());
  // An empty line goes through "%s" because the format attribute makes compilers warn about an
  // empty format string.
  line("%s", "");
}

void RunLog::data_read(const Settings &settings, const Dataset &data) {
  if (log_ == nullptr) return;
  line("Settings (as the data set resolved them; \\- stands for none):");
  AccountedString text;
  for (const SettingRow *row : recorded_rows()) {
    // Assignment, not appending: it drops the previous row's text.
    text = "  ";
    text += row->name;
    text += ' ';
    append_setting(text, *row, settings);
    line("%s", text.c_str());
  }
  line("  threads %ld (0: every core the process may use)", static_cast<long>(settings.permutation.threads));
  line("  memory_quota %lu", static_cast<unsigned long>(settings.output.mem_abort_level));
  line("Inputs (size in bytes, fingerprint):");
  for (const DataInput &d : data.inputs())
    line("  %s %llu %016llx", printable(d.name).c_str(), static_cast<unsigned long long>(d.size),
         static_cast<unsigned long long>(d.fingerprint));
  line("Individuals: %ld kept (%ld affected, %ld controls)", static_cast<long>(data.ngenos),
       static_cast<long>(data.naff), static_cast<long>(data.nctr));
  // Markers are numbered from 0 inside and from 1 in the log. The range's end is one past its last
  // marker, which is already that marker's number from 1: first 0 and end 100 print as "1 to 100".
  line("Markers: %ld in the data set, %ld reported by this run (%ld to %ld)", static_cast<long>(data.nmarkers),
       static_cast<long>(data.ranges.reported.size()), static_cast<long>(data.ranges.reported.first) + 1,
       static_cast<long>(data.ranges.reported.end));
  line("%s", "");
}

void RunLog::parts_read(const AccountedVector<const char *> &names) {
  if (log_ == nullptr) return;
  line("Parts (size in bytes, fingerprint):");
  // Each part is read again in blocks of 16384 bytes, so its size does not matter for memory. A
  // part that cannot be opened gets no line, and the others are still listed.
  for (const char *name : names) {
    Fingerprint content;
    FILE *f = fopen(name, "rb");
    if (f == nullptr) continue;
    char block[1 << 14];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) content.add(block, n);
    fclose(f);
    line("  %s %llu %016llx", printable(name).c_str(), static_cast<unsigned long long>(content.size()),
         static_cast<unsigned long long>(content.value()));
  }
  line("%s", "");
}

void RunLog::end(const RunEnd *stop) {
  if (log_ == nullptr) return;
  // The steady clock keeps the duration right when the system's clock is set during the run; the
  // calendar time is used only for the Start and End lines.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Zeroed first, so that a failing getrusage gives zeros rather than garbage.
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  const double user = seconds_of(usage.ru_utime);
  const double system = seconds_of(usage.ru_stime);
  line("%s", "");
  if (stop != nullptr) {
    line("The run stopped:");
    // Written with fputs because the text brings its own newline, as those of unexpected_fault do,
    // and line() would add a second.
    fputs(stop->text().c_str(), log_);
  }
  const time_t now = time(nullptr);
  char when[64];
  line("End: %s", strftime(when, sizeof when, "%c", localtime(&now)) > 0 ? when : "");
  line("Wall time: %.3f s", wall);
  line("CPU time: %.3f s (user %.3f s, system %.3f s)", user + system, user, system);
  // Linux gives ru_maxrss in units of 1024 bytes, hence the factor: 2048 becomes 2097152 bytes.
  line("Peak memory: %llu bytes accounted, %llu bytes resident (largest resident set of the process)",
       static_cast<unsigned long long>(mem_max_consumption), static_cast<unsigned long long>(usage.ru_maxrss) * 1024);
  // Only the low eight bits of a status reach the parent process, so -1 is logged as 255.
  line("Exit status: %d", stop != nullptr ? (stop->status() & 0xFF) : 0);
}

// The message of an exception that is not the end of a run.
std::string unexpected_fault(const std::exception_ptr &fault) {
  // Rethrowing is the way to learn the type behind an exception_ptr; `fault` must not be null.
  // bad_alloc derives from std::exception, so its handler has to come first.
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc &) {
    return "Out of memory\n";
  } catch (const std::exception &e) {
    return std::string("Unexpected fault: ") + e.what() + "\n";
  } catch (...) {
  }
  return "Unexpected fault\n";
}

// A run that stopped early still leaves its log, which ends with the
// message of the stop, when the log's name is known (the command line was
// read): a log opened at the start, or else one opened now. The stop goes
// on as it came, whatever becomes of the log.
void keep_log(Outputs &outputs, RunLog &log, const ReadFiles &read, const Settings &s) {
  // Non-null only while an exception is being handled, which is why this has to be called from
  // within a handler.
  const std::exception_ptr fault = std::current_exception();
  try {
    std::rethrow_exception(fault);
  } catch (const RunEnd &stop) {
    // A RunEnd with status 0 is no failure, so no stop is written for it.
    if (stop.status() != 0) publish_log(outputs, log, read, s, stop);
    throw;
  } catch (...) {
    // The RunEnd made here serves the log only; the bare throw passes on the original exception
    // with its own type.
    publish_log(outputs, log, read, s, RunEnd(unexpected_fault(fault), EXIT_ERROR));
    throw;
  }
}
