/*
 * Resolves which fields hold the status and the markers, and reads the text layouts in two passes
 * over the file. The first pass turns labels and defaults into positions and counts the rows; the
 * data set is then allocated, and the second pass fills it. Positions live in the run's input
 * settings, while nfields, nmarkers and ngenos are shared between the steps, so the order matters.
 * Filesets use the same position logic through begin_fileset_positions, resolve_fileset_marker for
 * each marker and finish_fileset_positions. Parameter lines inside a data file are read
 * separately, by read_datafile_parameters.
 */
#include "input/data.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/accounted.h"
#include "config/param.h"
#include "input/lines.h"
#include "input/store.h"

namespace {

// The field positions, which the reader resolves.
InputSettings &in() { return process_settings().input; }

// Points at the local reader of read_text_data while the two passes run, and is set back to null
// after them.
DataLines *data_lines = nullptr;

// Fields of a row; in the linkage layout an allele pair counts as one field.
int32_t nfields = 0;

bool is_linkage() { return in().input_format == InputFormat::linkage; }
bool is_fenro() { return in().input_format == InputFormat::fenro; }

bool equals_label(const char *field, const char *label) {
  return label != nullptr && strcmp(field, label) == 0;
}

// A "!" cuts the text as well as a "#", so a parameter line is blank to next_row and counts as no
// data row.
void cut_comment(char *text) {
  char *comment = strpbrk(text, "#!");
  if (comment != nullptr) *comment = '\0';
}

// Reads lines up to the next one that holds a field. Returns that first
// field and leaves the cursor behind it; nullptr at the end of the file.
char *next_row(char **cursor) {
  while (char *text = data_lines->next()) {
    cut_comment(text);
    *cursor = text;
    char *field = extract_field(cursor);
    if (field != nullptr) return field;
  }
  return nullptr;
}

int32_t count_fields(char *cursor) {
  // Starts at 1 because next_row has already taken the row's first field.
  int32_t n = 1;
  while (extract_field(&cursor) != nullptr) ++n;
  return n;
}

// The first marker follows the status field unless it is chosen otherwise.
void default_first_marker(int32_t status_position) {
  // Position -1 with a null label means that nothing was chosen. A status in field 1 then puts the
  // first marker in field 2, counted from 0.
  if (in().first_marker == -1 && in().first_marker_label == nullptr) in().first_marker = status_position + 1;
}

// The range tests come before the subtraction, so nmarkers is computed from positions that exist.
// The status may stand before or after the markers but not among them: markers 2 to 5 with status
// 3 is an error.
void check_title_positions() {
  if (in().status_field < 0 || in().status_field >= nfields) error_msg("Couldn't find status field on title line");
  if (in().first_marker < 0 || in().first_marker >= nfields) error_msg("Couldn't find first marker on status line");
  if (in().last_marker < 0 || in().last_marker >= nfields) error_msg("Couldn't find last marker on title line");
  nmarkers = in().last_marker - in().first_marker + 1;
  if (nmarkers <= 0) error_msg("Last marker before first marker");
  if (in().first_marker <= in().status_field && in().status_field <= in().last_marker)
    error_msg("Status field overlaps with markers");
}

}  // namespace

// ---------------------------------------------------------------------------
// The data file's parameter lines

namespace {

// A PLINK binary file or a VCF/BCF named as the data file: say how to
// read it instead of reading its bytes as lines.
void refuse_fileset_given_as_data_file(DataLines &lines, const char *filename) {
  const char *bytes;
  // A short file can yield fewer than 16 bytes, so each comparison first checks that its signature
  // fits. The longest one, of the VCF header, takes all 16.
  const size_t n = lines.peek(&bytes, 16);
  const auto starts_with = [&](const char *signature, size_t length) {
    return n >= length && memcmp(bytes, signature, length) == 0;
  };
  if (starts_with("\x6c\x1b", 2))
    error_msg2("Data file %s is a PLINK binary file: read its fileset with --bfile PREFIX", filename);
  if (starts_with("##fileformat=VCF", 16) || starts_with("BCF\x02", 4))
    error_msg2("Data file %s is a VCF or BCF file: read it with --vcf FILE --pheno FILE", filename);
}

}  // namespace

