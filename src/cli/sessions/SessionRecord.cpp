// Session values shared by the list, info and import output.
#include "cli/sessions/SessionRecord.h"

#include <cmath>

#include "cli/sessions/SessionLookup.h"

namespace murmelvane::cli {

double SessionRecord::roundedToTenth(double value) {
  return std::round(value * 10.0) / 10.0;
}

std::optional<double> SessionRecord::knownDuration(const SessionInfo& info) {
  if (info.durationSeconds && std::isfinite(*info.durationSeconds)) return info.durationSeconds;
  return std::nullopt;
}

std::optional<std::string> SessionRecord::metadataString(const SessionInfo& info, const std::string& key) {
  if (!info.metadata || !info.metadata->is_object() || info.metadata->empty()) return std::nullopt;
  const auto found = info.metadata->find(key);
  if (found == info.metadata->end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

platform::Json SessionRecord::json(const SessionInfo& info) {
  const auto folder = SessionLookup::categoryForSessionPath(info.path);
  platform::Json record{
      {"path", info.path},
      {"category", folder ? folder->slug : std::string()},
      {"audioFile", info.audioFile.value_or("")},
      {"audioSizeMB", roundedToTenth(info.audioSizeMB)},
      {"hasRecap", info.hasSummary},
      {"hasSummary", info.hasSummary},
      {"hasTranscript", info.hasTranscript},
      {"tags", info.tags},
  };
  if (const auto duration = knownDuration(info)) record["durationSeconds"] = *duration;
  return record;
}

}  // namespace murmelvane::cli
