// The recording folders: the published snapshot of the folder list, the active folder and the
// default retention policy for the views, and the operations that read and change them in settings.json.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/kit/KeyedListModel.h"
#include "core/session/RecordingCategory.h"
#include "core/session/StorageRetentionPolicy.h"
#include "platform/Json.h"
#include "platform/Lifeline.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

// The instance and its published state belong to the main thread; the published fields change only
// when a reload ends. settings.json is read on the manager's own queue, never on the main thread, so
// a reload ends later, in `reloaded`. The static operations keep no state and may run on any thread: they meet only in
// settings.json, whose reads and read-modify-writes the settings lock serialises. Each change is one
// read-modify-write; a failed write is dropped (the next reload shows what is on disk), and callers
// reload the engine's manager afterwards. The views' edits (the invokable ones) do so themselves:
// each runs on the manager's own queue, in the order asked, and ends in a reload and `edited`.
class CategoryManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(KeyedListModel* categories READ categoriesModel CONSTANT)
  Q_PROPERTY(QString activeCategorySlug READ activeCategorySlugForView NOTIFY activeCategorySlugChanged)
  Q_PROPERTY(QVariantMap defaultRetentionPolicy READ defaultRetentionPolicyForView NOTIFY
                 defaultRetentionPolicyChanged)
  Q_PROPERTY(QVariantMap activeCategory READ activeCategoryForView NOTIFY activeCategoryChanged)
  // Empty, or the sentence that tells how many of the stored folders are left out of the list.
  Q_PROPERTY(QString folderLimitNotice READ folderLimitNoticeForView NOTIFY folderLimitNoticeChanged)

 public:
  // The most folders the published list holds. Every view offers them in a menu or a list, where a
  // person picks one by eye: a thousand is far past what anyone keeps or scrolls through, and it
  // keeps each reload's work on the main thread (the list models' diffs, the menus) small however
  // large a damaged or generated settings.json grows. The file keeps every folder; only the list
  // the views show stops here, the active folder always in it.
  static constexpr std::size_t folderLimit = 1000;

  // Starts empty (no folders, the main folder active, keep-everything default) until the first
  // reload has ended.
  explicit CategoryManager(QObject* parent = nullptr);
  // Waits for the edits already asked for (their outcomes are no longer told).
  ~CategoryManager() override;

  // The stored folders in stored order, at most folderLimit of them (and the active one when it
  // lies beyond).
  const std::vector<RecordingCategory>& categories() const { return categories_; }
  const std::string& activeCategorySlug() const { return activeCategorySlug_; }
  const StorageRetentionPolicy& defaultRetentionPolicy() const { return defaultRetentionPolicy_; }
  // The stored folder whose slug is the active slug, else the main folder.
  RecordingCategory activeCategory() const { return activeCategory_; }
  // How many folders settings.json lists, and how many of them the published list leaves out.
  std::size_t storedFolderCount() const { return storedFolderCount_; }
  std::size_t omittedFolderCount() const {
    return storedFolderCount_ > categories_.size() ? storedFolderCount_ - categories_.size() : 0;
  }
  // "" while nothing is left out.
  static std::string folderLimitNotice(std::size_t storedCount, std::size_t listedCount);

  // Re-reads settings.json (on the queue, after the edits asked before it) into the published fields;
  // each is assigned, and announced, only when its value changed; then `reloaded`. A file that
  // cannot be read leaves them as they were.
  Q_INVOKABLE void reload();

  // The views' edits; each ends in `edited` with the action's name ("add", "rename", "remove",
  // "folderRetention", "defaultRetention", "activate"), the folder's slug (the new one for "add",
  // "" when the name was refused) and whether settings.json took the change.
  Q_INVOKABLE void add(const QString& name);
  Q_INVOKABLE void rename(const QString& slug, const QString& name);
  Q_INVOKABLE void remove(const QString& slug);
  // The folder's own policy; `clearFolderRetention` makes it follow the default again.
  Q_INVOKABLE void setFolderRetention(const QString& slug, bool moveAudioToTrash, bool moveTranscriptToTrash);
  Q_INVOKABLE void clearFolderRetention(const QString& slug);
  Q_INVOKABLE void setDefaultRetention(bool moveAudioToTrash, bool moveTranscriptToTrash);
  // "" makes the main folder active.
  Q_INVOKABLE void activate(const QString& slug);

  // Reading.
  static std::string normalizedSlug(std::string_view text) { return RecordingCategory::normalizedSlug(text); }
  static std::string displayName(std::string_view slug) { return RecordingCategory::displayName(slug); }
  static std::vector<RecordingCategory> categories(const platform::Json& settings) {
    return RecordingCategory::categories(settings);
  }
  static platform::Json encodedCategories(const std::vector<RecordingCategory>& categories) {
    return RecordingCategory::encodedCategories(categories);
  }
  // The active folder among `categories`, as settings.json names it; the main folder when none.
  static RecordingCategory storedActiveCategory(const std::vector<RecordingCategory>& categories);
  // The active folder as settings.json names it now, for the workers that file a session under it;
  // the main folder when the file cannot be read (a recording is never held up by it).
  static RecordingCategory activeFolder();
  // The stored default; both flags false when absent or unreadable.
  static StorageRetentionPolicy storedDefaultRetentionPolicy();
  // The session folder's path below `dataDirectory` ("" for the data directory itself); for a
  // folder outside it, its last five path components.
  static std::string relativeSessionPath(const std::filesystem::path& sessionFolder,
                                         const std::filesystem::path& dataDirectory);
  // The folder of `dataDirectory` a session lies in, or nullopt for the main folder's date tree. A
  // directory that is not in the list still groups its sessions (slug = the directory name).
  static std::optional<RecordingCategory> category(const std::filesystem::path& sessionFolder,
                                                   const std::filesystem::path& dataDirectory);
  // The slug of that folder ("" for the main folder's date tree), settings.json left unread.
  static std::string categorySlug(const std::filesystem::path& sessionFolder,
                                  const std::filesystem::path& dataDirectory);
  // The folder's own policy when it has one, else the default.
  static StorageRetentionPolicy retentionPolicy(const std::filesystem::path& sessionFolder,
                                                const std::filesystem::path& dataDirectory);
  // Where a session folder ending in YYYY/MM/DD/<time> goes in another folder ("" = main folder) of
  // `dataDirectory`; nullopt for "legacy" or a folder path of another shape.
  static std::optional<std::filesystem::path> destinationFolder(const std::filesystem::path& sessionFolder,
                                                                std::string_view categorySlug,
                                                                const std::filesystem::path& dataDirectory);
  // `wanted` when free, else "<name>-2" … "<name>-99", else "<name>-" and 8 random hex digits.
  static std::filesystem::path uniqueDestination(const std::filesystem::path& wanted);

  // Changing.
  // Adds a folder (sorted by name) and makes it active; nullopt when the name gives no usable slug,
  // the folder exists, or the write failed.
  static std::optional<RecordingCategory> addCategory(std::string_view name);
  // The others give false when settings.json could not be rewritten (an unknown folder or a
  // refused name changes nothing and gives true).
  static bool renameCategory(std::string_view slug, std::string_view name);
  static bool removeCategory(std::string_view slug);
  // nullopt clears the folder's own policy.
  static bool setRetentionPolicy(const std::optional<StorageRetentionPolicy>& policy, std::string_view slug);
  static bool setDefaultRetentionPolicy(const StorageRetentionPolicy& policy);
  // An empty slug makes the main folder active; callers pass a normalised slug.
  static bool setActiveCategorySlug(std::string_view slug);
  // Rewrites the stored list in cleaned form and repairs "activeCategory". Throws
  // murmelvane::Error (SettingsError) when settings.json cannot be rewritten.
  static void normalizeStoredCategories();
  // Where a new recording's session folder goes: `dataDirectory`, or the active folder's own folder
  // in it. Brings the stored folder list and an older version's files into shape first; a failure
  // there leaves them as they are and the recording goes on.
  static std::filesystem::path newRecordingFolder(const std::filesystem::path& dataDirectory);

 signals:
  void categoriesChanged();
  void activeCategorySlugChanged();
  void defaultRetentionPolicyChanged();
  void activeCategoryChanged();
  void folderLimitNoticeChanged();
  void edited(const QString& action, const QString& slug, bool stored);
  // A reload (the edits' own included) has ended, its changes announced.
  void reloaded();

 private:
  // Runs `change` on the edit queue, then reloads and tells its outcome on the main thread.
  void edit(const QString& action, std::function<std::pair<std::string, bool>()> change);
  // What one reading of the file publishes, parsed and cut to the limit off the main thread.
  struct Snapshot {
    std::vector<RecordingCategory> categories;
    std::size_t storedCount = 0;
    RecordingCategory active;
    StorageRetentionPolicy policy;
  };
  // On the queue: the file as it is now; nullopt when it cannot be read.
  static std::optional<Snapshot> readSnapshot();
  // On the main thread: publishes what a snapshot holds.
  void apply(std::optional<Snapshot> snapshot);

  KeyedListModel* categoriesModel() { return &categoriesModel_; }
  QString activeCategorySlugForView() const { return QString::fromStdString(activeCategorySlug_); }
  QVariantMap defaultRetentionPolicyForView() const;
  QVariantMap activeCategoryForView() const;
  QString folderLimitNoticeForView() const {
    return QString::fromStdString(folderLimitNotice(storedFolderCount_, categories_.size()));
  }

  std::vector<RecordingCategory> categories_;
  std::size_t storedFolderCount_ = 0;
  RecordingCategory activeCategory_ = RecordingCategory::mainFolder();
  // The folders as the views list them: slug, name and the folder's own policy when it has one.
  KeyedListModel categoriesModel_{{"slug", "name", "retentionPolicy"}};
  std::string activeCategorySlug_;
  StorageRetentionPolicy defaultRetentionPolicy_;
  // Gone when the manager is: an outcome posted after that is dropped.
  platform::Lifeline lifeline_;
  // Last, so it is joined first, while the rest is still there.
  platform::SerialQueue edits_{"murmelvane.categories.edits"};
};

}  // namespace murmelvane::app
