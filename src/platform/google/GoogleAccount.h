// A connected Google account with its OAuth tokens and enabled calendars, and the JSON array form
// in which both programs keep all accounts in the keyring item "calendar-google-accounts".
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::platform {

struct GoogleAccount {
  std::string id;  // the e-mail address when the OAuth flow created it
  std::string email;
  std::string accessToken;
  std::string refreshToken;
  TimePoint tokenExpiry;
  std::set<std::string> enabledCalendarIds;

  // Seconds from now until the token expires (negative once expired).
  double secondsUntilExpiry(TimePoint now) const;
  // The refresh rule both programs apply before a request: 60 s or less left.
  bool needsRefresh(TimePoint now) const { return secondsUntilExpiry(now) <= 60; }

  // The six keys; "tokenExpiry" in seconds (with fraction) since 2001-01-01T00:00:00Z;
  // "enabledCalendarIds" an array of strings.
  Json toJson() const;
  // Requires all six keys with their types; nullopt otherwise (with the reason in `error`).
  static std::optional<GoogleAccount> fromJson(const Json& value, std::string* error = nullptr);

  // The keyring item's text: one compact JSON array. Decoding fails as a whole (nullopt, reason in
  // `error`) when the text is not an array or any element cannot be read.
  static std::string encodeList(const std::vector<GoogleAccount>& accounts);
  static std::optional<std::vector<GoogleAccount>> decodeList(std::string_view text,
                                                              std::string* error = nullptr);

  // The stored list text with the access token, refresh token and expiry of `refreshed` put into
  // the first account whose e-mail equals its e-mail (ignoring case when asked); every other key
  // and account stays as stored. nullopt when the list does not decode or no account matches.
  static std::optional<std::string> withRefreshedTokens(std::string_view stored,
                                                        const GoogleAccount& refreshed,
                                                        bool emailIgnoringCase);

  bool operator==(const GoogleAccount&) const = default;
};

}  // namespace murmelvane::platform
