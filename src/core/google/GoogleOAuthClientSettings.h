// Where both programs find the Google OAuth client: settings.json's "googleOAuthClient"
// ({"clientId", "clientSecret"}), else the values the build was configured with (empty by default).
#pragma once

#include "platform/Json.h"
#include "platform/google/GoogleOAuthClient.h"

namespace murmelvane {

struct GoogleOAuthClientSettings {
  static constexpr const char* settingsKey = "googleOAuthClient";

  // Read at every call. The settings pair is used when both values are non-empty texts.
  static platform::GoogleOAuthClient current();
  // The same from a settings object already read.
  static platform::GoogleOAuthClient from(const platform::Json& settings);
};

}  // namespace murmelvane