void read_datafile_parameters(Settings &settings, const char *filename) {
  DataLines lines;
  const OpenResult opened = lines.open(filename);
  if (opened == OpenResult::directory) error_msg2("Data file %s is a directory", filename);
  if (opened != OpenResult::ok) error_msg2("Couldn't open data file %s", filename);
  refuse_fileset_given_as_data_file(lines, filename);
  set_context(CONTEXT_PARAMETER_FILE, filename);
  line = 0;
  // The data file's lines are read whole, however long.
  while (char *text = lines.next()) {
    // Only "#" cuts here, because "!" introduces the keyword. "!key value" and "! key value" both
    // work, and a "!" with nothing after it is skipped.
    char *comment = strchr(text, '#');
    if (comment != nullptr) *comment = '\0';
    char *rest = text;
    const char *keyword = extract_field(&rest);
    if (keyword == nullptr || keyword[0] != '!') continue;
    keyword = keyword[1] != '\0' ? keyword + 1 : extract_field(&rest);
    if (keyword != nullptr) parse_param_line(settings, rest, keyword);
  }
}

// ---------------------------------------------------------------------------
// Field positions

void resolve_title_field(const char *field, int32_t i) {
  // Called for the title fields from left to right. A label without a position gets the first
  // field that matches; a position gets that field's text as its label. The status is handled
  // before the markers: a status found in field 1 can set first_marker to 2, and the next call
  // then records the name in field 2 as its label.
  if (in().status_field == -1 && equals_label(field, in().status_label)) {
    in().status_field = i;
    default_first_marker(i);
  } else if (in().status_field == i) {
    in().status_label = add_name(field);
    default_first_marker(i);
  }

  if (in().first_marker == -1 && equals_label(field, in().first_marker_label))
    in().first_marker = i;
  else if (in().first_marker == i)
    in().first_marker_label = add_name(field);

  if (in().last_marker == -1 && equals_label(field, in().last_marker_label))
    in().last_marker = i;
  else if (in().last_marker == i)
    in().last_marker_label = add_name(field);
}

void finish_title(int32_t count, const char *last_field) {
  // With neither position nor label given, the markers run to the end of the title line. A label
  // that matched no field leaves -1 here, which check_title_positions reports.
  if (in().last_marker == -1 && in().last_marker_label == nullptr) {
    in().last_marker = count - 1;
    in().last_marker_label = add_name(last_field);
  }
  nfields = count;
  check_title_positions();
}

void check_overlap_without_title() {
  // Without a title there are no names to match, so only positions count. An open last marker
  // means that the markers reach the end of the row, and any status at or after the first one
  // overlaps.
  if (in().first_marker == -1)
    in().first_marker = in().status_field + 1;
  else if (in().first_marker <= in().status_field && (in().last_marker == -1 || in().status_field <= in().last_marker))
    error_msg("Status field overlaps with markers");
}

void resolve_without_title(int32_t physical_fields) {
  nfields = physical_fields;
  if (is_linkage() && in().data_source == DataSource::text_file) {
    fputs("LINKAGE\n", stderr);
    if (in().last_marker == -1) {
      // Each marker takes two physical fields here. With 12 fields and the first marker at 2, the
      // last is 2 + (12 - 2 - 2) / 2 = 6, which makes 5 markers.
      if ((nfields - in().first_marker) % 2 != 0) error_msg("Odd number of allele fields");
      in().last_marker = in().first_marker + (nfields - in().first_marker - 2) / 2;
    }
  } else if (in().last_marker == -1) {
    in().last_marker = nfields - 1;
  }
  nmarkers = in().last_marker - in().first_marker + 1;
  // Turns physical fields into logical ones, a pair counting once: 12 fields with 5 markers become
  // 7. The range checks below compare logical positions, so they must follow this step.
  if (is_linkage() && in().data_source == DataSource::text_file) nfields -= nmarkers;
  if (in().first_marker >= nfields) error_msg("First marker index greater than number of fields");
  if (in().last_marker >= nfields) error_msg("Last marker index greater than number of fields");
  if (nmarkers <= 0) error_msg("Last marker before first marker");
  if (in().status_field >= nfields) error_msg("Status field index greater than number of fields");
}

