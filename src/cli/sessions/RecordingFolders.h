// The tool's rules for the recording folders in settings.json: the configured folders, the active
// one, a folder's name, and where a new recording goes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/session/DataDirectoryUse.h"
#include "core/session/RecordingCategory.h"

namespace murmelvane::cli {

// Stateless: every operation reads settings.json afresh (a damaged file throws SettingsError).
struct RecordingFolders {
  // The cleaned folder list in settings order (RecordingCategory::categories).
  static std::vector<RecordingCategory> configuredCategories();
  // The stored active folder when it names a configured one; else the first configured folder;
  // else the main folder's empty slug. A missing "activeCategory" does not select the main folder.
  static std::string activeCategorySlug();
  // RecordingCategory::nameForSlug over the configured folders.
  static std::string categoryName(const std::string& slug);
  // Where a new recording goes: the active folder without an argument; the argument's normalised
  // slug when it names a configured folder; nullopt otherwise ("legacy" included).
  static std::optional<std::string> recordingCategorySlug(const std::optional<std::string>& explicitFolder);
  // settings.json's data folder, ready for `purpose` to write into (DataDirectoryUse::prepare, with
  // the application's preferences domain both programs share): one used before that is missing
  // throws DataDirectoryUse::missing(), creating nothing.
  static std::filesystem::path preparedDataDirectory(DataDirectoryUse::Purpose purpose);
};

}  // namespace murmelvane::cli
