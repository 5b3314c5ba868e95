// The recording folders: published snapshot and settings.json operations.
#include "app/categories/CategoryManager.h"

#include <algorithm>

#include "core/session/SessionPath.h"
#include "core/session/SettingsFile.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

const platform::Log& categoryLog() {
  static const platform::Log instance("CategoryManager", "CategoryManager");
  return instance;
}

constexpr std::string_view activeCategoryKey = "activeCategory";
constexpr std::string_view categoriesKey = "categories";
constexpr std::string_view retentionPolicyKey = "retentionPolicy";

StorageRetentionPolicy defaultPolicy(const Json& settings) {
  const auto stored = settings.find(retentionPolicyKey);
  if (stored == settings.end()) return {};
  return StorageRetentionPolicy::fromSettingsValue(&*stored).value_or(StorageRetentionPolicy{});
}

// Whether normalizeStoredCategories would change the file: the stored list is not as it writes it,
// or "activeCategory" is a text that names none of its folders.
bool needsNormalizing(const Json& settings) {
  if (RecordingCategory::cleansStoredList(settings)) return true;
  const auto stored = settings.find(activeCategoryKey);
  if (stored == settings.end() || !stored->is_string()) return false;
  return !RecordingCategory::storedActive(settings).has_value();
}

RecordingCategory activeAmong(const Json& settings, const std::vector<RecordingCategory>& categories) {
  if (const auto slug = RecordingCategory::storedActiveSlug(settings, categories)) {
    for (const auto& category : categories) {
      if (category.slug == *slug) return category;
    }
  }
  return RecordingCategory::mainFolder();
}

