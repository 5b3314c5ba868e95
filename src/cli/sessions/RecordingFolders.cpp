// The recording folders as the tool reads them from settings.json.
#include "cli/sessions/RecordingFolders.h"

#include <algorithm>

#include "core/session/SettingsFile.h"
#include "platform/Preferences.h"

namespace murmelvane::cli {

std::vector<RecordingCategory> RecordingFolders::configuredCategories() {
  return RecordingCategory::categories(*SettingsFile::shared());
}

std::string RecordingFolders::activeCategorySlug() {
  const auto settings = SettingsFile::shared();
  if (auto stored = RecordingCategory::storedActive(*settings)) return stored->slug;
  const auto first = RecordingCategory::listing(*settings, 1).folders;
  return first.empty() ? std::string() : first.front().slug;
}

std::string RecordingFolders::categoryName(const std::string& slug) {
  if (slug.empty() || slug == RecordingCategory::legacySlug) return std::string(RecordingCategory::mainFolderName);
  if (const auto found = RecordingCategory::find(*SettingsFile::shared(), slug)) return found->name;
  return RecordingCategory::displayName(slug);
}

std::optional<std::string> RecordingFolders::recordingCategorySlug(
    const std::optional<std::string>& explicitFolder) {
  if (!explicitFolder || explicitFolder->empty()) return activeCategorySlug();
  const std::string slug = RecordingCategory::normalizedSlug(*explicitFolder);
  if (slug.empty() || slug == RecordingCategory::legacySlug) return std::nullopt;
  if (!RecordingCategory::find(*SettingsFile::shared(), slug)) return std::nullopt;
  return slug;
}

std::filesystem::path RecordingFolders::preparedDataDirectory(DataDirectoryUse::Purpose purpose) {
  const std::filesystem::path dataDirectory = SettingsFile::dataDirectory();
  platform::Preferences shared(platform::Preferences::appDomain);
  DataDirectoryUse::prepare(purpose, dataDirectory, shared);
  return dataDirectory;
}

}  // namespace murmelvane::cli
