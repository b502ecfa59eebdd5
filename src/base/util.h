// Runtime support: messages and error context, the name pool, accounted
// memory, field scanning and allele codes.
#pragma once

#include "fenrog.h"

// Bytes of the name pool in use.
extern int namepool_fill;

// Size of the hidden header in front of every accounted block.
constexpr size_t MEM_HEADER_SIZE = alignof(std::max_align_t);

// An allocator for standard containers that takes its blocks from the
// accounted allocator, so that they count towards the quota and the peak.
template <typename T>
struct AccountedAllocator {
  using value_type = T;
  AccountedAllocator() = default;
  template <typename U>
  AccountedAllocator(const AccountedAllocator<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(malloc_c(array_bytes(n, sizeof(T)))); }
  void deallocate(T *block, size_t) { free_c(block); }
  friend bool operator==(const AccountedAllocator &, const AccountedAllocator &) { return true; }
};
