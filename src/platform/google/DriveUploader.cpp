// Drive's resumable upload and the folder check.
#include "platform/google/DriveUploader.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/google/GoogleCalendarEventsRequest.h"
#include "platform/google/GoogleEndpoints.h"

namespace murmelvane::platform {

namespace {

using Kind = DriveUploadError::Kind;

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

HttpError cancelledError() {
  return HttpError(HttpError::Kind::cancelled, HttpError::defaultDescription(HttpError::Kind::cancelled));
}

}  // namespace

DriveUploadError::DriveUploadError(Kind kind, std::string description, int status, std::string body)
    : Error(errorDomain, static_cast<int>(kind), std::move(description)),
      kind_(kind),
      status_(status),
      body_(std::move(body)) {}

Json DriveUploadedFile::toJson() const {
  Json json = {{"kind", kind}, {"name", name}, {"driveFileId", driveFileId}, {"mimeType", mimeType}};
  if (webViewLink) json["webViewLink"] = *webViewLink;
  if (webContentLink) json["webContentLink"] = *webContentLink;
  return json;
}

std::optional<DriveUploadedFile> DriveUploadedFile::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto text = [&value](const char* key) -> std::optional<std::string> {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  DriveUploadedFile file;
  const auto kind = text("kind");
  const auto name = text("name");
  const auto id = text("driveFileId");
  const auto mime = text("mimeType");
  if (!kind || !name || !id || !mime) return std::nullopt;
  file.kind = *kind;
  file.name = *name;
  file.driveFileId = *id;
  file.mimeType = *mime;
  file.webViewLink = text("webViewLink");
  file.webContentLink = text("webContentLink");
  return file;
}

bool DriveUploader::isValidDriveId(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::uint64_t DriveUploader::fileSize(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw Error::fromErrno(errno, "Could not read the size of " + path.string());
  return static_cast<std::uint64_t>(info.st_size);
}

std::string DriveUploader::startSession(const File& file, std::uint64_t size,
                                        const std::string& parentFolderId,
                                        const std::optional<std::string>& replacingFileId,
                                        const SendAuthorized& send, const Options& options) {
  std::string url = GoogleEndpoints::driveUploadBaseURL() + "/files";
  Json metadata = {{"name", file.name}, {"mimeType", file.driveMimeType}};
  if (replacingFileId) {
    if (!isValidDriveId(*replacingFileId)) {
      throw DriveUploadError(Kind::invalidIdentifier, "The recorded Drive file id is not a Drive id.");
    }
    url += "/" + GoogleCalendarEventsRequest::pathSegment(*replacingFileId);
  } else {
    metadata["parents"] = Json::array({parentFolderId});
  }
  url += "?uploadType=resumable&supportsAllDrives=true&fields=" + HttpClient::percentEncode(fileFields, ",");
  const std::string body = JsonFile::compact(metadata);
  const HttpResponse response = send([&](const std::string& token) {
    HttpRequest request;
    request.method = replacingFileId ? "PATCH" : "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token},
                       {"Content-Type", "application/json; charset=UTF-8"},
                       {"X-Upload-Content-Type", file.sourceMimeType},
                       {"X-Upload-Content-Length", std::to_string(size)}};
    request.body = body;
    request.idleTimeout = options.sessionTimeout;
    return request;
  });
  const auto location = response.header("Location");
  if (!isSuccess(response.status) || !location ||
      !(location->starts_with("https://") || location->starts_with("http://"))) {
    throw DriveUploadError(Kind::sessionRefused, "Google Drive did not open an upload session.",
                           response.status, response.body);
  }
  return *location;
}

std::optional<std::uint64_t> DriveUploader::uploadedByteCount(const HttpResponse& response) {
  const auto range = response.header("Range");
  if (!range) return std::nullopt;
  const auto dash = range->rfind('-');
  const std::string last = dash == std::string::npos ? *range : range->substr(dash + 1);
  if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    return std::stoull(last) + 1;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

HttpResponse DriveUploader::transfer(HttpClient& http, const std::string& sessionURL,
                                     const std::filesystem::path& path, const std::string& mimeType,
                                     std::uint64_t size, const Options& options,
                                     const GoogleRequestSender::Wait& wait, std::stop_token stop) {
  std::uint64_t offset = 0;
  int lastStatus = 0;
  std::string lastBody;  // of the last answer, for the message Drive gave with it

  // Asks Drive how many bytes it holds; a completed upload answers with its final reply.
  const auto askOffset = [&]() -> std::optional<HttpResponse> {
    HttpRequest query;
    query.method = "PUT";
    query.url = sessionURL;
    query.headers = {{"Content-Range", "bytes */" + std::to_string(size)}};
    query.idleTimeout = options.sessionTimeout;
    try {
      HttpResponse answer = http.send(query, stop);
      if (isSuccess(answer.status)) return answer;
      if (answer.status == 308) offset = std::min(uploadedByteCount(answer).value_or(0), size);
    } catch (const HttpError& error) {
      if (error.kind() == HttpError::Kind::cancelled) throw;
      // Unknown: the next attempt sends from the offset known so far.
    }
    return std::nullopt;
  };
  const auto pause = [&](int attempt) {
    if (!wait(GoogleRequestSender::backoff(attempt), stop)) throw cancelledError();
  };

  for (int attempt = 0; attempt < options.transferAttempts; ++attempt) {
    if (stop.stop_requested()) throw cancelledError();
    const bool last = attempt + 1 >= options.transferAttempts;
    HttpRequest request;
    request.method = "PUT";
    request.url = sessionURL;
    request.idleTimeout = options.transferTimeout;
    request.headers = {{"Content-Type", mimeType}};
    if (size > 0) {
      request.headers.emplace_back(
          "Content-Range",
          "bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
      request.bodyFile = HttpRequest::FileRange{path, offset, size - offset};
    }
    HttpResponse response;
    try {
      response = http.send(request, stop);
    } catch (const HttpError& error) {
      if (error.kind() == HttpError::Kind::cancelled) throw;
      if (last) throw;
      pause(attempt);
      if (auto done = askOffset()) return *done;
      continue;
    }
    lastStatus = response.status;
    lastBody = response.body;
    if (isSuccess(response.status)) return response;
    if (response.status == 308) {
      const auto held = uploadedByteCount(response);
      if (held && *held > offset && *held < size) {
        offset = *held;
        continue;
      }
      if (!last) pause(attempt);
      continue;
    }
    if (response.status == 429 || response.status >= 500) {
      if (last) break;
      pause(attempt);
      if (auto done = askOffset()) return *done;
      continue;
    }
    if (response.status >= 400) return response;
    if (!last) pause(attempt);
  }
  throw DriveUploadError(Kind::retriesExhausted, "Drive resumable upload exhausted its retry budget.",
                         lastStatus, std::move(lastBody));
}

DriveUploadedFile DriveUploader::uploadedFile(const HttpResponse& response, const File& file) {
  const Json json = JsonFile::parse(response.body);
  const auto invalid = [&response] {
    return DriveUploadError(Kind::invalidResponse, "Google returned an invalid response.", response.status,
                            response.body);
  };
  if (json.is_discarded() || !json.is_object()) throw invalid();
  const auto text = [&json](const char* key) -> std::optional<std::string> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto id = text("id");
  const auto name = text("name");
  if (!id || !name) throw invalid();
  return {file.kind,
          *name,
          *id,
          text("mimeType").value_or(file.driveMimeType),
          text("webViewLink"),
          text("webContentLink")};
}

std::string DriveUploader::folderCheckURL(const std::string& folderId) {
  if (!isValidDriveId(folderId)) {
    throw DriveUploadError(Kind::invalidIdentifier,
                           "The Drive folder id \"" + folderId + "\" is not a Drive id.");
  }
  return GoogleEndpoints::driveBaseURL() + "/files/" + folderId +
         "?fields=id%2Cname%2Ctrashed%2Ccapabilities(canAddChildren)&supportsAllDrives=true";
}

std::optional<DriveUploader::FolderAccess> DriveUploader::folderAccess(std::string_view body) {
  const Json json = JsonFile::parse(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  FolderAccess access;
  if (const auto trashed = json.find("trashed"); trashed != json.end() && !trashed->is_null()) {
    if (!trashed->is_boolean()) return std::nullopt;
    access.trashed = trashed->get<bool>();
  }
  if (const auto capabilities = json.find("capabilities");
      capabilities != json.end() && !capabilities->is_null()) {
    if (!capabilities->is_object()) return std::nullopt;
    if (const auto add = capabilities->find("canAddChildren");
        add != capabilities->end() && !add->is_null()) {
      if (!add->is_boolean()) return std::nullopt;
      access.canAddChildren = add->get<bool>();
    }
  }
  return access;
}

std::string DriveUploader::folderWebURL(const std::string& folderId) {
  return "https://drive.google.com/drive/folders/" + folderId;
}

}  // namespace murmelvane::platform
