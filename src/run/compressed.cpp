#include "run/compressed.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/error.h"
#include "base/memory.h"

#ifdef FENROG_HAVE_ZLIB
#include <zlib.h>
#endif

bool gzip_named(const char *name) {
  const size_t n = strlen(name);
  return n > 3 && strcmp(name + n - 3, ".gz") == 0;
}

#ifdef FENROG_HAVE_ZLIB

namespace {

// The compressor of one stream and the block its output goes through.
struct GzipState {
  z_stream z{};
  FILE *file = nullptr;
  unsigned char out[1 << 16];
};

// zlib's blocks from the accounted allocator; a refused one is zlib's
// Z_MEM_ERROR, as no exception may pass through its frames.
voidpf accounted_alloc(voidpf, uInt items, uInt size) {
  try {
    return malloc_c(array_bytes(items, size));
  } catch (...) {
    return Z_NULL;
  }
}
void accounted_free(voidpf, voidpf block) { free_c(block); }

// Runs the compressor over what it holds with `flush`, writing every full
// output block to the file; false when a write fails.
bool drain(GzipState &g, int flush) {
  for (;;) {
    g.z.next_out = g.out;
    g.z.avail_out = sizeof g.out;
    const int result = deflate(&g.z, flush);
    if (result == Z_STREAM_ERROR) return false;
    const size_t made = sizeof g.out - g.z.avail_out;
    if (made > 0 && fwrite(g.out, 1, made, g.file) != made) return false;
    if (flush == Z_FINISH ? result == Z_STREAM_END : g.z.avail_out != 0) return true;
  }
}

ssize_t write_compressed(void *cookie, const char *bytes, size_t n) {
  GzipState &g = *static_cast<GzipState *>(cookie);
  // zlib takes at most 4 GiB at a time; stdio hands over a buffer or one
  // large write.
  size_t done = 0;
  while (done < n) {
    const size_t piece = std::min<size_t>(n - done, 1u << 30);
    g.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes + done));
    g.z.avail_in = static_cast<uInt>(piece);
    if (!drain(g, Z_NO_FLUSH)) {
      if (errno == 0) errno = EIO;
      return 0;
    }
    done += piece;
  }
  return static_cast<ssize_t>(n);
}

int close_compressed(void *cookie) {
  auto *g = static_cast<GzipState *>(cookie);
  g->z.next_in = nullptr;
  g->z.avail_in = 0;
  const bool finished = drain(*g, Z_FINISH) && !ferror(g->file);
  deflateEnd(&g->z);
  g->~GzipState();
  free_c(g);
  return finished ? 0 : EOF;
}

}  // namespace

FILE *open_gzip_stream(FILE *file) {
  auto *g = new (malloc_c(sizeof(GzipState))) GzipState;
  g->file = file;
  g->z.zalloc = accounted_alloc;
  g->z.zfree = accounted_free;
  // windowBits 15 + 16: the gzip wrapper, as gzip writes it.
  if (deflateInit2(&g->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    g->~GzipState();
    free_c(g);
    error_msg("Out of memory");
  }
  const cookie_io_functions_t functions = {nullptr, write_compressed, nullptr, close_compressed};
  FILE *stream = fopencookie(g, "w", functions);
  if (stream == nullptr) {
    deflateEnd(&g->z);
    g->~GzipState();
    free_c(g);
    return nullptr;
  }
  // Large writes reach the compressor in blocks of the size it works in.
  setvbuf(stream, nullptr, _IOFBF, sizeof g->out);
  return stream;
}

#else

FILE *open_gzip_stream(FILE *) { return nullptr; }

#endif
