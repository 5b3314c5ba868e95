// The record of one automation run, as the application-wide history keeps it and in the reduced
// form a session's metadata.json keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::app {

enum class LocalAutomationRunStatus { success, failed, timedOut, skipped };

struct LocalAutomationRunRecord {
  std::string id;  // upper-case UUID
  std::string trigger;
  LocalAutomationRunStatus status = LocalAutomationRunStatus::success;
  std::string scriptName;
  std::string scriptPath;
  std::string scriptPathHash;
  std::string sessionFolderPath;
  std::string folderSlug;
  std::string folderName;
  platform::TimePoint startedAt;
  platform::TimePoint finishedAt;
  double durationSeconds = 0;
  std::optional<int> exitCode;
  std::optional<std::string> error;
  std::optional<std::string> stdoutTail;
  std::optional<std::string> stderrTail;

  static std::string rawValue(LocalAutomationRunStatus status);
  static std::optional<LocalAutomationRunStatus> statusFromRawValue(std::string_view raw);

  // The history file's form: every field, dates in whole seconds ("…Z"), absent optionals left out.
  platform::Json toJson() const;
  // Needs the twelve keys id … durationSeconds with their types, a known status and whole-second
  // dates; nullopt otherwise.
  static std::optional<LocalAutomationRunRecord> fromJson(const platform::Json& value);
  // The metadata.json form: no paths, no output, dates with milliseconds, an empty error left out.
  platform::Json metadataEntry() const;

  bool operator==(const LocalAutomationRunRecord&) const = default;
};

}  // namespace murmelvane::app
