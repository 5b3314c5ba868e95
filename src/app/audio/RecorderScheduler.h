// Delayed work of the recorder (the health timer, debounces, planned repairs) behind one interface,
// so that tests move time by hand instead of waiting.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/SerialQueue.h"

namespace murmelvane::app {

class RecorderScheduler {
 public:
  // Cancels the work if it has not started; idempotent, from any thread.
  class Handle {
   public:
    Handle() = default;
    explicit Handle(std::function<void()> cancel)
        : cancel_(std::make_shared<std::function<void()>>(std::move(cancel))) {}
    void cancel() const {
      if (cancel_ && *cancel_) (*cancel_)();
    }
    explicit operator bool() const { return cancel_ != nullptr; }

   private:
    std::shared_ptr<std::function<void()>> cancel_;
  };

  virtual ~RecorderScheduler() = default;
  // Runs `work` on `queue` after `delay`.
  virtual Handle schedule(platform::SerialQueue& queue, std::chrono::milliseconds delay,
                          std::function<void()> work) = 0;

  // The real one: the queue's own delayed work.
  static std::shared_ptr<RecorderScheduler> system();
};

}  // namespace murmelvane::app