// Runs one read-modify-write and drops a failure: the folder operations leave the file as it was
// and the caller's reload shows what is on disk.
bool updateIgnoringFailure(const std::function<void(Json&)>& change) {
  try {
    SettingsFile::update(change);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// The slug of a folder operation: normalised, never "legacy"; nullopt when the operation must do nothing.
std::optional<std::string> usableSlug(std::string_view slug) {
  std::string normalized = RecordingCategory::normalizedSlug(slug);
  if (normalized.empty() || normalized == RecordingCategory::legacySlug) return std::nullopt;
  return normalized;
}

// 200000 as "200,000": the interface's texts are English.
std::string grouped(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

QVariantMap policyForView(const StorageRetentionPolicy& policy) {
  return QVariantMap{
      {QStringLiteral("moveAudioToTrashAfterRecap"), policy.moveAudioToTrashAfterRecap},
      {QStringLiteral("moveTranscriptToTrashAfterRecap"), policy.moveTranscriptToTrashAfterRecap},
      {QStringLiteral("keptItemsDescription"), QString::fromStdString(policy.keptItemsDescription())},
      {QStringLiteral("summary"), QString::fromStdString(policy.summary())},
  };
}

QVariantMap categoryForView(const RecordingCategory& category) {
  QVariantMap map{{QStringLiteral("slug"), QString::fromStdString(category.slug)},
                  {QStringLiteral("name"), QString::fromStdString(category.name)}};
  if (category.retentionPolicy)
    map.insert(QStringLiteral("retentionPolicy"), policyForView(*category.retentionPolicy));
  return map;
}

}  // namespace

CategoryManager::CategoryManager(QObject* parent) : QObject(parent) {}

CategoryManager::~CategoryManager() {
  lifeline_.end();
}

void CategoryManager::edit(const QString& action, std::function<std::pair<std::string, bool>()> change) {
  platform::ThreadChecks::assertMainThread("CategoryManager::edit");
  edits_.async([this, alive = lifeline_.ref(), action, change = std::move(change)] {
    // Named copies: a lambda cannot capture structured bindings before C++20's rules reached clang 16
    // (the sanitizer build's compiler is clang 14).
    const auto outcome = change();
    auto snapshot = readSnapshot();
    platform::MainThread::post([this, alive, action, slug = outcome.first, stored = outcome.second,
                                snapshot = std::move(snapshot)]() mutable {
      if (!alive.isAlive()) return;
      apply(std::move(snapshot));
      emit edited(action, QString::fromStdString(slug), stored);
    });
  });
}

void CategoryManager::add(const QString& name) {
  edit(QStringLiteral("add"), [name = name.toStdString()] {
    const auto added = addCategory(name);
    return std::pair{added ? added->slug : std::string(), added.has_value()};
  });
}

void CategoryManager::rename(const QString& slug, const QString& name) {
  edit(QStringLiteral("rename"), [slug = slug.toStdString(), name = name.toStdString()] {
    return std::pair{slug, renameCategory(slug, name)};
  });
}

void CategoryManager::remove(const QString& slug) {
  edit(QStringLiteral("remove"), [slug = slug.toStdString()] { return std::pair{slug, removeCategory(slug)}; });
}

void CategoryManager::setFolderRetention(const QString& slug, bool moveAudioToTrash, bool moveTranscriptToTrash) {
  edit(QStringLiteral("folderRetention"), [slug = slug.toStdString(), moveAudioToTrash, moveTranscriptToTrash] {
    return std::pair{slug, setRetentionPolicy(StorageRetentionPolicy{moveAudioToTrash, moveTranscriptToTrash}, slug)};
  });
}

void CategoryManager::clearFolderRetention(const QString& slug) {
  edit(QStringLiteral("folderRetention"),
       [slug = slug.toStdString()] { return std::pair{slug, setRetentionPolicy(std::nullopt, slug)}; });
}

void CategoryManager::setDefaultRetention(bool moveAudioToTrash, bool moveTranscriptToTrash) {
  edit(QStringLiteral("defaultRetention"), [moveAudioToTrash, moveTranscriptToTrash] {
    return std::pair{std::string(),
                     setDefaultRetentionPolicy(StorageRetentionPolicy{moveAudioToTrash, moveTranscriptToTrash})};
  });
}

void CategoryManager::activate(const QString& slug) {
  platform::ThreadChecks::assertMainThread("CategoryManager::activate");
  edit(QStringLiteral("activate"), [slug = slug.toStdString()] {
    const std::string normalized = RecordingCategory::normalizedSlug(slug);
    return std::pair{normalized, setActiveCategorySlug(normalized)};
  });
}

std::string CategoryManager::folderLimitNotice(std::size_t storedCount, std::size_t listedCount) {
  if (storedCount <= listedCount) return {};
  return "Only " + grouped(listedCount) + " of the " + grouped(storedCount) +
         " folders in settings.json are listed. The others are kept in the file.";
}

std::optional<CategoryManager::Snapshot> CategoryManager::readSnapshot() {
  std::shared_ptr<const Json> read;
  try {
    read = SettingsFile::shared();
  } catch (const SettingsError& damage) {
    // The folders shown stay as they were rather than turning into the defaults of an empty file.
    categoryLog().error("Could not reload the recording folders: " + damage.description());
    return std::nullopt;
  }
  // One reading of the file for every field, so they always agree with each other; of the folders
  // only those listed are made, the active one among them.
  const Json& settings = *read;
  Snapshot snapshot;
  const auto active = RecordingCategory::storedActive(settings);
  auto listing = RecordingCategory::listing(settings, folderLimit, active ? std::string_view(active->slug) : "");
  snapshot.storedCount = listing.storedCount;
  snapshot.active = active.value_or(RecordingCategory::mainFolder());
  snapshot.policy = defaultPolicy(settings);
  if (snapshot.storedCount > folderLimit) {
    // Told at each reading: the file is read again only when it may have changed.
    categoryLog().warning("settings.json lists " + std::to_string(snapshot.storedCount) + " folders; the first " +
                          std::to_string(folderLimit) + " are listed and the others are left in the file");
  }
  snapshot.categories = std::move(listing.folders);
  return snapshot;
}

void CategoryManager::reload() {
  platform::ThreadChecks::assertMainThread("CategoryManager::reload");
  edits_.async([this, alive = lifeline_.ref()] {
    auto snapshot = readSnapshot();
    platform::MainThread::post([this, alive, snapshot = std::move(snapshot)]() mutable {
      if (alive.isAlive()) apply(std::move(snapshot));
    });
  });
}

void CategoryManager::apply(std::optional<Snapshot> snapshot) {
  if (!snapshot) {
    emit reloaded();
    return;
  }
  const std::string noticeBefore = folderLimitNotice(storedFolderCount_, categories_.size());
  const std::string& activeSlug = snapshot->active.slug;
  const bool slugChanged = activeSlug != activeCategorySlug_;
  const bool activeChanged = snapshot->active != activeCategory_;
  const bool listChanged = snapshot->categories != categories_;
  const bool policyChanged = snapshot->policy != defaultRetentionPolicy_;
  if (slugChanged) activeCategorySlug_ = activeSlug;
  if (activeChanged) activeCategory_ = snapshot->active;
  storedFolderCount_ = snapshot->storedCount;
  if (listChanged) {
    categories_ = std::move(snapshot->categories);
    std::vector<KeyedListModel::Row> rows;
    for (const auto& category : categories_) {
      const QString slug = QString::fromStdString(category.slug);
      rows.push_back({slug,
                      {slug, QString::fromStdString(category.name),
                       category.retentionPolicy ? QVariant(policyForView(*category.retentionPolicy)) : QVariant()}});
    }
    categoriesModel_.setRows(std::move(rows));
  }
  if (policyChanged) defaultRetentionPolicy_ = snapshot->policy;
  if (slugChanged) emit activeCategorySlugChanged();
  if (listChanged) emit categoriesChanged();
  if (policyChanged) emit defaultRetentionPolicyChanged();
  if (activeChanged) emit activeCategoryChanged();
  if (folderLimitNotice(storedFolderCount_, categories_.size()) != noticeBefore) emit folderLimitNoticeChanged();
  emit reloaded();
}

RecordingCategory CategoryManager::storedActiveCategory(const std::vector<RecordingCategory>& categories) {
  return activeAmong(*SettingsFile::shared(), categories);
}

RecordingCategory CategoryManager::activeFolder() {
  try {
    return RecordingCategory::storedActive(*SettingsFile::shared()).value_or(RecordingCategory::mainFolder());
  } catch (const std::exception&) {
    // An unreadable file names no folder: the main folder is the active one.
    return RecordingCategory::mainFolder();
  }
}

StorageRetentionPolicy CategoryManager::storedDefaultRetentionPolicy() {
  return defaultPolicy(*SettingsFile::shared());
}

std::string CategoryManager::relativeSessionPath(const fs::path& sessionFolder, const fs::path& dataDirectory) {
  if (auto relative = SessionPath::relative(sessionFolder, dataDirectory)) return *relative;
  std::vector<std::string> pieces = SessionPath::pieces(sessionFolder.lexically_normal().string());
  if (pieces.size() > 5) pieces.erase(pieces.begin(), pieces.end() - 5);
  return Text::join(pieces, "/");
}

std::optional<RecordingCategory> CategoryManager::category(const fs::path& sessionFolder,
                                                          const fs::path& dataDirectory) {
  const auto settings = SettingsFile::shared();
  auto folder = RecordingCategory::forSessionPath(relativeSessionPath(sessionFolder, dataDirectory), *settings);
  if (!folder || folder->slug.empty()) return std::nullopt;
  return folder;
}

std::string CategoryManager::categorySlug(const fs::path& sessionFolder, const fs::path& dataDirectory) {
  return RecordingCategory::slugForSessionPath(relativeSessionPath(sessionFolder, dataDirectory));
}

StorageRetentionPolicy CategoryManager::retentionPolicy(const fs::path& sessionFolder,
                                                        const fs::path& dataDirectory) {
  const auto settings = SettingsFile::shared();
  const StorageRetentionPolicy fallback = defaultPolicy(*settings);
  const auto folder = RecordingCategory::forSessionPath(relativeSessionPath(sessionFolder, dataDirectory), *settings);
  if (!folder || folder->slug.empty()) return fallback;
  return folder->retentionPolicy.value_or(fallback);
}

std::optional<fs::path> CategoryManager::destinationFolder(const fs::path& sessionFolder,
                                                           std::string_view categorySlug,
                                                           const fs::path& dataDirectory) {
  const std::string slug = RecordingCategory::normalizedSlug(categorySlug);
  if (slug == RecordingCategory::legacySlug) return std::nullopt;
  const std::vector<std::string> pieces = SessionPath::pieces(SessionPath::standardized(sessionFolder));
  if (pieces.size() < 4) return std::nullopt;
  const std::string& year = pieces[pieces.size() - 4];
  const std::string& month = pieces[pieces.size() - 3];
  const std::string& day = pieces[pieces.size() - 2];
  const std::string& time = pieces[pieces.size() - 1];
  if (!SessionPath::isYear(year) || Text::graphemeCount(month) != 2 || Text::graphemeCount(day) != 2) {
    return std::nullopt;
  }
  const fs::path root = slug.empty() ? dataDirectory : dataDirectory / slug;
  return root / year / month / day / time;
}

fs::path CategoryManager::uniqueDestination(const fs::path& wanted) {
  const auto isFree = [](const fs::path& path) {
    std::error_code error;
    return !fs::exists(fs::symlink_status(path, error));
  };
  if (isFree(wanted)) return wanted;
  const fs::path parent = wanted.parent_path();
  const std::string name = wanted.filename().string();
  for (int n = 2; n <= 99; ++n) {
    fs::path candidate = parent / (name + "-" + std::to_string(n));
    if (isFree(candidate)) return candidate;
  }
  return parent / (name + "-" + platform::TempDir::uuid().substr(0, 8));
}

std::optional<RecordingCategory> CategoryManager::addCategory(std::string_view name) {
  const std::string trimmed = Text::trim(name);
  const auto slug = usableSlug(trimmed);
  if (!slug) return std::nullopt;
  std::optional<RecordingCategory> added;
  const bool written = updateIgnoringFailure([&](Json& settings) {
    added.reset();
    std::vector<RecordingCategory> list = RecordingCategory::categories(settings);
    if (std::any_of(list.begin(), list.end(), [&](const RecordingCategory& c) { return c.slug == *slug; }))
      return;
    RecordingCategory category{*slug, trimmed, std::nullopt};
    list.push_back(category);
    std::stable_sort(list.begin(), list.end(), [](const RecordingCategory& a, const RecordingCategory& b) {
      return Text::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
    });
    settings[categoriesKey] = RecordingCategory::encodedCategories(list);
    settings[activeCategoryKey] = *slug;
    added = std::move(category);
  });
  return written ? added : std::nullopt;
}

bool CategoryManager::renameCategory(std::string_view slug, std::string_view name) {
  const auto target = usableSlug(slug);
  const std::string trimmed = Text::trim(name);
  if (!target || trimmed.empty()) return true;
  return updateIgnoringFailure([&](Json& settings) {
    std::vector<RecordingCategory> list = RecordingCategory::categories(settings);
    for (auto& category : list) {
      if (category.slug != *target) continue;
      category.name = trimmed;
      settings[categoriesKey] = RecordingCategory::encodedCategories(list);
      return;
    }
  });
}

bool CategoryManager::removeCategory(std::string_view slug) {
  const auto target = usableSlug(slug);
  if (!target) return true;
  return updateIgnoringFailure([&](Json& settings) {
    std::vector<RecordingCategory> list = RecordingCategory::categories(settings);
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const RecordingCategory& c) { return c.slug == *target; });
    if (found == list.end()) return;
    const auto active = RecordingCategory::storedActiveSlug(settings, list);
    list.erase(found);
    settings[categoriesKey] = RecordingCategory::encodedCategories(list);
    if (active == *target) {
      if (list.empty()) {
        settings.erase(std::string(activeCategoryKey));
      } else {
        settings[activeCategoryKey] = list.front().slug;
      }
    }
  });
}

