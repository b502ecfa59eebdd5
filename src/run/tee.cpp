/*
 * Joins two streams behind one: open_tee allocates the pair as the new stream's cookie, write_both
 * passes each write to both, and close_tee frees the pair but leaves the two streams open.
 */
#include "run/tee.h"

#include <new>

#include "base/memory.h"

namespace {

struct Tee {
  FILE *first;
  FILE *second;
};

ssize_t write_both(void *cookie, const char *bytes, size_t n) {
  const Tee &t = *static_cast<const Tee *>(cookie);
  if (t.first != nullptr) fwrite(bytes, 1, n, t.first);
  fwrite(bytes, 1, n, t.second);
  return static_cast<ssize_t>(n);
}

int close_tee(void *cookie) {
  free_c(cookie);
  return 0;
}

}  // namespace

FILE *open_tee(FILE *first, FILE *second) {
  auto *t = new (malloc_c(sizeof(Tee))) Tee{first, second};
  const cookie_io_functions_t functions = {nullptr, write_both, nullptr, close_tee};
  FILE *stream = fopencookie(t, "w", functions);
  if (stream == nullptr) {
    // No stream owns the pair, so close_tee will not free it.
    free_c(t);
    return nullptr;
  }
  setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}
