// How a recording is processed; its raw value is what metadata.json stores under "processingMode".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::app {

enum class ProcessingMode { gemini, whisper, hybrid, recordOnly };

inline std::string rawValue(ProcessingMode mode) {
  switch (mode) {
    case ProcessingMode::gemini:
      return "gemini";
    case ProcessingMode::whisper:
      return "whisper";
    case ProcessingMode::hybrid:
      return "hybrid";
    case ProcessingMode::recordOnly:
      return "record-only";
  }
  return "gemini";
}

// What menus and messages call the mode.
inline std::string title(ProcessingMode mode) {
  switch (mode) {
    case ProcessingMode::gemini:
      return "Audio Recap";
    case ProcessingMode::whisper:
      return "Local Transcript";
    case ProcessingMode::hybrid:
      return "Transcript + Recap";
    case ProcessingMode::recordOnly:
      return "Record Only";
  }
  return "Audio Recap";
}

// In the order menus list them.
inline const std::vector<ProcessingMode>& allProcessingModes() {
  static const std::vector<ProcessingMode> modes = {ProcessingMode::gemini, ProcessingMode::whisper,
                                                    ProcessingMode::hybrid, ProcessingMode::recordOnly};
  return modes;
}

// An exact, case-sensitive match of a raw value; any other text (the empty one included) is no mode.
inline std::optional<ProcessingMode> processingMode(std::string_view raw) {
  for (auto mode : allProcessingModes()) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

}  // namespace murmelvane::app