bool CategoryManager::setRetentionPolicy(const std::optional<StorageRetentionPolicy>& policy,
                                         std::string_view slug) {
  const auto target = usableSlug(slug);
  if (!target) return true;
  return updateIgnoringFailure([&](Json& settings) {
    std::vector<RecordingCategory> list = RecordingCategory::categories(settings);
    for (auto& category : list) {
      if (category.slug != *target) continue;
      category.retentionPolicy = policy;
      settings[categoriesKey] = RecordingCategory::encodedCategories(list);
      return;
    }
  });
}

bool CategoryManager::setDefaultRetentionPolicy(const StorageRetentionPolicy& policy) {
  return updateIgnoringFailure([&](Json& settings) { settings[retentionPolicyKey] = policy.toJson(); });
}

bool CategoryManager::setActiveCategorySlug(std::string_view slug) {
  if (slug == RecordingCategory::legacySlug) return true;
  const std::string wanted(slug);
  return updateIgnoringFailure([&](Json& settings) {
    const std::vector<RecordingCategory> list = RecordingCategory::categories(settings);
    if (wanted.empty()) {
      settings.erase(std::string(activeCategoryKey));
    } else if (std::any_of(list.begin(), list.end(),
                           [&](const RecordingCategory& c) { return c.slug == wanted; })) {
      settings[activeCategoryKey] = wanted;
    } else {
      return;
    }
    settings[categoriesKey] = RecordingCategory::encodedCategories(list);
  });
}

