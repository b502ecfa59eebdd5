#include "input/alleles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"

// ---------------------------------------------------------------------------
// Allele codes

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr allele_t LETTERED_BASE = 0x8000;
constexpr int ALLELE_TEXT_SIZE = 6;

}  // namespace

allele_t asc_to_allele(const char *text) {
  const char c1 = text[0];
  if (is_ascii_letter(c1)) {
    const char c2 = text[1];
    // A lettered allele has at most two characters: longer texts would
    // otherwise be merged with every other text of the same first two.
    if (c2 != '\0' && text[2] != '\0') return ALLELE_INVALID;
    if (c2 == '\0' || is_ascii_letter(c2) || is_ascii_digit(c2) || c2 == '+' || c2 == '-')
      return static_cast<allele_t>(LETTERED_BASE + 256 * static_cast<unsigned char>(c1) +
                                   static_cast<unsigned char>(c2));
    return ALLELE_INVALID;
  }
  // Up to five digits, the common case, are read here as strtol reads
  // them; anything else (signs, blanks, longer texts) by strtol itself.
  int32_t digits = 0;
  int32_t number = 0;
  while (digits < 6 && is_ascii_digit(text[digits])) number = 10 * number + (text[digits++] - '0');
  if (digits > 0 && digits < 6 && text[digits] == '\0')
    return number <= 32767 ? static_cast<allele_t>(number) : ALLELE_INVALID;
  char *end;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > 32767)
    return ALLELE_INVALID;
  return static_cast<allele_t>(value);
}

AlleleText allele_to_asc(allele_t code) {
  if (code == ALLELE_INVALID) internal_error("INVALID ALLELE IN PATTERN\n");
  if (code == ALLELE_WILDCARD) return AlleleText("*");
  AlleleText t;
  static_assert(sizeof t.own_ >= ALLELE_TEXT_SIZE);
  if (code >= LETTERED_BASE) {
    const int low = code & 0xFF;
    t.own_[0] = static_cast<char>((code - LETTERED_BASE) / 256);
    t.own_[1] = static_cast<char>(low);
    t.own_[2] = '\0';
    return t;
  }
  snprintf(t.own_, sizeof t.own_, "%u", static_cast<unsigned>(code));
  return t;
}

int allele_length(allele_t code) {
  if (code == ALLELE_WILDCARD) return 1;
  if (code == ALLELE_INVALID) internal_error("INVALID ALLELE\n");
  if (code >= LETTERED_BASE) return (code & 0xFF) != 0 ? 2 : 1;
  int digits = 1;
  for (unsigned v = code; v >= 10; v /= 10) ++digits;
  return digits;
}

