// Google's service addresses with their loopback test overrides.
#include "platform/google/GoogleEndpoints.h"

#include "platform/HttpClient.h"

namespace murmelvane::platform {

namespace {
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}
std::string oauthOverride() {
  return withoutTrailingSlash(HttpClient::baseURL(GoogleEndpoints::oauthBaseVariable, ""));
}
}  // namespace

std::string GoogleEndpoints::authorizationURL() {
  const auto base = oauthOverride();
  return (base.empty() ? std::string("https://accounts.google.com") : base) + "/o/oauth2/v2/auth";
}

std::string GoogleEndpoints::tokenURL() {
  const auto base = oauthOverride();
  return (base.empty() ? std::string("https://oauth2.googleapis.com") : base) + "/token";
}

std::string GoogleEndpoints::apiBaseURL() {
  return withoutTrailingSlash(HttpClient::baseURL(apiBaseVariable, "https://www.googleapis.com"));
}

std::string GoogleEndpoints::calendarBaseURL() {
  return apiBaseURL() + "/calendar/v3";
}

std::string GoogleEndpoints::userInfoURL() {
  return apiBaseURL() + "/oauth2/v2/userinfo";
}

std::string GoogleEndpoints::driveBaseURL() {
  return apiBaseURL() + "/drive/v3";
}

std::string GoogleEndpoints::driveUploadBaseURL() {
  return withoutTrailingSlash(HttpClient::baseURL(uploadBaseVariable, "https://www.googleapis.com")) +
         "/upload/drive/v3";
}

}  // namespace murmelvane::platform
