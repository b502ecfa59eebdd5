#include "config/cline.h"

#include <cstring>
#include <string>

#include "config/help.h"
#include "config/options.h"
#include "base/version.h"
#include "config/param.h"
#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"

namespace {

const char *need(const char *value, const char *missing) {
  if (value == nullptr) error_msg(missing);
  return value;
}

// Splits a comma-separated list in place and hands each non-empty entry
// to `take`.
template <typename Take>
void for_each_entry(char *list, Take take) {
  while (list != nullptr) {
    char *comma = strchr(list, ',');
    if (comma != nullptr) *comma = '\0';
    if (*list != '\0') take(list);
    list = comma != nullptr ? comma + 1 : nullptr;
  }
}

// Two whole numbers joined by `separator` ("3/10", "101-200"); false for
// any other text.
bool number_pair(const char *value, char separator, int32_t *a, int32_t *b) {
  const char *at = strchr(value + (value[0] != '\0' ? 1 : 0), separator);
  if (at == nullptr) return false;
  const std::string first(value, at);
  return whole_int32(first.c_str(), a) && whole_int32(at + 1, b);
}

// The arguments of one command line as they are read, left to right.
class CommandLine {
 public:
  CommandLine(Settings &settings, ReadFiles *read, int argc, char **argv, DataFileParameters data_file_parameters,
              AccountedVector<const char *> *merge_parts)
      : settings_(settings),
        read_(read),
        argc_(argc),
        argv_(argv),
        data_file_parameters_(data_file_parameters),
        merge_parts_(merge_parts) {}

  void read() {
    for (index_ = 1; index_ < argc_; ++index_) {
      char *arg = argv_[index_];
      if (arg[0] != '-') {
        take_file(arg);
        continue;
      }
      if (arg[1] == '\0') error_msg("Empty switch encountered");
      if (arg[1] == '-' && arg[2] != '\0') {
        apply_long_option(arg + 2);
        continue;
      }
      char *value = arg + 2;
      if (*value == '\0') value = index_ + 1 < argc_ ? argv_[++index_] : nullptr;
      apply_switch(arg[1], value);
    }
  }

 private:
  // The next argument as a further value of an option, consumed.
  const char *next_argument(const char *missing) {
    if (index_ + 1 >= argc_) error_msg(missing);
    return argv_[++index_];
  }

  bool merging() const { return merge_parts_ != nullptr; }

  [[noreturn]] static void not_for_merge(const std::string &option) {
    error_msg(("fenrog merge: " + option +
               " is a setting of the shard runs; the merge takes every setting from the parts and accepts only "
               "-L, -R, -N, -M, -q, --results-table, --pattern-table, --plot, --out, --out-with and --progress")
                  .c_str());
  }

  void take_file(const char *arg) {
    if (merging()) {
      merge_parts_->push_back(add_name(arg));
      return;
    }
    InputSettings &input = settings_.input;
    if (input.df_name != nullptr) error_msg("Multiple datafiles specified");
    input.df_name = add_name(arg);
    data_file_parameters_(settings_, input.df_name);
    set_context(Context::command_line, nullptr);
  }

  // A data set named by a long option: the fileset prefix or file name, and
  // the name the data set is reported and protected under.
  void take_data_set(const SettingRow &row, const char *name) {
    const Word &form = row.on_switch.words[0];
    const auto source = static_cast<DataSource>(form.code);
    if (source == DataSource::vcf && !VCF_SUPPORTED) error_msg(row.on_switch.invalid);
    InputSettings &input = settings_.input;
    if (input.df_name != nullptr) error_msg("Multiple datafiles specified");
    input.data_source = source;
    input.data_prefix = add_name(name);
    input.df_name = add_name((std::string(name) + form.text).c_str());
  }

  void set_shard(const SettingRow &row, const char *value) {
    int32_t k, n;
    if (!number_pair(value, '/', &k, &n) || k < 1 || k > n) error_msg(row.on_switch.invalid);
    ShardSettings &shard = settings_.shard;
    shard.shard_choice = ShardChoice::share;
    shard.shard_index = k;
    shard.shard_count = n;
  }

  void set_marker_range(const SettingRow &row, const char *value) {
    int32_t first, last;
    if (!number_pair(value, '-', &first, &last) || first < 1 || first > last) error_msg(row.on_switch.invalid);
    ShardSettings &shard = settings_.shard;
    shard.shard_choice = ShardChoice::numbers;
    shard.shard_first = first;
    shard.shard_last = last;
  }

