// The local Whisper model the application recommends for this computer, with a name and a detail line
// ready for display, worked out from the speech engine's recommendation and the model catalogue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/transcription/WhisperModelVariant.h"

namespace murmelvane::app {

class WhisperServiceModel;

struct RecommendedWhisperModel {
  std::string id;
  std::string name;
  std::string detail;
  bool operator==(const RecommendedWhisperModel&) const = default;

  // Shown only when neither the engine's id nor the default one is in the catalogue.
  static constexpr const char* engineRecommendationDetail =
      "Recommended by the speech engine for this computer";

  // Pure: the engine's recommendation (none until it has been asked) against a catalogue. An id the
  // catalogue lacks falls back to the default model's entry, so the card never offers a model the
  // application cannot describe or download.
  static RecommendedWhisperModel recommended(const std::optional<std::string>& recommendedModelId,
                                             const std::vector<WhisperModelVariant>& availableModels);
  // The service's published recommendation against the built-in catalogue. Main thread.
  static RecommendedWhisperModel recommended(const WhisperServiceModel& whisperService);
};

}  // namespace murmelvane::app
