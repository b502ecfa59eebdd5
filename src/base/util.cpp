/*
 * Holds the process-wide state for messages, copied names and accounted memory, and converts
 * fields and allele codes. Errors end a run by throwing RunEnd, fatal putting the current context
 * in front of its text. Names go to a fixed block first and then to blocks from malloc_c, so these
 * count against the same quota as other memory. release_names has to run before
 * release_all_blocks, because the latter frees the name blocks too and would leave the chain
 * pointing at freed memory.
 */
#include "base/util.h"

#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------
// Messages and error context

int32_t context = CONTEXT_INPUT_FILE;
const char *context_filename = nullptr;
int32_t line = 0;

namespace {

char names[NAMEPOOL_SIZE];

std::string formatted(const char *format, long number, const char *name) {
  const std::string shown = printable(name);
  const int n = snprintf(nullptr, 0, format, shown.c_str(), number);
  std::string text(static_cast<size_t>(n), '\0');
  snprintf(text.data(), text.size() + 1, format, shown.c_str(), number);
  return text;
}

std::string context_line() {
  switch (context) {
    case CONTEXT_INPUT_FILE:
      // Before any file was named there is no location to report.
      if (context_filename != nullptr) return formatted("Input file %s, line %ld:\n", line, context_filename);
      break;
    case CONTEXT_PARAMETER_FILE:
      if (context_filename != nullptr) return formatted("Parameter file %s, line %ld:\n", line, context_filename);
      break;
    case CONTEXT_COMMAND_LINE:
      return "Command line:\n";
    default:
      break;
  }
  return {};
}

// The message is shown with its unprintable bytes escaped, whoever built
// it; a text escaped before stays as it is, and the line breaks between
// the lines of a message stay.
[[noreturn]] void fatal(const std::string &message) {
  std::string shown;
  for (size_t start = 0;;) {
    const size_t end = message.find('\n', start);
    shown += printable(message.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  throw RunEnd(context_line() + shown + "\n", EXIT_ERROR);
}

// Length of the well-formed UTF-8 sequence of a printable character at p,
// or 0 when the bytes there are none.
size_t printable_utf8_length(const unsigned char *p) {
  size_t n;
  uint32_t code;
  if ((p[0] & 0xE0) == 0xC0) {
    n = 2;
    code = p[0] & 0x1Fu;
  } else if ((p[0] & 0xF0) == 0xE0) {
    n = 3;
    code = p[0] & 0x0Fu;
  } else if ((p[0] & 0xF8) == 0xF0) {
    n = 4;
    code = p[0] & 0x07u;
  } else {
    return 0;
  }
  // A NUL is no continuation byte, so a sequence cut off by the end of the text stops here before
  // anything past it is read. The bytes E2 82 AC give 2, then 0x82, then 0x20AC.
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[k] & 0x3Fu);
  }
  // The smallest code that needs n bytes; a lower one is an overlong form, such as C0 80 for 0,
  // and is refused.
  static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed = code >= least[n] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  // C1 controls and the byte-order mark are not shown as they are.
  const bool shown = code > 0x9F && code != 0xFEFF;
  return well_formed && shown ? n : 0;
}

}  // namespace

// Escaping a second time changes nothing, as the backslash and the hexadecimal digits are
// themselves printable ASCII. A tab becomes \x09, and a malformed byte is escaped alone, so that
// the scan resumes at the next byte.
std::string printable(const char *text) {
  std::string shown;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != '\0') {
    if (*p >= 0x20 && *p < 0x7F) {
      shown += static_cast<char>(*p++);
      continue;
    }
    const size_t n = *p >= 0x80 ? printable_utf8_length(p) : 0;
    if (n > 0) {
      shown.append(reinterpret_cast<const char *>(p), n);
      p += n;
      continue;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += digits[*p >> 4];
    shown += digits[*p & 0xF];
    ++p;
  }
  return shown;
}

int namepool_fill = 0;

// A null filename keeps the name set before. The name is copied to the pool, so the caller's text
// may go away.
void set_context(int kind, const char *filename) {
  context = kind;
  if (filename != nullptr) context_filename = add_name(filename);
}

void error_msg(const char *message) { fatal(message); }

void error_msg2(const char *format, const char *text) {
  // Only the first %s is replaced, by hand and not by printf, so other percent signs stay as they
  // are. The text is escaped before fatal splits the message at line breaks, so a line break in it
  // shows as \x0A.
  const char *placeholder = text != nullptr ? strstr(format, "%s") : nullptr;
  if (placeholder == nullptr) fatal(format);
  std::string message(format, static_cast<size_t>(placeholder - format));
  message += printable(text);
  message += placeholder + 2;
  fatal(message);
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
  // Counts the first block only, so that release_names can restore its fill.
  if (name_block == names) namepool_fill = static_cast<int>(name_block_fill);
  return copy;
}

// Gives back the grown blocks, newest first, and resumes filling the fixed block where it stopped;
// the names in that block stay valid. The context name is dropped since it may lie in a freed
// block.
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

// The status is the negated length of the message. The arguments are copied first because the
// measuring vsnprintf uses up args.
void internal_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(n), '\0');
  vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  throw RunEnd(std::move(text), -n);
}

