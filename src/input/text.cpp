// The text layouts of a data file (linkage, fenrog, fenro), and the data
// file's own parameter lines.
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "config/param.h"
#include "input/fields.h"
#include "input/lines.h"
#include "input/reader.h"
#include "input/text.h"

namespace {

void cut_comment(char *text) {
  char *comment = strpbrk(text, "#!");
  if (comment != nullptr) *comment = '\0';
}

int32_t count_fields(char *cursor) {
  int32_t n = 1;
  while (extract_field(&cursor) != nullptr) ++n;
  return n;
}

allele_t code_allele(const char *text) {
  const allele_t code = asc_to_allele(text);
  if (code == ALLELE_INVALID) error_msg("Invalid allele");
  return code;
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

// One reading of a data file in one of the text layouts: a first pass
// over the rows resolves the field positions and counts the individuals,
// a second one reads the names and the genotypes.
class TextReader {
 public:
  TextReader(const ReadRequest &request, Dataset &data)
      : request_(request), in_(request.settings.input), data_(data), fields_(request.settings, data.fields) {}

  void read() {
    const char *filename = in_.df_name;
    const OpenResult opened = lines_.open(filename);
    if (opened == OpenResult::directory) {
      set_context(Context::none, nullptr);
      error_msg2("Data file %s is a directory", filename);
    }
    if (opened != OpenResult::ok) throw RunEnd("Couldn't open data file " + printable(filename) + "\n", EXIT_ERROR);
    lines_.identify(data_);
    set_context(Context::input_file, filename);
    line = 0;

    if (in_.title_line)
      first_pass_with_title();
    else
      first_pass_without_title();
    finish_first_pass();
    data_.allocate(request_.settings, fields_.markers());

    lines_.rewind();
    line = 0;
    second_pass();
  }

 private:
  bool is_linkage() const { return in_.input_format == InputFormat::linkage; }
  bool is_fenro() const { return in_.input_format == InputFormat::fenro; }
  const FieldPositions &positions() const { return data_.fields; }

  // Reads lines up to the next one that holds a field. Returns that first
  // field and leaves the cursor behind it; nullptr at the end of the file.
  char *next_row(char **cursor) {
    while (char *text = lines_.next()) {
      cut_comment(text);
      *cursor = text;
      char *field = extract_field(cursor);
      if (field != nullptr) return field;
    }
    return nullptr;
  }

  // A title line that reads as a data row: its status field holds a status
  // label and its marker fields read as genotypes.
  bool looks_like_data_row(char *cursor, char *first) const {
    const FieldPositions &f = positions();
    bool status_seen = false;
    int32_t i = 0;
    for (char *field = first; field != nullptr && i < f.nfields; field = extract_field(&cursor), ++i) {
      if (i == f.status_field) {
        status_seen = strcmp(field, in_.label_a) == 0 || strcmp(field, in_.label_c) == 0;
        if (!status_seen) return false;
      } else if (i >= f.first_marker && i <= f.last_marker) {
        if (is_linkage()) {
          const char *second = extract_field(&cursor);
          if (second == nullptr || asc_to_allele(field) == ALLELE_INVALID || asc_to_allele(second) == ALLELE_INVALID)
            return false;
        } else if (is_fenro()) {
          if (asc_to_allele(field) == ALLELE_INVALID) return false;
        } else {
          char *slash = strchr(field + strspn(field, "/"), '/');
          if (slash == nullptr) return false;
          *slash = '\0';
          if (asc_to_allele(field + strspn(field, "/")) == ALLELE_INVALID ||
              asc_to_allele(slash + 1) == ALLELE_INVALID)
            return false;
        }
      }
    }
    return status_seen;
  }

  // Says on the message channel when the first line looks like a data row
  // that was taken for the title line.
  void warn_if_title_is_data(AccountedString &title) const {
    if (request_.messages == nullptr) return;
    char *cursor = title.data();
    cut_comment(cursor);
    char *first = extract_field(&cursor);
    if (first != nullptr && looks_like_data_row(cursor, first))
      fprintf(request_.messages,
              "The title line (line %ld) reads as a data row: if the file has no title line, give -t -\n",
              static_cast<long>(line));
  }

  void count_rows() {
    char *cursor;
    while (next_row(&cursor) != nullptr) ++data_.ngenos;
  }

  void first_pass_with_title() {
    char *cursor;
    char *field = next_row(&cursor);
    if (field == nullptr) error_msg("Empty data file");
    int32_t i = 0;
    const char *last_field = field;
    for (; field != nullptr; field = extract_field(&cursor), ++i) {
      fields_.title_field(field, i);
      last_field = field;
    }
    fields_.finish_title(i, last_field);
    count_rows();
  }

  void first_pass_without_title() {
    fields_.before_rows();
    char *cursor;
    while (next_row(&cursor) != nullptr) {
      if (data_.ngenos == 0) fields_.without_title(count_fields(cursor));
      ++data_.ngenos;
    }
  }

  void finish_first_pass() {
    if (is_fenro()) {
      if (data_.ngenos % 2 != 0) error_msg("Odd number of rows");
      data_.ngenos /= 2;
    }
    if (data_.ngenos == 0) error_msg("No data found");
    report_fields(positions(), fields_.markers());
  }

  void read_marker_names() {
    char *text;
    char *cursor = nullptr;
    char *field = nullptr;
    AccountedString title;
    while (field == nullptr && (text = lines_.next()) != nullptr) {
      title.assign(text, lines_.length());
      cut_comment(text);
      cursor = text;
      field = extract_field(&cursor);
    }
    if (field == nullptr) error_msg("Internal error");
    warn_if_title_is_data(title);
    for (int32_t i = 0; i < positions().first_marker; ++i) {
      field = extract_field(&cursor);
      if (field == nullptr) error_msg("Internal error!!");
    }
    for (int32_t m = 0; m < data_.nmarkers; ++m) {
      if (field == nullptr) error_msg("Internal error!!");
      data_.set_marker_name(m, field);
      field = extract_field(&cursor);
    }
  }

  void read_status(const char *field, int32_t g) {
    if (strcmp(field, in_.label_c) == 0)
      data_.set_status(g, false);
    else if (strcmp(field, in_.label_a) == 0)
      data_.set_status(g, true);
    else
      refuse_status(field);
  }

  // The message names the labels and the value that is neither.
  [[noreturn]] void refuse_status(const char *field) const {
    error_msg((std::string("status expected (") + in_.label_a + " or " + in_.label_c + "), found " + field).c_str());
  }

  void store_genotype(int32_t g, int32_t m, allele_t a, allele_t b) {
    const allele_t lo = a < b ? a : b;
    const allele_t hi = a < b ? b : a;
    if (lo == ALLELE_MISSING && hi != ALLELE_MISSING) error_msg("Partial genotypes are not allowed");
    data_.set_genotype(g, m, lo, hi);
  }

  // A fenrog field: leading "/" are skipped, the first allele text runs to
  // the next "/", the second is everything after it. A field of "/" alone
  // has an empty first text, which is no allele.
  void read_fenrog_field(char *field, int32_t g, int32_t m) {
    char *first = field + strspn(field, "/");
    char *slash = strchr(first, '/');
    if (slash != nullptr) *slash = '\0';
    const allele_t a = code_allele(first);
    if (slash == nullptr || slash[1] == '\0') error_msg("Second allele missing");
    store_genotype(g, m, a, code_allele(slash + 1));
  }

  void read_linkage_pair(const char *field, char **cursor, int32_t g, int32_t m) {
    const allele_t a = code_allele(field);
    const char *second = extract_field(cursor);
    if (second == nullptr) error_msg("Too few fields at line");
    store_genotype(g, m, a, code_allele(second));
  }

  // The fenro layout's first row of an individual is kept until its second.
  void read_fenro_allele(const char *field, int32_t j, int32_t g, int32_t m) {
    const allele_t code = code_allele(field);
    if (j % 2 == 0) {
      first_alleles_[static_cast<size_t>(m)] = code;
      return;
    }
    store_genotype(g, m, first_alleles_[static_cast<size_t>(m)], code);
  }

  void read_row(int32_t j) {
    char *cursor;
    char *field = next_row(&cursor);
    if (field == nullptr) error_msg("Internal error");
    const FieldPositions &f = positions();
    const int32_t g = is_fenro() ? j / 2 : j;
    for (int32_t i = 0; i < f.nfields; ++i) {
      if (field == nullptr) error_msg("Too few fields at line");
      if (i == f.status_field) {
        if (!is_fenro() || j % 2 == 0) read_status(field, g);
      } else if (i >= f.first_marker && i <= f.last_marker) {
        const int32_t m = i - f.first_marker;
        if (is_fenro())
          read_fenro_allele(field, j, g, m);
        else if (is_linkage())
          read_linkage_pair(field, &cursor, g, m);
        else
          read_fenrog_field(field, g, m);
      }
      field = extract_field(&cursor);
    }
    if (field != nullptr) error_msg("Too many fields on line");
  }

  void second_pass() {
    if (in_.title_line) read_marker_names();
    first_alleles_.resize(is_fenro() ? static_cast<size_t>(data_.nmarkers) : 0);
    const int32_t nrows = is_fenro() ? 2 * data_.ngenos : data_.ngenos;
    for (int32_t j = 0; j < nrows; ++j) read_row(j);
  }

  const ReadRequest &request_;
  const InputSettings &in_;
  Dataset &data_;
  FieldResolver fields_;
  DataLines lines_;
  AccountedVector<allele_t> first_alleles_;
};

}  // namespace

void read_text_data(const ReadRequest &request, Dataset &data) { TextReader(request, data).read(); }

void read_datafile_parameters(Settings &settings, const char *filename) {
  DataLines lines;
  const OpenResult opened = lines.open(filename);
  if (opened == OpenResult::directory) error_msg2("Data file %s is a directory", filename);
  if (opened != OpenResult::ok) error_msg2("Couldn't open data file %s", filename);
  refuse_fileset_given_as_data_file(lines, filename);
  set_context(Context::parameter_file, filename);
  line = 0;
  // The data file's lines are read whole, however long.
  while (char *text = lines.next()) {
    char *comment = strchr(text, '#');
    if (comment != nullptr) *comment = '\0';
    char *rest = text;
    const char *keyword = extract_field(&rest);
    if (keyword == nullptr || keyword[0] != '!') continue;
    keyword = keyword[1] != '\0' ? keyword + 1 : extract_field(&rest);
    if (keyword != nullptr) parse_param_line(settings, rest, keyword);
  }
}
