// Workers over markers: each builds and scores whole markers with its own
// pattern tree, ahead of the run driver, which takes the results marker
// by marker in ascending order; the settings, the data and the status
// table are shared read-only. A bounded number of results wait for their
// turn, so a slow marker cannot make the others pile up.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/memory.h"
#include "base/parallel.h"
#include "config/settings.h"
#include "input/dataset.h"
#include "mining/tree.h"
#include "stats/ranking.h"
#include "stats/status_table.h"

// The workers of a run: the thread count, or every core the process may
// run on when it is 0 (the affinity mask); never more than the items
// they share, nor than the threads a run that could not start one goes on
// with.
int32_t worker_count(const Settings &settings, const Threads &threads, int32_t items);

enum class MarkerJob { score, search, score_and_search };

// One marker's results, as plain values: the per-position counts of every
// status column (ncolumns x max_length), the pattern search's offers and,
// for a single-marker tree, its ranking.
struct MarkerOutcome {
  AccountedVector<int32_t> counts;
  MarkerOffers offers;
  MarkerRanking ranking;
  std::exception_ptr fault;
  bool done = false;
};

class MarkerPipeline {
 public:
  // table: the status vectors that scoring counts (nullptr for a search
  // alone); markers: the trees built, in ascending order; a tree is
  // searched only when its marker is in `searched`. When scoring with
  // permutations and max_length 1, a tree's counts are its marker's whole
  // row, and the worker ranks the row of a searched marker: its local
  // counts lower the worker's own minima (fold_minima), its scores are
  // sorted and, with a null-distribution report, its row is written out;
  // the worker then takes a block of markers at a time and scores their
  // trees together, a block of columns at a time.
  // A thread that cannot be started leaves the work to those that were
  // (to the driver when none was), as the message channel says.
  // keeps_rows: whether a ranked marker's outcome keeps its row of counts
  // and its sorted scores for the driver; without, it holds only what a
  // ranking gives (the worker keeps the rows of its block, and the
  // driver's memory is not touched afresh for every marker).
  MarkerPipeline(MarkerJob job, const Settings &settings, const Dataset &data, const StatusTable *table,
                 Threads &threads, int32_t nworkers, MarkerRange markers, MarkerRange searched,
                 bool keeps_rows = true);
  // Stops the workers (a run that stopped early) and waits for them.
  ~MarkerPipeline();
  MarkerPipeline(const MarkerPipeline &) = delete;
  MarkerPipeline &operator=(const MarkerPipeline &) = delete;

  // The result of marker i, for the markers in ascending order; valid until
  // the next call. A fault of the marker's worker (an exhausted quota, an
  // internal error) is raised here, as a one-thread run raises it.
  MarkerOutcome &take(int32_t i);

  // Lowers minima (npermu + 1 entries) to the smallest local counts of the
  // rows the workers ranked; once every marker is taken.
  void fold_minima(int32_t *minima) const;

 private:
  struct TreeDeleter {
    void operator()(tree_state::PatternTree *tree) const;
  };
  using TreePtr = std::unique_ptr<tree_state::PatternTree, TreeDeleter>;

  // A worker's own state: its tree, the sets of the trees of a block of
  // single markers, and the smallest local counts of the rows it ranked
  // with the buffers of ranking; the rows of its block and their sorted
  // scores when the outcomes do not keep them.
  struct Worker {
    TreePtr tree;
    AccountedVector<tree_state::ScoredSets> sets;
    AccountedVector<int32_t> minima;
    RankScratch scratch;
    AccountedVector<int32_t> rows;
    AccountedVector<int32_t> sorted;
  };

  // The result slot of marker i.
  MarkerOutcome &slot(int32_t i) { return slots_[static_cast<size_t>(i) % slots_.size()]; }
  void work(Worker &worker, int32_t i, MarkerOutcome &result) const;
  void work_block(Worker &worker, int32_t first, int32_t end);
  void search(Worker &worker, int32_t i, MarkerOutcome &result) const;
  void rank(Worker &worker, int32_t i, const int32_t *row, MarkerOutcome &result) const;
  void run_worker(Worker &worker);
  void serve_markers(Worker &worker);
  int32_t run_size() const;
  bool work_markers(Worker &worker, int32_t first, int32_t end);
  bool work_whole_block(Worker &worker, int32_t first, int32_t end);
  void stop();

  const MarkerJob job_;
  const Settings &settings_;
  const Dataset &data_;
  const StatusTable *const table_;
  const MarkerRange markers_;
  const MarkerRange searched_;
  const bool ranks_ = false;
  const bool keeps_rows_ = true;
  // Markers that a worker takes at a time: a block of single markers is
  // scored together, so that the status table is read once per block.
  const int32_t block_ = 1;
  // The longest run of neighbouring markers (trees of several positions)
  // that a worker takes at a time.
  int32_t longest_run_ = 1;
  std::vector<Worker, Accounted<Worker>> workers_;
  std::vector<MarkerOutcome, Accounted<MarkerOutcome>> slots_;
  // The task of worker k, which the pool runs.
  struct Runner {
    MarkerPipeline *pipeline;
    void operator()(int32_t k) const { pipeline->run_worker(pipeline->workers_[static_cast<size_t>(k)]); }
  };
  const Runner runner_{this};
  std::optional<ThreadPool::Batch> batch_;
  int32_t started_ = 0;  // the workers running on helpers
  std::mutex lock_;
  // Workers wait on space_ for a free slot, the driver on ready_ for its
  // marker; each is woken only when someone waits.
  std::condition_variable space_;
  std::condition_variable ready_;
  int32_t next_;      // the next marker a worker takes
  int32_t consumed_;  // markers below this one are taken by the driver
  int32_t awaited_ = -1;      // the marker the driver waits for, or -1
  int32_t idle_workers_ = 0;  // workers waiting for a free slot
  bool stopping_ = false;
};
