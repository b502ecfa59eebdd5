// Reading the values of the settings table's rows.
#include "config/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"
#include "config/chromosomes.h"

namespace {

bool same(const char *a, const char *b) { return a != nullptr && strcmp(a, b) == 0; }

// Rows whose `matches` holds, in the order of their positions in `rule`.
template <typename Matches, typename RuleOf>
OptionRows collect(Matches matches, RuleOf rule) {
  OptionRows rows;
  for (int position = 0; position < OptionRows::MAX_VALUES; ++position)
    for (const SettingRow &row : setting_rows())
      if (matches(row) && rule(row).position == position) rows.add(&row);
  return rows;
}

const Rule &switch_rule(const SettingRow &row) { return row.on_switch; }
const Rule &keyword_rule(const SettingRow &row) { return row.on_keyword; }

// Whether a number lies in the range of a 32-bit value, signed or (for
// seeds, whose negative values give their bit pattern) unsigned.
bool in_int32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }
bool in_32_bits(long value) { return value >= INT32_MIN && value <= static_cast<long>(UINT32_MAX); }

// A number above the largest a row takes: the row's message for it, or the
// message of its lower bound (`low`) with the upper one, so that a value
// beyond the 32-bit range is not taken for one that is too small.
[[noreturn]] void refuse_too_large(const Rule &rule, const char *low) {
  if (rule.too_large != nullptr) error_msg(rule.too_large);
  error_msg((std::string(low) + " and <= " + std::to_string(static_cast<long>(rule.most))).c_str());
}

int32_t integer_in_range(long v, const Rule &rule) {
  if (v < rule.least) error_msg(rule.invalid);
  if (v > rule.most) refuse_too_large(rule, rule.invalid);
  return static_cast<int32_t>(v);
}

// A real too large for the machine's reals, such as a number of 400
// digits, has the row's message for it; the others are checked against
// the row's range.
double real_in_range(double v, const Rule &rule) {
  if (std::isinf(v) && rule.too_large != nullptr) error_msg(rule.too_large);
  const bool low = rule.above ? !(v > rule.least) : !(v >= rule.least);
  if (low || !(v <= rule.most)) error_msg(rule.invalid);
  return v;
}

// A real in decimal notation, its value possibly beyond the range of the
// machine's reals (then infinite); false for any other text.
bool decimal_value(const char *text, double *value) {
  if (!decimal_notation(text)) return false;
  *value = strtod(text, nullptr);
  return true;
}

int32_t code_of(const char *word, const Rule &rule) {
  for (const Word &w : rule.words)
    if (same(word, w.text)) return w.code;
  error_msg(rule.invalid);
}

// A seed from the smallest signed to the largest unsigned 32-bit value;
// negative seeds give their 32-bit pattern.
SettingValue seed_from(const char *word, const Rule &rule) {
  if (same(word, rule.words[0].text)) return {static_cast<int64_t>(static_cast<uint32_t>(time(nullptr))), 1.0};
  long v;
  if (!whole_long(word, &v) || !in_32_bits(v)) error_msg(rule.invalid);
  return {static_cast<uint32_t>(v)};
}

// An empty name (or, as parameter files quote texts, "") names no file.
bool empty_name(const char *word) { return word[0] == '\0' || strcmp(word, "\"\"") == 0; }

SettingValue destination_from(const char *word, const Rule &rule) {
  if (same(word, rule.words[0].text)) return {static_cast<int64_t>(Destination::suppressed)};
  if (same(word, rule.words[1].text)) return {static_cast<int64_t>(Destination::standard)};
  if (empty_name(word)) error_msg(rule.missing);
  return {static_cast<int64_t>(Destination::file), 0.0, add_name(word)};
}

static_assert(sizeof(long) == sizeof(int64_t), "the quota is read as a 64-bit long");

// The quota is the bit pattern of the signed 64-bit value: -1 is the
// largest. `text` (nullptr: none) that is no whole number has the message
// `not_number`; one beyond the 64-bit range is refused.
SettingValue quota_from(const char *text, const Rule &rule, const char *not_number) {
  long v;
  if (text == nullptr || !whole_long(text, &v)) error_msg(not_number);
  if (errno == ERANGE) error_msg(rule.too_large);
  return {static_cast<int64_t>(v)};
}

const char *read_word(char **rest, const char *missing) {
  const char *word = extract_field(rest);
  if (word == nullptr) error_msg(missing);
  return word;
}

// A field that is a whole decimal integer, else the missing-value message.
long read_integer(char **rest, const char *missing) {
  const char *field = extract_long(rest);
  long v;
  if (field == nullptr || !whole_long(field, &v)) error_msg(missing);
  return v;
}

