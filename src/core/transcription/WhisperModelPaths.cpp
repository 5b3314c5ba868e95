// Reading and writing the recorded model folders.
#include "core/transcription/WhisperModelPaths.h"

namespace murmelvane {
using platform::Json;

WhisperModelPaths::Paths WhisperModelPaths::read(const platform::Preferences& preferences) {
  Paths paths;
  const auto stored = preferences.dictionaryValue(key);
  if (!stored) return paths;
  for (const auto& [id, value] : stored->items()) {
    if (!value.is_string()) return {};
    paths[id] = value.get<std::string>();
  }
  return paths;
}

void WhisperModelPaths::write(platform::Preferences& preferences, const Paths& paths) {
  Json object = Json::object();
  for (const auto& [id, path] : paths) object[id] = path;
  preferences.setJson(key, object);
}

void WhisperModelPaths::record(platform::Preferences& preferences, const std::string& modelId,
                               const std::filesystem::path& folder) {
  Paths paths = read(preferences);
  paths[modelId] = folder.string();
  write(preferences, paths);
}

}  // namespace murmelvane
