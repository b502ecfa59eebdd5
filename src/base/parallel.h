// Work split over a fixed number of threads that all finish before the
// caller goes on.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "base/memory.h"

// Runs work(k) for k = 0 .. nworkers - 1, worker 0 on the calling thread
// and each other on a thread of its own, and waits for all of them. The
// first fault of a worker (in the order of k) is raised here, after every
// worker has finished.
template <typename Work>
void run_workers(int32_t nworkers, const Work &work) {
  AccountedVector<std::exception_ptr> faults(static_cast<size_t>(nworkers > 1 ? nworkers : 1));
  const auto guarded = [&](int32_t k) {
    try {
      work(k);
    } catch (...) {
      faults[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread, Accounted<std::thread>> others;
  others.reserve(faults.size() - 1);
  try {
    for (int32_t k = 1; k < nworkers; ++k) others.emplace_back(guarded, k);
  } catch (...) {
    // A thread that could not be started: the started ones still finish.
    for (std::thread &t : others) t.join();
    throw;
  }
  guarded(0);
  for (std::thread &t : others) t.join();
  for (const std::exception_ptr &fault : faults)
    if (fault != nullptr) std::rethrow_exception(fault);
}

// The first of the items of part k when n items are split into nparts
// parts of nearly equal size, in order (part nparts ends at n).
inline int32_t part_start(int32_t n, int32_t nparts, int32_t k) {
  return static_cast<int32_t>(static_cast<int64_t>(n) * k / nparts);
}

// Runs work(k, c) for every chunk c = 0 .. nchunks - 1 on up to nworkers
// threads (k: the thread's number, below nworkers); each thread takes the
// next chunk not yet taken, so that a thread slowed down by others on its
// core takes fewer. Faults as in run_workers.
template <typename Work>
void run_chunks(int32_t nworkers, int32_t nchunks, const Work &work) {
  std::atomic<int32_t> next{0};
  run_workers(std::max(1, std::min(nworkers, nchunks)), [&](int32_t k) {
    for (int32_t c = next.fetch_add(1, std::memory_order_relaxed); c < nchunks;
         c = next.fetch_add(1, std::memory_order_relaxed))
      work(k, c);
  });
}
