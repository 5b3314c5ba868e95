// The prompt file prompts.json shared by the application and the tool: its keys, the test for an
// outdated stock "detailed" template, and the replacement of that template in the user's copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murmelvane {

struct PromptsFile {
  static constexpr std::string_view fileName = "prompts.json";
  // The key naming the template in effect; every other key names a template.
  static constexpr std::string_view activeKey = "active";
  static constexpr std::string_view detailedTemplateName = "detailed";

  // Which older stock texts count as outdated. The tool knows the consultant persona only; the
  // application also recognises the texts that named the maker.
  enum class LegacyMarkers { consultantPersona, consultantPersonaAndMaker };

  // True for an outdated stock "detailed" text. A text holding both "Under each ### header" and
  // "{{ input }}" is current (the maker markers, when asked for, are checked before that).
  static bool shouldReplaceLegacyDetailedPrompt(std::string_view text,
                                                LegacyMarkers markers = LegacyMarkers::consultantPersona);

  struct Migration {
    bool replaced = false;
    // Why a read, parse or write failed; absent when nothing failed (also when nothing was due).
    std::optional<std::string> error;
  };

  // When both files exist and parse as objects with a "detailed" string, and the user's one is
  // outdated: sets the user's "detailed" to the stock text, adds "active": "detailed" when the key
  // is missing, and writes the user's object back atomically (pretty-printed, sorted keys). Every
  // other key stays as it was. Nothing is written in any other case. Never throws.
  static Migration migrateLegacyDetailedPrompt(const std::filesystem::path& stockURL,
                                               const std::filesystem::path& userURL,
                                               LegacyMarkers markers = LegacyMarkers::consultantPersona);
};

}  // namespace murmelvane
