// A serial queue on one thread, with cancellable delayed work.
#include "platform/SerialQueue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Log.h"

namespace murmelvane::platform {

// The delayed work lives here rather than in the queue, so that cancel() can release it without
// reaching into the queue, and so that starting and cancelling decide under one lock.
struct CancelState {
  enum class Phase { pending, started, dropped };
  std::mutex mutex;
  Phase phase = Phase::pending;
  bool cancelRequested = false;
  std::function<void()> work;

  // Returns the work to run, or nothing when it was cancelled.
  std::function<void()> take() {
    std::lock_guard lock(mutex);
    if (phase != Phase::pending) return {};
    phase = Phase::started;
    return std::move(work);
  }
  void drop() {
    std::function<void()> released;
    {
      std::lock_guard lock(mutex);
      if (phase == Phase::pending) {
        phase = Phase::dropped;
        released = std::move(work);
      }
    }
  }
};

void SerialQueue::Cancellable::cancel() {
  if (!state_) return;
  std::function<void()> released;  // destroyed after the lock is let go
  std::lock_guard lock(state_->mutex);
  state_->cancelRequested = true;
  if (state_->phase == CancelState::Phase::pending) {
    state_->phase = CancelState::Phase::dropped;
    released = std::move(state_->work);
  }
}

bool SerialQueue::Cancellable::isCancelled() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->cancelRequested;
}

namespace {
thread_local const void* currentQueue = nullptr;

void runLogged(const std::string& queueName, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    Log("platform", "SerialQueue").error("Work on queue " + queueName + " threw: " + error.what());
  } catch (...) {
    Log("platform", "SerialQueue").error("Work on queue " + queueName + " threw an unknown exception");
  }
}
}  // namespace

struct SerialQueue::Impl {
  std::string name;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> ready;
  std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<CancelState>> delayed;
  bool stopping = false;
  bool workerRunning = false;
  std::thread thread;

  // Moves delayed work that is due to the end of the FIFO. Caller holds the mutex.
  void promoteDue(std::chrono::steady_clock::time_point now) {
    while (!delayed.empty() && delayed.begin()->first <= now) {
      std::shared_ptr<CancelState> state = std::move(delayed.begin()->second);
      delayed.erase(delayed.begin());
      ready.emplace_back([state] {
        if (auto work = state->take()) work();
      });
    }
  }

  // A worker for work just added, when the last one has ended for want of work. The ended one
  // let go of the lock before it finished, and touches nothing of the queue after: joining it
  // here is short. Caller holds the mutex.
  void ensureWorker(const std::shared_ptr<Impl>& self) {
    if (workerRunning || stopping) return;
    if (thread.joinable()) thread.join();
    workerRunning = true;
    thread = std::thread([self] { run(self); });
  }

  static void run(const std::shared_ptr<Impl>& self) {
    currentQueue = self.get();
    pthread_setname_np(pthread_self(), self->name.substr(0, 15).c_str());
    std::unique_lock lock(self->mutex);
    auto idleSince = std::chrono::steady_clock::now();
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      self->promoteDue(now);
      if (!self->ready.empty()) {
        std::function<void()> work = std::move(self->ready.front());
        self->ready.pop_front();
        lock.unlock();
        runLogged(self->name, work);
        work = nullptr;  // its captures go before the lock is taken again
        lock.lock();
        idleSince = std::chrono::steady_clock::now();
        continue;
      }
      if (self->stopping) break;
      if (self->delayed.empty()) {
        if (now - idleSince >= idleThreadLifetime) {
          // Nothing to do and nothing due: the thread's stack and cached memory go back to the
          // system until the next work starts another.
          self->workerRunning = false;
          lock.unlock();
          currentQueue = nullptr;
          return;
        }
        self->wake.wait_until(lock, idleSince + idleThreadLifetime);
      } else {
        self->wake.wait_until(lock, self->delayed.begin()->first);
      }
    }
    auto dropped = std::move(self->delayed);
    self->delayed.clear();
    lock.unlock();
    for (auto& [due, state] : dropped) state->drop();
    currentQueue = nullptr;
  }
};

SerialQueue::SerialQueue(std::string name) : impl_(std::make_shared<Impl>()) {
  impl_->name = std::move(name);
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (isCurrent()) {
    impl_->thread.detach();  // the worker finishes the remaining work after the caller returns
  } else if (impl_->thread.joinable()) {
    impl_->thread.join();
  }
}

// Notifying under the lock: the work may destroy this queue as soon as the worker can take it,
// so nothing of `this` may be touched once the lock is let go.
void SerialQueue::async(std::function<void()> work) {
  std::lock_guard lock(impl_->mutex);
  impl_->ready.push_back(std::move(work));
  impl_->ensureWorker(impl_);
  impl_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  async([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_one();
  });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

SerialQueue::Cancellable SerialQueue::after(std::chrono::milliseconds delay, std::function<void()> work) {
  Cancellable handle;
  handle.state_ = std::make_shared<CancelState>();
  handle.state_->work = std::move(work);
  auto due = std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0));
  std::lock_guard lock(impl_->mutex);
  impl_->delayed.emplace(due, handle.state_);
  impl_->ensureWorker(impl_);
  impl_->wake.notify_one();
  return handle;
}

bool SerialQueue::isCurrent() const {
  return currentQueue == impl_.get();
}

const std::string& SerialQueue::name() const {
  return impl_->name;
}

}  // namespace murmelvane::platform
