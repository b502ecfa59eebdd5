// Messages and their context: where in its input the program was when it
// stopped (a file and line, the command line, or nowhere), the end of a
// run as a value, and the escaping of unprintable bytes. The context is
// the one thing every layer shares, so it is process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

enum class Context { input_file, command_line, parameter_file, none };

// Where messages say the program is: the kind, the file, the line of it.
// set_context (base/names.h) sets the kind and the file. The line is the
// thread's own, so that threads reading parts of one file each name the
// line they are at (a new thread starts at line 0).
extern Context context;
extern const char *context_filename;
extern thread_local constinit int32_t line;

// The end of a run before its normal end: an error, an internal
// consistency failure, or the help and version texts. It carries the
// complete text for its stream and the exit status; the program's entry
// (run_fenrog) releases what the run holds, writes the text and returns
// the status. Thrown by value, caught by const reference.
class RunEnd {
 public:
  enum class Stream { standard_error, standard_output };
  RunEnd(std::string text, int status, Stream stream = Stream::standard_error)
      : text_(std::move(text)), status_(status), stream_(stream) {}
  const std::string &text() const { return text_; }
  int status() const { return status_; }
  Stream stream() const { return stream_; }

 private:
  // The only text of the program outside the accounted allocator: it must
  // outlive the run's memory and cannot be refused by the quota it reports.
  std::string text_;
  int status_;
  Stream stream_;
};

// Exit status of an error.
constexpr int EXIT_ERROR = 255;

// A text as messages show it: bytes that are not printable (control bytes,
// and bytes that are no well-formed UTF-8 of a printable character) are
// written as \xHH.
std::string printable(const char *text);

// Ends the run with the message after the context line.
[[noreturn]] void error_msg(const char *message);
// The same with `text` (shown printable) in place of the format's %s.
[[noreturn]] void error_msg2(const char *format, const char *text);

// Ends the run with a consistency-check message (a constant printf format
// of the program), written without a context line, and the negated number
// of its characters as exit status.
[[noreturn]] void internal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
