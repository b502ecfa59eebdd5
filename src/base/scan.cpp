/*
 * Cuts a line into blank-separated fields in place and decides whether a text is entirely an
 * integer or a decimal real. The extracting number readers take a field through extract_field and
 * return its text, not its value, so the caller converts it. A cursor runs through successive
 * calls and becomes null once the field returned is the last.
 */
#include "base/scan.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Field scanning

namespace {

// What isspace gives in the C locale, in which the program runs: the
// space and the controls from tab to carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool has_field(const char *text) {
  while (is_space(*text)) ++text;
  return *text != '\0';
}

char *extract_field(char **cursor) {
  char *p = *cursor;
  if (p == nullptr) return nullptr;
  while (*p != '\0' && is_space(*p)) ++p;
  if (*p == '\0') return nullptr;
  char *start = p;
  while (*p != '\0' && !is_space(*p)) ++p;
  if (*p == '\0') {
    *cursor = nullptr;
    return start;
  }
  *p++ = '\0';
  while (*p != '\0' && is_space(*p)) ++p;
  *cursor = *p == '\0' ? nullptr : p;
  return start;
}

// A number out of range still counts as whole: the value is then LONG_MAX or LONG_MIN, and errno,
// cleared first, holds ERANGE.
bool whole_long(const char *text, long *value) {
  char *end;
  errno = 0;
  *value = strtol(text, &end, 10);
  return end != text && *end == '\0';
}

bool decimal_notation(const char *text) {
  const char *p = text;
  while (is_space(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const auto digits = [&p] {
    const char *start = p;
    while (*p >= '0' && *p <= '9') ++p;
    return p != start;
  };
  const bool whole = digits();
  // A point needs no digits after it if some came before: "5." and ".5" pass, "." does not.
  const bool fraction = *p == '.' && (++p, digits());
  if (!whole && !fraction) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!digits()) return false;
  }
  return *p == '\0';
}

bool whole_decimal(const char *text, double *value) {
  if (!decimal_notation(text)) return false;
  *value = strtod(text, nullptr);
  return std::isfinite(*value);
}

char *extract_long(char **cursor) {
  char *field = extract_field(cursor);
  long value;
  return field != nullptr && whole_long(field, &value) ? field : nullptr;
}

char *extract_double(char **cursor) {
  char *field = extract_field(cursor);
  if (field == nullptr) return nullptr;
  char *end;
  (void)strtod(field, &end);
  return end != field && *end == '\0' ? field : nullptr;
}

