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
// The text of a code, valid until the next call.
const char *allele_to_asc(allele_t code);
// The length of that text.
int allele_length(allele_t code);
