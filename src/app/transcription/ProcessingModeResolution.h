// How the stored "processing_mode" preference becomes the mode of a recording, as every reader of it
// applies the rule: Audio Recap is in force only with Gemini as the recap provider, and the local modes
// need a downloaded Whisper model.
#pragma once

#include <optional>
#include <string>

#include "app/transcription/ProcessingMode.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

struct ProcessingModeResolution {
  static constexpr const char* preferenceKey = "processing_mode";

  // whisper, hybrid and record-only as stored; anything else (missing, "gemini", not a raw value):
  // gemini with Gemini as the provider, else hybrid. The stored value is not rewritten.
  static ProcessingMode resolve(const std::optional<std::string>& stored, bool providerIsGemini);
  static ProcessingMode selectedProcessingMode(const platform::Preferences& preferences,
                                               bool providerIsGemini);
  // A local mode without a downloaded model processes the recording as record-only.
  static ProcessingMode effectiveMode(ProcessingMode resolved, bool hasDownloadedModel);

  // The value the settings pages store when they show it (and when the provider changes): "hybrid" in
  // place of a missing, "gemini" or unrecognised value while the provider is not Gemini; else nothing.
  static std::optional<std::string> settingsRewrite(const std::optional<std::string>& stored,
                                                    bool providerIsGemini);

  // Whether the stored value transcribes on the device: whisper and hybrid; as the recorder overlay
  // reads it (missing or unrecognised: no) and as the diarization download reads it (missing or
  // unrecognised: yes).
  static bool overlayTreatsAsLocal(const std::optional<std::string>& stored);
  static bool diarizationTreatsAsLocal(const std::optional<std::string>& stored);
};

}  // namespace murmelvane::app
