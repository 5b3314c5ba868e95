// The desktop notification that calendar sync needs attention: the problem condensed to one line,
// posted once, and not again for the same problem within six hours (a changed problem is posted at
// once and replaces the shown one).
//
// Threading: main thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace murmelvane::app {

class CalendarProblemNotice {
 public:
  static constexpr const char* tag = "calendar-error";
  static constexpr const char* title = "Calendar Needs Attention";
  static constexpr std::chrono::hours cooldown{6};

  // The body to post now, or none: no problem, or the same one within the cooldown. A problem
  // that goes away is remembered, so its return within the cooldown stays quiet.
  std::optional<std::string> take(const std::optional<std::string>& problemText, platform::TimePoint now);

 private:
  std::optional<std::string> lastBody_;
  std::optional<platform::TimePoint> lastAt_;
};

}  // namespace murmelvane::app
