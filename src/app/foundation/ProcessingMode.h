// How a recording is processed; its raw value is what metadata.json stores under "processingMode".
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

inline std::optional<ProcessingMode> processingMode(std::string_view raw) {
  for (auto mode : {ProcessingMode::gemini, ProcessingMode::whisper, ProcessingMode::hybrid,
                    ProcessingMode::recordOnly}) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

}  // namespace murmelvane::app
