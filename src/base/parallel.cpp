#include "base/parallel.h"

#include "base/error.h"

// A parked thread of the pool and its task (when has_task), and the batch
// of its last task; a retired one ends once it has none.
struct ThreadPool::Helper {
  std::condition_variable wake;
  Task task{};
  uint64_t batch = 0;
  bool has_task = false;
  bool retired = false;
  std::thread thread;
};

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  for (Helper *helper : helpers_) helper->wake.notify_one();
  for (Helper *helper : helpers_) {
    helper->thread.join();
    helper->~Helper();
    free_c(helper);
  }
}

void ThreadPool::retire() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    for (Helper *helper : helpers_) helper->retired = true;
  }
  for (Helper *helper : helpers_) helper->wake.notify_one();
}

void ThreadPool::Batch::wait() {
  std::unique_lock<std::mutex> guard(pool_.lock_);
  pool_.done_.wait(guard, [&] { return running_ == 0; });
}

void ThreadPool::warm(int32_t n) {
  const std::lock_guard<std::mutex> guard(lock_);
  // Only a head start: where the memory quota or the system has no room
  // for a helper, the parts start theirs as before.
  try {
    while (!stopping_ && static_cast<int32_t>(helpers_.size()) < n)
      if (start_helper(nullptr) != 0) return;
  } catch (const RunEnd &) {
  }
}

int ThreadPool::give(const Task &task) {
  std::unique_lock<std::mutex> guard(lock_);
  for (Helper *helper : helpers_) {
    if (helper->has_task || helper->retired || helper->batch == task.batch->id_) continue;
    helper->task = task;
    helper->batch = task.batch->id_;
    helper->has_task = true;
    ++task.batch->running_;
    guard.unlock();
    helper->wake.notify_one();
    return 0;
  }
  ++task.batch->running_;
  const int error = start_helper(&task);
  if (error != 0) --task.batch->running_;
  return error;
}

int ThreadPool::start_helper(const Task *task) {
  // Its room first, so that no helper is left running unheld when memory
  // runs out.
  helpers_.reserve(helpers_.size() + 1);
  auto *const helper = new (malloc_c(sizeof(Helper))) Helper;
  if (task != nullptr) {
    helper->task = *task;
    helper->batch = task->batch->id_;
    helper->has_task = true;
  }
  int error = 0;
  try {
    // It waits for the lock, held by the caller, before it looks for work.
    helper->thread = signal_free_thread([this, helper] { serve(*helper); });
  } catch (const std::system_error &e) {
    error = e.code().value() != 0 ? e.code().value() : EAGAIN;
  } catch (const std::bad_alloc &) {
    error = ENOMEM;
  }
  if (error != 0) {
    helper->~Helper();
    free_c(helper);
    return error;
  }
  helpers_.push_back(helper);
  return 0;
}

void ThreadPool::serve(Helper &helper) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    helper.wake.wait(guard, [&] { return helper.has_task || helper.retired || stopping_; });
    if (!helper.has_task) return;
    const Task task = helper.task;
    guard.unlock();
    task.call(task.context, task.k);
    guard.lock();
    helper.has_task = false;
    if (--task.batch->running_ == 0) done_.notify_all();
  }
}
