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
#include <cstdio>
#include <cstring>
#include <exception>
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

// Adds a thread running f to threads, whose room is reserved; returns 0,
// or the system's error number when no thread could be started (its limit
// on threads or processes, or no memory for one).
template <typename Threads, typename Function>
int add_thread(Threads &threads, Function &&f) {
  try {
    threads.push_back(signal_free_thread(std::forward<Function>(f)));
  } catch (const std::system_error &e) {
    return e.code().value() != 0 ? e.code().value() : EAGAIN;
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  }
  return 0;
}

// The threads of a run: once a thread could not be started, the number
// the run went on with, which the later parts of the run ask for at most,
// and the message channel (nullptr: none) that says so. Parts of a run
// start their threads one after the other, from the run's driver.
class Threads {
 public:
  explicit Threads(FILE *messages = nullptr) : messages_(messages) {}
  int32_t ceiling() const { return ceiling_; }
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
};

// Runs work(k) for k = 0 .. nworkers - 1, worker 0 on the calling thread
// and each other on a thread of its own, and waits for all of them; the
// work of a thread that could not be started is done on the calling
// thread after worker 0's. The first fault of a worker (in the order of
// k) is raised here, after every worker has finished.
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
  std::vector<std::thread, Accounted<std::thread>> others;
  others.reserve(faults.size() - 1);
  // The threads wait until all are started, so that those started are as
  // many as the system holds at once.
  std::atomic<bool> go{false};
  int32_t started = 1;
  for (; started < nworkers; ++started) {
    const int error = add_thread(others, [&guarded, &go, started] {
      go.wait(false);
      guarded(started);
    });
    if (error == 0) continue;
    // Later parts run their workers beside a driver: as many as the
    // threads started here beside the calling one.
    threads.shortage(std::max(1, started - 1), nworkers, error);
    break;
  }
  go = true;
  go.notify_all();
  guarded(0);
  for (int32_t k = started; k < nworkers; ++k) guarded(k);
  for (std::thread &t : others) t.join();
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
