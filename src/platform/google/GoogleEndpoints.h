// Where Google's OAuth, API and upload services are reached: the public hosts by default, and for
// tests a loopback base URL from MURMELVANE_GOOGLE_OAUTH_BASE_URL, MURMELVANE_GOOGLE_API_BASE_URL or
// MURMELVANE_GOOGLE_UPLOAD_BASE_URL (any other override is ignored). Read at every call.
#pragma once

#include <string>

namespace murmelvane::platform {

struct GoogleEndpoints {
  static constexpr const char* oauthBaseVariable = "MURMELVANE_GOOGLE_OAUTH_BASE_URL";
  static constexpr const char* apiBaseVariable = "MURMELVANE_GOOGLE_API_BASE_URL";
  static constexpr const char* uploadBaseVariable = "MURMELVANE_GOOGLE_UPLOAD_BASE_URL";

  // The consent page (path /o/oauth2/v2/auth) and the token endpoint (path /token).
  static std::string authorizationURL();
  static std::string tokenURL();
  // The API host without a trailing slash, and the services under it.
  static std::string apiBaseURL();
  static std::string calendarBaseURL();  // …/calendar/v3
  static std::string userInfoURL();      // …/oauth2/v2/userinfo
  static std::string driveBaseURL();     // …/drive/v3
  // Drive's upload host with its path, …/upload/drive/v3.
  static std::string driveUploadBaseURL();
};

}  // namespace murmelvane::platform