  // The values of an option's rows: the first from the switch's own
  // argument, the others from the arguments that follow, whatever they
  // look like. All are there before any is checked; rows that follow one
  // code of the first value only (-m o) are read once it is checked.
  void apply_values(const OptionRows &rows, const char *value) {
    const SettingRow &first = rows.first();
    need(value, first.on_switch.missing);
    const bool conditional = rows.size() > 1 && rows[1].on_switch.after_code >= 0;
    if (conditional) {
      const SettingValue chosen = switch_value(first, value);
      assign(settings_, first, chosen);
      OptionRows followers;
      for (int k = 1; k < rows.size(); ++k)
        if (rows[k].on_switch.after_code == chosen.number) followers.add(&rows[k]);
      if (!followers.empty()) {
        if (index_ + followers.size() >= argc_) error_msg(followers.first().on_switch.missing);
        apply_each(followers, next_argument(followers.first().on_switch.missing));
      }
    } else {
      apply_each(rows, value);
    }
    if (first.effect != nullptr) first.effect(settings_);
  }

  void apply_each(const OptionRows &rows, const char *value) {
    const char *texts[OptionRows::MAX_VALUES] = {value};
    for (int k = 1; k < rows.size(); ++k) texts[k] = next_argument(rows[k].on_switch.missing);
    SettingValue values[OptionRows::MAX_VALUES];
    for (int k = 0; k < rows.size(); ++k) values[k] = switch_value(rows[k], texts[k]);
    for (int k = 0; k < rows.size(); ++k) assign(settings_, rows[k], values[k]);
  }

  // Applies switch `letter` with its first value (null when no argument
  // was left for it).
  void apply_switch(char letter, char *value) {
    const OptionRows rows = switch_rows(letter);
    if (merging() && (rows.empty() || !rows.first().merge)) not_for_merge(std::string("-") + letter);
    if (rows.empty()) error_msg("Unsupported switch");
    const SettingRow &row = rows.first();
    switch (row.kind) {
      case Kind::parameter_files:
        // Back to the command line after each file, so that a later entry
        // that cannot be opened is reported there.
        for_each_entry(const_cast<char *>(need(value, row.on_switch.missing)), [&](const char *name) {
          read_parameters(settings_, *read_, name);
          set_context(Context::command_line, nullptr);
        });
        break;
      case Kind::directories:
        for_each_entry(const_cast<char *>(need(value, row.on_switch.missing)),
                       [&](const char *dir) { add_path_directory(settings_, dir, row.on_switch.too_large); });
        set_context(Context::command_line, nullptr);
        break;
      case Kind::usage:
        display_help();
      default:
        apply_values(rows, value);
    }
  }

  // Applies the long option of argument `text` (after its "--"). An option
  // that takes a value takes it after "=" in the same argument, or else
  // from the next argument, whatever it looks like, as the switches do.
  void apply_long_option(char *text) {
    char *equals = strchr(text, '=');
    if (equals != nullptr) *equals = '\0';
    const char *value = equals != nullptr ? equals + 1 : nullptr;
    const OptionRows rows = long_option_rows(text);
    if (rows.empty()) error_msg2("Unknown option --%s\nType \"fenrog -h\" for help", text);
    const SettingRow &row = rows.first();
    if (merging() && !row.merge) not_for_merge(std::string("--") + text);
    const bool takes_value = row.kind != Kind::help && row.kind != Kind::version && row.kind != Kind::flag;
    if (!takes_value && value != nullptr) error_msg2("Option --%s takes no value", text);
    if (takes_value && value == nullptr) value = next_argument(row.on_switch.missing);
    if (takes_value && value[0] == '\0') error_msg(row.on_switch.missing);
    switch (row.kind) {
      case Kind::help:
        throw RunEnd(help_text(), 0, RunEnd::Stream::standard_output);
      case Kind::version:
        throw RunEnd(std::string("fenrog ") + FENROG_VERSION + "\n", 0, RunEnd::Stream::standard_output);
      case Kind::data_set:
        take_data_set(row, value);
        break;
      case Kind::shard:
        set_shard(row, value);
        break;
      case Kind::marker_range:
        set_marker_range(row, value);
        break;
      default:
        assign(settings_, row, switch_value(row, value));
    }
  }

  Settings &settings_;
  ReadFiles *const read_;  // nullptr: a merge, which reads no parameter files
  const int argc_;
  char **const argv_;
  const DataFileParameters data_file_parameters_;
  AccountedVector<const char *> *const merge_parts_;
  int index_ = 0;
};

}  // namespace

void display_help() { throw RunEnd(help_text(), EXIT_ERROR); }

void parse_command_line(Settings &settings, ReadFiles &read, int argc, char **argv,
                        DataFileParameters data_file_parameters) {
  set_context(Context::command_line, nullptr);
  if (argc < 2) error_msg("Type \"fenrog -h\" for help");
  CommandLine(settings, &read, argc, argv, data_file_parameters, nullptr).read();
}

void parse_merge_command_line(Settings &settings, int argc, char **argv, AccountedVector<const char *> &parts) {
  set_context(Context::command_line, nullptr);
  if (argc < 2) error_msg("USAGE: fenrog merge [-L file] [-R file] [-N file] [-M file] part...");
  CommandLine(settings, nullptr, argc, argv, nullptr, &parts).read();
}
