// The lines of a text input file (a data file, a fileset's text files, a
// phenotype file): every line read whole, however long; gzip-compressed
// files read transparently; a file that cannot be read twice (a pipe, a
// terminal, a process substitution) copied once on its first opening, so
// that every later opening under the same name reads the same bytes again.
#pragma once

#include <cstddef>
#include <string>

#include "base/fingerprint.h"
#include "input/dataset.h"

enum class OpenResult { ok, cannot_open, directory };

// Notes an input that a shard reads only in part (a .bed, a VCF or BCF,
// read from `path`, noted as `name`), without reading all of it: its size
// and the fingerprint of its first and last mebibyte.
void identify_sampled_file(Dataset &data, const char *path, const char *name);

// A name under which the named file can be opened again and again from its
// start: the name itself for a regular file, else the name of its copy.
// Empty when the file cannot be opened; `directory` tells a directory.
std::string rereadable_name(const char *name, bool *directory);

class DataLines {
 public:
  DataLines() = default;
  DataLines(const DataLines &) = delete;
  DataLines &operator=(const DataLines &) = delete;
  ~DataLines();

  // Opens the named file for reading from its first line.
  OpenResult open(const char *name);
  // The first bytes of the file (after decompression), at most `n`; for
  // recognising a file by its signature before any line is read.
  size_t peek(const char **bytes, size_t n);
  // Reads the next line, with its line feed, NUL-terminated, in a buffer
  // that the next call reuses; nullptr at the end of the file. Adds 1 to
  // `line`. A leading UTF-8 byte-order mark is dropped from the first
  // line; a NUL byte inside a line is an error in the current context.
  char *next();
  // Length of the line last read, without the terminating NUL.
  size_t length() const { return length_; }
  // Back to the first line (the caller resets its line count).
  void rewind();
  // Makes this file one of the data set's inputs: its content, read to
  // the end for the first time, is noted with its fingerprint (only in a
  // run that identifies its inputs, see Dataset::note_input).
  void identify(Dataset &data);
  void close();

 private:
  bool refill();
  void append(const char *bytes, size_t n);
  [[noreturn]] void read_failure() const;

  static constexpr size_t CHUNK_SIZE = 1 << 16;
  static constexpr size_t INITIAL_LINE_SIZE = 8192;

  const char *name_ = nullptr;
  void *gz_ = nullptr;    // the zlib stream, in builds with zlib
  void *file_ = nullptr;  // the stdio stream, in builds without
  size_t pos_ = 0;
  size_t end_ = 0;
  bool first_line_ = true;
  Dataset *identifying_ = nullptr;
  Fingerprint content_;
  char chunk_[CHUNK_SIZE];
  // Lines that fit the fixed buffer stay there; longer ones move to a
  // growing, accounted block.
  char initial_[INITIAL_LINE_SIZE];
  char *buf_ = initial_;
  size_t capacity_ = INITIAL_LINE_SIZE;
  size_t length_ = 0;
};
