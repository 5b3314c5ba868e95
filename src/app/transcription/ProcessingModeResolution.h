// How the stored "processing_mode" preference becomes the mode of a recording: the one rule every
// reader applies (the coordinator, the pipeline, the recorder views, the tray menu). Audio Recap is
// in force only with Gemini as the recap provider, and the local modes need a downloaded Whisper
// model.
#pragma once

#include <optional>
#include <string>

#include "app/transcription/ProcessingMode.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

struct ProcessingModeResolution {
  static constexpr const char* preferenceKey = PreferenceKeys::processingMode;

  // whisper, hybrid and record-only as stored; anything else (missing, "gemini", not a raw value):
  // gemini with Gemini as the provider, else hybrid. The stored value is not rewritten.
  static ProcessingMode resolve(const std::optional<std::string>& stored, bool providerIsGemini);
  static ProcessingMode selectedProcessingMode(const platform::Preferences& preferences,
                                               bool providerIsGemini);
  // A local mode without a downloaded model processes the recording as record-only.
  static ProcessingMode effectiveMode(ProcessingMode resolved, bool hasDownloadedModel);

  // The value the settings pages store when they show it (and when the provider changes): "hybrid" in
  // place of a missing, "gemini" or unrecognised value while the provider is not Gemini; else nothing.
  // After it the stored value reads as the mode the rule above gives.
  static std::optional<std::string> settingsRewrite(const std::optional<std::string>& stored,
                                                    bool providerIsGemini);

  // Whether the voice diarization's parameters are worth fetching by themselves: the stored value
  // transcribes on the device (whisper, hybrid), or is missing or unrecognised (a mode this version
  // does not know may well be a local one). A download policy, not the recording's mode.
  static bool diarizationTreatsAsLocal(const std::optional<std::string>& stored);
};

}  // namespace murmelvane::app
