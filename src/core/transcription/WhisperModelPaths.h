// The record of downloaded model folders in the preferences both programs read ("whisper_model_paths":
// model id to folder path) and the selected model ("whisper_model").
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"

namespace murmelvane {

struct WhisperModelPaths {
  static constexpr const char* key = PreferenceKeys::whisperModelPaths;
  static constexpr const char* selectedModelKey = PreferenceKeys::whisperModel;

  using Paths = std::map<std::string, std::string>;

  // A dictionary of strings to strings; a missing value, or one with a single value that is not a
  // string, reads as empty.
  static Paths read(const platform::Preferences& preferences);
  // Throws murmelvane::Error when the preferences cannot be written.
  static void write(platform::Preferences& preferences, const Paths& paths);
  // Sets one entry, keeping the others.
  static void record(platform::Preferences& preferences, const std::string& modelId,
                     const std::filesystem::path& folder);
};

}  // namespace murmelvane