// A column given by ":" and a label (command line) or by a label in double
// quotes (parameter files), or by its number counted from 1.
SettingValue column_from_number(const char *text, const Rule &rule) {
  long number;
  if (!whole_long(text, &number)) error_msg(rule.invalid);
  if (number < rule.least) error_msg(rule.out_of_range);
  if (number > rule.most) refuse_too_large(rule, rule.out_of_range);
  return {number - 1};
}

SettingValue switch_column(const char *text, const Rule &rule) {
  if (text[0] != ':') return column_from_number(text, rule);
  if (text[1] == '\0') error_msg(rule.empty);
  return {-1, 0.0, add_name(text + 1)};
}

SettingValue keyword_column(char **rest, const Rule &rule) {
  char *text = extract_field(rest);
  if (text == nullptr) error_msg(rule.missing);
  if (text[0] != '"') return column_from_number(text, rule);
  const size_t n = strlen(text);
  if (n < 2 || text[n - 1] != '"') error_msg(rule.unclosed);
  if (n == 2) error_msg(rule.empty);
  text[n - 1] = '\0';
  return {-1, 0.0, add_name(text + 1)};
}

}  // namespace

bool whole_int32(const char *text, int32_t *value) {
  long v;
  if (!whole_long(text, &v) || !in_int32(v)) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

OptionRows switch_rows(char letter) {
  return collect([letter](const SettingRow &row) { return letter != 0 && row.letter == letter; }, switch_rule);
}

OptionRows long_option_rows(const char *name) {
  return collect([name](const SettingRow &row) { return same(row.long_name, name); }, [](const SettingRow &row) {
    // An option without a value (--help) has no position.
    return Rule{.position = static_cast<int8_t>(row.on_switch.position < 0 ? 0 : row.on_switch.position)};
  });
}

OptionRows keyword_rows(const char *keyword) {
  return collect([keyword](const SettingRow &row) { return same(row.keyword, keyword); }, keyword_rule);
}

SettingValue switch_value(const SettingRow &row, const char *text) {
  const Rule &rule = row.on_switch;
  long v = 0;
  switch (row.kind) {
    case Kind::integer:
      if (!whole_long(text, &v)) error_msg(rule.invalid);
      return {integer_in_range(v, rule)};
    case Kind::real: {
      double real;
      if (!decimal_value(text, &real)) error_msg(rule.invalid);
      return {0, real_in_range(real, rule)};
    }
    case Kind::choice:
      return {code_of(text, rule)};
    case Kind::text:
      return {0, 0.0, add_name(text)};
    case Kind::column:
      return switch_column(text, rule);
    case Kind::seed:
      return seed_from(text, rule);
    case Kind::destination:
      return destination_from(text, rule);
    case Kind::quota:
      return quota_from(text, rule, rule.invalid);
    case Kind::part_file:
      if (empty_name(text)) error_msg(rule.missing);
      if (same(text, "-") || same(text, "+")) error_msg(rule.invalid);
      return {static_cast<int64_t>(Destination::file), 0.0, add_name(text)};
    case Kind::flag:
      return {1};
    case Kind::chromosomes:
      if (!ChromosomeList().parse(text)) error_msg(rule.invalid);
      return {0, 0.0, add_name(text)};
    default:
      internal_error("Internal error: no value of switch -%c\n", row.letter);
  }
}

SettingValue keyword_value(const SettingRow &row, char **rest) {
  const Rule &rule = row.on_keyword;
  switch (row.kind) {
    case Kind::integer:
      return {integer_in_range(read_integer(rest, rule.missing), rule)};
    case Kind::real: {
      const char *field = extract_double(rest);
      if (field == nullptr) error_msg(rule.missing);
      double v;
      if (!decimal_value(field, &v)) error_msg(rule.invalid);
      return {0, real_in_range(v, rule)};
    }
    case Kind::choice:
      return {code_of(read_word(rest, rule.missing), rule)};
    case Kind::text:
      return {0, 0.0, add_name(read_word(rest, rule.missing))};
    case Kind::column:
      return keyword_column(rest, rule);
    case Kind::seed:
      return seed_from(read_word(rest, rule.missing), rule);
    case Kind::destination:
      return destination_from(read_word(rest, rule.missing), rule);
    case Kind::quota:
      return quota_from(extract_long(rest), rule, rule.missing);
    default:
      internal_error("Internal error: no value of keyword %s\n", row.keyword);
  }
}

void assign(Settings &settings, const SettingRow &row, const SettingValue &value) {
  row.set(settings, value);
  // The quota holds from here on, for the rest of the start-up too.
  if (row.kind == Kind::quota) mem_abort_level = settings.output.mem_abort_level;
}

void add_path_directory(Settings &settings, const char *dir, const char *too_many) {
  InputSettings &input = settings.input;
  if (input.path_length >= MAX_PATH_DIRS) error_msg(too_many);
  input.path[static_cast<size_t>(input.path_length++)] = add_name(dir);
}
