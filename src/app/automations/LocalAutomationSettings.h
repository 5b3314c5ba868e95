// What the user set up for the after-recap scripts: the master switch, the default script, the
// time limit, which session files the script is told about, and one rule per recording folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace murmelvane::app {

struct LocalAutomationFolderRule {
  enum class Mode { inherit, disabled, custom };

  std::string folderSlug;  // normalised; "" is the main folder
  Mode mode = Mode::inherit;
  std::string scriptPath;  // read only in the custom mode

  // The slug, or "__main__" for the main folder.
  std::string identity() const;
  static std::string rawValue(Mode mode);
  static std::optional<Mode> modeFromRawValue(std::string_view raw);

  bool operator==(const LocalAutomationFolderRule&) const = default;
};

struct LocalAutomationSettings {
  static constexpr std::int64_t minimumTimeoutSeconds = 5;
  static constexpr std::int64_t maximumTimeoutSeconds = 3600;

  bool isEnabled = false;
  std::string defaultScriptPath;
  std::int64_t timeoutSeconds = 60;
  bool includeRecapPath = true;
  bool includeTranscriptPath = true;
  bool includeMetadataPath = true;
  bool includeAudioPath = false;
  std::vector<LocalAutomationFolderRule> folderRules;

  static LocalAutomationSettings defaults() { return {}; }

  // Trimmed; a leading "~" expanded to the home folder. A script runs in the session folder, so a
  // relative path would name a different file there than the one the user chose: a path that is
  // not absolute after expansion is not kept ("").
  static std::string normalizedScriptPath(std::string_view path);
  static std::string normalizedFolderSlug(std::string_view slug);
  // Paths and slugs normalised, inherit rules without a path dropped (order kept), the time limit
  // clamped to 5…3600 seconds.
  LocalAutomationSettings normalized() const;

  // The first rule with the normalised slug, else a new inherit rule for it (not added).
  LocalAutomationFolderRule rule(std::string_view folderSlug) const;
  // The script to run for the folder, or nullopt: none while off; the default for inherit, none for
  // disabled, the rule's own path for custom (never the default as a fall-back).
  std::optional<std::string> scriptPath(std::string_view folderSlug) const;
  // Applies `change` to the first rule with exactly this slug (created and appended when missing),
  // drops inherit rules without a path and sorts the rules by slug (byte order, stable).
  void updateRule(std::string_view folderSlug, const std::function<void(LocalAutomationFolderRule&)>& change);

  // The stored form: all eight keys.
  platform::Json toJson() const;
  // Reads member by member: a member that is missing or of the wrong type keeps its default, and a
  // folder rule that is not an object with text "folderSlug" and "scriptPath" and a known "mode" is
  // skipped, so one bad entry never costs the others. `problems` (when given) receives one line
  // per thing skipped.
  static LocalAutomationSettings fromJson(const platform::Json& value,
                                          std::vector<std::string>* problems = nullptr);

  bool operator==(const LocalAutomationSettings&) const = default;
};

}  // namespace murmelvane::app
