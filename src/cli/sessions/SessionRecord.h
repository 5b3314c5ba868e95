// The per-session values that list, info and import print: rounded sizes, a duration that can be
// shown, and the JSON keys list and info share.
#pragma once

#include <optional>
#include <string>

#include "cli/SessionInfo.h"
#include "platform/Json.h"

namespace murmelvane::cli {

struct SessionRecord {
  // Rounded to one decimal, halves away from zero.
  static double roundedToTenth(double value);
  // The duration when it is known and finite. A text such as "nan" or "inf" in metadata.json reads
  // as a number but can be neither formatted nor written as JSON, so it counts as unknown.
  static std::optional<double> knownDuration(const SessionInfo& info);
  // The text value of a key of a non-empty metadata object.
  static std::optional<std::string> metadataString(const SessionInfo& info, const std::string& key);
  // path, category, audioFile, audioSizeMB, hasRecap, hasSummary, hasTranscript, tags, and
  // durationSeconds when known.
  static platform::Json json(const SessionInfo& info);
};

}  // namespace murmelvane::cli
