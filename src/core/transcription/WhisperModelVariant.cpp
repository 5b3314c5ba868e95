// The Whisper model catalogue.
#include "core/transcription/WhisperModelVariant.h"

#include <map>

namespace murmelvane {

const std::vector<WhisperModelVariant>& WhisperModelVariant::catalogue() {
  static const std::vector<WhisperModelVariant> variants = {
      {"openai_whisper-large-v3-v20240930", "Large V3 Turbo", "~1.5 GB",
       "Best balance of accuracy and speed"},
      {"openai_whisper-large-v3", "Large V3", "~3 GB",
       "Highest accuracy (32 decoder layers, slower than Turbo)"},
      {"openai_whisper-large-v3-v20240930_626MB", "Large V3 Turbo (Compressed)", "~626 MB",
       "Great quality, less disk space"},
      {"openai_whisper-large-v2", "Large V2", "~3 GB", "Stable, less repetition than V3"},
      {"openai_whisper-small", "Small", "~500 MB", "Good balance of speed and quality"},
      {"openai_whisper-base", "Base", "~150 MB", "Fast, decent quality"},
      {"openai_whisper-tiny", "Tiny", "~75 MB", "Fastest, lowest quality"},
  };
  return variants;
}

const WhisperModelVariant* WhisperModelVariant::find(std::string_view modelId) {
  for (const auto& variant : catalogue()) {
    if (variant.id == modelId) return &variant;
  }
  return nullptr;
}

std::string WhisperModelVariant::displayNameFor(std::string_view modelId) {
  const auto* variant = find(modelId);
  return variant ? variant->displayName : std::string(modelId);
}

std::optional<std::string> WhisperModelVariant::alias(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"large-v3-turbo", "openai_whisper-large-v3-v20240930"},
      {"large-v3", "openai_whisper-large-v3"},
      {"large-v2", "openai_whisper-large-v2"},
      {"small", "openai_whisper-small"},
      {"base", "openai_whisper-base"},
      {"tiny", "openai_whisper-tiny"}};
  const auto found = table.find(name);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

const std::vector<std::string>& WhisperModelVariant::toolPreferenceOrder() {
  static const std::vector<std::string> order = {"openai_whisper-large-v3-v20240930",
                                                 "openai_whisper-large-v3-v20240930_626MB",
                                                 "openai_whisper-large-v3",
                                                 "openai_whisper-large-v2",
                                                 "openai_whisper-small",
                                                 "openai_whisper-base",
                                                 "openai_whisper-tiny"};
  return order;
}

}  // namespace murmelvane
