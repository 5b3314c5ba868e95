// The total processing time kept in a session's metadata.
#include "cli/MetadataTiming.h"

#include <cmath>

#include "cli/SessionInfo.h"

namespace murmelvane::cli {
using platform::Json;

namespace {

const Json* section(const Json& metadata, const char* key) {
  const auto it = metadata.find(key);
  return it != metadata.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

void MetadataTiming::updateKnownTotal(Json& metadata) {
  if (!metadata.is_object()) {
    return;
  }
  double total = 0;
  bool known = false;
  auto add = [&](std::optional<double> value) {
    if (value) {
      total += *value;
      known = true;
    }
    return value.has_value();
  };
  if (const Json* whisper = section(metadata, "whisper")) {
    auto value = SessionInfo::doubleValue(*whisper, "commandProcessingTimeSeconds");
    add(value ? value : SessionInfo::doubleValue(*whisper, "processingTimeSeconds"));
  }
  const Json* ai = section(metadata, "ai");
  if (!(ai != nullptr && add(SessionInfo::doubleValue(*ai, "processingTimeSeconds")))) {
    if (const Json* gemini = section(metadata, "gemini")) {
      add(SessionInfo::doubleValue(*gemini, "processingTimeSeconds"));
    }
  }
  add(SessionInfo::doubleValue(metadata, "fileNamingProcessingTimeSeconds"));
  if (!known) {
    return;
  }
  metadata["processingTimeSeconds"] = std::round(total * 10.0) / 10.0;
}

}  // namespace murmelvane::cli
