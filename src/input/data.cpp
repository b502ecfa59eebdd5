#include "input/data.h"

#include <cstdlib>
#include <cstring>
#include <memory>

int32_t ngenos = 0;
int32_t nmarkers = 0;
int32_t naff = 0;
int32_t nctr = 0;
allele_t *allele1 = nullptr;
allele_t *allele2 = nullptr;
unsigned char *status = nullptr;
char **mk_name = nullptr;
int32_t *mk_name_length = nullptr;
int32_t max_mk_name_length = 0;
int32_t *mk_pos = nullptr;
int32_t *mk_field_width = nullptr;

namespace {

constexpr int32_t FORMAT_LINKAGE = 0;
constexpr int32_t FORMAT_FENRO = 2;

// Longest line content the buffer holds together with its line feed and NUL.
constexpr size_t MAX_LINE_LENGTH = LBUF_SIZE - 2;

FILE *data_file = nullptr;

// Fields of a row; in the linkage layout an allele pair counts as one field.
int32_t nfields = 0;

bool is_linkage() { return input_format == FORMAT_LINKAGE; }
bool is_fenro() { return input_format == FORMAT_FENRO; }

bool equals_label(const char *field, const char *label) {
  return label != nullptr && strcmp(field, label) == 0;
}

void check_line_length() {
  size_t length = strlen(lbuf);
  if (length > 0 && lbuf[length - 1] == '\n') --length;
  if (length > MAX_LINE_LENGTH) error_msg("Line buffer too small");
}

void cut_comment() {
  char *comment = strpbrk(lbuf, "#!");
  if (comment != nullptr) *comment = '\0';
}

// Reads lines up to the next one that holds a field. Returns that first
// field and leaves the cursor behind it; nullptr at the end of the file.
char *next_row(char **cursor) {
  while (fgets(lbuf, LBUF_SIZE, data_file) != nullptr) {
    ++line;
    check_line_length();
    cut_comment();
    *cursor = lbuf;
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

// ---------------------------------------------------------------------------
// First pass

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

void check_title_positions() {
  if (status_field < 0 || status_field >= nfields) error_msg("Couldn't find status field on title line");
  if (first_marker < 0 || first_marker >= nfields) error_msg("Couldn't find first marker on status line");
  if (last_marker < 0 || last_marker >= nfields) error_msg("Couldn't find last marker on title line");
  nmarkers = last_marker - first_marker + 1;
  if (nmarkers <= 0) error_msg("Last marker before first marker");
  if (first_marker <= status_field && status_field <= last_marker)
    error_msg("Status field overlaps with markers");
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
  if (last_marker == -1 && last_marker_label == nullptr) {
    last_marker = i - 1;
    last_marker_label = add_name(last_field);
  }
  nfields = i;
  check_title_positions();
  count_rows();
}

// Fixes the field count and the marker range from the first data row of a
// file without a title line; `physical_fields` counts every allele field.
void fix_field_count(int32_t physical_fields) {
  nfields = physical_fields;
  if (is_linkage()) {
    fputs("LINKAGE\n", stderr);
    if (last_marker == -1) {
      if ((nfields - first_marker) % 2 != 0) error_msg("Odd number of allele fields");
      last_marker = first_marker + (nfields - first_marker - 2) / 2;
    }
  } else if (last_marker == -1) {
    last_marker = nfields - 1;
  }
  nmarkers = last_marker - first_marker + 1;
  if (is_linkage()) nfields -= nmarkers;
  if (first_marker >= nfields) error_msg("First marker index greater than number of fields");
  if (last_marker >= nfields) error_msg("Last marker index greater than number of fields");
  if (nmarkers <= 0) error_msg("Last marker before first marker");
  if (status_field >= nfields) error_msg("Status field index greater than number of fields");
}

void first_pass_without_title() {
  if (first_marker == -1)
    first_marker = status_field + 1;
  else if (first_marker <= status_field && (last_marker == -1 || status_field <= last_marker))
    error_msg("Status field overlaps with markers");

  char *cursor;
  while (next_row(&cursor) != nullptr) {
    if (ngenos == 0) fix_field_count(count_fields(cursor));
    ++ngenos;
  }
}

void finish_first_pass() {
  if (is_fenro()) {
    if (ngenos % 2 != 0) error_msg("Odd number of rows");
    ngenos /= 2;
  }
  if (ngenos == 0) error_msg("No data found");
  fprintf(stderr, "nfields %ld, nmarkers %ld, first %ld, last %ld\n", static_cast<long>(nfields),
          static_cast<long>(nmarkers), static_cast<long>(first_marker), static_cast<long>(last_marker));
}

void allocate_data() {
  const size_t ncodes = array_bytes(static_cast<size_t>(ngenos), static_cast<size_t>(nmarkers));
  const size_t n = static_cast<size_t>(nmarkers);
  allele1 = static_cast<allele_t *>(malloc_c(array_bytes(ncodes, sizeof(allele_t))));
  allele2 = static_cast<allele_t *>(malloc_c(array_bytes(ncodes, sizeof(allele_t))));
  status = static_cast<unsigned char *>(malloc_c(static_cast<size_t>(ngenos)));
  mk_name = static_cast<char **>(malloc_c(array_bytes(n, sizeof(char *))));
  mk_name_length = static_cast<int32_t *>(malloc_c(array_bytes(n, sizeof(int32_t))));
  mk_pos = static_cast<int32_t *>(malloc_c(array_bytes(n, sizeof(int32_t))));
  mk_field_width = static_cast<int32_t *>(malloc_c(array_bytes(n, sizeof(int32_t))));
}

// ---------------------------------------------------------------------------
// Second pass

void read_marker_names() {
  char *cursor;
  char *field = next_row(&cursor);
  if (field == nullptr) error_msg("Internal error");
  for (int32_t i = 0; i < first_marker; ++i) {
    field = extract_field(&cursor);
    if (field == nullptr) error_msg("Internal error!!");
  }
  for (int32_t m = 0; m < nmarkers; ++m) {
    if (field == nullptr) error_msg("Internal error!!");
    const auto length = static_cast<int32_t>(strlen(field));
    mk_name_length[m] = length;
    mk_name[m] = add_name(field);
    if (length > max_mk_name_length) max_mk_name_length = length;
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

void store_genotype(size_t index, allele_t a, allele_t b) {
  const allele_t lo = a < b ? a : b;
  const allele_t hi = a < b ? b : a;
  if (lo == ALLELE_MISSING && hi != ALLELE_MISSING) error_msg("Partial genotypes are not allowed");
  allele1[index] = lo;
  allele2[index] = hi;
}

// A fenrog field: leading "/" are skipped, the first allele text runs to the
// next "/", the second is everything after it. A field of "/" alone has an
// empty first text, which is no allele.
void read_fenrog_field(char *field, size_t index) {
  char *first = field + strspn(field, "/");
  char *slash = strchr(first, '/');
  if (slash != nullptr) *slash = '\0';
  const allele_t a = code_allele(first);
  if (slash == nullptr || slash[1] == '\0') error_msg("Second allele missing");
  store_genotype(index, a, code_allele(slash + 1));
}

void read_linkage_pair(const char *field, char **cursor, size_t index) {
  const allele_t a = code_allele(field);
  const char *second = extract_field(cursor);
  if (second == nullptr) error_msg("Too few fields at line");
  store_genotype(index, a, code_allele(second));
}

void read_fenro_allele(const char *field, int32_t j, size_t index) {
  const allele_t code = code_allele(field);
  if (j % 2 == 0) {
    allele1[index] = code;
    return;
  }
  store_genotype(index, allele1[index], code);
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
      const size_t index = genotype_index(g, i - first_marker);
      if (is_fenro())
        read_fenro_allele(field, j, index);
      else if (is_linkage())
        read_linkage_pair(field, &cursor, index);
      else
        read_fenrog_field(field, index);
    }
    field = extract_field(&cursor);
  }
  if (field != nullptr) error_msg("Too many fields on line");
}

void second_pass() {
  if (title_line != 0) read_marker_names();
  const int32_t nrows = is_fenro() ? 2 * ngenos : ngenos;
  for (int32_t j = 0; j < nrows; ++j) read_row(j);
}

void release(void *block) {
  if (block != nullptr) free_c(block);
}

}  // namespace

void read_data(const char *filename) {
  data_file = fopen(filename, "r");
  if (data_file == nullptr) throw RunEnd("Couldn't open data file " + printable(filename) + "\n", EXIT_ERROR);
  // The file is closed also when reading stops at an error.
  const std::unique_ptr<FILE, int (*)(FILE *)> closer(data_file, fclose);
  set_context(CONTEXT_INPUT_FILE, filename);
  line = 0;
  ngenos = 0;
  naff = 0;
  nctr = 0;
  max_mk_name_length = 0;

  if (title_line != 0)
    first_pass_with_title();
  else
    first_pass_without_title();
  finish_first_pass();
  allocate_data();

  rewind(data_file);
  line = 0;
  second_pass();
  data_file = nullptr;
}

const char *marker_chromosome(int32_t) { return nullptr; }
int64_t marker_position(int32_t) { return -1; }
const char *marker_allele_text(int32_t, allele_t code) { return allele_to_asc(code); }

void install_genotypes(int32_t n, int32_t m, const allele_t *lo, const allele_t *hi, const unsigned char *affected) {
  ngenos = n;
  nmarkers = m;
  naff = 0;
  nctr = 0;
  allocate_data();
  const size_t ncodes = array_bytes(static_cast<size_t>(n), static_cast<size_t>(m));
  for (size_t k = 0; k < ncodes; ++k) {
    allele1[k] = lo[k];
    allele2[k] = hi[k];
  }
  for (int32_t g = 0; g < n; ++g) {
    status[g] = affected[g] != 0 ? 1 : 0;
    (status[g] != 0 ? naff : nctr) += 1;
  }
}

void dispose_data() {
  release(allele1);
  release(allele2);
  release(status);
  release(mk_name);
  release(mk_name_length);
  release(mk_pos);
  release(mk_field_width);
  allele1 = allele2 = nullptr;
  status = nullptr;
  mk_name = nullptr;
  mk_name_length = mk_pos = mk_field_width = nullptr;
}
