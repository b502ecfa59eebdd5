#include "base/memory.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/error.h"

// ---------------------------------------------------------------------------
// Accounted memory

uint64_t mem_allocated = 0;
uint64_t mem_max_consumption = 0;
uint64_t mem_abort_level = 0x80000000u;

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

void unlink_block(BlockHeader *h) {
  (h->prev != nullptr ? h->prev->next : held_blocks) = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
  mem_allocated -= h->size;
}

// The quota's message: how much the run would have held with the refused
// block, and how to give it more.
[[noreturn]] void quota_exceeded(uint64_t reached, uint64_t quota) {
  const std::string message = "Memory quota exceeded\nThe run had reached " + std::to_string(reached) +
                              " bytes, its quota being " + std::to_string(quota) +
                              " bytes: -q BYTES raises the quota (-q -1 lifts it)";
  error_msg(message.c_str());
}

void *account_block(void *raw, size_t size) {
  if (raw == nullptr) error_msg("Out of memory");
  auto *h = static_cast<BlockHeader *>(raw);
  uint64_t reached;
  {
    const std::lock_guard<std::mutex> guard(block_lock);
    *h = {nullptr, held_blocks, size};
    if (held_blocks != nullptr) held_blocks->prev = h;
    held_blocks = h;
    // Held blocks and one request never reach 2^64 bytes: the sum does
    // not wrap.
    mem_allocated += size;
    reached = mem_allocated;
    if (mem_allocated < mem_abort_level) {
      if (mem_allocated >= mem_max_consumption) mem_max_consumption = mem_allocated;
      return static_cast<char *>(raw) + MEM_HEADER_SIZE;
    }
    // The refused block is given back before the run stops.
    unlink_block(h);
  }
  free(raw);
  quota_exceeded(reached, mem_abort_level);
}

bool fits_header(size_t size) { return size <= MEM_MAX_BLOCK; }

}  // namespace

void *malloc_c(size_t size) {
  if (!fits_header(size)) error_msg("Out of memory");
  return account_block(malloc(size + MEM_HEADER_SIZE), size);
}

void *calloc_c(size_t size) {
  if (!fits_header(size)) error_msg("Out of memory");
  return account_block(calloc(1, size + MEM_HEADER_SIZE), size);
}

void free_c(void *block) {
  if (block == nullptr) internal_error("Free: null pointer\n");
  auto *h = reinterpret_cast<BlockHeader *>(static_cast<char *>(block) - MEM_HEADER_SIZE);
  {
    const std::lock_guard<std::mutex> guard(block_lock);
    unlink_block(h);
  }
  free(h);
}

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

size_t checked_count(size_t count, size_t elem_size) {
  if (!fits_header(array_bytes(count, elem_size))) error_msg("Out of memory");
  return count;
}

size_t array_bytes(size_t count, size_t elem_size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, elem_size, &bytes)) return SIZE_MAX;
  return bytes;
}

