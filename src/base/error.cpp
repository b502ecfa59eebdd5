#include "base/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>


// ---------------------------------------------------------------------------
// Messages and error context

Context context = Context::input_file;
const char *context_filename = nullptr;
thread_local constinit int32_t line = 0;

namespace {

std::string formatted(const char *format, long number, const char *name) {
  const std::string shown = printable(name);
  const int n = snprintf(nullptr, 0, format, shown.c_str(), number);
  std::string text(static_cast<size_t>(n), '\0');
  snprintf(text.data(), text.size() + 1, format, shown.c_str(), number);
  return text;
}

std::string context_line() {
  switch (context) {
    case Context::input_file:
      // Before any file was named there is no location to report.
      if (context_filename != nullptr) return formatted("Input file %s, line %ld:\n", line, context_filename);
      break;
    case Context::parameter_file:
      if (context_filename != nullptr) return formatted("Parameter file %s, line %ld:\n", line, context_filename);
      break;
    case Context::command_line:
      return "Command line:\n";
    case Context::none:
      break;
  }
  return {};
}

// The message is shown with its unprintable bytes escaped, whoever built
// it; a text escaped before stays as it is, and the line breaks between
// the lines of a message stay.
[[noreturn]] void fatal(const std::string &message) {
  std::string shown;
  for (size_t start = 0;;) {
    const size_t end = message.find('\n', start);
    shown += printable(message.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  throw RunEnd(context_line() + shown + "\n", EXIT_ERROR);
}

// Length of the well-formed UTF-8 sequence of a printable character at p,
// or 0 when the bytes there are none.
size_t printable_utf8_length(const unsigned char *p) {
  size_t n;
  uint32_t code;
  if ((p[0] & 0xE0) == 0xC0) {
    n = 2;
    code = p[0] & 0x1Fu;
  } else if ((p[0] & 0xF0) == 0xE0) {
    n = 3;
    code = p[0] & 0x0Fu;
  } else if ((p[0] & 0xF8) == 0xF0) {
    n = 4;
    code = p[0] & 0x07u;
  } else {
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[k] & 0x3Fu);
  }
  static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed = code >= least[n] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  // C1 controls and the byte-order mark are not shown as they are.
  const bool shown = code > 0x9F && code != 0xFEFF;
  return well_formed && shown ? n : 0;
}

}  // namespace

std::string printable(const char *text) {
  std::string shown;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != '\0') {
    if (*p >= 0x20 && *p < 0x7F) {
      shown += static_cast<char>(*p++);
      continue;
    }
    const size_t n = *p >= 0x80 ? printable_utf8_length(p) : 0;
    if (n > 0) {
      shown.append(reinterpret_cast<const char *>(p), n);
      p += n;
      continue;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += digits[*p >> 4];
    shown += digits[*p & 0xF];
    ++p;
  }
  return shown;
}


void error_msg(const char *message) { fatal(message); }

void error_msg2(const char *format, const char *text) {
  const char *placeholder = text != nullptr ? strstr(format, "%s") : nullptr;
  if (placeholder == nullptr) fatal(format);
  std::string message(format, static_cast<size_t>(placeholder - format));
  message += printable(text);
  message += placeholder + 2;
  fatal(message);
}


void internal_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(n), '\0');
  vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  throw RunEnd(std::move(text), -n);
}

