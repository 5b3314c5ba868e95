// The record of a session's last Drive upload, kept in its metadata.json under "cloudSync" and
// written with the same keys by both programs: status, destination, times, files and error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/drive/CloudSyncSettings.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/google/DriveUploader.h"

namespace murmelvane {

struct CloudSyncRecord {
  static constexpr const char* key = "cloudSync";

  // "uploading", "uploaded", "failed" or "skipped"; `uploadedAt` only with "uploaded", `error`
  // only when a non-empty text is given. Times are ISO 8601 in UTC without fractions.
  static platform::Json make(const std::string& status, const DriveDestination& destination,
                             const std::vector<platform::DriveUploadedFile>& files,
                             const std::optional<std::string>& error, platform::TimePoint now);
  // Puts the record into the session's metadata.json under the file's lock, on a fresh read, so
  // every other key stays as it is at the moment of writing. A metadata file that cannot be read as
  // an object is left untouched and the write throws.
  static void write(const std::filesystem::path& sessionFolder, const platform::Json& record);

  // The file records stored in a metadata object ("files" of "cloudSync"), skipping unusable ones.
  static std::vector<platform::DriveUploadedFile> files(const platform::Json& metadata);
  // The record's "destinationId", when it is a text.
  static std::optional<std::string> destinationId(const platform::Json& metadata);
  // "uploadedAt", else "updatedAt", of the stored record.
  static std::optional<platform::TimePoint> lastWrite(const platform::Json& metadata);
};

}  // namespace murmelvane
