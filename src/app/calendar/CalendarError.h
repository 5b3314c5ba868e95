// The errors of the application's Google Calendar client and its sign-in, with their texts.
#pragma once

#include <string>

#include "platform/Error.h"

namespace murmelvane::app {

class CalendarError : public Error {
 public:
  static constexpr const char* errorDomain = "GoogleCalendarService.CalendarError";
  enum class Case {
    tokenExchangeFailed = 1,      // message
    tokenRefreshFailed = 2,       // message
    reauthorizationRequired = 3,  // message
    transientAPIError = 4,        // message
    apiError = 5,                 // message
    authorizationDenied = 6,      // message
    notConfigured = 7,
    invalidURL = 8,
    oauthTimeout = 9,
    stateMismatch = 10,
    invalidCallback = 11,
    noRefreshToken = 12,
    failedToGetUserInfo = 13,
    insufficientScopes = 14,
    serverStartFailed = 15,
  };

  explicit CalendarError(Case which, std::string message = "");
  Case which() const { return case_; }
  // The text the case carries (empty for the cases without one).
  const std::string& message() const { return message_; }
  // The user-facing description of a case with its message.
  static std::string describe(Case which, const std::string& message);
  // Whether a refresh, a fetch or a sign-in needs the user to reconnect the account.
  bool requiresReconnect() const {
    return case_ == Case::reauthorizationRequired || case_ == Case::insufficientScopes;
  }

 private:
  Case case_;
  std::string message_;
};

// A sign-in that was cancelled: by the user, by a newer sign-in, or by the caller's stop.
class CalendarAuthorizationCancelled : public Error {
 public:
  static constexpr const char* errorDomain = "GoogleCalendarService.Cancelled";
  CalendarAuthorizationCancelled();
};

}  // namespace murmelvane::app
