// What a Drive upload and the destination check before a recording give back: plain values the
// pipeline, the coordinator's ports and the views share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/google/DriveUploader.h"

namespace murmelvane::app {

struct CloudSyncUploadSummary {
  std::string destinationName;
  std::optional<std::string> destinationURL;
  std::vector<platform::DriveUploadedFile> uploadedFiles;
};

struct DrivePreflightResult {
  enum class Status { ready, notConfigured, needsReconnect, unavailable };
  Status status = Status::notConfigured;
  std::optional<std::string> destinationName;
  std::string message;
  std::string repairInstructions;
};

}  // namespace murmelvane::app
