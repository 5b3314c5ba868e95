// A serial queue: one worker thread running submitted work in FIFO order. Work submitted with a
// delay can be cancelled through its handle. Destruction runs the work already due, drops delayed
// work, and joins the thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace murmelvane::platform {

class SerialQueue {
 public:
  class Cancellable {
   public:
    Cancellable() = default;
    void cancel();  // idempotent; the work will not start after this returns
    bool isCancelled() const;

   private:
    friend class SerialQueue;
    std::shared_ptr<struct CancelState> state_;
  };

  explicit SerialQueue(std::string name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> work);
  // Runs the work on the queue and waits; runs inline when called from the queue itself.
  void sync(const std::function<void()>& work);
  Cancellable after(std::chrono::milliseconds delay, std::function<void()> work);
  bool isCurrent() const;
  const std::string& name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
