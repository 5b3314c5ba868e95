// What the Recaps page shows of a session's metadata.json: the snapshot of the stored values, the
// Drive upload record, and the lenient value readers that accept what the application and the tool
// both write. Plain values and functions; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::app {

struct RecapCloudSyncSnapshot {
  std::string status;  // never empty
  std::optional<std::string> destinationName;
  std::optional<std::string> destinationURLString;
  std::optional<std::string> primaryFileURLString;
  std::optional<std::string> error;
  bool operator==(const RecapCloudSyncSnapshot&) const = default;
};

struct RecapMetadataSnapshot {
  std::optional<platform::TimePoint> recordedAt;
  std::optional<double> durationSeconds;
  std::optional<std::string> categoryName;
  std::optional<std::string> providerName;
  std::optional<std::string> modelName;
  std::optional<std::string> processingMode;
  std::optional<std::string> meetingTitle;
  std::optional<std::string> userTitle;
  std::optional<RecapCloudSyncSnapshot> cloudSync;
  int peopleCount = 0;
  bool isRecapStale = false;
  bool operator==(const RecapMetadataSnapshot&) const = default;
};

struct RecapMetadata {
  // A string that is not blank, trimmed; anything else (numbers included) is absent.
  static std::optional<std::string> string(const platform::Json* value);
  // A number, or a string that is a number as a whole (POSIX locale, no blanks around it).
  static std::optional<double> number(const platform::Json* value);
  // A number of seconds after 2001-01-01 UTC, else an internet date-time with a zone and without
  // fractional seconds (the form both programs write).
  static std::optional<platform::TimePoint> date(const platform::Json* value);
  // The "cloudSync" record; absent without a usable status.
  static std::optional<RecapCloudSyncSnapshot> cloudSync(const platform::Json* value);

  // The snapshot of a whole metadata object.
  static RecapMetadataSnapshot snapshot(const platform::Json& metadata);
  // The folder's metadata file (titled copies included) read into a snapshot; absent when there is
  // none or it is not a readable JSON object. Never writes, never reports.
  static std::optional<RecapMetadataSnapshot> read(const std::filesystem::path& sessionFolder);
};

}  // namespace murmelvane::app
