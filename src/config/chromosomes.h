// Chromosome names as PLINK reads them: numbers, and X, Y, XY (the
// pseudo-autosomal region) and MT (or M) with their numeric codes 23, 24,
// 25 and 26, each with or without a "chr" prefix and in any case; any
// other name (a contig such as GL000192.1) stands for itself. And the
// chromosome lists of --chr.
#pragma once

#include <cstdint>

#include "base/memory.h"

constexpr int32_t CHROMOSOME_X = 23;
constexpr int32_t CHROMOSOME_Y = 24;
constexpr int32_t CHROMOSOME_XY = 25;
constexpr int32_t CHROMOSOME_MT = 26;

// The number of a chromosome name ("chr7" 7, "X" 23, "chrM" 26), or -1
// for a name without one.
int32_t chromosome_number(const char *name);
// Whether a chromosome is X, Y, XY or MT, which a run leaves out unless
// told otherwise.
inline bool is_sex_chromosome(int32_t number) { return number >= CHROMOSOME_X && number <= CHROMOSOME_MT; }

// A --chr list: names and ranges of chromosome numbers, separated by
// commas or blanks ("1-4,22,X", "chr1-chr3, MT").
class ChromosomeList {
 public:
  // Reads a list; false for a text that is none (nothing listed, a range
  // whose end is below its start).
  bool parse(const char *text);
  bool contains(const char *name) const;

 private:
  struct Range {
    int32_t first;
    int32_t last;
  };
  bool add_item(const AccountedString &item);

  AccountedVector<Range> ranges_;
  // The listed names without a number, without their "chr" prefix.
  AccountedVector<AccountedString> names_;
};
