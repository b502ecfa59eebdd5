#include "config/cline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/help.h"
#include "config/param.h"

namespace {

// The arguments being scanned and the index of the current one.
int arg_count = 0;
char **args = nullptr;
int arg_index = 0;

bool same(const char *a, const char *b) { return strcmp(a, b) == 0; }

// The next argument as a further value of a switch, consumed.
const char *next_argument(const char *missing) {
  if (arg_index + 1 >= arg_count) error_msg(missing);
  return args[++arg_index];
}

const char *need(const char *value, const char *missing) {
  if (value == nullptr) error_msg(missing);
  return value;
}

// A value that must be a whole decimal integer, else the invalid-value
// message (text after the number is no longer ignored).
int32_t whole_value(const char *value, const char *invalid) {
  int32_t v;
  if (!whole_int32(value, &v)) error_msg(invalid);
  return v;
}

int32_t integer_value(const char *value, const char *missing, const char *invalid) {
  return whole_value(need(value, missing), invalid);
}

// An integer setting with its smallest accepted value.
void set_integer(int32_t *setting, const char *value, int32_t least, const char *missing, const char *invalid) {
  const int32_t v = integer_value(value, missing, invalid);
  if (v < least) error_msg(invalid);
  *setting = v;
}

// The same with a largest accepted value too.
void set_bounded_integer(int32_t *setting, const char *value, int32_t least, const char *missing, const char *invalid,
                         int32_t most, const char *too_large) {
  const int32_t v = integer_value(value, missing, invalid);
  if (v < least) error_msg(invalid);
  if (v > most) error_msg(too_large);
  *setting = v;
}

// A real in decimal notation, else the invalid-value message.
double real_value(const char *value, const char *invalid) {
  double v;
  if (!whole_decimal(value, &v)) error_msg(invalid);
  return v;
}

struct Choice {
  const char *text;
  int32_t value;
};

// A value that must equal one of the choices as a whole string.
template <size_t N>
int32_t choose(const char *value, const Choice (&choices)[N], const char *missing, const char *invalid) {
  need(value, missing);
  for (const Choice &c : choices)
    if (same(value, c.text)) return c.value;
  error_msg(invalid);
}

constexpr Choice PLUS_MINUS[] = {{"+", 1}, {"-", 0}};

// A column given by number (counted from 1) or by ":" and a label.
void set_column(const char *value, int32_t *field, const char **label, const char *missing, const char *negative,
                const char *empty) {
  need(value, missing);
  if (value[0] == ':') {
    if (value[1] == '\0') error_msg(empty);
    *label = add_name(value + 1);
    *field = -1;
    return;
  }
  const int32_t n = whole_value(value, negative);
  if (n < 0) error_msg(negative);
  *field = n - 1;
  *label = nullptr;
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

void set_optimistic() {
  static constexpr const char *missing =
      "Minimimum number of matching alleles, maximum number of missing alleles,and maximum proportion of missing "
      "alleles expected after -m o";
  static constexpr const char *bad_m = "-m o: Min. number of matching alleles must be > 0";
  static constexpr const char *bad_n = "-m o: Max. number of missing alleles must be >= 0";
  static constexpr const char *bad_p = "-m o: Max. proportion of missing alleles must be in[0,1]";
  if (arg_index + 3 >= arg_count) error_msg(missing);
  const char *m_text = next_argument(missing);
  const char *n_text = next_argument(missing);
  const char *p_text = next_argument(missing);
  const int32_t m = whole_value(m_text, bad_m);
  if (m <= 0) error_msg(bad_m);
  const int32_t n = whole_value(n_text, bad_n);
  if (n < 0) error_msg(bad_n);
  const double p = real_value(p_text, bad_p);
  if (!(p >= 0.0 && p <= 1.0)) error_msg(bad_p);
  min_matching = m;
  max_missing = n;
  max_missing_prop = p;
}

void take_data_file(const char *name) {
  if (df_name != nullptr) error_msg("Multiple datafiles specified");
  df_name = add_name(name);
  read_datafile_parameters(df_name);
  set_context(CONTEXT_COMMAND_LINE, nullptr);
}

// Two whole numbers joined by `separator` ("3/10", "101-200"); false for
// any other text.
bool number_pair(const char *value, char separator, int32_t *a, int32_t *b) {
  const char *at = strchr(value + (value[0] != '\0' ? 1 : 0), separator);
  if (at == nullptr) return false;
  const std::string first(value, at);
  return whole_int32(first.c_str(), a) && whole_int32(at + 1, b);
}

void set_shard(const char *value) {
  int32_t k, n;
  if (!number_pair(value, '/', &k, &n) || k < 1 || k > n)
    error_msg("--shard: K/N expected, shard K of N with 1 <= K <= N (for example --shard 3/10)");
  shard_choice = ShardChoice::share;
  shard_index = k;
  shard_count = n;
}

void set_marker_range(const char *value) {
  int32_t first, last;
  if (!number_pair(value, '-', &first, &last) || first < 1 || first > last)
    error_msg("--markers: FIRST-LAST expected, marker numbers with 1 <= FIRST <= LAST (for example --markers 1001-2000)");
  shard_choice = ShardChoice::numbers;
  shard_first = first;
  shard_last = last;
}

// The part file of -O and --part: always a file, written whole or not at
// all (never a standard stream).
void set_part_file(const char *value, const char *option) {
  if (same(value, "-") || same(value, "+"))
    error_msg((std::string(option) + ": a part is written to a file: give its name").c_str());
  pf_name = add_name(value);
  pfile = 2;
}

// While the command line of fenrog merge is read: where its part files go.
AccountedVector<const char *> *merge_parts = nullptr;

[[noreturn]] void not_for_merge(const std::string &option) {
  error_msg(("fenrog merge: " + option +
             " is a setting of the shard runs; the merge takes every setting from the parts and accepts only "
             "-L, -R, -N, -M, -q, --results-table, --pattern-table and --plot")
                .c_str());
}

// Applies switch `letter` with its first value (null when no argument
// was left for it).
void apply_switch(char letter, char *value) {
  if (merge_parts != nullptr && strchr("LRNMqh", letter) == nullptr) not_for_merge(std::string("-") + letter);
  switch (letter) {
    case 'P':
      if (value == nullptr) error_msg("List of parameter files expected after -P");
      // Back to the command line after each file, so that a later entry
      // that cannot be opened is reported there.
      for_each_entry(value, [](const char *name) {
        read_parameters(name);
        set_context(CONTEXT_COMMAND_LINE, nullptr);
      });
      break;
    case 'D':
      if (value == nullptr) error_msg("List of directories expected after -D");
      for_each_entry(value, [](const char *dir) { add_path_directory(dir, "-D: Too many directories in path"); });
      set_context(CONTEXT_COMMAND_LINE, nullptr);
      break;
    case 'l':
      set_integer(&max_length, value, 1, "Maximum pattern length expected after -l",
                  "-l: Maximum pattern length must be > 0");
      break;
    case 'g': {
      static constexpr const char *missing = "Maximum number of gaps and maximum gap length expected after -g";
      static constexpr const char *invalid = "-g: Max. number of gaps and max. gap length must be >= 0";
      const char *g_text = need(value, missing);
      const char *l_text = next_argument(missing);
      const int32_t g = whole_value(g_text, invalid);
      const int32_t l = whole_value(l_text, invalid);
      if (g < 0 || l < 0) error_msg(invalid);
      max_gaps = g;
      max_gap_length = l;
      pattern_mode = 0;
      break;
    }
    case 'w': {
      static constexpr const char *invalid = "-w: Max. no wildcards must be > 0";
      const int32_t v = integer_value(value, "Maximum number of wildcards expected after -w", invalid);
      if (v < 0) error_msg(invalid);
      max_gaps = v;
      pattern_mode = 1;
      break;
    }
    case 'x': {
      static constexpr const char *invalid = "-x: Chi-squared threshold must be positive";
      const double v = real_value(need(value, "Chi-squared threshold expected after -x"), invalid);
      if (!(v >= 0.0)) error_msg(invalid);
      min_chi2 = v;
      break;
    }
    case 'f':
      set_integer(&min_freq, value, 1, "Minimum frequency expected after -f", "-f: Min. frequency must be >= 1");
      break;
    case 'n': {
      static constexpr Choice choices[] = {{"+", 0}, {"-", 1}};
      positive_only = choose(value, choices, "\"+\" or \"-\" expected after -n", "-n: \"+\" or \"-\" expected");
      break;
    }
    case 'm': {
      static constexpr Choice choices[] = {{"c", 1}, {"p", 0}, {"o", 2}};
      matching_mode =
          choose(value, choices, "\"c\", \"p\", or \"o\" expected after -m", "-m: \"c\", \"p\", or \"o\" expected");
      if (matching_mode == 2) set_optimistic();
      break;
    }
    case 'p':
      set_integer(&npermu, value, 1, "Number of permutations expected after -p",
                  "-p: Number of permutations must be > 0");
      break;
    case 'T':
      set_integer(&threads, value, 0, "Number of threads expected after -T", "-T: Number of threads must be >= 0");
      break;
    case 'r':
      need(value, "Random number seed or \"time\" expected after -r");
      seed_from_clock = same(value, "t");
      if (seed_from_clock) {
        rndseed = static_cast<uint32_t>(time(nullptr));
      } else {
        long v;
        if (!whole_long(value, &v)) error_msg("-r: Seed value or \"t\" expected");
        rndseed = seed_value(v);
      }
      break;
    case 'y': {
      static constexpr Choice choices[] = {{"l", 0}, {"f", 2}, {"g", 1}};
      input_format =
          choose(value, choices, "\"l\", \"f\", or \"g\" expected after -y", "-y: \"l\", \"f\", or \"g\" expected");
      break;
    }
    case 't':
      title_line = choose(value, PLUS_MINUS, "\"+\" or \"-\" expected after -t", "-t: \"+\" or \"-\" expected");
      break;
    case 'u': {
      static constexpr const char *missing = "Labels for affecteds and controls expected after -u";
      const char *a = need(value, missing);
      const char *c = next_argument(missing);
      label_a = add_name(a);
      label_c = add_name(c);
      break;
    }
    case 'k':
      set_column(value, &status_field, &status_label, "Field number or quoted label expected after -k",
                 "-k: field number must be >= 0", "-k: Empty label");
      break;
    case 'i':
      set_column(value, &first_marker, &first_marker_label, "Field number or quoted label expected after -i",
                 "-i: field number must be >= 0", "-i: Empty label");
      break;
    case 'j':
      set_column(value, &last_marker, &last_marker_label, "Field number or quoted label expected after -j",
                 "-j: field number must be >= 0", "-j: Empty label");
      break;
    case 'c':
      set_bounded_integer(&precision, value, 2, "Floating-point output precision expected after -c",
                          "-c: Floating-point precision must be > 1", MAX_PRECISION,
                          "-c: Floating-point precision must be <= 30");
      break;
    case 'e':
      header = choose(value, PLUS_MINUS, "\"+\" or \"-\" expected after -e", "-e: \"+\" or \"-\" expected");
      break;
    case 's': {
      static constexpr Choice choices[] = {{"t", '\t'}, {"s", ' '}, {"c", ','}, {"e", ';'}, {"f", '\0'}};
      field_separator =
          static_cast<char>(choose(value, choices, "\"t\", \"s\", \"c\", \"e\", or \"f\"  expected after -s",
                                   "-s: \"t\", \"s\", \"c\", \"e\", or \"f\"  expected"));
      break;
    }
    case 'b': {
      static constexpr Choice choices[] = {{"h", 1}, {"v", 2}, {"n", 3}, {"c", 4}, {"-", 0}};
      marker_output = choose(value, choices, "\"h\", \"v\", \"n\", \"c\", or \"-\" expected after -b",
                             "-b: \"h\", \"v\", \"n\", \"c\", or \"-\" expected");
      break;
    }
    case 'a':
      set_bounded_integer(&field_spacing, value, 0, "Number of space characters expected after -a",
                          "-a: Number of space characters must be >= 0", MAX_FIELD_SPACING,
                          "-a: Number of space characters must be <= 100");
      break;
    case 'o': {
      static constexpr Choice choices[] = {{"x", 0}, {"l", 1}, {"s", 2}, {"a", 3}};
      pattern_info = choose(value, choices, "\"x\", \"l\", \"s\", or \"a\" expected after -o",
                            "-o: \"x\", \"l\", \"s\", or \"a\" expected");
      break;
    }
    case 'z':
      set_integer(&pattern_list_size, value, 1, "Pattern list size expected after -z",
                  "-z: Pattern list size must be > 0");
      break;
    case 'd':
      set_integer(&nd_step, value, 1, "Stepsize in null distribution output expected after -d",
                  "-d: Stepsize must be > 0");
      break;
    case 'L':
      set_destination(need(value, "Name of pattern list file, \"+\", or \"-\" expected after -L"), "-", "+", &lfile,
                      &lf_name);
      break;
    case 'R':
      set_destination(need(value, "Name of result file, \"+\", or \"-\" expected after -R"), "-", "+", &rfile,
                      &rf_name);
      break;
    case 'N':
      set_destination(need(value, "Name of score distribution file, \"+\", or \"-\" expected after -N"), "-", "+",
                      &nfile, &nf_name);
      break;
    case 'M':
      set_destination(need(value, "Name of message file, \"+\", or \"-\" expected after -M"), "-", "+", &mfile,
                      &mf_name);
      break;
    case 'O':
      set_part_file(need(value, "Name of part file expected after -O"), "-O");
      break;
    case 'q':
      // The signed value's bit pattern: -1 is the largest quota.
      mem_abort_level = static_cast<uint32_t>(
          integer_value(value, "Memory quota expected after -q", "-q: Memory quota must be a whole number"));
      break;
    case 'h':
      display_help();
    default:
      error_msg("Unsupported switch");
  }
}

// Long options ("--name"): an option that takes a value takes it after
// "=" in the same argument, or else from the next argument, whatever it
// looks like, as the switches do.
struct LongOption {
  const char *name;
  // The message when the value is missing; nullptr for an option without
  // a value.
  const char *missing;
  void (*apply)(const char *value);
};

std::string help_text() {
  std::string text;
  for (const char *part : help_lines()) text += part;
  return text;
}

// A data set named by a long option: the fileset prefix or file name, and
// the name the data set is reported and protected under.
void take_data_set(DataSource source, const char *name, const char *extension) {
  if (df_name != nullptr) error_msg("Multiple datafiles specified");
  data_source = source;
  data_prefix = add_name(name);
  const std::string file = std::string(name) + extension;
  df_name = add_name(file.c_str());
}

constexpr LongOption LONG_OPTIONS[] = {
    {"help", nullptr, [](const char *) { throw RunEnd(help_text(), 0, RunEnd::Stream::standard_output); }},
    {"version", nullptr,
     [](const char *) {
       throw RunEnd(std::string("fenrog ") + FENROG_VERSION + "\n", 0, RunEnd::Stream::standard_output);
     }},
    {"bfile", "Fileset prefix expected after --bfile",
     [](const char *value) { take_data_set(DataSource::plink_binary, value, ".bed"); }},
    {"file", "Fileset prefix expected after --file",
     [](const char *value) { take_data_set(DataSource::plink_text, value, ".ped"); }},
    {"vcf", "VCF or BCF file name expected after --vcf",
     [](const char *value) {
       if (!vcf_supported())
         error_msg(
             "--vcf: this build of fenrog cannot read VCF or BCF files; to get one that can, install htslib "
             "(Debian: apt-get install libhts-dev pkg-config) and build fenrog again");
       take_data_set(DataSource::vcf, value, "");
     }},
    {"pheno", "Phenotype file name expected after --pheno", [](const char *value) { pheno_name = add_name(value); }},
    {"results-table", "Name of results table file, \"+\", or \"-\" expected after --results-table",
     [](const char *value) { set_destination(value, "-", "+", &rtfile, &rtf_name); }},
    {"pattern-table", "Name of pattern table file, \"+\", or \"-\" expected after --pattern-table",
     [](const char *value) { set_destination(value, "-", "+", &ptfile, &ptf_name); }},
    {"plot", "Name of plot file, \"+\", or \"-\" expected after --plot",
     [](const char *value) { set_destination(value, "-", "+", &gfile, &gf_name); }},
    {"shard", "Shard K/N expected after --shard", set_shard},
    {"markers", "Marker range FIRST-LAST expected after --markers", set_marker_range},
    {"part", "Name of part file expected after --part", [](const char *value) { set_part_file(value, "--part"); }},
};

// Applies the long option of argument `text` (after its "--").
void apply_long_option(char *text) {
  char *equals = strchr(text, '=');
  if (equals != nullptr) *equals = '\0';
  const char *value = equals != nullptr ? equals + 1 : nullptr;
  static constexpr const char *MERGE_OPTIONS[] = {"help", "version", "results-table", "pattern-table", "plot"};
  for (const LongOption &option : LONG_OPTIONS) {
    if (!same(text, option.name)) continue;
    if (merge_parts != nullptr &&
        std::none_of(std::begin(MERGE_OPTIONS), std::end(MERGE_OPTIONS), [&](const char *m) { return same(m, text); }))
      not_for_merge(std::string("--") + text);
    if (option.missing == nullptr && value != nullptr) error_msg2("Option --%s takes no value", text);
    if (option.missing != nullptr && value == nullptr) value = next_argument(option.missing);
    if (option.missing != nullptr && value[0] == '\0') error_msg(option.missing);
    option.apply(value);
    return;
  }
  error_msg2("Unknown option --%s\nType \"fenrog -h\" for help", text);
}

}  // namespace

void display_help() { throw RunEnd(help_text(), EXIT_ERROR); }

void parse_command_line(int argc, char **argv) {
  set_context(CONTEXT_COMMAND_LINE, nullptr);
  if (argc < 2) error_msg("Type \"fenrog -h\" for help");
  arg_count = argc;
  args = argv;
  for (arg_index = 1; arg_index < arg_count; ++arg_index) {
    char *arg = args[arg_index];
    if (arg[0] != '-') {
      if (merge_parts != nullptr)
        merge_parts->push_back(add_name(arg));
      else
        take_data_file(arg);
      continue;
    }
    if (arg[1] == '\0') error_msg("Empty switch encountered");
    if (arg[1] == '-' && arg[2] != '\0') {
      apply_long_option(arg + 2);
      continue;
    }
    char *value = arg + 2;
    if (*value == '\0') value = arg_index + 1 < arg_count ? args[++arg_index] : nullptr;
    apply_switch(arg[1], value);
  }
}

void parse_merge_command_line(int argc, char **argv, AccountedVector<const char *> &parts) {
  merge_parts = &parts;
  struct Reset {
    ~Reset() { merge_parts = nullptr; }
  } reset;
  set_context(CONTEXT_COMMAND_LINE, nullptr);
  if (argc < 2) error_msg("USAGE: fenrog merge [-L file] [-R file] [-N file] [-M file] part...");
  parse_command_line(argc, argv);
}
