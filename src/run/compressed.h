// Outputs written gzip-compressed: a report, a table or the plot whose
// file name ends in ".gz" is compressed on its way to the file, so that
// gzip, zcat and every library that reads gzip read it back.
#pragma once

#include <cstdio>

// Whether this build writes gzip-compressed files (it does when built
// with zlib).
#ifdef FENROG_HAVE_ZLIB
constexpr bool GZIP_WRITTEN = true;
#else
constexpr bool GZIP_WRITTEN = false;
#endif

// Whether an output named `name` is written gzip-compressed.
bool gzip_named(const char *name);

// A stream whose bytes go gzip-compressed to `file`, which stays open:
// closing the stream ends the compressed stream (its last bytes written to
// `file`, not flushed) and fails when a write to `file` failed. The
// compressor's memory is accounted; a refused block stops the run.
FILE *open_gzip_stream(FILE *file);
