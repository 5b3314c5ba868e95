// One processing job as the views show it, and the outcome of the last finished job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Dates.h"

namespace murmelvane::app {

struct ProcessingActivity {
  std::string id;  // the session folder's standardised path; one activity per id
  std::string title;
  std::string statusText;
  platform::TimePoint startedAt;       // the job's first reported stage; never changes
  platform::TimePoint stageStartedAt;  // renewed at every change of stage
  std::optional<double> estimatedTotalSeconds;
  std::int64_t estimateSampleCount = 0;

  bool operator==(const ProcessingActivity&) const = default;
};

struct ProcessingResult {
  std::filesystem::path audioURL;
  std::optional<std::filesystem::path> summaryURL;
  std::optional<std::string> error;
  std::optional<std::string> warning;
  platform::TimePoint timestamp;

  bool operator==(const ProcessingResult&) const = default;
};

}  // namespace murmelvane::app
