// What a failed Google sign-in says, in plain words and with what to do: on the browser's page once
// Google's redirect came back, and in the application's windows (with their own sentence on how to
// start again); shared by the calendar's sign-in and the Drive folder picker.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace murmelvane::platform {

struct GoogleSignInAdvice {
  // What a flow's failure after the redirect reads as: Google's refusal of the code when the flow's
  // error carries the token endpoint's answer (`refusedExchange`), the lost lasting access when Google
  // sent no refresh token, Google out of reach for a transport error (HttpError), else the error's own
  // description; each followed by `retry`.
  static std::string forFailure(const std::exception& error, const std::string& retry,
                                const std::optional<std::string>& refusedExchange, bool noRefreshToken);

  // Google's token endpoint refused the code; `body` is its answer as it came (Google's OAuth error
  // JSON, or anything else). A refused client ID or secret, the likeliest mistake in settings.json,
  // points at the file. `retry` is the flow's sentence on how to start again ("Connect the account
  // again on Murmelvane's Calendar page."), which every text ends with.
  static std::string tokenRefusal(std::string_view body, const std::string& retry);
  // Google could not be reached to finish the sign-in; `reason` is the transport's description.
  static std::string unreachable(const std::string& reason, const std::string& retry);
  // Google gave no refresh token, so the access cannot last.
  static std::string noLastingAccess(const std::string& retry);
  // The person, or Google for the account, declined the access on Google's page; `error` is the
  // redirect's error ("access_denied").
  static std::string refusedOnGooglesPage(const std::string& error, const std::string& retry);
  // The sign-in was not finished in the browser within `wait`.
  static std::string outlasted(std::chrono::seconds wait, const std::string& retry);
  // Any other failure, told by its own description.
  static std::string failure(const std::string& description, const std::string& retry);
};

}  // namespace murmelvane::platform
