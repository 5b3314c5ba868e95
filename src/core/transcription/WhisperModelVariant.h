// The built-in Whisper models both programs offer: ids, names, sizes, descriptions, the default, the
// tool's aliases and its order of preference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

struct WhisperModelVariant {
  std::string id;
  std::string displayName;
  std::string size;
  std::string description;
  bool operator==(const WhisperModelVariant&) const = default;

  static constexpr const char* defaultModelId = "openai_whisper-large-v3-v20240930";

  // The seven models in the order the application lists them (also its fallback order).
  static const std::vector<WhisperModelVariant>& catalogue();
  static const WhisperModelVariant* find(std::string_view modelId);
  // The catalogue's display name; any other id unchanged.
  static std::string displayNameFor(std::string_view modelId);

  // The tool's short names ("tiny", "large-v3-turbo", ...), case-sensitive.
  static std::optional<std::string> alias(std::string_view name);
  // The built-in ids in the tool's order of preference.
  static const std::vector<std::string>& toolPreferenceOrder();
};

}  // namespace murmelvane
