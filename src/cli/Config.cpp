// The tool's settings, data directory, shared preferences and recording folders.
#include "cli/Config.h"

#include <algorithm>

#include "core/RecordingCategory.h"
#include "core/SettingsFile.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

// How the preferences system reads a stored value as a boolean: numbers by their value, texts by
// their first significant character ("Y", "y", "T", "t" or a digit 1-9 after blanks, a sign and
// zeros), anything else as false.
bool preferenceAsBool(const Json& value) {
  if (value.is_boolean()) {
    return value.get<bool>();
  }
  if (value.is_number()) {
    return value.get<double>() != 0.0;
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    std::size_t index = 0;
    while (index < text.size() && (text[index] == ' ' || text[index] == '\t' || text[index] == '\n')) {
      ++index;
    }
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
      ++index;
    }
    while (index < text.size() && text[index] == '0') {
      ++index;
    }
    if (index >= text.size()) {
      return false;
    }
    const char first = text[index];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
  }
  return false;
}

std::optional<bool> preferenceBool(const char* domain, const std::string& key) {
  try {
    platform::Preferences preferences(domain);
    if (!preferences.contains(key)) {
      return std::nullopt;
    }
    const auto value = preferences.rawValue(key);
    return value ? preferenceAsBool(*value) : false;
  } catch (const std::exception&) {
    // A domain that cannot be opened is passed over.
    return std::nullopt;
  }
}

}  // namespace

fs::path Config::homeDirectory() {
  return platform::Paths::home();
}

fs::path Config::settingsFile() {
  return SettingsFile::path();
}

fs::path Config::applicationSupportDirectory() {
  return SettingsFile::applicationSupportDirectory();
}

Json Config::settings() {
  return SettingsFile::readOrEmpty();
}

fs::path Config::dataDirectory() {
  return SettingsFile::dataDirectory();
}

void Config::migrateDataDirectoryFileIfNeeded(const std::string& name, const fs::path& destination) {
  SettingsFile::migrateDataDirectoryFileIfNeeded(name, destination);
}

bool Config::boolSetting(const std::string& key, bool defaultValue) {
  if (auto value = preferenceBool(platform::Preferences::appDomain, key)) {
    return *value;
  }
  if (auto value = preferenceBool(platform::Preferences::cliDomain, key)) {
    return *value;
  }
  const Json object = settings();
  const auto it = object.find(key);
  if (it != object.end() && it->is_boolean()) {
    return it->get<bool>();
  }
  return defaultValue;
}

std::string Config::normalizedFolderSlug(std::string_view text) {
  return Text::slug(text);
}

std::vector<RecordingFolder> Config::configuredCategories() {
  // The one cleaning rule both programs share; it drops repeated slugs in one linear pass.
  std::vector<RecordingFolder> folders;
  for (auto& category : RecordingCategory::categories(settings()))
    folders.push_back({std::move(category.slug), std::move(category.name)});
  return folders;
}

std::string Config::activeCategorySlug() {
  const auto folders = configuredCategories();
  const Json object = settings();
  std::string stored;
  const auto it = object.find("activeCategory");
  if (it != object.end() && it->is_string()) {
    stored = normalizedFolderSlug(it->get<std::string>());
  }
  const bool configured = std::any_of(folders.begin(), folders.end(),
                                      [&](const RecordingFolder& folder) { return folder.slug == stored; });
  if (stored == "legacy" || !configured) {
    return folders.empty() ? std::string() : folders.front().slug;
  }
  return stored;
}

std::string Config::categoryName(const std::string& slug) {
  if (slug == "legacy") {
    return mainFolderName;
  }
  for (const auto& folder : configuredCategories()) {
    if (folder.slug == slug) {
      return folder.name;
    }
  }
  return displayName(slug);
}

std::string Config::displayName(const std::string& slug) {
  if (slug.empty()) {
    return mainFolderName;
  }
  std::vector<std::string> words;
  for (const auto& piece : Text::split(slug, "-")) {
    if (piece.empty()) {
      continue;
    }
    // The first character (a whole code point) upper-cased, the rest unchanged.
    const std::u32string characters = Text::toUtf32(piece);
    words.push_back(Text::uppercased(Text::fromUtf32(characters.substr(0, 1))) +
                    Text::fromUtf32(characters.substr(1)));
  }
  return Text::join(words, " ");
}

std::optional<std::string> Config::recordingCategorySlug(const std::optional<std::string>& explicitFolder) {
  if (!explicitFolder || explicitFolder->empty()) {
    return activeCategorySlug();
  }
  const std::string slug = normalizedFolderSlug(*explicitFolder);
  if (slug.empty() || slug == "legacy") {
    return std::nullopt;
  }
  for (const auto& folder : configuredCategories()) {
    if (folder.slug == slug) {
      return slug;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> Config::sessionFile(const fs::path& folder, SessionFileKind kind) {
  return murmelvane::sessionFile(folder, kind);
}

fs::path Config::preferredSessionFile(const fs::path& folder, SessionFileKind kind) {
  return murmelvane::preferredSessionFile(folder, kind);
}

const std::vector<SessionFileKind>& Config::sessionFileKinds() {
  return SessionFileKinds::tool();
}

}  // namespace murmelvane::cli
