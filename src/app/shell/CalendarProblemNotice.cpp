// The calendar-problem notification's rule.
#include "app/shell/CalendarProblemNotice.h"

#include "app/style/InterfaceHelpers.h"

namespace murmelvane::app {

std::optional<std::string> CalendarProblemNotice::take(const std::optional<std::string>& problemText,
                                                       platform::TimePoint now) {
  if (!problemText) return std::nullopt;
  std::string body = condensedLine(*problemText, 180);
  if (body == lastBody_ && lastAt_ && now - *lastAt_ < cooldown) return std::nullopt;
  lastBody_ = body;
  lastAt_ = now;
  return body;
}

}  // namespace murmelvane::app
