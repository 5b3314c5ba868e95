// The tokens of one Google Drive connection as both programs keep them in the keyring item
// "drive-connection-<connection id>": a JSON object of optional "accessToken", "refreshToken" and
// "tokenExpiry" (seconds since 2001-01-01T00:00:00Z).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::platform {

struct DriveCredentials {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<TimePoint> tokenExpiry;

  static std::string keychainAccount(std::string_view connectionId) {
    return "drive-connection-" + std::string(connectionId);
  }
  bool isEmpty() const {
    return (!accessToken || accessToken->empty()) && (!refreshToken || refreshToken->empty()) && !tokenExpiry;
  }

  // Absent values are left out.
  std::string encode() const;
  // Missing or null keys are absent; other keys are ignored. nullopt when the text is not a JSON
  // object or a present value has the wrong type.
  static std::optional<DriveCredentials> decode(std::string_view text);

  bool operator==(const DriveCredentials&) const = default;
};

}  // namespace murmelvane::platform
