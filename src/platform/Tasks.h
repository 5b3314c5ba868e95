// Background work: a shared worker pool; results are posted back to the main thread.
// Threading: every member may be called from any thread. Work that throws is logged and the
// process goes on (the template form's `done` is then not called).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/Error.h"

namespace murmelvane::platform {

// What a blocking routine throws when its stop_token asked it to stop before it was done.
class TaskCancelled : public Error {
 public:
  TaskCancelled();
};

class Tasks {
 public:
  // A running task's handle; requestStop() asks the work to stop through its stop_token.
  class Handle {
   public:
    Handle() = default;
    void requestStop();
    bool isFinished() const;  // true for an empty handle
    void wait() const;        // blocks until the work has returned; never call it from that work

   private:
    friend class Tasks;
    std::shared_ptr<struct TaskState> state_;
  };

  // How long a pool thread waits for work before it ends (the next work starts another).
  static constexpr std::chrono::seconds idleThreadLifetime{10};

  // Runs work on a pool thread, in submission order as threads become free. Work whose stop was
  // requested before it started still runs and sees the stopped token.
  static Handle run(std::function<void(std::stop_token)> work);

  // Runs work on a pool thread, then `done` with its result on the main thread (MainThread::post).
  template <typename T>
  static Handle run(std::function<T(std::stop_token)> work, std::function<void(T)> done) {
    return run([work = std::move(work), done = std::move(done)](std::stop_token stop) mutable {
      postResult(std::make_shared<Result<T>>(Result<T>{work(stop)}), std::move(done));
    });
  }

  // A result on its way from the worker to `done`: shared by the copies a std::function makes of
  // the work that carries it.
  template <typename T>
  struct Result {
    T value;
  };

  // Pool size: the number of cores, at least 2.
  static unsigned poolSize();

 private:
  template <typename T>
  static void postResult(std::shared_ptr<Result<T>> result, std::function<void(T)> done);
};

}  // namespace murmelvane::platform

#include "platform/MainThread.h"

namespace murmelvane::platform {
template <typename T>
void Tasks::postResult(std::shared_ptr<Result<T>> result, std::function<void(T)> done) {
  MainThread::post([result = std::move(result), done = std::move(done)] { done(std::move(result->value)); });
}
}  // namespace murmelvane::platform
