// The thread contracts the headers state, checked where they are entered: what belongs to the main
// thread asserts it is there, and what blocks (HTTP, child processes, file locks, sound-server round
// trips, the keychain) refuses a main thread that runs an event loop. The checks are compiled in
// debug and test builds (MURMELVANE_THREAD_CHECKS) and cost nothing otherwise. A broken contract
// never ends a person's session: the application writes it to its log once per call and goes on.
// Test programs make it fatal, so the test that breaks one fails at the call rather than as a
// frozen window later.
#pragma once

#include <functional>
#include <string>

namespace murmelvane::platform {

// Threading: every member may be called from any thread.
struct ThreadChecks {
#ifdef MURMELVANE_THREAD_CHECKS
  static constexpr bool enabled = true;
#else
  static constexpr bool enabled = false;
#endif

  // Entries that belong to the main thread (MainThread::isCurrent()).
  static void assertMainThread(const char* entry) {
    if constexpr (enabled) checkMainThread(entry);
  }
  // Blocking calls, at their start: refused on the main thread while blocking is forbidden there.
  static void assertMayBlock(const char* call) {
    if constexpr (enabled) checkMayBlock(call);
  }
  // Waits that only a worker may do (for the main thread's answer, say): refused on the main thread
  // whether or not it may block, since the main thread would wait for itself.
  static void assertNotMainThread(const char* call) {
    if constexpr (enabled) checkNotMainThread(call);
  }

  // What a broken contract does: written to the log (and to the reporter) once per call, the
  // program going on, or written and fatal. Logging is the default; test programs choose fatal.
  enum class Reaction { logOnce, fatal };
  static void setReaction(Reaction reaction);
  // Also told each first report (the application's diagnostics log); never told a fatal one.
  static void setReporter(std::function<void(const std::string& message)> reporter);

  // From now on the main thread must not block: set by the application once its event loop runs
  // there. The command-line tool never sets it: its main thread does the work.
  static void forbidBlockingOnMainThread(bool forbidden = true);
  static bool isBlockingForbiddenOnMainThread();

  // For a test that drives the application's main thread as the application does (the engine, its
  // models, the views): while it lives, the main thread must not block, and a blocking call there
  // is fatal. Tests that call a blocking service directly from their own thread hold none.
  class ScopedMainThreadMayNotBlock {
   public:
    ScopedMainThreadMayNotBlock();
    ~ScopedMainThreadMayNotBlock();
    ScopedMainThreadMayNotBlock(const ScopedMainThreadMayNotBlock&) = delete;
    ScopedMainThreadMayNotBlock& operator=(const ScopedMainThreadMayNotBlock&) = delete;

   private:
    bool wasForbidden_;
  };

  // Lets the calling thread block while it lives, for a test under the guard above that sets up its
  // fixture, or drives a blocking service, from the main thread the way a worker would.
  class ScopedAllowBlockingForTesting {
   public:
    ScopedAllowBlockingForTesting();
    ~ScopedAllowBlockingForTesting();
    ScopedAllowBlockingForTesting(const ScopedAllowBlockingForTesting&) = delete;
    ScopedAllowBlockingForTesting& operator=(const ScopedAllowBlockingForTesting&) = delete;
  };

 private:
  static void checkMainThread(const char* entry);
  static void checkMayBlock(const char* call);
  static void checkNotMainThread(const char* call);
};

}  // namespace murmelvane::platform
