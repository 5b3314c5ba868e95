// The main thread's queue: the application installs Qt's event loop as the poster; the tool and
// the tests use the pumpable queue below.
#pragma once

#include <functional>
#include <future>
#include <memory>

namespace murmelvane::platform {

// Threading: post() and isCurrent() may be called from any thread; pump() and pumpUntil() run
// work on the calling thread (the main thread, by convention). Before install() or
// resetForTesting(), the main thread is the one that started the process.
struct MainThread {
  using Poster = std::function<void(std::function<void()>)>;
  // Installs how work reaches the main thread and marks the calling thread as the main thread.
  static void install(Poster poster);
  // Posts work to the main thread (to the pumpable queue when nothing is installed).
  static void post(std::function<void()> work);
  static bool isCurrent();

  // The pumpable queue: runs the work posted so far on the calling thread; returns how many ran.
  // Work that throws is logged and the rest still runs.
  static int pump();
  // Pumps until `done` returns true or the timeout passes; returns done(). Sleeps on a condition
  // variable between posts (rechecking `done` now and then for conditions set without a post).
  static bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 5000);
  // Back to the pumpable queue with the caller as the main thread; pending work is dropped (for tests).
  static void resetForTesting();

  // Runs `work` on the main thread and waits for its answer (directly when already there); what it
  // throws is thrown here. Never call it from a thread the main thread is waiting for.
  template <typename T>
  static T call(const std::function<T()>& work) {
    if (isCurrent()) return work();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post([promise, work] {
      try {
        promise->set_value(work());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future.get();
  }
};

}  // namespace murmelvane::platform
