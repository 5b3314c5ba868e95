// The automation settings' rules: normalising, folder lookups and the stored coding.
#include "app/automations/LocalAutomationSettings.h"

#include <algorithm>

#include "core/session/RecordingCategory.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Json;
using platform::Text;

std::string LocalAutomationFolderRule::identity() const {
  return folderSlug.empty() ? "__main__" : folderSlug;
}

std::string LocalAutomationFolderRule::rawValue(Mode mode) {
  switch (mode) {
    case Mode::inherit:
      return "inherit";
    case Mode::disabled:
      return "disabled";
    case Mode::custom:
      return "custom";
  }
  return "inherit";
}

std::optional<LocalAutomationFolderRule::Mode> LocalAutomationFolderRule::modeFromRawValue(
    std::string_view raw) {
  if (raw == "inherit") return Mode::inherit;
  if (raw == "disabled") return Mode::disabled;
  if (raw == "custom") return Mode::custom;
  return std::nullopt;
}

std::string LocalAutomationSettings::normalizedScriptPath(std::string_view path) {
  const std::string trimmed = Text::trim(path);
  if (trimmed.empty()) return "";
  const std::filesystem::path expanded =
      trimmed.front() == '~' ? platform::Paths::expandTilde(trimmed) : std::filesystem::path(trimmed);
  if (!expanded.is_absolute()) return "";
  return expanded.string();
}

std::string LocalAutomationSettings::normalizedFolderSlug(std::string_view slug) {
  return RecordingCategory::normalizedSlug(slug);
}

LocalAutomationSettings LocalAutomationSettings::normalized() const {
  LocalAutomationSettings copy = *this;
  copy.defaultScriptPath = normalizedScriptPath(defaultScriptPath);
  copy.folderRules.clear();
  for (const auto& rule : folderRules) {
    LocalAutomationFolderRule cleaned{normalizedFolderSlug(rule.folderSlug), rule.mode,
                                      normalizedScriptPath(rule.scriptPath)};
    if (cleaned.mode == LocalAutomationFolderRule::Mode::inherit && cleaned.scriptPath.empty()) continue;
    copy.folderRules.push_back(std::move(cleaned));
  }
  copy.timeoutSeconds = std::clamp(timeoutSeconds, minimumTimeoutSeconds, maximumTimeoutSeconds);
  return copy;
}

LocalAutomationFolderRule LocalAutomationSettings::rule(std::string_view folderSlug) const {
  const std::string slug = normalizedFolderSlug(folderSlug);
  for (const auto& rule : folderRules)
    if (rule.folderSlug == slug) return rule;
  return LocalAutomationFolderRule{slug, LocalAutomationFolderRule::Mode::inherit, ""};
}

std::optional<std::string> LocalAutomationSettings::scriptPath(std::string_view folderSlug) const {
  if (!isEnabled) return std::nullopt;
  const auto found = rule(folderSlug);
  switch (found.mode) {
    case LocalAutomationFolderRule::Mode::inherit:
      if (!defaultScriptPath.empty()) return defaultScriptPath;
      return std::nullopt;
    case LocalAutomationFolderRule::Mode::disabled:
      return std::nullopt;
    case LocalAutomationFolderRule::Mode::custom:
      if (!found.scriptPath.empty()) return found.scriptPath;
      return std::nullopt;
  }
  return std::nullopt;
}

void LocalAutomationSettings::updateRule(std::string_view folderSlug,
                                         const std::function<void(LocalAutomationFolderRule&)>& change) {
  const auto found = std::find_if(folderRules.begin(), folderRules.end(),
                                  [&](const auto& rule) { return rule.folderSlug == folderSlug; });
  if (found != folderRules.end()) {
    change(*found);
  } else {
    LocalAutomationFolderRule added{std::string(folderSlug), LocalAutomationFolderRule::Mode::inherit, ""};
    change(added);
    folderRules.push_back(std::move(added));
  }
  std::erase_if(folderRules, [](const auto& rule) {
    return rule.mode == LocalAutomationFolderRule::Mode::inherit && rule.scriptPath.empty();
  });
  std::stable_sort(folderRules.begin(), folderRules.end(),
                   [](const auto& a, const auto& b) { return a.folderSlug < b.folderSlug; });
}

Json LocalAutomationSettings::toJson() const {
  Json rules = Json::array();
  for (const auto& rule : folderRules)
    rules.push_back({{"folderSlug", rule.folderSlug},
                     {"mode", LocalAutomationFolderRule::rawValue(rule.mode)},
                     {"scriptPath", rule.scriptPath}});
  return Json{{"defaultScriptPath", defaultScriptPath},
              {"folderRules", rules},
              {"includeAudioPath", includeAudioPath},
              {"includeMetadataPath", includeMetadataPath},
              {"includeRecapPath", includeRecapPath},
              {"includeTranscriptPath", includeTranscriptPath},
              {"isEnabled", isEnabled},
              {"timeoutSeconds", timeoutSeconds}};
}

namespace {

void note(std::vector<std::string>* problems, std::string text) {
  if (problems) problems->push_back(std::move(text));
}

void readBool(const Json& value, const char* key, bool& field, std::vector<std::string>* problems) {
  const auto found = value.find(key);
  if (found == value.end()) return;
  if (found->is_boolean())
    field = found->get<bool>();
  else
    note(problems, std::string("\"") + key + "\" is not true or false");
}

}  // namespace

LocalAutomationSettings LocalAutomationSettings::fromJson(const Json& value,
                                                          std::vector<std::string>* problems) {
  LocalAutomationSettings settings;
  if (!value.is_object()) {
    note(problems, "the file does not hold a JSON object");
    return settings;
  }
  readBool(value, "isEnabled", settings.isEnabled, problems);
  readBool(value, "includeRecapPath", settings.includeRecapPath, problems);
  readBool(value, "includeTranscriptPath", settings.includeTranscriptPath, problems);
  readBool(value, "includeMetadataPath", settings.includeMetadataPath, problems);
  readBool(value, "includeAudioPath", settings.includeAudioPath, problems);
  if (const auto path = value.find("defaultScriptPath"); path != value.end()) {
    if (path->is_string())
      settings.defaultScriptPath = path->get<std::string>();
    else
      note(problems, "\"defaultScriptPath\" is not text");
  }
  if (const auto timeout = value.find("timeoutSeconds"); timeout != value.end()) {
    if (timeout->is_number_integer())
      settings.timeoutSeconds = timeout->get<std::int64_t>();
    else
      note(problems, "\"timeoutSeconds\" is not a whole number");
  }
  if (const auto rules = value.find("folderRules"); rules != value.end()) {
    if (!rules->is_array()) {
      note(problems, "\"folderRules\" is not a list");
    } else {
      for (const auto& entry : *rules) {
        const auto slug = entry.is_object() ? entry.find("folderSlug") : entry.end();
        const auto mode = entry.is_object() ? entry.find("mode") : entry.end();
        const auto path = entry.is_object() ? entry.find("scriptPath") : entry.end();
        const bool complete = entry.is_object() && slug != entry.end() && slug->is_string() &&
                              mode != entry.end() && mode->is_string() && path != entry.end() &&
                              path->is_string();
        const auto parsedMode =
            complete ? LocalAutomationFolderRule::modeFromRawValue(mode->get<std::string>()) : std::nullopt;
        if (!parsedMode) {
          note(problems, "a folder rule is not readable and was skipped");
          continue;
        }
        settings.folderRules.push_back({slug->get<std::string>(), *parsedMode, path->get<std::string>()});
      }
    }
  }
  return settings;
}

}  // namespace murmelvane::app
