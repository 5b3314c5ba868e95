// The recording folders as the tool reads them from settings.json.
#include "cli/sessions/RecordingFolders.h"

#include <algorithm>

#include "core/session/SettingsFile.h"

namespace murmelvane::cli {

std::vector<RecordingCategory> RecordingFolders::configuredCategories() {
  return RecordingCategory::categories(SettingsFile::readOrEmpty());
}

std::string RecordingFolders::activeCategorySlug() {
  const platform::Json settings = SettingsFile::readOrEmpty();
  const std::vector<RecordingCategory> folders = RecordingCategory::categories(settings);
  if (auto stored = RecordingCategory::storedActiveSlug(settings, folders)) return *stored;
  return folders.empty() ? std::string() : folders.front().slug;
}

std::string RecordingFolders::categoryName(const std::string& slug) {
  return RecordingCategory::nameForSlug(slug, configuredCategories());
}

std::optional<std::string> RecordingFolders::recordingCategorySlug(
    const std::optional<std::string>& explicitFolder) {
  if (!explicitFolder || explicitFolder->empty()) return activeCategorySlug();
  const std::string slug = RecordingCategory::normalizedSlug(*explicitFolder);
  if (slug.empty() || slug == RecordingCategory::legacySlug) return std::nullopt;
  const auto folders = configuredCategories();
  const bool configured = std::any_of(folders.begin(), folders.end(),
                                      [&](const RecordingCategory& folder) { return folder.slug == slug; });
  if (!configured) return std::nullopt;
  return slug;
}

}  // namespace murmelvane::cli
