// The settings table: one row per setting (and per command of the command
// line), with everything the program knows of it: its name, its switch
// letter, parameter-file keyword and long option, its type, the range and
// the messages of each source, whether a part file records it and where
// the report header and --help show it. The command line, the parameter
// files, the part files, the report header and the help text are all
// written from this table.
//
// A switch or keyword that takes several values (-g n n, GAPS n n, -u a c,
// -m o m n p) is made of the rows that share its letter or keyword, in
// the order of their positions; rows that take a value only after one
// code of the option's first value (the optimistic limits of -m o) say
// which. Where the command line and the parameter files check a value
// differently (-x 0 is accepted, THRESHOLD 0 refused), the row's two
// rules say so.
#pragma once

#include <cstdint>
#include <array>
#include <span>

#include "config/settings.h"

// A value as the parsers and the part files carry it: a number (a code,
// a field number, a destination's mode), a real, a text (a label, a
// name), or a number with a text (a column's field and label, a
// destination's mode and file).
struct SettingValue {
  int64_t number = 0;
  double real = 0.0;
  const char *text = nullptr;
};

// How a part file records a row's value.
enum class ValueType : uint8_t { none, integer, unsigned_integer, real, character, text, data_source };

// What an option's value is, and so how it is read.
enum class Kind : uint8_t {
  none,             // set by no option (a value the run resolves, or recorded only)
  integer,          // a whole number in [least, most]
  real,             // a real in decimal notation in [least, most] (above least when `above`)
  choice,           // one of `words`; the row's value is the word's code
  text,             // any word
  column,           // a field number (counted from 1) or a label
  seed,             // a number, or the clock word (words[0])
  destination,      // the suppress word (words[0]), the standard word (words[1]) or a file name
  quota,            // a number whose 64-bit pattern is the quota
  directories,      // directories for the search path
  parameter_files,  // -P: parameter files, read at once
  data_set,         // --bfile, --file, --vcf: words[0] gives the extension and the source
  shard,            // --shard K/N
  marker_range,     // --markers FIRST-LAST
  part_file,        // -O, --part: a file name, never a standard stream
  flag,             // a long option without a value (--1): the row's value is 1
  chromosomes,      // --chr: a chromosome list (config/chromosomes.h)
  usage,            // -h: the help text on standard error, status 255
  help,             // --help: the help text on standard output, status 0
  version,          // --version
};

struct Word {
  const char *text;
  int32_t code;
};

// How one source (the command line or the parameter files) reads a row.
struct Rule {
  int8_t position = -1;  // among the option's values; -1: this source does not set the row
  double least = 0;
  double most = INT32_MAX;
  bool above = false;  // a real must lie above `least`
  std::span<const Word> words = {};
  const char *missing = nullptr;       // no value, or (parameter files) no number where one must be
  const char *invalid = nullptr;       // a value that is not of its kind, or below least
  const char *too_large = nullptr;     // above most (nullptr: the invalid-value message with the bound), a
                                       // real beyond the machine's reals, a quota beyond 32 bits; too many
                                       // directories
  const char *empty = nullptr;         // a column's empty label
  const char *unclosed = nullptr;      // a column's label without its closing quote (parameter files)
  const char *out_of_range = nullptr;  // a column's number below least
  int32_t after_code = -1;             // read only when the option's first value has this code
};

// Where the header block shows a row: at `position` (0: not shown), its
// label, then the value in `format`, when `shown` holds.
enum class HeaderFormat : uint8_t { none, real15, int6, int10, unsigned10, yes_when_false3, keyword12, text12 };
// within: with permutations, and only when the setting is given;
// unless_default: when the setting is not its default.
enum class Shown : uint8_t { always, gaps, wildcards, optimistic, with_permutations, within, unless_default };
struct HeaderLine {
  int8_t position = 0;
  const char *label = nullptr;
  HeaderFormat format = HeaderFormat::none;
  Shown shown = Shown::always;
};

// The sections of --help.
enum class HelpSection : uint8_t { switches, long_options, split_runs };

struct SettingRow {
  const char *name;  // the setting's name, as a part file records it
  ValueType type = ValueType::none;
  SettingValue (*get)(const Settings &) = nullptr;
  void (*set)(Settings &, const SettingValue &) = nullptr;
  Kind kind = Kind::none;
  char letter = 0;                // switch letter, 0: none
  const char *long_name = nullptr;  // long option, without its "--"
  const char *keyword = nullptr;    // parameter-file keyword
  Rule on_switch{};
  Rule on_keyword{};
  void (*effect)(Settings &) = nullptr;  // after the option has set its values
  int8_t record = 0;                     // position among a part file's settings; 0: not recorded
  bool record_unless_default = false;    // recorded only when it is not the default
  HeaderLine header{};
  HelpSection section = HelpSection::switches;
  std::span<const char *const> help = {};  // lines of --help, each ending in a newline
  bool merge = false;                      // accepted by fenrog merge
};

// Every row, in the order of --help.
std::span<const SettingRow> setting_rows();

// The rows a part file records, in their order; and those the header
// block shows, in theirs.
std::span<const SettingRow *const> recorded_rows();
std::span<const SettingRow *const> header_rows();
// The parameter-file word of a choice row's code ("pessimistic" for
// matching_mode 0, as the header shows it), or nullptr.
const char *keyword_word(const SettingRow &row, int64_t code);

// ---------------------------------------------------------------------------
// Reading values as the rows say (for the command line and the parameter
// files)

// The rows of one option, in the order of their positions.
class OptionRows {
 public:
  static constexpr int MAX_VALUES = 4;
  void add(const SettingRow *row) { rows_[static_cast<size_t>(n_++)] = row; }
  bool empty() const { return n_ == 0; }
  int size() const { return n_; }
  const SettingRow &operator[](int k) const { return *rows_[static_cast<size_t>(k)]; }
  const SettingRow &first() const { return *rows_[0]; }

 private:
  std::array<const SettingRow *, MAX_VALUES> rows_{};
  int n_ = 0;
};

// The rows of switch `letter`, of long option `name`, of keyword `keyword`
// (empty when there is none).
OptionRows switch_rows(char letter);
OptionRows long_option_rows(const char *name);
OptionRows keyword_rows(const char *keyword);

// A value of the command line for a row, checked by the row's switch
// rule; a value it refuses stops the run with the rule's message.
SettingValue switch_value(const SettingRow &row, const char *text);
// The next value of a parameter line for a row (its fields after
// `*rest`, which advances), checked by the row's keyword rule.
SettingValue keyword_value(const SettingRow &row, char **rest);
// Sets a row's value and what follows from it (the memory quota of the
// accounted allocator).
void assign(Settings &settings, const SettingRow &row, const SettingValue &value);
// Whether the whole text is a decimal integer (after leading blanks) in the
// signed 32-bit range; value gets it.
bool whole_int32(const char *text, int32_t *value);
// Appends a directory to the search path; a full path stops with `too_many`.
void add_path_directory(Settings &settings, const char *dir, const char *too_many);
