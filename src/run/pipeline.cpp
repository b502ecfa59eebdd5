#include "run/pipeline.h"

#include <algorithm>
#include <new>

#include "report/report.h"

namespace {

// Single markers scored together: their sets are a small part of the
// status table's columns that they are counted against.
constexpr int32_t SINGLE_MARKER_BLOCK = 64;

// Neighbouring markers of trees of several positions that a worker takes
// at a time, at most: their trees share the sets of the markers where
// they overlap, which a worker then builds once for them all.
constexpr int32_t MARKER_RUN = 8;
// The result slots of such trees hold two runs per worker and two
// markers more, so that the others go on while the driver waits for a
// slow tree; within this many bytes of counts.
constexpr size_t WINDOW_BYTES = size_t{16} << 20;

// Markers that a worker scores together: twice as many when every worker
// has many such blocks (a large table is then read from memory half as
// often), and each keeps the rows itself.
int32_t single_marker_block(int32_t nmarkers, int32_t nworkers, bool keeps_rows) {
  constexpr int32_t BLOCKS_PER_WORKER = 8;
  const int64_t wide = 2 * SINGLE_MARKER_BLOCK;
  return !keeps_rows && nmarkers >= wide * BLOCKS_PER_WORKER * nworkers ? static_cast<int32_t>(wide)
                                                                         : SINGLE_MARKER_BLOCK;
}

// The result slots of the trees of several positions (slot_bytes of
// counts each): two runs of MARKER_RUN markers per worker and two more,
// fewer where their counts would pass WINDOW_BYTES, but never fewer than
// two per worker and two more.
size_t marker_window(int32_t nworkers, size_t slot_bytes) {
  const size_t workers = static_cast<size_t>(nworkers);
  const size_t least = 2 * workers + 2;
  const size_t wanted = 2 * workers * static_cast<size_t>(MARKER_RUN) + 2;
  return std::max(least, std::min(wanted, WINDOW_BYTES / std::max<size_t>(slot_bytes, 1)));
}

}  // namespace

int32_t worker_count(const Settings &settings, const Threads &threads, int32_t items) {
  const int32_t n = std::min({setting_threads(settings.permutation.threads), items, threads.ceiling()});
  return n < 1 ? 1 : n;
}

void MarkerPipeline::TreeDeleter::operator()(tree_state::PatternTree *tree) const {
  tree->~PatternTree();
  free_c(tree);
}

MarkerPipeline::MarkerPipeline(MarkerJob job, const Settings &settings, const Dataset &data, const StatusTable *table,
                               Threads &threads, int32_t nworkers, MarkerRange markers, MarkerRange searched,
                               bool keeps_rows)
    : job_(job),
      settings_(settings),
      data_(data),
      table_(table),
      markers_(markers),
      searched_(searched),
      ranks_(job != MarkerJob::search && settings.mining.max_length == 1 && settings.permutation.npermu > 0),
      keeps_rows_(keeps_rows),
      block_(ranks_ ? single_marker_block(markers.size(), nworkers, keeps_rows) : 1),
      next_(markers.first),
      consumed_(markers.first) {
  // The trees are made here, so that a failure to make one is the driver's.
  workers_.resize(static_cast<size_t>(nworkers));
  for (Worker &worker : workers_) {
    void *const block = malloc_c(sizeof(tree_state::PatternTree));
    worker.tree.reset(new (block) tree_state::PatternTree(settings_, data_));
    if (ranks_) worker.minima.assign(static_cast<size_t>(settings_.permutation.npermu) + 1, settings_.permutation.npermu);
    worker.sets.resize(static_cast<size_t>(block_));
  }
  const size_t block = static_cast<size_t>(block_);
  if (nworkers == 1) {
    slots_.resize(block);
    return;
  }
  // Blocks of single markers are many results each: one block per worker
  // and one for the driver.
  const size_t counts_bytes =
      job == MarkerJob::search ? 0 : array_bytes(array_bytes(static_cast<size_t>(table->ncolumns),
                                                             static_cast<size_t>(settings.mining.max_length)),
                                                 sizeof(int32_t));
  slots_.resize(block_ > 1 ? (static_cast<size_t>(nworkers) + 1) * block : marker_window(nworkers, counts_bytes));
  if (block_ == 1) {
    const size_t runs = (slots_.size() - 2) / (2 * static_cast<size_t>(nworkers));
    longest_run_ = static_cast<int32_t>(std::clamp<size_t>(runs, 1, MARKER_RUN));
  }
  // The workers run on helpers of the run's pool; one that cannot be had
  // leaves the work to those that were (to the driver when none was).
  batch_.emplace(threads.pool());
  try {
    for (int32_t k = 0; k < nworkers; ++k) {
      const int error = batch_->give(runner_, k);
      if (error == 0) {
        ++started_;
        continue;
      }
      const int32_t running = std::max(1, started_);
      threads.shortage(running, nworkers, error);
      // The started workers share the markers out by the workers' count.
      const std::lock_guard<std::mutex> guard(lock_);
      workers_.resize(static_cast<size_t>(running));
      break;
    }
  } catch (...) {
    // No worker outlives a constructor that fails.
    stop();
    throw;
  }
}

