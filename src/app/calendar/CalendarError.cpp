// Calendar client errors and their texts.
#include "app/calendar/CalendarError.h"

namespace murmelvane::app {

std::string CalendarError::describe(Case which, const std::string& message) {
  switch (which) {
    case Case::tokenExchangeFailed:
      return "Failed to exchange code for tokens: " + message;
    case Case::tokenRefreshFailed:
      return "Failed to refresh token: " + message;
    case Case::reauthorizationRequired:
      return "Calendar access expired or was revoked. Click Reconnect and grant Google Calendar permission "
             "again. (" +
             message + ")";
    case Case::transientAPIError:
      return "Temporary Calendar API issue: " + message;
    case Case::apiError:
      return "Calendar API error: " + message;
    case Case::authorizationDenied:
      return "Authorization denied: " + message;
    case Case::notConfigured:
      return "Google Calendar not configured. Please add your Client ID and Secret.";
    case Case::invalidURL:
      return "Invalid URL";
    case Case::oauthTimeout:
      return "OAuth flow timed out";
    case Case::stateMismatch:
      return "OAuth state mismatch - possible security issue";
    case Case::invalidCallback:
      return "Invalid OAuth callback";
    case Case::noRefreshToken:
      return "No refresh token received - please revoke app access and try again";
    case Case::failedToGetUserInfo:
      return "Failed to get user information";
    case Case::insufficientScopes:
      return "Calendar access needs to be reconnected. Click Reconnect and grant Google Calendar permission.";
    case Case::serverStartFailed:
      return "Failed to start local OAuth server";
  }
  return message;
}

CalendarError::CalendarError(Case which, std::string message)
    : Error(errorDomain, static_cast<int>(which), describe(which, message)),
      case_(which),
      message_(std::move(message)) {}

CalendarAuthorizationCancelled::CalendarAuthorizationCancelled()
    : Error(errorDomain, 1, "The Google sign-in was cancelled.") {}

}  // namespace murmelvane::app
