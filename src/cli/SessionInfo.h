// A one-shot summary of a session folder read from its files: audio, recap, transcript, tags,
// metadata and duration. The list, info and status commands and the banner show it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace murmelvane::cli {

struct SessionInfo {
  // Reads the folder's files once; never fails (an unreadable file leaves its fields empty).
  SessionInfo(std::string path, std::filesystem::path url);

  std::string path;                      // relative to the data directory, as given
  std::filesystem::path url;             // the session folder, as given
  std::optional<std::string> audioFile;  // the M4A's file name, else the WAV's
  double audioSizeMB = 0;                // bytes / 1,048,576, not rounded
  bool hasSummary = false;
  bool hasTranscript = false;
  std::vector<std::string> tags;           // in file order
  std::optional<platform::Json> metadata;  // the whole metadata.json when it is an object
  std::optional<double> durationSeconds;

  // A JSON value as a number: numbers and booleans (1 or 0) as they are, a text when the whole of
  // it parses as a floating-point number; anything else, and a missing value, gives nullopt.
  static std::optional<double> doubleValue(const platform::Json* value);
  static std::optional<double> doubleValue(const platform::Json& object, const std::string& key);
};

}  // namespace murmelvane::cli
