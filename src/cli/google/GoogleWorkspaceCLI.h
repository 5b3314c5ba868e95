// What the tool's calendar and drive commands share when they talk to Google with the tokens the
// application stored: the keyring items (never prompting, except for the unlock commands), requests
// with four attempts, readable messages from Google's error bodies, the token refresh, dates, and
// the session argument.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "cli/google/CLIWorkspaceError.h"
#include "cli/sessions/SessionLookup.h"
#include "platform/Dates.h"
#include "platform/HttpClient.h"
#include "platform/google/GoogleRequestSender.h"
#include "platform/google/GoogleTokenEndpoint.h"
#include "platform/google/GoogleTokenKeychain.h"

namespace murmelvane::cli {

struct GoogleWorkspaceCLI {
  static constexpr int attempts = 4;
  static constexpr const char* unlockMessage =
      "Unlock your keyring when the desktop asks; CLI runs stay headless while it stays unlocked.";

  // Runs a command's work; any failure is reported in the form --json selects, with status 1.
  static void runReported(bool json, const std::function<void()>& work);

  // The keyring items under the application's current service, falling back to the legacy one.
  static platform::GoogleTokenKeychain keychain();
  // The shared sender (a real HTTP client, the fixed back-off).
  static const platform::GoogleRequestSender& sender();
  // Sends with four attempts; a transport failure after the last attempt, or a cancellation, throws.
  static platform::HttpResponse perform(const platform::HttpRequest& request, std::stop_token stop = {});

  // The OAuth error's description and subtype (joined by a space) or its code; else an API error
  // body's error.message; else the body when it is non-empty UTF-8; else
  // "Google returned HTTP <status>.".
  static std::string errorMessage(std::string_view body, int status);

  // ISO 8601 with or without fractional seconds, "Z" or a numeric offset.
  static std::optional<platform::TimePoint> parseDate(std::string_view text);
  // UTC with whole seconds and "Z" (2026-03-09T14:00:00Z).
  static std::string formatDate(platform::TimePoint time);

  // Throws invalidConfiguration when no Google OAuth client is configured (settings.json
  // "googleOAuthClient", else the build's values): no request of the calendar and drive commands
  // could succeed then, and none may carry a token. Called before every request.
  static void requireConfiguredClient();

  // A token refresh with the refresh token: four attempts; any answer but 200 is
  // reconnectRequired with Google's message; a 200 without access_token or expires_in throws
  // invalidResponse.
  static platform::GoogleTokenResponse refresh(const std::string& refreshToken, std::stop_token stop = {});

  // "latest" (with the folder slug) or a path; sessionNotFound when there is none.
  static SessionEntry resolveSession(const std::string& argument, const std::optional<std::string>& category);
  // The same for a command that writes into the session (its metadata.json): a session folder, or a
  // folder above it, that is a link out of the data folder is refused (DataFolderLinkError).
  static SessionEntry resolveWritableSession(const std::string& argument,
                                             const std::optional<std::string>& category);
};

}  // namespace murmelvane::cli
