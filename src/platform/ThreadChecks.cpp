// The thread contracts' checks: a broken one is logged with its call and ends the process.
#include "platform/ThreadChecks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Log.h"
#include "platform/MainThread.h"

namespace murmelvane::platform {

namespace {

std::atomic<bool> blockingForbidden{false};
thread_local int blockingAllowed = 0;

[[noreturn]] void violated(const std::string& message) {
  Log("platform", "ThreadChecks").error(message);
  // Also straight to stderr: the log may not be enabled in a test, and the process ends here.
  std::fprintf(stderr, "[ThreadChecks] %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void ThreadChecks::forbidBlockingOnMainThread(bool forbidden) {
  blockingForbidden.store(forbidden);
}

bool ThreadChecks::isBlockingForbiddenOnMainThread() {
  return blockingForbidden.load();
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
