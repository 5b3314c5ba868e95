// Whether a calendar failure is passing network or service trouble (the next attempt will likely
// not meet it) rather than a problem that needs the user.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::app {

struct TransientNetworkFailure {
  // Lower-cased, the text holds one of the temporary-failure phrases ("timed out", "rate limit",
  // "service unavailable", …); "dns" counts only as a word of its own, so a lasting error whose
  // text merely contains those letters stays visible.
  static bool containsTransientNetworkPhrase(std::string_view text);
  // Timed out, cannot find host, cannot connect, connection lost, DNS lookup failed, not connected,
  // resource unavailable, data not allowed, roaming off (the URL loading codes).
  static bool isTransientURLErrorCode(int code);
  // A CalendarError by its case (and, for the message cases, its message); a transport error by its
  // code, else its description; anything else by its description.
  static bool isTransientCalendarNetworkError(const std::exception& error);
  // The lines of a text, trimmed, without the empty ones.
  static std::vector<std::string> nonEmptyTrimmedLines(std::string_view text);
};

}  // namespace murmelvane::app
