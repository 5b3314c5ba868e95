// The errors of the application's Drive sync, with the messages the user sees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace murmelvane::app {

class CloudSyncUploadError : public Error {
 public:
  static constexpr const char* errorDomain = "CloudSyncUploadError";
  enum class Case {
    recapExportFailed = 1,        // text
    tokenRefreshFailed = 2,       // text
    reauthorizationRequired = 3,  // text
    transientAPIError = 4,        // text
    uploadFailed = 5,             // name and message
    missingConnection = 6,
    missingRefreshToken = 7,
    invalidURL = 8,
    uploadAlreadyInProgress = 9,
  };
  explicit CloudSyncUploadError(Case which, const std::string& text = "", const std::string& message = "");
  Case which() const { return case_; }
  const std::string& text() const { return text_; }
  // After these only a new connection through the folder picker helps.
  bool needsReconnect() const {
    return case_ == Case::reauthorizationRequired || case_ == Case::missingConnection ||
           case_ == Case::missingRefreshToken;
  }

 private:
  Case case_;
  std::string text_;
};

// Google's message in an error body: the non-empty "message" of an "error" object; the whole body
// (when it is UTF-8) for an "error" object without one; nothing otherwise.
std::optional<std::string> googleDriveErrorMessage(std::string_view body);

}  // namespace murmelvane::app
