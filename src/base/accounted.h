// Containers over the accounted allocator: their blocks count against the
// memory quota like every other dynamic block of the program.
#pragma once

#include <string>
#include <vector>

#include "fenrog.h"

template <typename T>
struct Accounted {
  using value_type = T;
  Accounted() = default;
  template <typename U>
  Accounted(const Accounted<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(malloc_c(array_bytes(n, sizeof(T)))); }
  void deallocate(T *p, size_t) { free_c(p); }
  template <typename U>
  bool operator==(const Accounted<U> &) const {
    return true;
  }
};

template <typename T>
using AccountedVector = std::vector<T, Accounted<T>>;
using AccountedString = std::basic_string<char, std::char_traits<char>, Accounted<char>>;
