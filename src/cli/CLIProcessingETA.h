// How the tool's commands show a processing-time estimate, and the audio length they estimate from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/transcription/ProcessingETAEstimator.h"

namespace murmelvane::cli {

struct CLIProcessingETA {
  // "  <label>: <display text>" on standard output (the label and colon dim); nothing for nullopt.
  static void printLine(const std::optional<CLIProcessingEstimate>& estimate, const std::string& label);
  // The metadata's "durationSeconds" when readable, else `audioSeconds` when known, else the given
  // audio file's length, else that of recording.m4a or recording.wav; nullopt when unknown.
  static std::optional<double> audioDurationSeconds(const std::filesystem::path& sessionURL,
                                                    const std::optional<std::filesystem::path>& audioURL,
                                                    std::optional<double> audioSeconds = std::nullopt);
};

}  // namespace murmelvane::cli
