// One session of the Recaps library: a plain, immutable value identified by its folder's path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/sessions/RecapMetadataSnapshot.h"
#include "platform/Dates.h"

namespace murmelvane::app {

struct RecapSession {
  std::string id;  // the folder's standardised absolute path
  std::string title;
  std::filesystem::path folderURL;
  std::optional<std::string> folderHint;  // the path relative to the data directory
  std::optional<std::filesystem::path> summaryURL;
  std::optional<std::filesystem::path> transcriptURL;
  platform::TimePoint recordedAt;
  std::optional<double> durationSeconds;
  std::optional<std::string> categoryName;
  std::optional<std::string> providerName;
  std::optional<std::string> modelName;
  std::optional<std::string> processingMode;
  std::optional<std::string> calendarTitle;
  std::optional<RecapCloudSyncSnapshot> cloudSync;
  int peopleCount = 0;
  bool isRecapStale = false;

  bool hasRecap() const { return summaryURL.has_value(); }
  bool operator==(const RecapSession&) const = default;
};

}  // namespace murmelvane::app
