// The processing-mode rule.
#include "app/transcription/ProcessingModeResolution.h"

namespace murmelvane::app {

ProcessingMode ProcessingModeResolution::resolve(const std::optional<std::string>& stored,
                                                 bool providerIsGemini) {
  const auto mode = processingMode(stored.value_or(std::string(PreferenceDefaults::processingMode)));
  if (mode && *mode != ProcessingMode::gemini) return *mode;
  return providerIsGemini ? ProcessingMode::gemini : ProcessingMode::hybrid;
}

ProcessingMode ProcessingModeResolution::selectedProcessingMode(const platform::Preferences& preferences,
                                                                bool providerIsGemini) {
  return resolve(preferences.stringValue(preferenceKey), providerIsGemini);
}

ProcessingMode ProcessingModeResolution::effectiveMode(ProcessingMode resolved, bool hasDownloadedModel) {
  const bool local = resolved == ProcessingMode::whisper || resolved == ProcessingMode::hybrid;
  return local && !hasDownloadedModel ? ProcessingMode::recordOnly : resolved;
}

std::optional<std::string> ProcessingModeResolution::settingsRewrite(const std::optional<std::string>& stored,
                                                                     bool providerIsGemini) {
  if (providerIsGemini || resolve(stored, providerIsGemini) != ProcessingMode::hybrid) return std::nullopt;
  // Already "hybrid": nothing to write.
  if (stored == rawValue(ProcessingMode::hybrid)) return std::nullopt;
  return rawValue(ProcessingMode::hybrid);
}

bool ProcessingModeResolution::diarizationTreatsAsLocal(const std::optional<std::string>& stored) {
  const auto mode = processingMode(stored.value_or("hybrid"));
  return !mode || mode == ProcessingMode::whisper || mode == ProcessingMode::hybrid;
}

}  // namespace murmelvane::app
