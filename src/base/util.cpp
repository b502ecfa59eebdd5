#include "base/util.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Messages and error context

int32_t context = CONTEXT_INPUT_FILE;
const char *context_filename = nullptr;
int32_t line = 0;
char lbuf[LBUF_SIZE];

namespace {

char names[NAMEPOOL_SIZE];

void write_context_line() {
  switch (context) {
    case CONTEXT_INPUT_FILE:
      // Before any file was named there is no location to report.
      if (context_filename != nullptr)
        fprintf(stderr, "Input file %s, line %ld:\n", context_filename, static_cast<long>(line));
      break;
    case CONTEXT_PARAMETER_FILE:
      if (context_filename != nullptr)
        fprintf(stderr, "Parameter file %s, line %ld:\n", context_filename, static_cast<long>(line));
      break;
    case CONTEXT_COMMAND_LINE:
      fputs("Command line:\n", stderr);
      break;
    default:
      break;
  }
}

[[noreturn]] void fatal(const char *message) {
  write_context_line();
  fputs(message, stderr);
  fputs("\n", stderr);
  exit(-1);
}

}  // namespace

int namepool_fill = 0;

void set_context(int kind, const char *filename) {
  context = kind;
  if (filename != nullptr) context_filename = add_name(filename);
}

void error_msg(const char *message) { fatal(message); }

void error_msg2(const char *format, const char *text) {
  write_context_line();
  const char *placeholder = text != nullptr ? strstr(format, "%s") : nullptr;
  if (placeholder == nullptr) {
    fputs(format, stderr);
  } else {
    fwrite(format, 1, static_cast<size_t>(placeholder - format), stderr);
    fputs(text, stderr);
    fputs(placeholder + 2, stderr);
  }
  fputs("\n", stderr);
  exit(-1);
}

namespace {

// The name pool: the fixed first block, then accounted blocks taken as the
// texts need them, each linked to the one before.
constexpr size_t NAME_BLOCK_SIZE = 1 << 16;
char *name_block = names;
size_t name_block_size = NAMEPOOL_SIZE - 1;
size_t name_block_fill = 0;
void *grown_names = nullptr;  // the newest accounted block

// The link to the previous block sits in front of a block's texts.
constexpr size_t NAME_LINK_SIZE = alignof(std::max_align_t);

void grow_name_pool(size_t needed) {
  const size_t size = needed > NAME_BLOCK_SIZE ? needed : NAME_BLOCK_SIZE;
  // A pool that cannot grow within the quota is full.
  if (mem_allocated + size + NAME_LINK_SIZE >= mem_abort_level || size > UINT32_MAX / 2) fatal("Namepool full");
  char *block = static_cast<char *>(malloc_c(size + NAME_LINK_SIZE));
  memcpy(block, &grown_names, sizeof grown_names);
  grown_names = block;
  name_block = block + NAME_LINK_SIZE;
  name_block_size = size;
  name_block_fill = 0;
}

}  // namespace

char *add_name(const char *text) {
  const size_t n = strlen(text);
  if (name_block_fill + n + 1 > name_block_size) grow_name_pool(n + 1);
  char *copy = name_block + name_block_fill;
  memcpy(copy, text, n + 1);
  name_block_fill += n + 1;
  if (name_block == names) namepool_fill = static_cast<int>(name_block_fill);
  return copy;
}

void release_names() {
  while (grown_names != nullptr) {
    void *previous;
    memcpy(&previous, grown_names, sizeof previous);
    free_c(grown_names);
    grown_names = previous;
  }
  name_block = names;
  name_block_size = NAMEPOOL_SIZE - 1;
  name_block_fill = static_cast<size_t>(namepool_fill);
  context_filename = nullptr;
}

void internal_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int written = vfprintf(stderr, format, args);
  va_end(args);
  exit(-written);
}

// ---------------------------------------------------------------------------
// Accounted memory

uint64_t mem_allocated = 0;
uint64_t mem_max_consumption = 0;
uint32_t mem_abort_level = 0x80000000u;