MarkerPipeline::~MarkerPipeline() { stop(); }

void MarkerPipeline::stop() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  space_.notify_all();
  if (batch_) batch_->wait();
}

void MarkerPipeline::work(Worker &worker, int32_t i, MarkerOutcome &result) const {
  tree_state::PatternTree &tree = *worker.tree;
  result.ranking.ranked = false;
  tree.build_tree(i);
  if (job_ != MarkerJob::search) {
    result.counts.resize(static_cast<size_t>(table_->ncolumns) * static_cast<size_t>(settings_.mining.max_length));
    tree.score_columns(*table_, result.counts.data());
  }
  search(worker, i, result);
  if (ranks_ && searched_.contains(i)) rank(worker, i, result.counts.data(), result);
}

void MarkerPipeline::search(Worker &worker, int32_t i, MarkerOutcome &result) const {
  tree_state::PatternTree &tree = *worker.tree;
  if (job_ != MarkerJob::score && searched_.contains(i)) {
    tree.count_patterns(data_.status());
    tree.find_patterns(result.offers);
  }
  tree.free_patterns();
}

// The single markers first .. end - 1: each tree is built, hands its sets
// over and is searched; then all their sets are scored together, and each
// row ranked. A tree that its sets cannot count is scored alone. The row
// of a marker that is not ranked is always its outcome's.
void MarkerPipeline::work_block(Worker &worker, int32_t first, int32_t end) {
  tree_state::PatternTree &tree = *worker.tree;
  AccountedVector<tree_state::ScoredSets *> sets;
  AccountedVector<int32_t *> counts;
  const size_t columns = static_cast<size_t>(table_->ncolumns);
  if (!keeps_rows_) worker.rows.resize(static_cast<size_t>(block_) * columns);
  const auto row_of = [&](int32_t i) {
    if (keeps_rows_ || !searched_.contains(i)) return slot(i).counts.data();
    return worker.rows.data() + static_cast<size_t>(i - first) * columns;
  };
  for (int32_t i = first; i < end; ++i) {
    MarkerOutcome &result = slot(i);
    result.ranking.ranked = false;
    result.counts.resize(keeps_rows_ || !searched_.contains(i) ? columns : 0);
    tree.build_tree(i);
    tree_state::ScoredSets &own = worker.sets[static_cast<size_t>(i - first)];
    if (tree.hand_over_sets(*table_, own)) {
      sets.push_back(&own);
      counts.push_back(row_of(i));
    } else {
      tree.score_columns(*table_, row_of(i));
    }
    search(worker, i, result);
  }
  tree_state::score_trees(tree.scorer(), sets, *table_, counts);
  for (int32_t i = first; i < end; ++i)
    if (searched_.contains(i)) rank(worker, i, row_of(i), slot(i));
}

void MarkerPipeline::rank(Worker &worker, int32_t i, const int32_t *row, MarkerOutcome &result) const {
  MarkerRanking &ranking = result.ranking;
  const int32_t npermu = settings_.permutation.npermu;
  AccountedVector<int32_t> &sorted = keeps_rows_ ? ranking.sorted : worker.sorted;
  sorted.resize(static_cast<size_t>(npermu) + 1);
  ranking.score = row[npermu];
  ranking.observed_count = rank_row(row, npermu, worker.minima.data(), sorted.data(), worker.scratch);
  ranking.null_row.clear();
  if (settings_.output.nfile.on()) append_null_row({settings_, data_}, i, sorted.data(), ranking.null_row);
  ranking.ranked = true;
}

