/*
 * Turns chromosome names into numbers and tests names against a list. A name with a number, 0
 * included, is matched by ranges of numbers, and any other by its text without the prefix. parse
 * fills both stores through add_item, and contains must sort names the same way, which it does by
 * calling chromosome_number and without_prefix too.
 */
#include "config/chromosomes.h"

#include <cstring>
#include <strings.h>

namespace {

// The name without a "chr" prefix (in any case), unless nothing is left.
const char *without_prefix(const char *name) {
  return strncasecmp(name, "chr", 3) == 0 && name[3] != '\0' ? name + 3 : name;
}

bool is_blank_or_comma(char c) { return c == ',' || c == ' ' || c == '\t'; }

}  // namespace

int32_t chromosome_number(const char *name) {
  const char *bare = without_prefix(name);
  if (*bare >= '0' && *bare <= '9') {
    int64_t value = 0;
    for (const char *p = bare; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9') return -1;
      value = value * 10 + (*p - '0');
      // Tested at every digit, so a long run of digits returns before value can overflow.
      if (value > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(value);
  }
  static constexpr struct {
    const char *name;
    int32_t number;
  } LETTERED[] = {{"X", CHROMOSOME_X}, {"Y", CHROMOSOME_Y}, {"XY", CHROMOSOME_XY}, {"MT", CHROMOSOME_MT},
                  {"M", CHROMOSOME_MT}};
  for (const auto &l : LETTERED)
    if (strcasecmp(bare, l.name) == 0) return l.number;
  return -1;
}

// In "chr1-chr3" both ends have numbers and the range is 1 to 3. When an end has none, as in
// "HLA-A", the whole item is a name.
bool ChromosomeList::add_item(const AccountedString &item) {
  // A range joins two numbered chromosomes; any other item is a name.
  const size_t dash = item.find('-', 1);
  if (dash != AccountedString::npos) {
    const AccountedString first = item.substr(0, dash);
    const AccountedString last = item.substr(dash + 1);
    const int32_t a = chromosome_number(first.c_str());
    const int32_t b = chromosome_number(last.c_str());
    if (a >= 0 && b >= 0) {
      if (b < a) return false;
      ranges_.push_back({a, b});
      return true;
    }
  }
  const int32_t number = chromosome_number(item.c_str());
  if (number >= 0)
    ranges_.push_back({number, number});
  else
    names_.emplace_back(without_prefix(item.c_str()));
  return true;
}

// Replaces the former list. A refused text leaves the items read before the bad one in place.
bool ChromosomeList::parse(const char *text) {
  ranges_.clear();
  names_.clear();
  bool any = false;
  for (const char *p = text; *p != '\0';) {
    while (is_blank_or_comma(*p)) ++p;
    const char *start = p;
    while (*p != '\0' && !is_blank_or_comma(*p)) ++p;
    if (p == start) continue;
    if (!add_item(AccountedString(start, p))) return false;
    any = true;
  }
  return any;
}

bool ChromosomeList::contains(const char *name) const {
  const int32_t number = chromosome_number(name);
  if (number >= 0) {
    for (const Range &r : ranges_)
      if (number >= r.first && number <= r.last) return true;
    return false;
  }
  const char *bare = without_prefix(name);
  // The prefix is dropped in any case, but the rest of the name must match exactly.
  for (const AccountedString &n : names_)
    if (n == bare) return true;
  return false;
}
