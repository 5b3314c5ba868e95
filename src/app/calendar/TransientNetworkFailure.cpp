// Classification of temporary calendar failures.
#include "app/calendar/TransientNetworkFailure.h"

#include <array>

#include "app/calendar/CalendarError.h"
#include "platform/HttpClient.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

bool TransientNetworkFailure::containsTransientNetworkPhrase(std::string_view text) {
  static constexpr std::array<std::string_view, 16> phrases = {"network connection was lost",
                                                               "internet connection appears to be offline",
                                                               "timed out",
                                                               "cannot connect",
                                                               "could not connect",
                                                               "cannot find host",
                                                               "temporarily unavailable",
                                                               "temporary calendar api issue",
                                                               "try again later",
                                                               "too many requests",
                                                               "rate limit",
                                                               "backend error",
                                                               "internal error",
                                                               "service unavailable",
                                                               "bad gateway",
                                                               "gateway timeout"};
  static const platform::Regex dnsWord("\\bdns\\b");
  const std::string lowered = Text::lowercased(text);
  for (const auto phrase : phrases) {
    if (Text::contains(lowered, phrase)) return true;
  }
  return dnsWord.search(lowered);
}

bool TransientNetworkFailure::isTransientURLErrorCode(int code) {
  switch (code) {
    case -1001:  // timed out
    case -1003:  // cannot find host
    case -1004:  // cannot connect to host
    case -1005:  // network connection lost
    case -1006:  // DNS lookup failed
    case -1009:  // not connected to the internet
    case -1008:  // resource unavailable
    case -1020:  // data not allowed
    case -1018:  // international roaming off
      return true;
    default:
      return false;
  }
}

bool TransientNetworkFailure::isTransientCalendarNetworkError(const std::exception& error) {
  if (const auto* calendar = dynamic_cast<const CalendarError*>(&error)) {
    switch (calendar->which()) {
      case CalendarError::Case::transientAPIError:
        return true;
      case CalendarError::Case::tokenExchangeFailed:
      case CalendarError::Case::tokenRefreshFailed:
      case CalendarError::Case::apiError:
        return containsTransientNetworkPhrase(calendar->message());
      default:
        return containsTransientNetworkPhrase(calendar->description());
    }
  }
  if (const auto* transport = dynamic_cast<const platform::HttpError*>(&error)) {
    return isTransientURLErrorCode(transport->code()) ||
           containsTransientNetworkPhrase(transport->description());
  }
  return containsTransientNetworkPhrase(error.what());
}

std::vector<std::string> TransientNetworkFailure::nonEmptyTrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const auto& piece : Text::splitLines(text)) {
    std::string line = Text::trim(piece);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace murmelvane::app