// ---------------------------------------------------------------------------
// Accounted memory

uint64_t mem_allocated = 0;
uint64_t mem_max_consumption = 0;
uint32_t mem_abort_level = 0x80000000u;

namespace {

// The header in front of every block: its requested size and the links of
// the list of blocks held, through which a run that stops early gives
// every block back.
struct BlockHeader {
  BlockHeader *prev;
  BlockHeader *next;
  size_t size;
};
static_assert(sizeof(BlockHeader) <= MEM_HEADER_SIZE);

BlockHeader *held_blocks = nullptr;
std::mutex block_lock;

// The caller holds block_lock. A block without a predecessor is the head of the list, so
// held_blocks moves on instead.
void unlink_block(BlockHeader *h) {
  (h->prev != nullptr ? h->prev->next : held_blocks) = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
  mem_allocated -= h->size;
}

// Takes over raw: it is either linked and returned past its header, or freed before fatal throws.
// The total must stay below mem_abort_level: with a level of 100 and 60 held, a request for 40 is
// refused and one for 39 is served. Header bytes are not counted.
void *account_block(void *raw, size_t size) {
  if (raw == nullptr) fatal("Out of memory");
  auto *h = static_cast<BlockHeader *>(raw);
  {
    const std::lock_guard<std::mutex> guard(block_lock);
    *h = {nullptr, held_blocks, size};
    if (held_blocks != nullptr) held_blocks->prev = h;
    held_blocks = h;
    mem_allocated += size;
    if (mem_allocated < mem_abort_level) {
      if (mem_allocated >= mem_max_consumption) mem_max_consumption = mem_allocated;
      return static_cast<char *>(raw) + MEM_HEADER_SIZE;
    }
    // The refused block is given back before the run stops.
    unlink_block(h);
  }
  free(raw);
  fatal("Memory quota exceeded");
}

// Requests beyond the 32-bit size of the accounted blocks cannot be served.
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

// The block must come from malloc_c or calloc_c, since the header is looked for MEM_HEADER_SIZE
// bytes in front of it.
void free_c(void *block) {
  if (block == nullptr) internal_error("Free: null pointer\n");
  auto *h = reinterpret_cast<BlockHeader *>(static_cast<char *>(block) - MEM_HEADER_SIZE);
  {
    const std::lock_guard<std::mutex> guard(block_lock);
    unlink_block(h);
  }
  free(h);
}

// Returns the bytes that were still held, 0 when every block had been freed. Pointers into the
// blocks become invalid.
uint64_t release_all_blocks() {
  const std::lock_guard<std::mutex> guard(block_lock);
  uint64_t released = 0;
  while (held_blocks != nullptr) {
    BlockHeader *h = held_blocks;
    released += h->size;
    unlink_block(h);
    free(h);
  }
  return released;
}

// An overflowing product becomes SIZE_MAX, which malloc_c and calloc_c refuse, so a too large
// array cannot end up as a small block.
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

// From "12 ab\n" the first call returns "12" and leaves the cursor at "ab"; the second puts a NUL
// over the line break, returns "ab" and sets the cursor to null, on which a third call returns
// null.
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

bool whole_long(const char *text, long *value) {
  char *end;
  errno = 0;
  *value = strtol(text, &end, 10);
  return end != text && *end == '\0';
}

bool decimal_notation(const char *text) {
  const char *p = text;
  while (is_space(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const auto digits = [&p] {
    const char *start = p;
    while (*p >= '0' && *p <= '9') ++p;
    return p != start;
  };
  const bool whole = digits();
  const bool fraction = *p == '.' && (++p, digits());
  if (!whole && !fraction) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!digits()) return false;
  }
  return *p == '\0';
}

// 1e999 is in decimal notation but strtod gives infinity for it, so it is refused, with value
// already overwritten. A text not in the notation leaves value alone.
bool whole_decimal(const char *text, double *value) {
  if (!decimal_notation(text)) return false;
  *value = strtod(text, nullptr);
  return std::isfinite(*value);
}

char *extract_long(char **cursor) {
  char *field = extract_field(cursor);
  long value;
  return field != nullptr && whole_long(field, &value) ? field : nullptr;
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

// Numbered alleles end at 32767, below this base, so the two kinds of code never overlap.
constexpr allele_t LETTERED_BASE = 0x8000;
constexpr int ALLELE_TEXT_SIZE = 6;

}  // namespace

// A letter goes to the high byte and the second character, or 0, to the low one: "A" becomes
// 0x8000 + 0x4100 = 0xC100 and "A1" becomes 0xC131.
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

// The text of a number or of letters lies in one static buffer and lasts until the next call. Its
// six bytes hold the five digits of 32767 and the NUL.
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

// Agrees with the length of what allele_to_asc returns, without writing it: 0xC100 gives 1, 0xC131
// gives 2, 120 gives 3.
int allele_length(allele_t code) {
  if (code == ALLELE_WILDCARD) return 1;
  if (code == ALLELE_INVALID) internal_error("INVALID ALLELE\n");
  if (code >= LETTERED_BASE) return (code & 0xFF) != 0 ? 2 : 1;
  int digits = 1;
  for (unsigned v = code; v >= 10; v /= 10) ++digits;
  return digits;
}
