// Accounted memory: every dynamic block of the program comes from here and
// counts against the memory quota; the totals belong to the process (all
// threads of a run add to them). Containers over the accounted allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Bytes held now, the most held at once, and the quota.
extern uint64_t mem_allocated;
extern uint64_t mem_max_consumption;
extern uint64_t mem_abort_level;

// Size of the hidden header in front of every accounted block (the
// block's size and its links in the list of blocks held, rounded up
// to the strictest alignment).
constexpr size_t MEM_HEADER_SIZE = 2 * alignof(std::max_align_t);

void *malloc_c(size_t size);
void *calloc_c(size_t size);
void free_c(void *block);
// Releases every block still held (the end of a run that stopped early);
// returns the bytes that were released.
uint64_t release_all_blocks();
// The largest block the allocator serves: its size and the header must
// stay within the range of pointer differences.
constexpr size_t MEM_MAX_BLOCK = static_cast<size_t>(PTRDIFF_MAX) - MEM_HEADER_SIZE;
// count * elem_size, or SIZE_MAX when the product overflows (which the
// allocator then refuses with "Out of memory").
size_t array_bytes(size_t count, size_t elem_size);
// count, when count elements of elem_size bytes fit one accounted block;
// else the run stops as the allocator stops it ("Out of memory"). For
// containers sized by what the user asked for.
size_t checked_count(size_t count, size_t elem_size);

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

// An accounted block of bytes that are not initialised, given back when
// it goes; for large arrays that are written whole before they are read.
class AccountedBlock {
 public:
  AccountedBlock() = default;
  explicit AccountedBlock(size_t size) : data_(static_cast<unsigned char *>(malloc_c(size))), size_(size) {}
  ~AccountedBlock() {
    if (data_ != nullptr) free_c(data_);
  }
  AccountedBlock(AccountedBlock &&other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  AccountedBlock &operator=(AccountedBlock &&other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  unsigned char *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char *data_ = nullptr;
  size_t size_ = 0;
};
using AccountedString = std::basic_string<char, std::char_traits<char>, Accounted<char>>;
