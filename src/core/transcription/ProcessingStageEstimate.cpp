// The display and JSON forms of a processing-time estimate.
#include "core/transcription/ProcessingStageEstimate.h"

#include <algorithm>
#include <cmath>

namespace murmelvane {

std::string ProcessingStageEstimate::formatDuration(double seconds) {
  long long total = std::isfinite(seconds) ? std::llround(std::min(seconds, 9.0e15)) : 0;
  if (total < 0) total = 0;
  if (total < 60) return std::to_string(total) + "s";
  if (total < 3600) return std::to_string(total / 60) + "m " + std::to_string(total % 60) + "s";
  return std::to_string(total / 3600) + "h " + std::to_string(total % 3600 / 60) + "m";
}

std::string ProcessingStageEstimate::displayText() const {
  return "~" + formatDuration(estimatedTotalSeconds) + " based on " + std::to_string(sampleCount) +
         " historical runs";
}

platform::Json ProcessingStageEstimate::jsonObject() const {
  return platform::Json{{"estimatedTotalSeconds", std::round(estimatedTotalSeconds * 10.0) / 10.0},
                        {"sampleCount", sampleCount}};
}

}  // namespace murmelvane
