// Reading the values of the settings table's rows.
#include "config/options.h"

#include <climits>
#include <cstring>
#include <ctime>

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

// A long clamped to the 32-bit range.
int32_t saturate_int32(long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A seed clamped to the range from the smallest signed to the largest
// unsigned 32-bit value; negative seeds give their 32-bit pattern.
uint32_t seed_value(long value) {
  if (value > static_cast<long>(UINT32_MAX)) return UINT32_MAX;
  if (value < INT32_MIN) return static_cast<uint32_t>(INT32_MIN);
  return static_cast<uint32_t>(value);
}

int32_t integer_in_range(int32_t v, const Rule &rule) {
  if (v < rule.least) error_msg(rule.invalid);
  if (v > rule.most) error_msg(rule.too_large != nullptr ? rule.too_large : rule.invalid);
  return v;
}

double real_in_range(double v, const Rule &rule) {
  const bool low = rule.above ? !(v > rule.least) : !(v >= rule.least);
  if (low || !(v <= rule.most)) error_msg(rule.invalid);
  return v;
}

int32_t code_of(const char *word, const Rule &rule) {
  for (const Word &w : rule.words)
    if (same(word, w.text)) return w.code;
  error_msg(rule.invalid);
}

SettingValue seed_from(const char *word, const Rule &rule) {
  if (same(word, rule.words[0].text)) return {static_cast<int64_t>(static_cast<uint32_t>(time(nullptr))), 1.0};
  long v;
  if (!whole_long(word, &v)) error_msg(rule.invalid);
  return {seed_value(v)};
}

SettingValue destination_from(const char *word, const Rule &rule) {
  if (same(word, rule.words[0].text)) return {static_cast<int64_t>(Destination::suppressed)};
  if (same(word, rule.words[1].text)) return {static_cast<int64_t>(Destination::standard)};
  return {static_cast<int64_t>(Destination::file), 0.0, add_name(word)};
}

static_assert(sizeof(long) == sizeof(int64_t), "the quota is read as a 64-bit long");

// The quota is the bit pattern of the signed 64-bit value (beyond the
// range saturated): -1 is the largest.
SettingValue quota_from(long v) { return {static_cast<int64_t>(v)}; }

const char *read_word(char **rest, const char *missing) {
  const char *word = extract_field(rest);
  if (word == nullptr) error_msg(missing);
  return word;
}

// A field that is a whole decimal integer, else the missing-value message.
int32_t read_integer(char **rest, const char *missing) {
  const char *field = extract_long(rest);
  int32_t v;
  if (field == nullptr || !whole_int32(field, &v)) error_msg(missing);
  return v;
}

// A field that is a whole decimal integer, saturated to 64 bits, else the
// missing-value message.
long read_long(char **rest, const char *missing) {
  const char *field = extract_long(rest);
  long v;
  if (field == nullptr || !whole_long(field, &v)) error_msg(missing);
  return v;
}

// A column given by ":" and a label (command line) or by a label in double
// quotes (parameter files), or by its number counted from 1.
SettingValue column_from_number(const char *text, const Rule &rule) {
  int32_t number;
  if (!whole_int32(text, &number)) error_msg(rule.invalid);
  if (number < rule.least) error_msg(rule.out_of_range);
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
  if (!whole_long(text, &v)) return false;
  *value = saturate_int32(v);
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
  int32_t v = 0;
  switch (row.kind) {
    case Kind::integer:
      if (!whole_int32(text, &v)) error_msg(rule.invalid);
      return {integer_in_range(v, rule)};
    case Kind::real: {
      double real;
      if (!whole_decimal(text, &real)) error_msg(rule.invalid);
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
    case Kind::quota: {
      long quota;
      if (!whole_long(text, &quota)) error_msg(rule.invalid);
      return quota_from(quota);
    }
    case Kind::part_file:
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
      if (!whole_decimal(field, &v)) error_msg(rule.invalid);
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
      return quota_from(read_long(rest, rule.missing));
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