void MarkerPipeline::fold_minima(int32_t *minima) const {
  if (!ranks_) return;
  const size_t columns = static_cast<size_t>(settings_.permutation.npermu) + 1;
  for (const Worker &worker : workers_)
    for (size_t c = 0; c < columns; ++c) minima[c] = std::min(minima[c], worker.minima[c]);
}

// The markers that a worker takes next: a block of single markers, or a
// run of neighbours that shortens towards the end, where every worker
// should finish at about the same time.
int32_t MarkerPipeline::run_size() const {
  if (block_ > 1) return block_;
  const auto left = static_cast<int64_t>(markers_.end) - next_;
  const int64_t share = left / (2 * static_cast<int64_t>(workers_.size()));
  return static_cast<int32_t>(std::clamp<int64_t>(share, 1, longest_run_));
}

void MarkerPipeline::run_worker(Worker &worker) {
  serve_markers(worker);
  // What the worker built goes with it, on its own thread beside the
  // others, instead of on the driver's after the last; its minima stay
  // for fold_minima.
  worker.tree.reset();
  worker.sets = {};
  worker.rows = {};
  worker.sorted = {};
  worker.scratch = {};
}

void MarkerPipeline::serve_markers(Worker &worker) {
  const int32_t window = static_cast<int32_t>(slots_.size());
  for (;;) {
    int32_t m;
    int32_t end;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // Every slot of the block is free.
      const auto can_go = [&] {
        return stopping_ || next_ >= markers_.end || std::min(next_ + run_size(), markers_.end) <= consumed_ + window;
      };
      if (!can_go()) {
        ++idle_workers_;
        space_.wait(guard, can_go);
        --idle_workers_;
      }
      if (stopping_ || next_ >= markers_.end) return;
      m = next_;
      end = std::min(next_ + run_size(), markers_.end);
      next_ = end;
    }
    if (!(block_ > 1 ? work_whole_block(worker, m, end) : work_markers(worker, m, end))) return;
  }
}

// Markers first .. end - 1 one after the other, each marked done as soon
// as it is; the driver, when it waits for one of them, is woken once the
// run is over (or at a fault), so that it takes the run's markers at one
// wake-up. False after a fault, which ends the worker.
bool MarkerPipeline::work_markers(Worker &worker, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    MarkerOutcome &result = slot(i);
    try {
      work(worker, i, result);
    } catch (...) {
      result.fault = std::current_exception();
    }
    const bool faulted = result.fault != nullptr;
    bool wake;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      result.done = true;
      wake = (faulted || i + 1 == end) && awaited_ >= first && awaited_ <= i;
    }
    if (wake) ready_.notify_one();
    if (faulted) return false;
  }
  return true;
}

// Scores the block of single markers first .. end - 1 and marks them
// done, its fault in the first one's slot; false after a fault.
bool MarkerPipeline::work_whole_block(Worker &worker, int32_t first, int32_t end) {
  MarkerOutcome &result = slot(first);
  try {
    work_block(worker, first, end);
  } catch (...) {
    result.fault = std::current_exception();
  }
  const bool faulted = result.fault != nullptr;
  bool awaited;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    for (int32_t i = first; i < end; ++i) slot(i).done = true;
    awaited = awaited_ >= first && awaited_ < end;
  }
  if (awaited) ready_.notify_one();
  return !faulted;
}

MarkerOutcome &MarkerPipeline::take(int32_t i) {
  if (started_ == 0) {
    if (block_ == 1) {
      work(workers_.front(), i, slots_.front());
    } else if ((i - markers_.first) % block_ == 0) {
      work_block(workers_.front(), i, std::min(i + block_, markers_.end));
    }
    return slot(i);
  }
  MarkerOutcome *result;
  bool freed;
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (i > markers_.first) slot(i - 1).done = false;
    consumed_ = i;
    freed = idle_workers_ > 0;
    result = &slot(i);
    if (!result->done) {
      if (freed) {
        // A worker may take the freed slot while the driver waits.
        guard.unlock();
        space_.notify_one();
        freed = false;
        guard.lock();
      }
      awaited_ = i;
      ready_.wait(guard, [&] { return result->done; });
      awaited_ = -1;
    }
  }
  if (freed) space_.notify_one();
  if (result->fault != nullptr) {
    const std::exception_ptr fault = result->fault;
    result->fault = nullptr;
    std::rethrow_exception(fault);
  }
  return *result;
}
