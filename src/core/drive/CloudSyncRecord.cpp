// The cloudSync record of a session.
#include "core/drive/CloudSyncRecord.h"

#include "core/session/SessionMetadataFile.h"

namespace murmelvane {

using platform::Json;

Json CloudSyncRecord::make(const std::string& status, const DriveDestination& destination,
                           const std::vector<platform::DriveUploadedFile>& files,
                           const std::optional<std::string>& error, platform::TimePoint now) {
  const std::string time = platform::Dates::iso8601(now);
  Json record = {{"status", status},
                 {"destinationId", destination.id},
                 {"destinationName", destination.name},
                 {"destinationPath", destination.displayPath},
                 {"destinationFolderId", destination.folderId},
                 {"destinationURL", platform::DriveUploader::folderWebURL(destination.folderId)},
                 {"updatedAt", time},
                 {"files", Json::array()}};
  for (const auto& file : files) record["files"].push_back(file.toJson());
  if (status == "uploaded") record["uploadedAt"] = time;
  if (error && !error->empty()) record["error"] = *error;
  return record;
}

void CloudSyncRecord::write(const std::filesystem::path& sessionFolder, const Json& record) {
  SessionMetadataFile::update(sessionFolder, [&record](Json& metadata) {
    metadata[key] = record;
    return true;
  });
}

std::vector<platform::DriveUploadedFile> CloudSyncRecord::files(const Json& metadata) {
  std::vector<platform::DriveUploadedFile> result;
  const auto record = metadata.find(key);
  if (record == metadata.end() || !record->is_object()) return result;
  const auto files = record->find("files");
  if (files == record->end() || !files->is_array()) return result;
  for (const auto& file : *files) {
    if (auto parsed = platform::DriveUploadedFile::fromJson(file)) result.push_back(std::move(*parsed));
  }
  return result;
}

std::optional<std::string> CloudSyncRecord::destinationId(const Json& metadata) {
  const auto record = metadata.find(key);
  if (record == metadata.end() || !record->is_object()) return std::nullopt;
  const auto id = record->find("destinationId");
  if (id == record->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

std::optional<platform::TimePoint> CloudSyncRecord::lastWrite(const Json& metadata) {
  const auto record = metadata.find(key);
  if (record == metadata.end() || !record->is_object()) return std::nullopt;
  for (const char* field : {"uploadedAt", "updatedAt"}) {
    const auto value = record->find(field);
    if (value != record->end() && value->is_string()) {
      if (auto time = platform::Dates::parseISO8601(value->get<std::string>())) return time;
    }
  }
  return std::nullopt;
}

}  // namespace murmelvane
