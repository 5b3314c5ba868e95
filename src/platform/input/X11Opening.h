// An X connection opened with a bound on the wait for the server's answer. XOpenDisplay waits
// without end for a server that takes the connection and never answers it (a server that is
// stopped, or held by another client's grab), and the shortcuts and the paste open theirs while the
// application is built, before its event loop runs: such a server kept a launch from going on and
// from quitting, with no word of why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

struct _XDisplay;

namespace murmelvane::platform {

class Log;

struct X11Opening {
  // Long enough for a server that is only busy; each opening waits this long at most.
  static constexpr std::chrono::milliseconds defaultAnswerLimit{5000};
  // After this long the wait is said in the log, and again when it ends.
  static constexpr std::chrono::milliseconds noticeAfter{2000};

  // How an opening ended: the connection (null unless `opened`), or why there is none.
  enum class Outcome { opened, noDisplay, refused, noAnswer };
  struct Result {
    _XDisplay* display = nullptr;
    Outcome outcome = Outcome::noDisplay;
  };

  // Opens `display` ($DISPLAY when nullopt) and asks `greet` the first questions on it, on a thread
  // of its own; `greet` returns false to refuse the connection (it is then closed). The caller
  // waits up to `limit`; past it `log` says so, with `unavailable` (what the caller goes without,
  // "global shortcuts are unavailable"), and the connection, should it come after all, is closed.
  // `greet` must not reach anything of the caller's, which may be gone by then.
  static Result open(const std::optional<std::string>& display, std::function<bool(_XDisplay*)> greet,
                     std::chrono::milliseconds limit, const Log& log, const std::string& unavailable);
};

}  // namespace murmelvane::platform
