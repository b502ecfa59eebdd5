#include "config/param.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <tuple>

#include <sys/stat.h>

#include "base/files.h"

#include "input/lines.h"

// ---------------------------------------------------------------------------
// Settings and their defaults

double min_chi2 = -1.0;
int32_t npermu = 0;
int32_t threads = 0;
int32_t max_length = 0;
int32_t max_gaps = 0;
int32_t max_gap_length = 0;
int32_t min_freq = 2;
uint32_t rndseed = 0;
bool seed_from_clock = false;
int32_t input_format = 1;
int32_t matching_mode = 1;
int32_t pattern_mode = 0;
int32_t positive_only = 1;
char field_separator = '\0';
const char *status_label = nullptr;
const char *first_marker_label = nullptr;
const char *last_marker_label = nullptr;
int32_t field_spacing = 1;
int32_t marker_output = 1;
int32_t pattern_info = 0;
int32_t nd_step = 1;
int32_t pattern_list_size = 200;
int32_t precision = 4;
int32_t title_line = 1;
int32_t header = 1;
int32_t status_field = 1;
int32_t first_marker = -1;
int32_t last_marker = -1;
const char *label_a = "a";
const char *label_c = "c";
int32_t lfile = 1;
int32_t rfile = 1;
int32_t nfile = 0;
int32_t mfile = 1;
const char *lf_name = nullptr;
const char *rf_name = nullptr;
const char *nf_name = nullptr;
const char *mf_name = nullptr;
int32_t rtfile = 0;
int32_t ptfile = 0;
int32_t gfile = 0;
const char *rtf_name = nullptr;
const char *ptf_name = nullptr;
const char *gf_name = nullptr;
const char *df_name = nullptr;
DataSource data_source = DataSource::text_file;
const char *data_prefix = nullptr;
const char *pheno_name = nullptr;
int32_t min_matching = 0;
int32_t max_missing = 0;
double max_missing_prop = 0.0;
const char *path[MAX_PATH_DIRS];
int32_t path_length = 0;

char fnbuf[FNBUF_SIZE];

namespace {

// Every setting, for restoring the defaults.
auto all_settings() {
  return std::tie(min_chi2, npermu, max_length, max_gaps, max_gap_length, min_freq, rndseed, input_format,
                  matching_mode, pattern_mode, positive_only, field_separator, status_label, first_marker_label,
                  last_marker_label, field_spacing, marker_output, pattern_info, nd_step, pattern_list_size, precision,
                  title_line, header, status_field, first_marker, last_marker, label_a, label_c, lfile, rfile, nfile,
                  mfile, lf_name, rf_name, nf_name, mf_name, df_name, data_source, data_prefix, pheno_name,
                  min_matching, max_missing, max_missing_prop, path_length, mem_abort_level, seed_from_clock,
                  shard_choice, shard_index, shard_count, shard_first, shard_last, pfile, pf_name);
}

}  // namespace

void restore_default_settings() {
  // Taken at the first call, before anything was read.
  static const auto defaults = std::apply([](const auto &...s) { return std::make_tuple(s...); }, all_settings());
  all_settings() = defaults;
  std::fill(std::begin(path), std::end(path), nullptr);
}

// ---------------------------------------------------------------------------
// Conversions and writers shared with the command line

