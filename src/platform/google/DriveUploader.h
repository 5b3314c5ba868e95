// Google Drive's resumable upload, as both programs send a session's files: the upload session
// (a new file in a folder, or a new version of an existing file), the transfer streamed from the
// file at an offset (never copied), resumed from the offset Drive reports after a dropped connection
// or a server error, and the uploaded file's record. Also the folder check of a destination.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/google/GoogleRequestSender.h"

namespace murmelvane::platform {

class DriveUploadError : public Error {
 public:
  static constexpr const char* errorDomain = "DriveUpload";
  enum class Kind {
    sessionRefused = 1,    // the upload session was not opened (status and body kept)
    retriesExhausted = 2,  // the transfer did not complete within its attempts
    invalidResponse = 3,   // the final answer is not a Drive file
    invalidIdentifier = 4  // a Drive id that cannot be one
  };
  DriveUploadError(Kind kind, std::string description, int status = 0, std::string body = "");
  Kind kind() const { return kind_; }
  int status() const { return status_; }
  const std::string& body() const { return body_; }

 private:
  Kind kind_;
  int status_;
  std::string body_;
};

// One file uploaded, as the cloudSync record of metadata.json lists it.
struct DriveUploadedFile {
  std::string kind;  // "recap", "transcript", "audio" or "metadata"
  std::string name;
  std::string driveFileId;
  std::string mimeType;
  std::optional<std::string> webViewLink;
  std::optional<std::string> webContentLink;

  Json toJson() const;
  // nullopt unless kind, name, driveFileId and mimeType are texts.
  static std::optional<DriveUploadedFile> fromJson(const Json& value);
  bool operator==(const DriveUploadedFile&) const = default;
};

struct DriveUploader {
  static constexpr const char* fileFields = "id,name,mimeType,webViewLink,webContentLink";
  static constexpr const char* folderMimeType = "application/vnd.google-apps.folder";

  struct File {
    std::filesystem::path path;
    std::string kind;
    std::string sourceMimeType;
    std::string driveMimeType;
    std::string name;
  };

  struct Options {
    int transferAttempts = 6;
    std::chrono::milliseconds sessionTimeout{60000};
    std::chrono::milliseconds transferTimeout{600000};  // without a byte for this long
  };

  // Sends a request built for an access token with the caller's authorization rules.
  using SendAuthorized = std::function<HttpResponse(const std::function<HttpRequest(const std::string&)>&)>;

  // Drive ids are letters, digits, "-" and "_".
  static bool isValidDriveId(std::string_view id);
  // The file's size; throws murmelvane::Error when it cannot be read.
  static std::uint64_t fileSize(const std::filesystem::path& path);

  // Opens the upload session: POST …/files with `parents` for a new file, PATCH …/files/<id> for
  // a new version. Returns the session URL from "Location". Throws DriveUploadError(sessionRefused)
  // for an answer outside 2xx or without a usable Location, invalidIdentifier for a bad id, and
  // what `send` throws.
  static std::string startSession(const File& file, std::uint64_t size, const std::string& parentFolderId,
                                  const std::optional<std::string>& replacingFileId,
                                  const SendAuthorized& send, const Options& options);

  // Sends the bytes from the file itself (never a copy): the whole file first, then from the offset
  // Drive reports. After a "308" with progress it goes on at once; after a dropped connection, a 429
  // or a 5xx it waits (0.5 s, 1 s, 2 s, 4 s …), asks Drive how much it holds ("bytes */size") and
  // resumes from there. Returns the final answer when it is 2xx or a 4xx other than 429 (the caller
  // judges it). Throws DriveUploadError(retriesExhausted) after `transferAttempts` attempts (with
  // the last answer's status and body), the last transport error when that ended the last attempt, and
  // HttpError(cancelled) on a stop. An empty file goes as one PUT with Content-Length 0 and no range.
  static HttpResponse transfer(HttpClient& http, const std::string& sessionURL,
                               const std::filesystem::path& path, const std::string& mimeType,
                               std::uint64_t size, const Options& options,
                               const GoogleRequestSender::Wait& wait, std::stop_token stop = {});

  // The record of the final answer: id and name required (else invalidResponse); the mime type
  // falls back to `driveMimeType`.
  static DriveUploadedFile uploadedFile(const HttpResponse& response, const File& file);

  // "bytes=0-N" → N + 1; nothing for a missing or unreadable header.
  static std::optional<std::uint64_t> uploadedByteCount(const HttpResponse& response);

  // The folder check: GET …/files/<id>?fields=id,name,trashed,capabilities(canAddChildren)
  // &supportsAllDrives=true. Throws DriveUploadError(invalidIdentifier) for a bad id.
  static std::string folderCheckURL(const std::string& folderId);
  struct FolderAccess {
    bool trashed = false;
    std::optional<bool> canAddChildren;
    bool writable() const { return !trashed && canAddChildren.value_or(true); }
  };
  // nullopt when the body is not a JSON object or a present value has the wrong type.
  static std::optional<FolderAccess> folderAccess(std::string_view body);

  // The web address of a Drive folder.
  static std::string folderWebURL(const std::string& folderId);
};

}  // namespace murmelvane::platform
