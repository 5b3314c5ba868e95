// The shared worker pool behind Tasks::run.
#include "platform/Tasks.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace murmelvane::platform {

TaskCancelled::TaskCancelled() : Error("Tasks", 1, "The task was cancelled.") {}

struct TaskState {
  std::function<void(std::stop_token)> work;
  std::stop_source stop;
  mutable std::mutex mutex;
  mutable std::condition_variable finishedChanged;
  bool finished = false;
};

namespace {

// Threads start as work comes, up to the pool's size, and end once they have waited
// `Tasks::idleThreadLifetime` without any: a program that waits most of the day keeps no idle
// stacks and no idle allocator arenas for work that ran at its launch.
class Pool {
 public:
  explicit Pool(unsigned size) : size_(size) {}

  void submit(std::shared_ptr<TaskState> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      // A thread waiting for work is not counted off until it wakes: more work than waiting
      // threads needs another, while the pool has room.
      if (queue_.size() > idle_ && threads_ < size_) {
        ++threads_;
        std::thread([this] { loop(); }).detach();
      }
    }
    available_.notify_one();
  }

 private:
  void loop() {
    pthread_setname_np(pthread_self(), "murmelvane-task");
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        const bool woken =
            available_.wait_for(lock, Tasks::idleThreadLifetime, [&] { return !queue_.empty(); });
        --idle_;
        if (!woken) {
          --threads_;
          return;
        }
      }
      std::shared_ptr<TaskState> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      runOne(*task);
      task.reset();
      lock.lock();
    }
  }

  static void runOne(TaskState& task) {
    try {
      task.work(task.stop.get_token());
    } catch (const std::exception& error) {
      Log("platform", "Tasks").error(std::string("Background work threw: ") + error.what());
    } catch (...) {
      Log("platform", "Tasks").error("Background work threw an unknown exception");
    }
    task.work = nullptr;  // release what the work captured before waiters go on
    {
      std::lock_guard lock(task.mutex);
      task.finished = true;
    }
    task.finishedChanged.notify_all();
  }

  const unsigned size_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::shared_ptr<TaskState>> queue_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
};

// Never destroyed: its threads are detached and may run until the process ends.
Pool& pool() {
  static Pool* instance = new Pool(Tasks::poolSize());
  return *instance;
}

}  // namespace

void Tasks::Handle::requestStop() {
  if (state_) state_->stop.request_stop();
}

bool Tasks::Handle::isFinished() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

void Tasks::Handle::wait() const {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->finishedChanged.wait(lock, [&] { return state_->finished; });
}

Tasks::Handle Tasks::run(std::function<void(std::stop_token)> work) {
  Handle handle;
  handle.state_ = std::make_shared<TaskState>();
  handle.state_->work = std::move(work);
  pool().submit(handle.state_);
  return handle;
}

unsigned Tasks::poolSize() {
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace murmelvane::platform
