// Containers whose blocks come from the accounted allocator, so that the
// engine's tables count against the memory quota like every other block.
#pragma once

#include <cstddef>
#include <vector>

#include "fenrog.h"

template <typename T>
struct AccountedAllocator {
  using value_type = T;
  AccountedAllocator() = default;
  template <typename U>
  AccountedAllocator(const AccountedAllocator<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(malloc_c(array_bytes(n, sizeof(T)))); }
  void deallocate(T *block, size_t) { free_c(block); }
  template <typename U>
  bool operator==(const AccountedAllocator<U> &) const {
    return true;
  }
};

template <typename T>
using accounted_vector = std::vector<T, AccountedAllocator<T>>;
