// A serial queue: one worker thread running submitted work in FIFO order. Work submitted with a
// delay can be cancelled through its handle. Destruction runs the work already due, drops delayed
// work, and joins the thread. The worker starts with the first work and ends once the queue has had
// nothing to run and nothing delayed for `idleThreadLifetime`; the next work starts another. A
// long-running program keeps many queues that are idle most of the time, and an idle thread holds
// its stack and its share of the allocator's memory.
//
// Threading: every member may be called from any thread. Work that throws is logged and the
// queue goes on. Delayed work joins the FIFO order at the moment it becomes due (steady clock).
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
    // Idempotent, from any thread; the work will not start after this returns (work already
    // running finishes). The work's closure is released at once.
    void cancel();
    bool isCancelled() const;  // cancel() was called

   private:
    friend class SerialQueue;
    std::shared_ptr<struct CancelState> state_;
  };

  static constexpr std::chrono::seconds idleThreadLifetime{10};

  explicit SerialQueue(std::string name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> work);
  // Runs the work on the queue and waits; runs inline when called from the queue itself.
  // An exception thrown by the work is rethrown to the caller.
  void sync(const std::function<void()>& work);
  Cancellable after(std::chrono::milliseconds delay, std::function<void()> work);
  bool isCurrent() const;
  const std::string& name() const;

 private:
  struct Impl;
  // Shared with the worker thread, so that a queue destroyed by its own work stays valid until
  // that work returns.
  std::shared_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
