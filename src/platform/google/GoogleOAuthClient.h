// The application's Google OAuth client (installed-application flow): its identifier and secret.
// Both programs use the same client, so refresh tokens the application obtained refresh in the tool.
#pragma once

#include <string>

namespace murmelvane::platform {

struct GoogleOAuthClient {
  std::string clientId;
  std::string clientSecret;  // not confidential in the installed-application model; never logged

  // Calendar and Drive access need both values; with either empty the "not configured" paths apply.
  bool isConfigured() const { return !clientId.empty() && !clientSecret.empty(); }
};

}  // namespace murmelvane::platform
