// The thread contracts' checks: a broken one is logged once per call, or ends a test program.
#include "platform/ThreadChecks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/Log.h"
#include "platform/MainThread.h"

namespace murmelvane::platform {

namespace {

std::atomic<bool> blockingForbidden{false};
// Constant-initialised: a test program's choice, made while static objects are built, must not be
// overwritten by this file's own start.
std::atomic<ThreadChecks::Reaction> reaction{ThreadChecks::Reaction::logOnce};

// A program started with MURMELVANE_FATAL_THREAD_CONTRACTS=1 ends at a broken contract as a test
// program does (the real-window tests start the application and their window programs so). Read
// once, at the first broken contract.
bool fatalByEnvironment() {
  static const bool fatal = [] {
    const char* value = std::getenv("MURMELVANE_FATAL_THREAD_CONTRACTS");
    return value != nullptr && std::string(value) == "1";
  }();
  return fatal;
}
thread_local int blockingAllowed = 0;

struct Reports {
  std::mutex mutex;
  std::set<std::string> said;  // the calls already reported, by their message
  std::function<void(const std::string&)> reporter;
};

Reports& reports() {
  static auto* shared = new Reports;  // never destroyed: a worker may report during exit
  return *shared;
}

void violated(const std::string& message) {
  if (reaction.load() == ThreadChecks::Reaction::fatal || fatalByEnvironment()) {
    Log("platform", "ThreadChecks").error(message);
    // Also straight to stderr: the log may not be enabled in a test, and the process ends here.
    std::fprintf(stderr, "[ThreadChecks] %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
  }
  std::function<void(const std::string&)> reporter;
  {
    auto& shared = reports();
    std::lock_guard lock(shared.mutex);
    if (!shared.said.insert(message).second) return;
    reporter = shared.reporter;
  }
  Log("platform", "ThreadChecks").error(message);
  if (reporter) reporter(message);
}

}  // namespace

void ThreadChecks::setReaction(Reaction chosen) {
  reaction.store(chosen);
}

void ThreadChecks::setReporter(std::function<void(const std::string& message)> reporter) {
  auto& shared = reports();
  std::lock_guard lock(shared.mutex);
  shared.reporter = std::move(reporter);
}

void ThreadChecks::forbidBlockingOnMainThread(bool forbidden) {
  blockingForbidden.store(forbidden);
}

bool ThreadChecks::isBlockingForbiddenOnMainThread() {
  return blockingForbidden.load();
}

ThreadChecks::ScopedMainThreadMayNotBlock::ScopedMainThreadMayNotBlock()
    : wasForbidden_(blockingForbidden.exchange(true)) {}

ThreadChecks::ScopedMainThreadMayNotBlock::~ScopedMainThreadMayNotBlock() {
  blockingForbidden.store(wasForbidden_);
}

ThreadChecks::ScopedAllowBlockingForTesting::ScopedAllowBlockingForTesting() {
  ++blockingAllowed;
}

ThreadChecks::ScopedAllowBlockingForTesting::~ScopedAllowBlockingForTesting() {
  --blockingAllowed;
}

void ThreadChecks::checkMainThread(const char* entry) {
  if (!MainThread::isCurrent()) violated(std::string(entry) + " called off the main thread");
}

void ThreadChecks::checkMayBlock(const char* call) {
  if (blockingAllowed > 0 || !blockingForbidden.load()) return;
  if (MainThread::isCurrent()) violated(std::string(call) + " refused on the main thread: it blocks");
}

void ThreadChecks::checkNotMainThread(const char* call) {
  if (MainThread::isCurrent()) violated(std::string(call) + " refused on the main thread: it waits for it");
}

}  // namespace murmelvane::platform