int32_t saturate_int32(long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool whole_int32(const char *text, int32_t *value) {
  long v;
  if (!whole_long(text, &v)) return false;
  *value = saturate_int32(v);
  return true;
}

uint32_t seed_value(long value) {
  if (value > static_cast<long>(UINT32_MAX)) return UINT32_MAX;
  if (value < INT32_MIN) return static_cast<uint32_t>(INT32_MIN);
  return static_cast<uint32_t>(value);  // a negative seed keeps its 32-bit pattern
}

void set_destination(const char *value, const char *suppress, const char *standard, int32_t *mode, const char **name) {
  if (strcmp(value, suppress) == 0) {
    *mode = 0;
  } else if (strcmp(value, standard) == 0) {
    *mode = 1;
  } else {
    *name = add_name(value);
    *mode = 2;
  }
}

void add_path_directory(const char *dir, const char *too_many) {
  if (path_length >= MAX_PATH_DIRS) error_msg(too_many);
  path[path_length++] = add_name(dir);
}

// ---------------------------------------------------------------------------
// Value readers of parameter lines

namespace {

bool same(const char *a, const char *b) { return strcmp(a, b) == 0; }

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

// An integer setting with its smallest accepted value.
void set_integer(int32_t *setting, char **rest, int32_t least, const char *missing, const char *invalid) {
  const int32_t v = read_integer(rest, missing);
  if (v < least) error_msg(invalid);
  *setting = v;
}

// The same with a largest accepted value too.
void set_bounded_integer(int32_t *setting, char **rest, int32_t least, const char *missing, const char *invalid,
                         int32_t most, const char *too_large) {
  const int32_t v = read_integer(rest, missing);
  if (v < least) error_msg(invalid);
  if (v > most) error_msg(too_large);
  *setting = v;
}

// A field that is a real number, else the missing-value message; one
// beyond the decimal notation (hexadecimal, infinity, NaN) or too large
// for a real gives the invalid-value message.
double read_real(char **rest, const char *missing, const char *invalid) {
  const char *field = extract_double(rest);
  if (field == nullptr) error_msg(missing);
  double v;
  if (!whole_decimal(field, &v)) error_msg(invalid);
  return v;
}

struct Choice {
  const char *word;
  int32_t value;
};

template <size_t N>
int32_t choose(char **rest, const Choice (&choices)[N], const char *missing, const char *invalid) {
  const char *word = read_word(rest, missing);
  for (const Choice &c : choices)
    if (same(word, c.word)) return c.value;
  error_msg(invalid);
}

constexpr Choice YES_NO[] = {{"yes", 1}, {"no", 0}};

// A column given by number (counted from 1) or by a label in double quotes.
struct ColumnSetting {
  int32_t *field;
  const char **label;
  int32_t least;  // smallest number accepted
  const char *missing;
  const char *no_closing_quote;
  const char *empty_label;
  const char *not_number;
  const char *out_of_range;
};

void read_column(char **rest, const ColumnSetting &s) {
  char *text = extract_field(rest);
  if (text == nullptr) error_msg(s.missing);
  if (text[0] == '"') {
    const size_t n = strlen(text);
    if (n < 2 || text[n - 1] != '"') error_msg(s.no_closing_quote);
    if (n == 2) error_msg(s.empty_label);
    text[n - 1] = '\0';
    *s.label = add_name(text + 1);
    *s.field = -1;
    return;
  }
  int32_t number;
  if (!whole_int32(text, &number)) error_msg(s.not_number);
  if (number < s.least) error_msg(s.out_of_range);
  *s.field = number - 1;
  *s.label = nullptr;
}

// ---------------------------------------------------------------------------
// The keywords, in the order of comparison

void kw_maxlength(char **rest) {
  set_integer(&max_length, rest, 1, "Maximum pattern length expected after MAXLENGTH",
              "MAXLENGTH: Maximum length must be > 0");
}

void kw_threshold(char **rest) {
  static constexpr const char *invalid = "THRESHOLD: Chi-squared threshold must be greater than zero";
  const double v = read_real(rest, "Chi-squared threshold value expected after THRESHOLD", invalid);
  if (!(v > 0.0)) error_msg(invalid);
  min_chi2 = v;
}

void kw_minfreq(char **rest) {
  set_integer(&min_freq, rest, 1, "Minimum frequency expected after MINFREQ",
              "MINFREQ: Minimum frequency must be greater than zero");
}

void kw_negative(char **rest) {
  static constexpr Choice choices[] = {{"yes", 0}, {"no", 1}};
  positive_only =
      choose(rest, choices, "\"yes\" or \"no\" expected after NEGATIVE", "NEGATIVE: \"yes\" or \"no\" expected");
}

void kw_missing(char **rest) {
  static constexpr Choice choices[] = {{"conservative", 1}, {"pessimistic", 0}, {"optimistic", 2}};
  matching_mode = choose(rest, choices, "\"conservative\", \"optimistic\", or \"pessimistic\" expected after MISSING",
                         "MISSING: \"conservative\", \"optimistic\", or \"pessimistic\" expected");
  if (matching_mode != 2) return;
  const int32_t m = read_integer(rest, "MISSING optimistic: Min. number of matches expected");
  if (m <= 0) error_msg("MISSING optimistic: Min. number of matches must be > 0");
  min_matching = m;
  const int32_t n = read_integer(rest, "MISSING optimistic: Max. number of missing alleles expected");
  if (n < 0) error_msg("MISSING optimistic: Max. number of missing alleles must be >= 0");
  max_missing = n;
  static constexpr const char *invalid = "MISSING optimistic: Max. proportion of missing alleles must be in [0,1]";
  const double p = read_real(rest, "MISSING optimistic: Max. proportion of missing alleles expected", invalid);
  if (!(p >= 0.0 && p <= 1.0)) error_msg(invalid);
  max_missing_prop = p;
}

void kw_gaps(char **rest) {
  pattern_mode = 0;
  const int32_t g = read_integer(rest, "Max. number and length of gaps expected after GAPS");
  if (g < 0) error_msg("GAPS: Max. number of gaps must be >= 0");
  max_gaps = g;
  const int32_t l = read_integer(rest, "Max. gap length expected");
  if (l <= 0) error_msg("GAPS: Max. length must be > 0");
  max_gap_length = l;
}

void kw_wildcards(char **rest) {
  pattern_mode = 1;
  const int32_t v = read_integer(rest, "Max. number of wildcards expected after WILDCARDS");
  if (v < 0) error_msg("MAXWILDCARDS: number must be >= 0");
  max_gaps = v;
}

void kw_permutations(char **rest) {
  set_integer(&npermu, rest, 1, "Number of permutations expected after PERMUTATIONS",
              "PERMUTATIONS: number must be > 0");
}

void kw_threads(char **rest) {
  set_integer(&threads, rest, 0, "Number of threads expected after THREADS", "THREADS: number must be >= 0");
}

void kw_rndseed(char **rest) {
  const char *word = read_word(rest, "Seed for random number generator or \"time\" expected after RNDSEED");
  seed_from_clock = same(word, "time");
  if (seed_from_clock) {
    rndseed = static_cast<uint32_t>(time(nullptr));
    return;
  }
  long v;
  if (!whole_long(word, &v)) error_msg("RNDSEED: Seed value or \"time\" expected");
  rndseed = seed_value(v);
}

void kw_format(char **rest) {
  static constexpr Choice choices[] = {{"linkage", 0}, {"fenro", 2}, {"fenrog", 1}};
  input_format = choose(rest, choices, "\"linkage\", \"fenro\", or \"fenrog\" expected after FORMAT",
                        "FORMAT: \"linkage\", \"fenro\", or \"fenrog\" expected");
}

void kw_title_line(char **rest) {
  title_line =
      choose(rest, YES_NO, "\"yes\" or \"no\" expected after TITLE_LINE", "TITLE_LINE: \"yes\" or \"no\" expected");
}

void kw_status_labels(char **rest) {
  static constexpr const char *missing = "Labels for affected and control statuses expected after STATUS_LABELS";
  const char *a = read_word(rest, missing);
  const char *c = read_word(rest, missing);
  label_a = add_name(a);
  label_c = add_name(c);
}

void kw_status_field(char **rest) {
  read_column(rest, {&status_field, &status_label, 1, "Field number or quoted label expected after STATUS_FIELD",
                     "STATUS_FIELD: Closing quote missing", "STATUS_FIELD: Empty label",
                     "STATUS_FIELD: field number or quoted label expected", "STATUS_FIELD: Field number must be > 0"});
}

void kw_first_marker(char **rest) {
  read_column(rest, {&first_marker, &first_marker_label, 0, "Field number or quoted label expected after FIRST_MARKER",
                     "FIRST_MARKER: Closing quote missing", "FIRST_MARKER: Empty label",
                     "FIRST_MARKER: field number or quoted label expected", "FIRST_MARKER: Field number must be >= 0"});
}

void kw_last_marker(char **rest) {
  read_column(rest, {&last_marker, &last_marker_label, 0, "Field number or quoted label expected after LAST_MARKER",
                     "LAST_MARKER: Closing quote missing", "LAST_MARKER: Empty label",
                     "LAST_MARKER: field number or quoted label expected", "LAST_MARKER: Field number must be >= 0"});
}

void kw_precision(char **rest) {
  set_bounded_integer(&precision, rest, 2, "Floating-point output precision expected after PRECISION",
                      "PRECISION: precision must be at least 2", MAX_PRECISION,
                      "PRECISION: precision must be at most 30");
}

void kw_res_file(char **rest) {
  set_destination(read_word(rest, "Filename, \"stdout\", or \"none\" expected after RES_FILE"), "none", "stdout",
                  &rfile, &rf_name);
}

void kw_nd_file(char **rest) {
  set_destination(read_word(rest, "Filename, \"stdout\", or \"none\" expected after ND_FILE"), "none", "stdout", &nfile,
                  &nf_name);
}

void kw_nd_step(char **rest) {
  set_integer(&nd_step, rest, 1, "Step size expected after ND_STEP", "ND_STEP: Step size must be > 0");
}

void kw_pl_size(char **rest) {
  set_integer(&pattern_list_size, rest, 1, "Pattern list size expected after PL_SIZE",
              "PL_SIZE: Pattern list size must be > 0");
}

void kw_pl_file(char **rest) {
  set_destination(read_word(rest, "Filename, \"stdout\", or \"none\" expected after PL_FILE"), "none", "stdout", &lfile,
                  &lf_name);
}

void kw_res_table(char **rest) {
  set_destination(read_word(rest, "Filename, \"stdout\", or \"none\" expected after RES_TABLE"), "none", "stdout",
                  &rtfile, &rtf_name);
}

void kw_pl_table(char **rest) {
  set_destination(read_word(rest, "Filename, \"stdout\", or \"none\" expected after PL_TABLE"), "none", "stdout",
                  &ptfile, &ptf_name);
}

void kw_plot_file(char **rest) {
  set_destination(read_word(rest, "Filename, \"stdout\", or \"none\" expected after PLOT_FILE"), "none", "stdout",
                  &gfile, &gf_name);
}

void kw_mk_labels(char **rest) {
  static constexpr Choice choices[] = {{"horizontal", 1}, {"vertical", 2}, {"number", 3}, {"cnum", 4}, {"none", 0}};
  marker_output =
      choose(rest, choices, "\"horizontal\", \"vertical\", \"number\", \"cnum\", or \"none\" expected after MK_LABELS",
             "MK_LABELS: \"horizontal\", \"vertical\", \"number\", \"cnum\", or \"none\" expected");
}

void kw_header(char **rest) {
  header = choose(rest, YES_NO, "\"yes\" or \"no\" expected after HEADER", "HEADER: \"yes\" or \"no\" expected");
}

void kw_separator(char **rest) {
  static constexpr Choice choices[] = {
      {"tab", '\t'}, {"space", ' '}, {"comma", ','}, {"semicolon", ';'}, {"formatted", '\0'}};
  field_separator = static_cast<char>(
      choose(rest, choices, "\"tab\", \"space\", \"comma\", \"semicolon\", or \"formatted\" expected after SEPARATOR",
             "SEPARATOR: \"tab\", \"space\", \"comma\", \"semicolon\", or \"formatted\" expected"));
}

void kw_spacing(char **rest) {
  set_bounded_integer(&field_spacing, rest, 0, "Number of space characters expected after SPACING",
                      "SPACING: number of space characters must be >= 0", MAX_FIELD_SPACING,
                      "SPACING: number of space characters must be <= 100");
}

void kw_pattern_info(char **rest) {
  static constexpr Choice choices[] = {{"x2", 0}, {"long", 1}, {"short", 2}, {"abs", 3}};
  pattern_info = choose(rest, choices, "\"x2\", \"long\", \"short\", or \"abs\" expected after PATTERN_INFO",
                        "PATTERN_INFO: \"x2\", \"long\", \"short\", or \"abs\" expected");
}

void kw_messages(char **rest) {
  set_destination(read_word(rest, "Filename, \"stderr\", or \"none\" expected after MESSAGES"), "none", "stderr",
                  &mfile, &mf_name);
}

void kw_param_dir(char **rest) {
  const char *dir = read_word(rest, "List of directories expected after PARAM_DIR");
  for (; dir != nullptr; dir = extract_field(rest)) add_path_directory(dir, "PARAM_DIR: Too many directories in path");
}

void kw_memory(char **rest) {
  // The signed value's bit pattern: -1 is the largest quota.
  mem_abort_level = static_cast<uint32_t>(read_integer(rest, "Memory quota (in bytes) expected after MEMORY"));
}

struct Keyword {
  const char *name;
  void (*apply)(char **rest);
};

constexpr Keyword KEYWORDS[] = {
    {"MAXLENGTH", kw_maxlength},
    {"THRESHOLD", kw_threshold},
    {"MINFREQ", kw_minfreq},
    {"NEGATIVE", kw_negative},
    {"MISSING", kw_missing},
    {"GAPS", kw_gaps},
    {"WILDCARDS", kw_wildcards},
    {"PERMUTATIONS", kw_permutations},
    {"THREADS", kw_threads},
    {"RNDSEED", kw_rndseed},
    {"FORMAT", kw_format},
    {"TITLE_LINE", kw_title_line},
    {"STATUS_LABELS", kw_status_labels},
    {"STATUS_FIELD", kw_status_field},
    {"FIRST_MARKER", kw_first_marker},
    {"LAST_MARKER", kw_last_marker},
    {"PRECISION", kw_precision},
    {"RES_FILE", kw_res_file},
    {"ND_FILE", kw_nd_file},
    {"ND_STEP", kw_nd_step},
    {"PL_SIZE", kw_pl_size},
    {"PL_FILE", kw_pl_file},
    {"MK_LABELS", kw_mk_labels},
    {"HEADER", kw_header},
    {"SEPARATOR", kw_separator},
    {"SPACING", kw_spacing},
    {"PATTERN_INFO", kw_pattern_info},
    {"MESSAGES", kw_messages},
    {"PARAM_DIR", kw_param_dir},
    {"MEMORY", kw_memory},
    {"RES_TABLE", kw_res_table},
    {"PL_TABLE", kw_pl_table},
    {"PLOT_FILE", kw_plot_file},
};

// ---------------------------------------------------------------------------
// Reading files

// Opens a parameter file under its name, else, for a plain name, in the
// directories of the search path in the order they were added.
FILE *open_parameter_file(const char *filename) {
  FILE *f = fopen(filename, "r");
  if (f != nullptr || strpbrk(filename, "/\\") != nullptr) return f;
  for (int32_t i = 0; i < path_length; ++i) {
    const char *dir = path[i];
    const size_t dir_length = strlen(dir);
    if (dir_length > FNBUF_SIZE - 2) error_msg2("Too long filename prefix %s", dir);
    if (dir_length == 0) internal_error("Internal error: lp == 0\n");
    const char last = dir[dir_length - 1];
    const char *separator = last == '/' || last == '\\' ? "" : "/";
    const int full = snprintf(fnbuf, sizeof fnbuf, "%s%s%s", dir, separator, filename);
    if (full >= FNBUF_SIZE) error_msg2("Too long file name %s", fnbuf);
    f = fopen(fnbuf, "r");
    if (f != nullptr) return f;
  }
  return nullptr;
}

// A PLINK binary file or a VCF/BCF named as the data file: say how to
// read it instead of reading its bytes as lines.
void refuse_fileset_given_as_data_file(DataLines &lines, const char *filename) {
  const char *bytes;
  const size_t n = lines.peek(&bytes, 16);
  const auto starts_with = [&](const char *signature, size_t length) {
    return n >= length && memcmp(bytes, signature, length) == 0;
  };
  if (starts_with("\x6c\x1b", 2))
    error_msg2("Data file %s is a PLINK binary file: read its fileset with --bfile PREFIX", filename);
  if (starts_with("##fileformat=VCF", 16) || starts_with("BCF\x02", 4))
    error_msg2("Data file %s is a VCF or BCF file: read it with --vcf FILE --pheno FILE", filename);
}

// Reads the next piece of a line into lbuf: up to and with its line feed,
// at most LBUF_SIZE - 1 characters. Returns its length (0 at the end of
// the file) and whether it holds a NUL byte.
size_t read_piece(FILE *f, bool *nul) {
  size_t n = 0;
  *nul = false;
  int c = 0;
  while (n < LBUF_SIZE - 1 && (c = getc(f)) != EOF) {
    lbuf[n++] = static_cast<char>(c);
    if (c == '\0') *nul = true;
    if (c == '\n') break;
  }
  lbuf[n] = '\0';
  return n;
}

// Reads every line of f (longer lines in pieces of LBUF_SIZE - 1
// characters, each counted as a line), strips its comment and hands the
// keyword of each parameter line to parse_param_line. A comment runs to
// the end of its line, through the pieces that follow. A leading UTF-8
// byte-order mark is skipped; a NUL byte is an error of its line.
void read_parameter_lines(FILE *f, const char *filename) {
  line = 0;
  bool in_comment = false;  // the previous piece ended inside a comment
  bool nul = false;
  for (size_t n; (n = read_piece(f, &nul)) > 0;) {
    ++line;
    if (nul) error_msg("NUL byte in line");
    static constexpr char BOM[] = "\xEF\xBB\xBF";
    if (line == 1 && n >= 3 && memcmp(lbuf, BOM, 3) == 0) memmove(lbuf, lbuf + 3, n - 2);
    const bool line_ends = strchr(lbuf, '\n') != nullptr;
    char *comment = in_comment ? lbuf : strchr(lbuf, '#');
    if (comment != nullptr) *comment = '\0';
    in_comment = comment != nullptr && !line_ends;
    char *rest = lbuf;
    const char *keyword = extract_field(&rest);
    if (keyword == nullptr) continue;
    parse_param_line(rest, keyword);
  }
  if (ferror(f)) error_msg2("Couldn't read parameter file %s", filename);
}

// Closes a parameter file however its reading ends.
using FileCloser = std::unique_ptr<FILE, int (*)(FILE *)>;

}  // namespace

void read_parameters(const char *filename) {
  FILE *f = open_parameter_file(filename);
  if (f == nullptr) error_msg2("Couldn't open parameter file %s", filename);
  const FileCloser closer(f, fclose);
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) error_msg2("Parameter file %s is a directory", filename);
  // An output may not replace a file the run has read.
  note_input(f);
  set_context(CONTEXT_PARAMETER_FILE, filename);
  read_parameter_lines(f, filename);
}

void read_datafile_parameters(const char *filename) {
  DataLines lines;
  const OpenResult opened = lines.open(filename);
  if (opened == OpenResult::directory) error_msg2("Data file %s is a directory", filename);
  if (opened != OpenResult::ok) error_msg2("Couldn't open data file %s", filename);
  refuse_fileset_given_as_data_file(lines, filename);
  set_context(CONTEXT_PARAMETER_FILE, filename);
  line = 0;
  // The data file's lines are read whole, however long.
  while (char *text = lines.next()) {
    char *comment = strchr(text, '#');
    if (comment != nullptr) *comment = '\0';
    char *rest = text;
    const char *keyword = extract_field(&rest);
    if (keyword == nullptr || keyword[0] != '!') continue;
    keyword = keyword[1] != '\0' ? keyword + 1 : extract_field(&rest);
    if (keyword != nullptr) parse_param_line(rest, keyword);
  }
}

void parse_param_line(char *rest, const char *keyword) {
  for (const Keyword &k : KEYWORDS) {
    if (same(keyword, k.name)) {
      k.apply(&rest);
      return;
    }
  }
  error_msg2("Unknown variable %s", keyword);
}
