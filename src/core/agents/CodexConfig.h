// What the programs read of the user's Codex configuration (.codex/config.toml in the home folder)
// to name the values Codex uses when no setting is made: its top-level model, reasoning effort and
// service tier, with "codex-default" for the agent's own choice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murmelvane {

struct CodexConfig {
  CodexConfig() = delete;

  // The name of the agent's own choice, wherever a value must be recorded and none is set.
  static constexpr const char* defaultLabel = "codex-default";
  // How "codex-default" is shown as a model name.
  static constexpr const char* defaultModelDisplayName = "Codex Default";

  struct Defaults {
    std::optional<std::string> model;
    std::optional<std::string> reasoningEffort;
    std::optional<std::string> serviceTier;
    bool operator==(const Defaults&) const = default;
  };

  struct Settings {
    std::string model;
    std::string reasoningEffort;
    std::string serviceTier;
    bool operator==(const Settings&) const = default;
  };

  // What an empty value (`model = ""`) reads as: no value for the runs, which then name the agent's
  // own choice; an empty value for the settings window, which shows what the file says.
  enum class EmptyValue { absent, present };

  // A top-level key by a line scan (not a full TOML reader): a table header ends the scan, the first
  // line naming the key decides. A quoted value is the text between its quotes; an unquoted one ends
  // before a "#" comment. nullopt when missing (or empty, unless `empty` says otherwise).
  static std::optional<std::string> string(std::string_view key, std::string_view configText,
                                           EmptyValue empty = EmptyValue::absent);
  // The text of ~/.codex/config.toml (always that file); nullopt when it cannot be read.
  static std::optional<std::string> fileText(const std::filesystem::path& homeDirectory);
  // "model", "model_reasoning_effort" and "service_tier" of that file; all absent when it cannot be
  // read.
  static Defaults defaults(const std::filesystem::path& homeDirectory, EmptyValue empty = EmptyValue::absent);
  // Trimmed of white space and line breaks; nullopt when absent or blank.
  static std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text);
  // Each value: the setting, else the configuration's, else "codex-default".
  static Settings resolve(const std::optional<std::string>& model,
                          const std::optional<std::string>& reasoningEffort,
                          const std::optional<std::string>& serviceTier, const Defaults& defaults);
};

}  // namespace murmelvane
