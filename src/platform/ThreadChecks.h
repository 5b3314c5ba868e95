// The thread contracts the headers state, checked where they are entered: what belongs to the main
// thread asserts it is there, and what blocks (HTTP, child processes, file locks, sound-server round
// trips, the keychain) refuses the main thread of a program whose main thread runs an event loop.
// The checks are compiled in debug and test builds (MURMELVANE_THREAD_CHECKS) and cost nothing
// otherwise; a broken contract logs what was called where and aborts, so the test that caused it
// fails at the call rather than as a frozen window later.
#pragma once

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
  // Blocking calls, at their start: refused on the main thread once blocking is forbidden there.
  static void assertMayBlock(const char* call) {
    if constexpr (enabled) checkMayBlock(call);
  }
  // Waits that only a worker may do (for the main thread's answer, say): refused on the main thread
  // whether or not it may block, since the main thread would wait for itself.
  static void assertNotMainThread(const char* call) {
    if constexpr (enabled) checkNotMainThread(call);
  }

  // From now on the main thread must not block: set by the application once its event loop runs
  // there, and by test programs that stand in for it. The command-line tool never sets it: its main
  // thread does the work.
  static void forbidBlockingOnMainThread(bool forbidden = true);
  static bool isBlockingForbiddenOnMainThread();

  // Lets the calling thread block while it lives, for a test that drives a blocking service from its
  // own thread the way a worker would, or sets up its fixture with one.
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
