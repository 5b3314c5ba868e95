// Google's OAuth token endpoint: the refresh and code-exchange requests, their success record and
// the OAuth error body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"
#include "platform/google/GoogleOAuthClient.h"

namespace murmelvane::platform {

// The reply of a successful token request (wire keys "access_token", "refresh_token",
// "expires_in", "token_type").
struct GoogleTokenResponse {
  std::string accessToken;
  std::optional<std::string> refreshToken;
  std::int64_t expiresIn = 0;  // seconds, 0 ... maximumExpiresIn
  std::optional<std::string> tokenType;

  // The longest life an answer's token is taken to have. Google's access tokens live an hour;
  // a longer promise is held to this, so that any number gives an expiry the clocks can hold.
  static constexpr std::int64_t maximumExpiresIn = 366LL * 24 * 60 * 60;

  // access_token and expires_in (a number) are required (and token_type when `requireTokenType`);
  // other keys are ignored. An expires_in below 0 reads as 0 (the token is spent: the next use
  // refreshes it), one above maximumExpiresIn as that, a fraction as its whole seconds. nullopt
  // with the reason in `error` when the body does not read.
  static std::optional<GoogleTokenResponse> decode(std::string_view body, bool requireTokenType,
                                                   std::string* error = nullptr);
};

// Google's OAuth error body ("error", optional "error_description" and "error_subtype").
struct GoogleOAuthErrorBody {
  std::string error;
  std::optional<std::string> description;
  std::optional<std::string> subtype;
  static std::optional<GoogleOAuthErrorBody> decode(std::string_view body);
};

struct GoogleTokenEndpoint {
  static constexpr std::chrono::milliseconds timeout{60000};

  // A form POST of client_id, client_secret, refresh_token and grant_type "refresh_token".
  static HttpRequest refreshRequest(const GoogleOAuthClient& client, const std::string& refreshToken,
                                    const std::string& tokenURL);
  // A form POST of code, client_id, client_secret, redirect_uri, code_verifier and grant_type
  // "authorization_code".
  static HttpRequest exchangeRequest(const GoogleOAuthClient& client, const std::string& code,
                                     const std::string& redirectURI, const std::string& codeVerifier,
                                     const std::string& tokenURL);
};

}  // namespace murmelvane::platform
