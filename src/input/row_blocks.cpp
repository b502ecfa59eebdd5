#include "input/row_blocks.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace {

// A block holds at least this much text per worker; a worker is given at
// least LEAST_TEXT bytes of its rows or LEAST_GENOTYPES genotypes to
// store, so that a small block does not wait for threads that have little
// to do.
constexpr size_t BLOCK_BYTES_PER_WORKER = size_t{1} << 20;
constexpr size_t LEAST_TEXT = size_t{1} << 16;
constexpr size_t LEAST_GENOTYPES = size_t{1} << 14;

int32_t parts_for(int32_t nworkers, size_t work, size_t least, int32_t items) {
  const size_t parts = std::min(work / least, static_cast<size_t>(items));
  return std::max(1, std::min(nworkers, static_cast<int32_t>(std::min(parts, size_t{INT32_MAX}))));
}

}  // namespace

RowBlocks::RowBlocks(Dataset &data, int32_t nworkers, int32_t rows_per_individual, int32_t first_field,
                     int32_t input_markers, const MarkerChoice &choice, ThreadPool *pool)
    : data_(data),
      nworkers_(std::max(1, nworkers)),
      rows_per_individual_(rows_per_individual),
      first_field_(first_field),
      input_markers_(static_cast<size_t>(input_markers)),
      choice_(choice),
      threads_(nullptr, pool) {}

void RowBlocks::expect(size_t text_bytes) {
  // A block ends with the row that passes its size: twice that at most.
  const size_t block = BLOCK_BYTES_PER_WORKER * static_cast<size_t>(nworkers_);
  text_.reserve(std::min(text_bytes, 2 * block));
}

void RowBlocks::start(int32_t first_row) {
  first_row_ = first_row;
  first_individual_ = first_row / rows_per_individual_;
  text_.clear();
  starts_.clear();
  lines_.clear();
}

void RowBlocks::add(const char *text, size_t length, int32_t line) {
  starts_.push_back(text_.size());
  lines_.push_back(line);
  text_.append(text, length);
  text_ += '\0';
}

bool RowBlocks::full() const {
  return text_.size() >= BLOCK_BYTES_PER_WORKER * static_cast<size_t>(nworkers_) && rows() % rows_per_individual_ == 0;
}

void RowBlocks::read_rows(const RowReader &reader, int32_t first, int32_t end, Fault &fault) {
  for (int32_t r = first; r < end; ++r) {
    const auto g = static_cast<size_t>(r / rows_per_individual_);
    RowTarget target{genotypes_.data() + g * input_markers_, affected_.data() + g};
    line = lines_[static_cast<size_t>(r)];
    try {
      reader.read(first_row_ + r, text_.data() + starts_[static_cast<size_t>(r)], target);
    } catch (...) {
      fault = {r, target.field, std::current_exception()};
      return;
    }
  }
}

int32_t RowBlocks::individuals_read(int32_t k, const Fault &rows_fault) const {
  if (rows_fault.error == nullptr) return individuals();
  // The individual of the failed row, with the fields before the failed
  // one read, where that row completes its genotypes.
  const int32_t g = rows_fault.row / rows_per_individual_;
  const bool completes = rows_fault.row == last_row_of(g);
  return g + (completes && first_field_ + k < rows_fault.field ? 1 : 0);
}

void RowBlocks::store_markers(int32_t first, int32_t end, const Fault &rows_fault, Fault &fault) {
  const size_t stride = input_markers_;
  for (int32_t m = first; m < end; ++m) {
    const int32_t k = choice_.input_marker(m);
    const int32_t n = individuals_read(k, rows_fault);
    const GenotypePair *pairs = genotypes_.data() + static_cast<size_t>(k);
    // The genotypes seen before in a run, a new one on its own, with the
    // line of its row.
    for (int32_t g = 0; g < n; ++g) {
      g += data_.store_seen(m, first_individual_ + g, pairs + static_cast<size_t>(g) * stride, stride, n - g);
      if (g == n) break;
      line = lines_[static_cast<size_t>(last_row_of(g))];
      const GenotypePair pair = pairs[static_cast<size_t>(g) * stride];
      try {
        data_.set_genotype(first_individual_ + g, m, pair.lo, pair.hi);
      } catch (...) {
        // The marker's first error; its later individuals are not read.
        const Fault here{last_row_of(g), first_field_ + k, std::current_exception()};
        if (here.before(fault)) fault = here;
        break;
      }
    }
  }
}

void RowBlocks::read(const RowReader &reader) {
  // The calling thread is one of the workers: its line, that of the last
  // line read, is given back once they are done.
  const int32_t reading_line = line;
  const int32_t nindividuals = individuals();
  genotypes_.resize(checked_count(array_bytes(static_cast<size_t>(nindividuals), input_markers_), sizeof(GenotypePair)));
  affected_.resize(static_cast<size_t>(nindividuals));

  // The rows: each worker a run of whole individuals, up to its first
  // error; the first error of the block is the first part's.
  // As many threads as the system gave the blocks before, at most.
  const int32_t nworkers = std::min(nworkers_, threads_.ceiling());
  const int32_t row_parts = parts_for(nworkers, text_.size(), LEAST_TEXT, nindividuals);
  AccountedVector<Fault> row_faults(static_cast<size_t>(row_parts));
  run_workers(threads_, row_parts, [&](int32_t k) {
    read_rows(reader, part_start(nindividuals, row_parts, k) * rows_per_individual_,
              part_start(nindividuals, row_parts, k + 1) * rows_per_individual_, row_faults[static_cast<size_t>(k)]);
  });
  Fault first;
  for (const Fault &f : row_faults)
    if (f.error != nullptr) {
      first = f;
      break;
    }

  // The genotypes, marker by marker, up to where the rows were read.
  const int32_t nmarkers = data_.nmarkers;
  const int32_t marker_parts =
      parts_for(nworkers, array_bytes(static_cast<size_t>(nindividuals), static_cast<size_t>(nmarkers)),
                LEAST_GENOTYPES, nmarkers);
  AccountedVector<Fault> store_faults(static_cast<size_t>(marker_parts));
  run_workers(threads_, marker_parts, [&](int32_t k) {
    store_markers(part_start(nmarkers, marker_parts, k), part_start(nmarkers, marker_parts, k + 1), first,
                  store_faults[static_cast<size_t>(k)]);
  });
  for (const Fault &f : store_faults)
    if (f.error != nullptr && f.before(first)) first = f;
  line = reading_line;
  if (first.error != nullptr) std::rethrow_exception(first.error);

  for (int32_t g = 0; g < nindividuals; ++g)
    data_.set_status(first_individual_ + g, affected_[static_cast<size_t>(g)] != 0);
}
