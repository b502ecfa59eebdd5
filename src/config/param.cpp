#include "config/param.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "base/files.h"
#include "config/options.h"
#include "base/error.h"
#include "base/names.h"
#include "base/scan.h"
#include "base/version.h"

namespace {

// Longest path of a parameter file found in the search path, and longest
// piece of a parameter line read at once (longer lines are read in pieces,
// each counted as a line).
constexpr int FNBUF_SIZE = 513;
constexpr int LBUF_SIZE = 8192;

const char *read_word(char **rest, const char *missing) {
  const char *word = extract_field(rest);
  if (word == nullptr) error_msg(missing);
  return word;
}

// ---------------------------------------------------------------------------
// Reading files

// Opens a parameter file under its name, else, for a plain name, in the
// directories of the search path in the order they were added.
FILE *open_parameter_file(const InputSettings &input, const char *filename) {
  FILE *f = fopen(filename, "r");
  if (f != nullptr || strpbrk(filename, "/\\") != nullptr) return f;
  char fnbuf[FNBUF_SIZE];
  for (int32_t i = 0; i < input.path_length; ++i) {
    const char *dir = input.path[static_cast<size_t>(i)];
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

// Reads the next piece of a line into lbuf: up to and with its line feed,
// at most LBUF_SIZE - 1 characters. Returns its length (0 at the end of
// the file) and whether it holds a NUL byte.
size_t read_piece(FILE *f, char *lbuf, bool *nul) {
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
void read_parameter_lines(Settings &settings, FILE *f, const char *filename) {
  line = 0;
  bool in_comment = false;  // the previous piece ended inside a comment
  bool nul = false;
  char lbuf[LBUF_SIZE];
  for (size_t n; (n = read_piece(f, lbuf, &nul)) > 0;) {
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
    parse_param_line(settings, rest, keyword);
  }
  if (ferror(f)) error_msg2("Couldn't read parameter file %s", filename);
}

// Closes a parameter file however its reading ends.
using FileCloser = std::unique_ptr<FILE, int (*)(FILE *)>;

}  // namespace

void read_parameters(Settings &settings, ReadFiles &read, const char *filename) {
  FILE *f = open_parameter_file(settings.input, filename);
  if (f == nullptr) error_msg2("Couldn't open parameter file %s", filename);
  const FileCloser closer(f, fclose);
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) error_msg2("Parameter file %s is a directory", filename);
  // An output may not replace a file the run has read.
  read.note(f);
  set_context(Context::parameter_file, filename);
  read_parameter_lines(settings, f, filename);
}

void parse_param_line(Settings &settings, char *rest, const char *keyword) {
  const OptionRows rows = keyword_rows(keyword);
  if (rows.empty()) error_msg2("Unknown variable %s", keyword);
  const SettingRow &first = rows.first();
  if (first.kind == Kind::directories) {
    const char *dir = read_word(&rest, first.on_keyword.missing);
    for (; dir != nullptr; dir = extract_field(&rest)) add_path_directory(settings, dir, first.on_keyword.too_large);
    return;
  }
  // Each value is read and checked in turn; rows that follow one code of
  // the first value only (MISSING optimistic) are read after that code.
  int64_t chosen = -1;
  for (int k = 0; k < rows.size(); ++k) {
    const Rule &rule = rows[k].on_keyword;
    if (rule.after_code >= 0 && rule.after_code != chosen) continue;
    const SettingValue value = keyword_value(rows[k], &rest);
    if (k == 0) chosen = value.number;
    assign(settings, rows[k], value);
  }
  if (first.effect != nullptr) first.effect(settings);
}