// A fileset is treated as a table with the columns "id", "status" and then its markers, so labels
// and positions are chosen as in a text file. Marker k is therefore field k + 2.
void begin_fileset_positions() {
  if (in().title_line == 0) return;
  resolve_title_field("id", 0);
  resolve_title_field("status", 1);
}

void resolve_fileset_marker(const char *name, int32_t k) {
  if (in().title_line != 0) resolve_title_field(name, k + 2);
}

void finish_fileset_positions(int32_t count, const char *last_name) {
  if (in().title_line != 0) {
    finish_title(count + 2, last_name);
  } else {
    check_overlap_without_title();
    resolve_without_title(count + 2);
  }
  // Positions count from 0 but the messages count from 1, so position 1 is called field 2.
  if (in().status_field != 1) error_msg("The status of a fileset is field 2 (\"status\")");
  if (in().first_marker < 2) error_msg("The markers of a fileset are the fields from 3 on");
}

void report_fields() {
  fprintf(stderr, "nfields %ld, nmarkers %ld, first %ld, last %ld\n", static_cast<long>(nfields),
          static_cast<long>(nmarkers), static_cast<long>(in().first_marker), static_cast<long>(in().last_marker));
}

int32_t resolved_fields() { return nfields; }

// ---------------------------------------------------------------------------
// The text layouts

