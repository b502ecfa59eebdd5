// Threads: their start, which may fail without ending the run, and work
// split over a fixed number of them that all finish before the caller
// goes on.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/memory.h"

// The signals of `set` wait while an instance lives (in the thread that
// made it), then come as they would have.
class BlockedSignals {
 public:
  explicit BlockedSignals(const sigset_t &set) { pthread_sigmask(SIG_BLOCK, &set, &previous_); }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignals(const BlockedSignals &) = delete;
  BlockedSignals &operator=(const BlockedSignals &) = delete;

 private:
  sigset_t previous_;
};

// The signals with which a user ends a run (hang-up, interrupt, quit,
// terminate).
inline sigset_t user_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&set, sig);
  return set;
}

// A thread running f that leaves the user's signals to the threads the
// program did not start, so that their handling (the clean-up of the
// temporary reports) is never raced by a worker. Throws as std::thread
// does when the system has no thread to give.
template <typename Function>
std::thread signal_free_thread(Function &&f) {
  const BlockedSignals held(user_signals());
  return std::thread(std::forward<Function>(f));
}

// Threads that stay parked between the parts of a run that share work
// out (the reading, the permutation draw, the workers over markers), so
// that each part hands its tasks to threads already running instead of
// starting threads of its own. A task runs on a helper of its own: a
// parked one, or one started for it.
class ThreadPool {
 public:
  ThreadPool() = default;
  // Stops the helpers, whose tasks have all been waited for, and waits
  // for them to end.
  ~ThreadPool();
  ThreadPool(const ThreadPool &) = delete;
  ThreadPool &operator=(const ThreadPool &) = delete;
  // The helpers parked now end (a task given later gets a helper of its
  // own): for the end of the work, so that they end while the caller goes
  // on rather than when the pool goes.
  void retire();
  // Starts helpers, parked, until the pool has n, so that the parts of a
  // run find them running rather than wait for their start; stops at the
  // first that the system or the memory quota has no room for (the part
  // that asks for it then meets that itself).
  void warm(int32_t n);

  // The tasks that a caller gives out: it waits for all of them (at the
  // latest when the batch goes, so that nothing a task reads goes first).
  class Batch {
   public:
    explicit Batch(ThreadPool &pool) : pool_(pool), id_(pool.next_batch()) {}
    ~Batch() { wait(); }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
    // Runs call(k) on a helper that no other task of the batch has had,
    // so that the batch's tasks run on as many threads as they are; call
    // must live until the batch has been waited for and must not throw.
    // Returns 0, or the system's error number when no helper could be had
    // (the task is then not run).
    template <typename Call>
    int give(const Call &call, int32_t k) {
      return pool_.give({&invoke<Call>, &call, k, this});
    }
    // Waits until every task given out so far has ended.
    void wait();

   private:
    friend class ThreadPool;
    template <typename Call>
    static void invoke(const void *call, int32_t k) {
      (*static_cast<const Call *>(call))(k);
    }
    ThreadPool &pool_;
    const uint64_t id_;
    int32_t running_ = 0;  // guarded by the pool's lock
  };

 private:
  struct Task {
    void (*call)(const void *, int32_t);
    const void *context;
    int32_t k;
    Batch *batch;
  };
  struct Helper;
  int give(const Task &task);
  // A new helper, with its task before it starts (nullptr: parked), under
  // the pool's lock; 0, or the system's error number when no thread could
  // be started (its limit on threads or processes, or no memory for one).
  int start_helper(const Task *task);
  void serve(Helper &helper);
  uint64_t next_batch() { return batches_.fetch_add(1, std::memory_order_relaxed) + 1; }

  std::mutex lock_;
  // Waiters on their batch's tasks.
  std::condition_variable done_;
  AccountedVector<Helper *> helpers_;
  bool stopping_ = false;
  std::atomic<uint64_t> batches_{0};
};

// The threads of a run: once a thread could not be started, the number
// the run went on with, which the later parts of the run ask for at most,
// and the message channel (nullptr: none) that says so; and the pool
// that runs their work (the run's, or one of its own). Parts of a run
// start their threads one after the other, from the run's driver.
class Threads {
 public:
  explicit Threads(FILE *messages = nullptr, ThreadPool *pool = nullptr)
      : messages_(messages), pool_(pool != nullptr ? pool : &own_pool_) {}
  Threads(const Threads &) = delete;
  Threads &operator=(const Threads &) = delete;
  int32_t ceiling() const { return ceiling_; }
  ThreadPool &pool() { return *pool_; }
  // After a thread could not be started (error: the system's error
  // number): the run goes on with `running` of the `wanted` threads. The
  // message channel says so once, and again only if a later part has fewer
  // still.
  void shortage(int32_t running, int32_t wanted, int error) {
    if (running >= ceiling_) return;
    ceiling_ = running;
    if (messages_ != nullptr)
      fprintf(messages_, "Not all %ld threads could be started (%s): the run goes on with %ld\n",
              static_cast<long>(wanted), strerror(error), static_cast<long>(running));
  }

 private:
  FILE *messages_;
  int32_t ceiling_ = INT32_MAX;
  ThreadPool own_pool_;
  ThreadPool *pool_;
};

// Runs work(k) for k = 0 .. nworkers - 1, worker 0 on the calling thread
// and each other on a helper of the threads' pool, and waits for all of
// them; the work of a helper that could not be started is done on the
// calling thread after worker 0's. The first fault of a worker (in the
// order of k) is raised here, after every worker has finished.
template <typename Work>
void run_workers(Threads &threads, int32_t nworkers, const Work &work) {
  AccountedVector<std::exception_ptr> faults(static_cast<size_t>(nworkers > 1 ? nworkers : 1));
  const auto guarded = [&](int32_t k) {
    try {
      work(k);
    } catch (...) {
      faults[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  {
    ThreadPool::Batch batch(threads.pool());
    int32_t started = 1;
    for (; started < nworkers; ++started) {
      const int error = batch.give(guarded, started);
      if (error == 0) continue;
      // Later parts run their workers beside a driver: as many as the
      // threads started here beside the calling one.
      threads.shortage(std::max(1, started - 1), nworkers, error);
      break;
    }
    guarded(0);
    for (int32_t k = started; k < nworkers; ++k) guarded(k);
  }
  for (const std::exception_ptr &fault : faults)
    if (fault != nullptr) std::rethrow_exception(fault);
}

// The threads that a run's thread setting asks for: the number given, or
// (0) one per core of the process's affinity mask.
inline int32_t setting_threads(int32_t threads) {
  if (threads > 0) return threads;
  cpu_set_t mask;
  return sched_getaffinity(0, sizeof mask, &mask) == 0 ? std::max(1, CPU_COUNT(&mask)) : 1;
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
void run_chunks(Threads &threads, int32_t nworkers, int32_t nchunks, const Work &work) {
  std::atomic<int32_t> next{0};
  run_workers(threads, std::max(1, std::min(nworkers, nchunks)), [&](int32_t k) {
    for (int32_t c = next.fetch_add(1, std::memory_order_relaxed); c < nchunks;
         c = next.fetch_add(1, std::memory_order_relaxed))
      work(k, c);
  });
}
