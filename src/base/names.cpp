#include "base/names.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"

int namepool_fill = 0;

namespace {

char names[NAMEPOOL_SIZE];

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
  if (mem_allocated + size + NAME_LINK_SIZE >= mem_abort_level || size > UINT32_MAX / 2) error_msg("Namepool full");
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

void set_context(Context kind, const char *filename) {
  context = kind;
  if (filename != nullptr) context_filename = add_name(filename);
}
