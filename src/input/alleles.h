// Allele codes: the text layouts' alleles as 16-bit codes (numbers 1 to
// 32767, and lettered alleles of one or two characters), the missing
// allele 0 and the wildcard of a pattern.
#pragma once

#include <cstdint>

using allele_t = uint16_t;
constexpr allele_t ALLELE_MISSING = 0;
constexpr allele_t ALLELE_INVALID = 0xFFFE;
constexpr allele_t ALLELE_WILDCARD = 0xFFFF;

// The code of an allele text, or ALLELE_INVALID.
allele_t asc_to_allele(const char *text);
// The text of an allele as a value: the text of a code of the text
// layouts, or a text kept elsewhere (an allele of a marker's own); valid
// as long as the value (and that text).
class AlleleText {
 public:
  AlleleText() = default;
  explicit AlleleText(const char *kept) : kept_(kept) {}
  const char *c_str() const { return kept_ != nullptr ? kept_ : own_; }
  operator const char *() const { return c_str(); }

 private:
  friend AlleleText allele_to_asc(allele_t code);
  char own_[8] = {};
  const char *kept_ = nullptr;
};

// The text of a code (the wildcard "*" included).
AlleleText allele_to_asc(allele_t code);
// The length of that text.
int allele_length(allele_t code);
