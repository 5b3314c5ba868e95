// Drive sync error texts.
#include "app/drive/CloudSyncUploadError.h"

#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {
std::string describe(CloudSyncUploadError::Case which, const std::string& text, const std::string& message) {
  using Case = CloudSyncUploadError::Case;
  switch (which) {
    case Case::recapExportFailed:
      return "Could not prepare the DOCX recap for Google Drive: " + text;
    case Case::tokenRefreshFailed:
      return "Could not refresh Google Drive access: " + text;
    case Case::reauthorizationRequired:
      return "Google Drive access must be reconnected: " + text;
    case Case::transientAPIError:
      return "Google Drive is temporarily unavailable: " + text;
    case Case::uploadFailed:
      return "Could not upload " + text + " to Google Drive: " + message;
    case Case::missingConnection:
      return "The Drive destination no longer has a Google account connection.";
    case Case::missingRefreshToken:
      return "Google Drive needs to be reconnected before Murmelvane can upload files.";
    case Case::invalidURL:
      return "Murmelvane could not build a Google Drive upload URL.";
    case Case::uploadAlreadyInProgress:
      return "This recording is already being uploaded to Google Drive.";
  }
  return text;
}
}  // namespace

CloudSyncUploadError::CloudSyncUploadError(Case which, const std::string& text, const std::string& message)
    : Error(errorDomain, static_cast<int>(which), describe(which, text, message)),
      case_(which),
      text_(text) {}

std::optional<std::string> googleDriveErrorMessage(std::string_view body) {
  const platform::Json json = platform::JsonFile::parse(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto error = json.find("error");
  if (error == json.end() || !error->is_object()) return std::nullopt;
  const auto message = error->find("message");
  if (message != error->end() && message->is_string() && !message->get<std::string>().empty()) {
    return message->get<std::string>();
  }
  if (!platform::Text::isValidUtf8(body)) return std::nullopt;
  return std::string(body);
}

}  // namespace murmelvane::app