namespace {

// A title line that reads as a data row: its status field holds a status
// label and its marker fields read as genotypes.
bool looks_like_data_row(char *cursor, char *first) {
  bool status_seen = false;
  int32_t i = 0;
  for (char *field = first; field != nullptr && i < nfields; field = extract_field(&cursor), ++i) {
    // The status label is needed as evidence because a marker name can read as an allele: "M1" is
    // a valid lettered one, while "rs123" is not.
    if (i == in().status_field) {
      status_seen = strcmp(field, in().label_a) == 0 || strcmp(field, in().label_c) == 0;
      if (!status_seen) return false;
    } else if (i >= in().first_marker && i <= in().last_marker) {
      // A pair takes two fields but advances i once. If a row of 12 fields was taken as the title
      // with markers 2 to 11, five pairs use it up, and the loop ends on the null field without
      // rejecting it.
      if (is_linkage()) {
        const char *second = extract_field(&cursor);
        if (second == nullptr || asc_to_allele(field) == ALLELE_INVALID || asc_to_allele(second) == ALLELE_INVALID)
          return false;
      } else if (is_fenro()) {
        if (asc_to_allele(field) == ALLELE_INVALID) return false;
      } else {
        // Leading slashes are skipped as read_fenrog_field skips them. The text is cut at the
        // slash, so the caller must pass a copy that it no longer needs.
        char *slash = strchr(field + strspn(field, "/"), '/');
        if (slash == nullptr) return false;
        *slash = '\0';
        if (asc_to_allele(field + strspn(field, "/")) == ALLELE_INVALID || asc_to_allele(slash + 1) == ALLELE_INVALID)
          return false;
      }
    }
  }
  return status_seen;
}

// Says on the message channel when the first line looks like a data row
// that was taken for the title line.
void warn_if_title_is_data(AccountedString &title) {
  if (settings().output.mfile.mode == Destination::suppressed || fm == nullptr) return;
  char *cursor = title.data();
  cut_comment(cursor);
  char *first = extract_field(&cursor);
  if (first != nullptr && looks_like_data_row(cursor, first))
    fprintf(fm,
            "The title line (line %ld) reads as a data row: if the file has no title line, give -t -\n",
            static_cast<long>(line));
}

void count_rows() {
  char *cursor;
  while (next_row(&cursor) != nullptr) ++ngenos;
}

void first_pass_with_title() {
  char *cursor;
  char *field = next_row(&cursor);
  if (field == nullptr) error_msg("Empty data file");
  int32_t i = 0;
  const char *last_field = field;
  for (; field != nullptr; field = extract_field(&cursor), ++i) {
    resolve_title_field(field, i);
    last_field = field;
  }
  finish_title(i, last_field);
  count_rows();
}

void first_pass_without_title() {
  check_overlap_without_title();
  char *cursor;
  while (next_row(&cursor) != nullptr) {
    // The first row alone fixes the number of fields; the second pass holds every row to it.
    if (ngenos == 0) resolve_without_title(count_fields(cursor));
    ++ngenos;
  }
}

void finish_first_pass() {
  // Two rows make one individual, so 6 rows become 3 and 5 are an error. From here on ngenos
  // counts individuals, which the allocation relies on.
  if (is_fenro()) {
    if (ngenos % 2 != 0) error_msg("Odd number of rows");
    ngenos /= 2;
  }
  if (ngenos == 0) error_msg("No data found");
  report_fields();
}

// ---------------------------------------------------------------------------
// Second pass

void read_marker_names() {
  char *text;
  char *cursor = nullptr;
  char *field = nullptr;
  AccountedString title;
  while (field == nullptr && (text = data_lines->next()) != nullptr) {
    // Copied before the line is split, since the check for a data row cuts its text while the
    // names are still read from the line itself.
    title.assign(text, data_lines->length());
    cut_comment(text);
    cursor = text;
    field = extract_field(&cursor);
  }
  if (field == nullptr) error_msg("Internal error");
  warn_if_title_is_data(title);
  // Field 0 is already in hand, so first_marker steps end on the first marker's name.
  for (int32_t i = 0; i < in().first_marker; ++i) {
    field = extract_field(&cursor);
    if (field == nullptr) error_msg("Internal error!!");
  }
  for (int32_t m = 0; m < nmarkers; ++m) {
    if (field == nullptr) error_msg("Internal error!!");
    set_marker_name(m, field);
    field = extract_field(&cursor);
  }
}

void read_status(const char *field, int32_t g) {
  if (strcmp(field, in().label_c) == 0) {
    status[g] = 0;
    ++nctr;
  } else if (strcmp(field, in().label_a) == 0) {
    status[g] = 1;
    ++naff;
  } else {
    error_msg("status expected");
  }
}

allele_t code_allele(const char *text) {
  const allele_t code = asc_to_allele(text);
  if (code == ALLELE_INVALID) error_msg("Invalid allele");
  return code;
}

// Ordering the pair makes 1/2 and 2/1 the same genotype. Missing is 0, the lowest code, so testing
// lo catches both 0/3 and 3/0, while 0/0 is stored as a missing genotype.
void store_genotype(int32_t g, int32_t m, allele_t a, allele_t b) {
  const allele_t lo = a < b ? a : b;
  const allele_t hi = a < b ? b : a;
  if (lo == ALLELE_MISSING && hi != ALLELE_MISSING) error_msg("Partial genotypes are not allowed");
  set_genotype(g, m, lo, hi);
}

// A fenrog field: leading "/" are skipped, the first allele text runs to the
// next "/", the second is everything after it. A field of "/" alone has an
// empty first text, which is no allele.
void read_fenrog_field(char *field, int32_t g, int32_t m) {
  char *first = field + strspn(field, "/");
  char *slash = strchr(first, '/');
  if (slash != nullptr) *slash = '\0';
  const allele_t a = code_allele(first);
  if (slash == nullptr || slash[1] == '\0') error_msg("Second allele missing");
  // Further slashes stay in the second text, so "12/14/16" fails on "14/16", whereas "/12/14"
  // reads as 12 and 14.
  store_genotype(g, m, a, code_allele(slash + 1));
}

void read_linkage_pair(const char *field, char **cursor, int32_t g, int32_t m) {
  const allele_t a = code_allele(field);
  // Moves the caller's cursor past the second allele, which lets read_row count the pair as one
  // field.
  const char *second = extract_field(cursor);
  if (second == nullptr) error_msg("Too few fields at line");
  store_genotype(g, m, a, code_allele(second));
}

// The fenro layout's first row of an individual, kept until its second.
AccountedVector<allele_t> *first_alleles = nullptr;

void read_fenro_allele(const char *field, int32_t j, int32_t g, int32_t m) {
  const allele_t code = code_allele(field);
  // Rows 0 and 1 belong to individual 0, rows 2 and 3 to individual 1. An even row only fills the
  // buffer; the odd row after it completes the genotypes, so rows must be read in order.
  if (j % 2 == 0) {
    (*first_alleles)[static_cast<size_t>(m)] = code;
    return;
  }
  const allele_t h = (*first_alleles)[static_cast<size_t>(m)];
  store_genotype(g, m, h, code);
}

void read_row(int32_t j) {
  char *cursor;
  char *field = next_row(&cursor);
  if (field == nullptr) error_msg("Internal error");
  const int32_t g = is_fenro() ? j / 2 : j;
  // Fields that are neither status nor marker are passed over but must be present, since the
  // positions depend on them.
  for (int32_t i = 0; i < nfields; ++i) {
    if (field == nullptr) error_msg("Too few fields at line");
    if (i == in().status_field) {
      // In the two-row layout the status is taken from the first row only, or each individual
      // would be counted twice in naff or nctr. The second row's status is not compared with it.
      if (!is_fenro() || j % 2 == 0) read_status(field, g);
    } else if (i >= in().first_marker && i <= in().last_marker) {
      const int32_t m = i - in().first_marker;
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
  // The names pass also consumes the title line, which read_row would otherwise take for the first
  // individual.
  if (in().title_line != 0) read_marker_names();
  AccountedVector<allele_t> row(is_fenro() ? static_cast<size_t>(nmarkers) : 0);
  first_alleles = &row;
  // Restores the number of rows that finish_first_pass halved.
  const int32_t nrows = is_fenro() ? 2 * ngenos : ngenos;
  for (int32_t j = 0; j < nrows; ++j) read_row(j);
  first_alleles = nullptr;
}

void read_text_data(const char *filename) {
  DataLines lines;
  const OpenResult opened = lines.open(filename);
  if (opened == OpenResult::directory) {
    set_context(CONTEXT_NONE, nullptr);
    error_msg2("Data file %s is a directory", filename);
  }
  if (opened != OpenResult::ok) throw RunEnd("Couldn't open data file " + printable(filename) + "\n", EXIT_ERROR);
  lines.identify();
  data_lines = &lines;
  set_context(CONTEXT_INPUT_FILE, filename);
  line = 0;

  if (in().title_line != 0)
    first_pass_with_title();
  else
    first_pass_without_title();
  // The counts must be final before the allocation, and in the two-row layout ngenos is still the
  // number of rows until this call.
  finish_first_pass();
  alloc_data_set();

  // The second pass starts again at the top of the file, and the line count restarts with it so
  // that messages name the right line.
  lines.rewind();
  line = 0;
  second_pass();
  data_lines = nullptr;
}

}  // namespace

void read_data(const char *filename) {
  // The passes only add to these counts, so a second call would otherwise continue from the first
  // one's totals. nmarkers needs no reset because resolving the positions assigns it.
  ngenos = 0;
  naff = 0;
  nctr = 0;
  max_mk_name_length = 0;
  // Only the text layouts use the file name passed in; the other readers are called without it.
  switch (in().data_source) {
    case DataSource::text_file:
      read_text_data(filename);
      break;
    case DataSource::plink_binary:
      read_plink_binary();
      break;
    case DataSource::plink_text:
      read_plink_text();
      break;
    case DataSource::vcf:
      read_vcf();
      break;
  }
}
