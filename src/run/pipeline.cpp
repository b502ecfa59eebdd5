#include "run/pipeline.h"

#include <sched.h>

#include <new>

int32_t worker_count(int32_t nmarkers_worked) {
  int32_t n = threads;
  if (n == 0) {
    cpu_set_t mask;
    n = sched_getaffinity(0, sizeof mask, &mask) == 0 ? CPU_COUNT(&mask) : 1;
  }
  if (n > nmarkers_worked) n = nmarkers_worked;
  return n < 1 ? 1 : n;
}

void MarkerPipeline::TreeDeleter::operator()(tree_state::PatternTree *tree) const {
  tree->~PatternTree();
  free_c(tree);
}

MarkerPipeline::MarkerPipeline(MarkerJob job, const StatusTable *table, int32_t nworkers, MarkerRange markers,
                               MarkerRange searched)
    : job_(job), table_(table), markers_(markers), searched_(searched), next_(markers.first), consumed_(markers.first) {
  // The trees are made here, so that a failure to make one is the driver's.
  for (int32_t k = 0; k < nworkers; ++k) {
    void *const block = malloc_c(sizeof(tree_state::PatternTree));
    trees_.emplace_back(new (block) tree_state::PatternTree());
  }
  if (nworkers == 1) {
    slots_.resize(1);
    return;
  }
  slots_.resize(2 * static_cast<size_t>(nworkers) + 2);
  for (TreePtr &tree : trees_) threads_.emplace_back([this, &tree] { run_worker(*tree); });
}

MarkerPipeline::~MarkerPipeline() { stop(); }

void MarkerPipeline::stop() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread &t : threads_) t.join();
  threads_.clear();
}

void MarkerPipeline::work(tree_state::PatternTree &tree, int32_t i, MarkerOutcome &result) const {
  tree.build_tree(i);
  if (job_ != MarkerJob::search) {
    result.counts.resize(static_cast<size_t>(table_->ncolumns) * static_cast<size_t>(max_length));
    tree.score_columns(*table_, result.counts.data());
  }
  if (job_ != MarkerJob::score && searched_.contains(i)) {
    result.offers.clear();
    tree.count_patterns(status);
    tree.find_patterns(result.offers);
  }
  tree.free_patterns();
}

void MarkerPipeline::run_worker(tree_state::PatternTree &tree) {
  const int32_t window = static_cast<int32_t>(slots_.size());
  for (;;) {
    int32_t m;
    {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [&] { return stopping_ || next_ >= markers_.end || next_ < consumed_ + window; });
      if (stopping_ || next_ >= markers_.end) return;
      m = next_++;
    }
    MarkerOutcome &result = slots_[static_cast<size_t>(m % window)];
    try {
      work(tree, m, result);
    } catch (...) {
      result.fault = std::current_exception();
    }
    const bool faulted = result.fault != nullptr;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      result.done = true;
    }
    changed_.notify_all();
    if (faulted) return;
  }
}

MarkerOutcome &MarkerPipeline::take(int32_t i) {
  if (threads_.empty()) {
    MarkerOutcome &result = slots_.front();
    work(*trees_.front(), i, result);
    return result;
  }
  const int32_t window = static_cast<int32_t>(slots_.size());
  MarkerOutcome *result;
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (i > markers_.first) slots_[static_cast<size_t>((i - 1) % window)].done = false;
    consumed_ = i;
    changed_.notify_all();
    result = &slots_[static_cast<size_t>(i % window)];
    changed_.wait(guard, [&] { return result->done; });
  }
  if (result->fault != nullptr) {
    const std::exception_ptr fault = result->fault;
    result->fault = nullptr;
    std::rethrow_exception(fault);
  }
  return *result;
}
