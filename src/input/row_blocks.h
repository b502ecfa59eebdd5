// The rows of a text data file read a block at a time on several threads:
// the caller collects the lines of a block's rows, the workers read their
// fields (each a run of rows) and then put the genotypes into the data
// set's columns (each a run of markers, every marker in the order of the
// individuals, so that a marker's genotypes are numbered in the order in
// which they were met). The first error in the order of the file is the
// one raised, with the line of its row: each worker names its own line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "base/parallel.h"
#include "input/dataset.h"
#include "input/selection.h"

// Where the fields of a row go: the genotypes of its individual (one pair
// per marker, lo <= hi) and its status (1 affected). `field` is the
// number of the field being read, so that a row that fails says how far
// it got.
struct RowTarget {
  GenotypePair *genotypes;
  uint8_t *affected;
  int32_t field = 0;
};

// Reads the fields of row j (counted from 0 over the file's rows) from its
// text; ends the run with the layout's message where they are wrong.
class RowReader {
 public:
  virtual void read(int32_t j, char *text, RowTarget &target) const = 0;

 protected:
  ~RowReader() = default;
};

class RowBlocks {
 public:
  // `rows_per_individual`: 1, or 2 where an individual's alleles come in
  // two rows (the second completes its genotypes); `first_field`: the
  // field number of input marker 0 (a pair of alleles counts as one
  // field); a row holds `input_markers` markers, of which `choice` keeps
  // the data set's.
  // `pool`: the threads that read the rows (nullptr: the blocks' own).
  RowBlocks(Dataset &data, int32_t nworkers, int32_t rows_per_individual, int32_t first_field, int32_t input_markers,
            const MarkerChoice &choice, ThreadPool *pool = nullptr);

  // Room for the text of the rows, text_bytes at most (their lines with
  // a byte more each), up to what a block holds, so that the text is not
  // moved as it grows.
  void expect(size_t text_bytes);
  // A new block, whose first row is row `first_row` of the file.
  void start(int32_t first_row);
  // Adds a row: its text (length bytes, copied) and its line.
  void add(const char *text, size_t length, int32_t line);
  int32_t rows() const { return static_cast<int32_t>(lines_.size()); }
  // Whether the block holds enough to be read (and whole individuals).
  bool full() const;
  // Reads the block's rows with `reader`, stores their genotypes and
  // statuses in the data set, and raises the first error in file order.
  void read(const RowReader &reader);

 private:
  // Where in the file an error was met: its row and field.
  struct Fault {
    int32_t row = INT32_MAX;
    int32_t field = INT32_MAX;
    std::exception_ptr error;
    bool before(const Fault &other) const { return row != other.row ? row < other.row : field < other.field; }
  };

  int32_t individuals() const { return rows() / rows_per_individual_; }
  // The row (within the block) that completes individual g's genotypes.
  int32_t last_row_of(int32_t g) const { return g * rows_per_individual_ + rows_per_individual_ - 1; }
  void read_rows(const RowReader &reader, int32_t first, int32_t end, Fault &fault);
  // How many of the block's individuals have input marker k read, given
  // the first error of the rows (none: all of them).
  int32_t individuals_read(int32_t k, const Fault &rows_fault) const;
  void store_markers(int32_t first, int32_t end, const Fault &rows_fault, Fault &fault);

  Dataset &data_;
  const int32_t nworkers_;
  const int32_t rows_per_individual_;
  const int32_t first_field_;
  const size_t input_markers_;
  const MarkerChoice &choice_;
  Threads threads_;
  int32_t first_row_ = 0;
  int32_t first_individual_ = 0;
  AccountedString text_;
  AccountedVector<size_t> starts_;
  AccountedVector<int32_t> lines_;
  AccountedVector<GenotypePair> genotypes_;  // individual by individual, input_markers_ each
  AccountedVector<uint8_t> affected_;
};
