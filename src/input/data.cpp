#include "input/data.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/accounted.h"
#include "input/lines.h"
#include "input/store.h"

namespace {

constexpr int32_t FORMAT_LINKAGE = 0;
constexpr int32_t FORMAT_FENRO = 2;

DataLines *data_lines = nullptr;

// Fields of a row; in the linkage layout an allele pair counts as one field.
int32_t nfields = 0;

bool is_linkage() { return input_format == FORMAT_LINKAGE; }
bool is_fenro() { return input_format == FORMAT_FENRO; }

bool equals_label(const char *field, const char *label) {
  return label != nullptr && strcmp(field, label) == 0;
}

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
  int32_t n = 1;
  while (extract_field(&cursor) != nullptr) ++n;
  return n;
}

// The first marker follows the status field unless it is chosen otherwise.
void default_first_marker(int32_t status_position) {
  if (first_marker == -1 && first_marker_label == nullptr) first_marker = status_position + 1;
}

void check_title_positions() {
  if (status_field < 0 || status_field >= nfields) error_msg("Couldn't find status field on title line");
  if (first_marker < 0 || first_marker >= nfields) error_msg("Couldn't find first marker on status line");
  if (last_marker < 0 || last_marker >= nfields) error_msg("Couldn't find last marker on title line");
  nmarkers = last_marker - first_marker + 1;
  if (nmarkers <= 0) error_msg("Last marker before first marker");
  if (first_marker <= status_field && status_field <= last_marker)
    error_msg("Status field overlaps with markers");
}

}  // namespace

// ---------------------------------------------------------------------------
// Field positions

void resolve_title_field(const char *field, int32_t i) {
  if (status_field == -1 && equals_label(field, status_label)) {
    status_field = i;
    default_first_marker(i);
  } else if (status_field == i) {
    status_label = add_name(field);
    default_first_marker(i);
  }

  if (first_marker == -1 && equals_label(field, first_marker_label))
    first_marker = i;
  else if (first_marker == i)
    first_marker_label = add_name(field);

  if (last_marker == -1 && equals_label(field, last_marker_label))
    last_marker = i;
  else if (last_marker == i)
    last_marker_label = add_name(field);
}

void finish_title(int32_t count, const char *last_field) {
  if (last_marker == -1 && last_marker_label == nullptr) {
    last_marker = count - 1;
    last_marker_label = add_name(last_field);
  }
  nfields = count;
  check_title_positions();
}

void check_overlap_without_title() {
  if (first_marker == -1)
    first_marker = status_field + 1;
  else if (first_marker <= status_field && (last_marker == -1 || status_field <= last_marker))
    error_msg("Status field overlaps with markers");
}

void resolve_without_title(int32_t physical_fields) {
  nfields = physical_fields;
  if (is_linkage() && data_source == DataSource::text_file) {
    fputs("LINKAGE\n", stderr);
    if (last_marker == -1) {
      if ((nfields - first_marker) % 2 != 0) error_msg("Odd number of allele fields");
      last_marker = first_marker + (nfields - first_marker - 2) / 2;
    }
  } else if (last_marker == -1) {
    last_marker = nfields - 1;
  }
  nmarkers = last_marker - first_marker + 1;
  if (is_linkage() && data_source == DataSource::text_file) nfields -= nmarkers;
  if (first_marker >= nfields) error_msg("First marker index greater than number of fields");
  if (last_marker >= nfields) error_msg("Last marker index greater than number of fields");
  if (nmarkers <= 0) error_msg("Last marker before first marker");
  if (status_field >= nfields) error_msg("Status field index greater than number of fields");
}

void begin_fileset_positions() {
  if (title_line == 0) return;
  resolve_title_field("id", 0);
  resolve_title_field("status", 1);
}

void resolve_fileset_marker(const char *name, int32_t k) {
  if (title_line != 0) resolve_title_field(name, k + 2);
}

void finish_fileset_positions(int32_t count, const char *last_name) {
  if (title_line != 0) {
    finish_title(count + 2, last_name);
  } else {
    check_overlap_without_title();
    resolve_without_title(count + 2);
  }
  if (status_field != 1) error_msg("The status of a fileset is field 2 (\"status\")");
  if (first_marker < 2) error_msg("The markers of a fileset are the fields from 3 on");
}

void report_fields() {
  fprintf(stderr, "nfields %ld, nmarkers %ld, first %ld, last %ld\n", static_cast<long>(nfields),
          static_cast<long>(nmarkers), static_cast<long>(first_marker), static_cast<long>(last_marker));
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
    if (i == status_field) {
      status_seen = strcmp(field, label_a) == 0 || strcmp(field, label_c) == 0;
      if (!status_seen) return false;
    } else if (i >= first_marker && i <= last_marker) {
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
  if (mfile == 0 || fm == nullptr) return;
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
    if (ngenos == 0) resolve_without_title(count_fields(cursor));
    ++ngenos;
  }
}

void finish_first_pass() {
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
    title.assign(text, data_lines->length());
    cut_comment(text);
    cursor = text;
    field = extract_field(&cursor);
  }
  if (field == nullptr) error_msg("Internal error");
  warn_if_title_is_data(title);
  for (int32_t i = 0; i < first_marker; ++i) {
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
  if (strcmp(field, label_c) == 0) {
    status[g] = 0;
    ++nctr;
  } else if (strcmp(field, label_a) == 0) {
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
  store_genotype(g, m, a, code_allele(slash + 1));
}

void read_linkage_pair(const char *field, char **cursor, int32_t g, int32_t m) {
  const allele_t a = code_allele(field);
  const char *second = extract_field(cursor);
  if (second == nullptr) error_msg("Too few fields at line");
  store_genotype(g, m, a, code_allele(second));
}

// The fenro layout's first row of an individual, kept until its second.
AccountedVector<allele_t> *first_alleles = nullptr;

void read_fenro_allele(const char *field, int32_t j, int32_t g, int32_t m) {
  const allele_t code = code_allele(field);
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
  for (int32_t i = 0; i < nfields; ++i) {
    if (field == nullptr) error_msg("Too few fields at line");
    if (i == status_field) {
      if (!is_fenro() || j % 2 == 0) read_status(field, g);
    } else if (i >= first_marker && i <= last_marker) {
      const int32_t m = i - first_marker;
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
  if (title_line != 0) read_marker_names();
  AccountedVector<allele_t> row(is_fenro() ? static_cast<size_t>(nmarkers) : 0);
  first_alleles = &row;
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

  if (title_line != 0)
    first_pass_with_title();
  else
    first_pass_without_title();
  finish_first_pass();
  alloc_data_set();

  lines.rewind();
  line = 0;
  second_pass();
  data_lines = nullptr;
}

}  // namespace

void read_data(const char *filename) {
  ngenos = 0;
  naff = 0;
  nctr = 0;
  max_mk_name_length = 0;
  switch (data_source) {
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
