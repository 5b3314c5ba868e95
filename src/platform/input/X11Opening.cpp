// The opening runs on a thread of its own that nobody joins: a server that never answers holds it
// for good, and the caller cannot take it back from Xlib. What it shares with the caller is kept by
// both, so either may end first.
#include "platform/input/X11Opening.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Log.h"

namespace murmelvane::platform {

namespace {

struct PendingOpening {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  X11Opening::Result result;
};

std::string secondsText(std::chrono::steady_clock::duration duration) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

X11Opening::Result X11Opening::open(const std::optional<std::string>& display,
                                    std::function<bool(_XDisplay*)> greet, std::chrono::milliseconds limit,
                                    const Log& log, const std::string& unavailable) {
  const char* variable = std::getenv("DISPLAY");
  const std::string name = display ? *display : std::string(variable != nullptr ? variable : "");
  auto pending = std::make_shared<PendingOpening>();
  std::thread([pending, display, greet = std::move(greet)] {
    Result result;
    result.display = XOpenDisplay(display ? display->c_str() : nullptr);
    if (result.display != nullptr) {
      result.outcome = Outcome::opened;
      if (!greet(result.display)) {
        XCloseDisplay(result.display);
        result = {nullptr, Outcome::refused};
      }
    }
    bool abandoned = false;
    {
      std::lock_guard lock(pending->mutex);
      pending->done = true;
      abandoned = pending->abandoned;
      if (!abandoned) pending->result = result;
    }
    pending->ended.notify_all();
    // The caller went on without it.
    if (abandoned && result.display != nullptr) XCloseDisplay(result.display);
  }).detach();

  const auto start = std::chrono::steady_clock::now();
  const auto isDone = [&pending] { return pending->done; };
  std::unique_lock lock(pending->mutex);
  if (pending->ended.wait_for(lock, std::min(noticeAfter, limit), isDone)) return pending->result;
  if (limit > noticeAfter) {
    lock.unlock();
    log.warning("Waiting for the X display " + name + " to answer its connection, " +
                secondsText(noticeAfter) + " so far; it is waited for " + secondsText(limit) + " at most");
    lock.lock();
    if (pending->ended.wait_until(lock, start + limit, isDone)) {
      const Result result = pending->result;
      lock.unlock();
      log.info("The X display " + name + " answered after " +
               secondsText(std::chrono::steady_clock::now() - start));
      return result;
    }
  }
  pending->abandoned = true;
  lock.unlock();
  log.warning("The X display " + name + " took the connection but did not answer it within " +
              secondsText(limit) + ": " + unavailable);
  return {nullptr, Outcome::noAnswer};
}

}  // namespace murmelvane::platform
