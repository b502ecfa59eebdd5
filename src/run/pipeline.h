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
#include <thread>
#include <vector>

#include "base/accounted.h"
#include "mining/tree.h"

// The workers of a run: the thread count, or every core the process may
// run on when it is 0 (the affinity mask); never more than the markers.
int32_t worker_count(int32_t nmarkers_worked = nmarkers);

enum class MarkerJob { score, search, score_and_search };

// One marker's results, as plain values: the per-position counts of every
// status column (ncolumns x max_length) and the pattern search's offers.
struct MarkerOutcome {
  AccountedVector<int32_t> counts;
  tree_state::MarkerOffers offers;
  std::exception_ptr fault;
  bool done = false;
};

class MarkerPipeline {
 public:
  // table: the status vectors that scoring counts (nullptr for a search
  // alone); markers: the trees built, in ascending order; a tree is
  // searched only when its marker is in `searched`.
  MarkerPipeline(MarkerJob job, const StatusTable *table, int32_t nworkers, MarkerRange markers, MarkerRange searched);
  // Stops the workers (a run that stopped early) and waits for them.
  ~MarkerPipeline();
  MarkerPipeline(const MarkerPipeline &) = delete;
  MarkerPipeline &operator=(const MarkerPipeline &) = delete;

  // The result of marker i, for the markers in ascending order; valid until
  // the next call. A fault of the marker's worker (an exhausted quota, an
  // internal error) is raised here, as a one-thread run raises it.
  MarkerOutcome &take(int32_t i);

 private:
  struct TreeDeleter {
    void operator()(tree_state::PatternTree *tree) const;
  };
  using TreePtr = std::unique_ptr<tree_state::PatternTree, TreeDeleter>;

  void work(tree_state::PatternTree &tree, int32_t i, MarkerOutcome &result) const;
  void run_worker(tree_state::PatternTree &tree);
  void stop();

  const MarkerJob job_;
  const StatusTable *const table_;
  const MarkerRange markers_;
  const MarkerRange searched_;
  std::vector<TreePtr, Accounted<TreePtr>> trees_;
  std::vector<MarkerOutcome, Accounted<MarkerOutcome>> slots_;
  std::vector<std::thread, Accounted<std::thread>> threads_;
  std::mutex lock_;
  std::condition_variable changed_;
  int32_t next_;      // the next marker a worker takes
  int32_t consumed_;  // markers below this one are taken by the driver
  bool stopping_ = false;
};