namespace {

void *account_block(void *raw, size_t size) {
  if (raw == nullptr) fatal("Out of memory");
  const uint32_t recorded = static_cast<uint32_t>(size);
  memcpy(raw, &recorded, sizeof recorded);
  mem_allocated += size;
  if (mem_allocated >= mem_abort_level) fatal("Memory quota exceeded");
  if (mem_allocated >= mem_max_consumption) mem_max_consumption = mem_allocated;
  return static_cast<char *>(raw) + MEM_HEADER_SIZE;
}

// The recorded size is a 32-bit word: larger requests cannot be served.
bool fits_header(size_t size) { return size <= UINT32_MAX - MEM_HEADER_SIZE; }

}  // namespace

void *malloc_c(size_t size) {
  if (!fits_header(size)) fatal("Out of memory");
  return account_block(malloc(size + MEM_HEADER_SIZE), size);
}

void *calloc_c(size_t size) {
  if (!fits_header(size)) fatal("Out of memory");
  return account_block(calloc(1, size + MEM_HEADER_SIZE), size);
}

void free_c(void *block) {
  if (block == nullptr) internal_error("Free: null pointer\n");
  char *raw = static_cast<char *>(block) - MEM_HEADER_SIZE;
  uint32_t recorded;
  memcpy(&recorded, raw, sizeof recorded);
  mem_allocated -= recorded;
  free(raw);
}

size_t array_bytes(size_t count, size_t elem_size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, elem_size, &bytes)) return SIZE_MAX;
  return bytes;
}

// ---------------------------------------------------------------------------
// Field scanning

namespace {

bool is_space(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 128 && isspace(u);
}

}  // namespace

char *extract_field(char **cursor) {
  char *p = *cursor;
  if (p == nullptr) return nullptr;
  while (*p != '\0' && is_space(*p)) ++p;
  if (*p == '\0') return nullptr;
  char *start = p;
  while (*p != '\0' && !is_space(*p)) ++p;
  if (*p == '\0') {
    *cursor = nullptr;
    return start;
  }
  *p++ = '\0';
  while (*p != '\0' && is_space(*p)) ++p;
  *cursor = *p == '\0' ? nullptr : p;
  return start;
}

char *extract_long(char **cursor) {
  char *field = extract_field(cursor);
  if (field == nullptr) return nullptr;
  char *end;
  errno = 0;
  (void)strtol(field, &end, 10);
  return end != field && *end == '\0' ? field : nullptr;
}

char *extract_double(char **cursor) {
  char *field = extract_field(cursor);
  if (field == nullptr) return nullptr;
  char *end;
  (void)strtod(field, &end);
  return end != field && *end == '\0' ? field : nullptr;
}

// ---------------------------------------------------------------------------
// Allele codes

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr allele_t LETTERED_BASE = 0x8000;
constexpr int ALLELE_TEXT_SIZE = 6;

}  // namespace

allele_t asc_to_allele(const char *text) {
  const char c1 = text[0];
  if (is_ascii_letter(c1)) {
    const char c2 = text[1];
    // A lettered allele has at most two characters: longer texts would
    // otherwise be merged with every other text of the same first two.
    if (c2 != '\0' && text[2] != '\0') return ALLELE_INVALID;
    if (c2 == '\0' || is_ascii_letter(c2) || is_ascii_digit(c2) || c2 == '+' || c2 == '-')
      return static_cast<allele_t>(LETTERED_BASE + 256 * static_cast<unsigned char>(c1) +
                                   static_cast<unsigned char>(c2));
    return ALLELE_INVALID;
  }
  char *end;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > 32767)
    return ALLELE_INVALID;
  return static_cast<allele_t>(value);
}

const char *allele_to_asc(allele_t code) {
  static char text[ALLELE_TEXT_SIZE];
  if (code == ALLELE_INVALID) internal_error("INVALID ALLELE IN PATTERN\n");
  if (code == ALLELE_WILDCARD) return "*";
  if (code >= LETTERED_BASE) {
    const int low = code & 0xFF;
    text[0] = static_cast<char>((code - LETTERED_BASE) / 256);
    text[1] = static_cast<char>(low);
    text[2] = '\0';
    return text;
  }
  snprintf(text, sizeof text, "%u", static_cast<unsigned>(code));
  return text;
}

int allele_length(allele_t code) {
  if (code == ALLELE_WILDCARD) return 1;
  if (code == ALLELE_INVALID) internal_error("INVALID ALLELE\n");
  if (code >= LETTERED_BASE) return (code & 0xFF) != 0 ? 2 : 1;
  int digits = 1;
  for (unsigned v = code; v >= 10; v /= 10) ++digits;
  return digits;
}
