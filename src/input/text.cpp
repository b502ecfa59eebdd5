// The text layouts of a data file (linkage, fenrog, fenro), and the data
// file's own parameter lines.
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/memory.h"
#include "base/names.h"
#include "base/scan.h"
#include "config/param.h"
#include "input/clusters.h"
#include "input/fields.h"
#include "input/fileset.h"
#include "input/lines.h"
#include "input/reader.h"
#include "input/row_blocks.h"
#include "input/selection.h"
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
      : request_(request),
        in_(request.settings.input),
        data_(data),
        fields_(request.settings, data.fields),
        selection_(*request.selection),
        choice_(selection_) {}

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
    data_.allocate(request_.settings, choice_.finish(0, fields_.markers()));

    lines_.rewind();
    line = 0;
    second_pass();
    require_cases_and_controls(selection_, samples_left_out_, data_.naff, data_.nctr, in_.df_name);
    if (in_.within_name != nullptr) read_clusters(in_.within_name, ids_, nullptr, request_.messages, data_);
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

  // A data row of the first pass, its first field `first`: counted, and
  // with --keep or --remove its individual (of the first of its rows in
  // the fenro layout) judged by that field.
  void take_row(const char *first) {
    const bool first_of_individual = !is_fenro() || data_.ngenos % 2 == 0;
    ++data_.ngenos;
    row_bytes_ += lines_.length() + 1;
    if (!selection_.chooses_samples() || !first_of_individual) return;
    const FieldPositions &f = positions();
    if (f.status_field == 0 || f.first_marker == 0) {
      set_context(Context::none, nullptr);
      error_msg2("--keep and --remove name individuals by the first field of their rows, but in %s it holds the "
                 "status or a marker",
                 in_.df_name);
    }
    const Verdict v = selection_.judge_sample({nullptr, first});
    individuals_kept_.push_back(v == Verdict::kept ? 1 : 0);
    samples_left_out_.add(v);
  }

  void count_rows() {
    char *cursor;
    while (const char *first = next_row(&cursor)) take_row(first);
  }

  void first_pass_with_title() {
    char *cursor;
    char *field = next_row(&cursor);
    if (field == nullptr) error_msg("Empty data file");
    int32_t i = 0;
    const char *last_field = field;
    // The marker names are kept for the selection only where it chooses
    // by name.
    AccountedVector<AccountedString> title;
    for (; field != nullptr; field = extract_field(&cursor), ++i) {
      fields_.title_field(field, i);
      if (selection_.chooses_by_name()) title.emplace_back(field);
      last_field = field;
    }
    fields_.finish_title(i, last_field);
    const FieldPositions &f = positions();
    for (int32_t k = f.first_marker; k <= f.last_marker; ++k)
      choice_.add(title.empty() ? nullptr : title[static_cast<size_t>(k)].c_str(), nullptr, in_.df_name);
    count_rows();
  }

  void first_pass_without_title() {
    fields_.before_rows();
    char *cursor;
    while (const char *first = next_row(&cursor)) {
      if (data_.ngenos == 0) {
        fields_.without_title(count_fields(cursor));
        for (int32_t k = 0; k < fields_.markers(); ++k) choice_.add(nullptr, nullptr, in_.df_name);
      }
      take_row(first);
    }
  }

  void finish_first_pass() {
    if (is_fenro()) {
      if (data_.ngenos % 2 != 0) error_msg("Odd number of rows");
      data_.ngenos /= 2;
    }
    if (data_.ngenos == 0) error_msg("No data found");
    report_fields(positions(), fields_.markers());
    if (!selection_.chooses_samples()) return;
    data_.ngenos = 0;
    for (const uint8_t kept : individuals_kept_) data_.ngenos += kept;
    report_samples(selection_, samples_left_out_, in_.df_name);
    if (data_.ngenos == 0) require_cases_and_controls(selection_, samples_left_out_, 0, 0, in_.df_name);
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
    for (int32_t k = 0; k < fields_.markers(); ++k) {
      if (field == nullptr) error_msg("Internal error!!");
      const int32_t m = choice_.number(k);
      if (m >= 0) data_.set_marker_name(m, field);
      field = extract_field(&cursor);
    }
  }

  // The fields of the rows, read by the workers of the row blocks.
  class Rows : public RowReader {
   public:
    explicit Rows(const TextReader &r) : r_(r) {}
    void read(int32_t j, char *text, RowTarget &target) const override { r_.read_row(j, text, target); }

   private:
    const TextReader &r_;
  };

  void read_status(const char *field, uint8_t *affected) const {
    if (strcmp(field, in_.label_c) == 0)
      *affected = 0;
    else if (strcmp(field, in_.label_a) == 0)
      *affected = 1;
    else
      refuse_status(field);
  }

  // The message names the labels and the value that is neither.
  [[noreturn]] void refuse_status(const char *field) const {
    error_msg((std::string("status expected (") + in_.label_a + " or " + in_.label_c + "), found " + field).c_str());
  }

  static void store_genotype(GenotypePair *to, allele_t a, allele_t b) {
    const allele_t lo = a < b ? a : b;
    const allele_t hi = a < b ? b : a;
    if (lo == ALLELE_MISSING && hi != ALLELE_MISSING) error_msg("Partial genotypes are not allowed");
    *to = {lo, hi};
  }

  // A fenrog field: leading "/" are skipped, the first allele text runs to
  // the next "/", the second is everything after it. A field of "/" alone
  // has an empty first text, which is no allele.
  static void read_fenrog_field(char *field, GenotypePair *to) {
    char *first = field;
    while (*first == '/') ++first;
    char *end = first;
    while (*end != '/' && *end != '\0') ++end;
    const bool paired = *end == '/';
    *end = '\0';
    const allele_t a = code_allele(first);
    if (!paired || end[1] == '\0') error_msg("Second allele missing");
    store_genotype(to, a, code_allele(end + 1));
  }

  static void read_linkage_pair(const char *field, char **cursor, GenotypePair *to) {
    const allele_t a = code_allele(field);
    const char *second = extract_field(cursor);
    if (second == nullptr) error_msg("Too few fields at line");
    store_genotype(to, a, code_allele(second));
  }

  // The fenro layout's first row of an individual leaves its alleles in
  // the first halves of the genotypes until its second row.
  static void read_fenro_allele(const char *field, int32_t j, GenotypePair *to) {
    const allele_t code = code_allele(field);
    if (j % 2 == 0) {
      to->lo = code;
      return;
    }
    store_genotype(to, to->lo, code);
  }

  // Every marker field of the range is read (the markers that are not
  // kept too, so that their errors are told); the row blocks store the
  // kept ones.
  void read_row(int32_t j, char *cursor, RowTarget &target) const {
    char *field = extract_field(&cursor);
    const FieldPositions &f = positions();
    for (int32_t &i = target.field; i < f.nfields; ++i) {
      if (field == nullptr) error_msg("Too few fields at line");
      if (i == f.status_field) {
        if (!is_fenro() || j % 2 == 0) read_status(field, target.affected);
      } else if (i >= f.first_marker && i <= f.last_marker) {
        GenotypePair *to = target.genotypes + (i - f.first_marker);
        if (is_fenro())
          read_fenro_allele(field, j, to);
        else if (is_linkage())
          read_linkage_pair(field, &cursor, to);
        else
          read_fenrog_field(field, to);
      }
      field = extract_field(&cursor);
    }
    if (field != nullptr) error_msg("Too many fields on line");
  }

  // --within matches the samples by the first field of a row, which must
  // then be neither the status nor a marker.
  void check_sample_field() const {
    const FieldPositions &f = positions();
    if (in_.within_name == nullptr || (f.status_field != 0 && f.first_marker != 0)) return;
    set_context(Context::none, nullptr);
    error_msg2("--within matches the samples of %s by the first field of a row, but there it is the status or a "
               "marker",
               in_.df_name);
  }

  // The rows a block at a time: the lines of the kept individuals here,
  // their fields and genotypes on the workers. With --within, the first
  // fields of a block's rows name their samples once the block is read.
  void second_pass() {
    check_sample_field();
    if (in_.title_line) read_marker_names();
    const int32_t rows_per_individual = is_fenro() ? 2 : 1;
    const int32_t nrows = rows_per_individual * data_.ngenos;
    RowBlocks blocks(data_, setting_threads(request_.settings.permutation.threads), rows_per_individual,
                     positions().first_marker, fields_.markers(), choice_, request_.pool);
    blocks.expect(row_bytes_);
    const Rows rows(*this);
    int32_t individual = 0;  // in the file, kept or not
    for (int32_t j = 0; j < nrows;) {
      blocks.start(j);
      sample_names_.clear();
      while (j < nrows && !blocks.full()) {
        for (int32_t r = 0; r < rows_per_individual; ++r) {
          char *text = next_row_text();
          if (text == nullptr) error_msg("Internal error");
          if (!kept(individual)) continue;
          blocks.add(text, strlen(text), line);
          if (in_.within_name != nullptr && r == 0) sample_names_.push_back({first_field(text), line});
          ++j;
        }
        ++individual;
      }
      blocks.read(rows);
      name_samples();
    }
  }

  bool kept(int32_t individual) const {
    return individuals_kept_.empty() || individuals_kept_[static_cast<size_t>(individual)] != 0;
  }

  static AccountedString first_field(char *text) {
    char *cursor = text;
    const char *field = extract_field(&cursor);
    return AccountedString(field != nullptr ? field : "");
  }

  // The samples of a block, in the order of its rows, for --within.
  void name_samples() {
    const int32_t reading_line = line;
    for (const SampleName &name : sample_names_) {
      line = name.line;
      ids_.add(name.text.c_str(), "Sample %s is given twice in the data file: --within cannot tell them apart");
    }
    line = reading_line;
  }

  // The next line that holds a field, its comment cut; nullptr at the end
  // of the file.
  char *next_row_text() {
    while (char *text = lines_.next()) {
      cut_comment(text);
      if (has_field(text)) return text;
    }
    return nullptr;
  }

  struct SampleName {
    AccountedString text;
    int32_t line;
  };

  const ReadRequest &request_;
  const InputSettings &in_;
  Dataset &data_;
  FieldResolver fields_;
  const Selection &selection_;
  MarkerChoice choice_;
  // With --keep or --remove: whether each individual is kept.
  AccountedVector<uint8_t> individuals_kept_;
  // The bytes of the data rows' lines, with one more each: the most that
  // their text takes.
  size_t row_bytes_ = 0;
  SampleCounts samples_left_out_;
  DataLines lines_;
  SampleIds ids_;  // the rows' first fields, with --within
  AccountedVector<SampleName> sample_names_;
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