std::filesystem::path CategoryManager::newRecordingFolder(const fs::path& dataDirectory) {
  try {
    normalizeStoredCategories();
  } catch (const Error&) {
    // The folder list stays as it is; the recording goes on.
  }
  SettingsFile::migrateAppFilesToApplicationSupport();
  const auto active = RecordingCategory::storedActive(*SettingsFile::shared()).value_or(RecordingCategory::mainFolder());
  const std::string slug = RecordingCategory::normalizedSlug(active.slug);
  return slug.empty() ? dataDirectory : dataDirectory / slug;
}

void CategoryManager::normalizeStoredCategories() {
  // Looked at first as it is read: a launch and a start find the list clean, and a file of many
  // folders is neither copied nor rewritten for that.
  if (!needsNormalizing(*SettingsFile::shared())) return;
  SettingsFile::update([](Json& settings) {
    const std::vector<RecordingCategory> list = RecordingCategory::categories(settings);
    settings[categoriesKey] = RecordingCategory::encodedCategories(list);
    const auto stored = settings.find(activeCategoryKey);
    if (stored == settings.end() || !stored->is_string()) return;
    if (RecordingCategory::normalizedSlug(stored->get<std::string>()).empty()) {
      settings.erase(std::string(activeCategoryKey));
    } else if (RecordingCategory::storedActiveSlug(settings, list)) {
      // A stored spelling such as "Client-Work" that names a folder is left as written.
    } else if (list.empty()) {
      settings.erase(std::string(activeCategoryKey));
    } else {
      settings[activeCategoryKey] = list.front().slug;
    }
  });
}

QVariantMap CategoryManager::defaultRetentionPolicyForView() const {
  return policyForView(defaultRetentionPolicy_);
}

QVariantMap CategoryManager::activeCategoryForView() const {
  return categoryForView(activeCategory());
}

}  // namespace murmelvane::app
