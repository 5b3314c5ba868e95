// The Storage page's model over the folder manager.
#include "app/settings/StorageSettingsModel.h"

#include <algorithm>

#include "app/categories/CategoryManager.h"
#include "app/state/DataLocation.h"
#include "app/state/UiContext.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The date tree below a folder, as the path lines show it.
constexpr const char* dateSuffix = "/YYYY/MM/DD";

const StorageRetentionPolicy keepEverythingPolicy{false, false};
const StorageRetentionPolicy recapAndMetadataOnlyPolicy{true, true};

}  // namespace

StorageSettingsModel::StorageSettingsModel(UiContext* context, QObject* parent)
    : StorageSettingsModel(*context->categories(), context->dataLocation(), parent) {}

StorageSettingsModel::StorageSettingsModel(CategoryManager& categories, DataLocation* dataLocation, QObject* parent)
    : QObject(parent), categories_(categories), dataLocation_(dataLocation) {
  if (dataLocation_) connect(dataLocation_, &DataLocation::pathChanged, this, [this] { changes_.publish(); });
  connect(&categories_, &CategoryManager::reloaded, this, [this] {
    if (refillRenameOnReload_) {
      refillRenameOnReload_ = false;
      // The editor stays open on its slug; the field shows that folder's name as it is now.
      if (!selectedCategoryForEditing_.isEmpty()) {
        const auto folder = shownFolder(selectedCategoryForEditing_.toStdString());
        renameCategoryName_ = folder ? qt(folder->name) : QString();
      }
    }
    rebuild();
  });
  connect(&categories_, &CategoryManager::edited, this,
          [this](const QString& action, const QString& slug, bool) { editEnded(action, slug); });
  rebuild();
  changes_.settle();
}

// MARK: Reading

QString StorageSettingsModel::folderLimitNotice() const {
  return qt(CategoryManager::folderLimitNotice(categories_.storedFolderCount(), categories_.categories().size()));
}

StorageRetentionPolicy StorageSettingsModel::shownDefault() const {
  return pendingDefault_.value_or(categories_.defaultRetentionPolicy());
}

std::optional<RecordingCategory> StorageSettingsModel::shownFolder(const std::string& slug) const {
  for (const auto& category : categories_.categories()) {
    if (category.slug != slug) continue;
    RecordingCategory shown = category;
    if (const auto pending = pendingFolders_.find(slug); pending != pendingFolders_.end())
      shown.retentionPolicy = pending->second.policy;
    return shown;
  }
  return std::nullopt;
}

StorageRetentionPolicy StorageSettingsModel::effectiveRetentionPolicy(
    const std::vector<RecordingCategory>& categories, const RecordingCategory& row,
    const StorageRetentionPolicy& defaultPolicy) {
  const auto listed = std::find_if(categories.begin(), categories.end(),
                                   [&row](const RecordingCategory& category) { return category.slug == row.slug; });
  if (listed != categories.end() && listed->retentionPolicy) return *listed->retentionPolicy;
  if (row.retentionPolicy) return *row.retentionPolicy;
  return defaultPolicy;
}

StorageRetentionPolicy StorageSettingsModel::effectiveRetentionPolicy(const QString& slug) const {
  const auto row = shownFolder(slug.toStdString());
  if (!row) return shownDefault();
  // The shown row (its pending choice applied) stands first: the next switch builds on it.
  if (row->retentionPolicy) return *row->retentionPolicy;
  return effectiveRetentionPolicy(categories_.categories(), *row, shownDefault());
}

QString StorageSettingsModel::mainFolderPathText() const { return dataDirectoryPath() + dateSuffix; }

bool StorageSettingsModel::mainFolderActive() const { return categories_.activeCategorySlug().empty(); }

bool StorageSettingsModel::canAddFolder() const {
  return !CategoryManager::normalizedSlug(newCategoryName_.toStdString()).empty();
}

bool StorageSettingsModel::canSaveRename() const {
  return !platform::Text::trim(renameCategoryName_.toStdString()).empty();
}

void StorageSettingsModel::rebuild() {
  const StorageRetentionPolicy defaultPolicy = shownDefault();
  const QString defaultKept = qt(defaultPolicy.keptItemsDescription());
  std::vector<KeyedListModel::Row> rows;
  for (const auto& listed : categories_.categories()) {
    const RecordingCategory folder = *shownFolder(listed.slug);
    const QString slug = qt(folder.slug);
    const QString name = qt(folder.name);
    const bool inherits = !folder.retentionPolicy.has_value();
    const StorageRetentionPolicy shown = folder.retentionPolicy.value_or(defaultPolicy);
    rows.push_back(
        {slug,
         {slug, name, slug + dateSuffix, folder.slug == categories_.activeCategorySlug(), inherits,
          inherits ? "Default: " + defaultKept : "Keep: " + qt(shown.keptItemsDescription()),
          (inherits ? QStringLiteral("Uses default. ") : QString()) + qt(shown.summary()),
          "Use default - Keep: " + defaultKept, !shown.moveAudioToTrashAfterRecap,
          !shown.moveTranscriptToTrashAfterRecap, slug == selectedCategoryForEditing_, "Rename " + name,
          "Remove " + name}});
  }
  folders_.setRows(std::move(rows));
  changes_.publish();
}

void StorageSettingsModel::asked() {
  ++pendingEdits_;
  changes_.publish();
}

// MARK: The after-recap default

void StorageSettingsModel::setKeepAudio(bool keep) {
  StorageRetentionPolicy policy = shownDefault();
  policy.moveAudioToTrashAfterRecap = !keep;
  setDefault(policy);
}

void StorageSettingsModel::setKeepTranscript(bool keep) {
  StorageRetentionPolicy policy = shownDefault();
  policy.moveTranscriptToTrashAfterRecap = !keep;
  setDefault(policy);
}

void StorageSettingsModel::setDefault(const StorageRetentionPolicy& policy) {
  pendingDefault_ = policy;
  ++pendingDefaultEdits_;
  asked();
  categories_.setDefaultRetention(policy.moveAudioToTrashAfterRecap, policy.moveTranscriptToTrashAfterRecap);
  rebuild();
}

// MARK: Folders

QString StorageSettingsModel::dataDirectoryPath() const {
  return dataLocation_ && dataLocation_->path() ? qt(dataLocation_->path()->string()) : QString();
}

void StorageSettingsModel::setNewCategoryName(const QString& name) {
  if (name == newCategoryName_) return;
  newCategoryName_ = name;
  changes_.publish();
}

void StorageSettingsModel::setRenameCategoryName(const QString& name) {
  if (name == renameCategoryName_) return;
  renameCategoryName_ = name;
  changes_.publish();
}

void StorageSettingsModel::pageShown() {
  refillRenameOnReload_ = true;
  categories_.reload();
}

void StorageSettingsModel::addFolder() {
  // The manager refuses a name without a slug, "legacy" and a slug already taken; the field is
  // emptied whatever it decides.
  asked();
  categories_.add(newCategoryName_);
  newCategoryName_.clear();
  closeRenameEditor();
}

void StorageSettingsModel::beginRename(const QString& slug) {
  const auto folder = shownFolder(slug.toStdString());
  if (!folder) return;
  selectedCategoryForEditing_ = slug;
  renameCategoryName_ = qt(folder->name);
  rebuild();
}

void StorageSettingsModel::commitRename() {
  if (selectedCategoryForEditing_.isEmpty()) return;
  // A blank name is ignored by the manager: the folder keeps its name and the editor closes.
  asked();
  categories_.rename(selectedCategoryForEditing_, renameCategoryName_);
  closeRenameEditor();
}

void StorageSettingsModel::cancelRename() { closeRenameEditor(); }

void StorageSettingsModel::closeRenameEditor() {
  selectedCategoryForEditing_.clear();
  renameCategoryName_.clear();
  rebuild();
}

void StorageSettingsModel::removeFolder(const QString& slug) {
  asked();
  categories_.remove(slug);
  if (selectedCategoryForEditing_ == slug) closeRenameEditor();
}

void StorageSettingsModel::makeFolderActive(const QString& slug) {
  asked();
  categories_.activate(QString::fromStdString(CategoryManager::normalizedSlug(slug.toStdString())));
}

void StorageSettingsModel::setFolderPolicy(const QString& slug, const std::optional<StorageRetentionPolicy>& policy) {
  const std::string key = CategoryManager::normalizedSlug(slug.toStdString());
  if (!shownFolder(key)) return;
  auto& pending = pendingFolders_[key];
  pending.policy = policy;
  ++pending.edits;
  asked();
  if (policy) {
    categories_.setFolderRetention(qt(key), policy->moveAudioToTrashAfterRecap, policy->moveTranscriptToTrashAfterRecap);
  } else {
    categories_.clearFolderRetention(qt(key));
  }
  rebuild();
}

void StorageSettingsModel::useDefaultRetention(const QString& slug) { setFolderPolicy(slug, std::nullopt); }

void StorageSettingsModel::keepEverything(const QString& slug) { setFolderPolicy(slug, keepEverythingPolicy); }

void StorageSettingsModel::keepRecapAndMetadataOnly(const QString& slug) {
  setFolderPolicy(slug, recapAndMetadataOnlyPolicy);
}

void StorageSettingsModel::setFolderKeeps(const QString& slug, bool transcript, bool keep) {
  StorageRetentionPolicy policy = effectiveRetentionPolicy(slug);
  if (transcript) {
    policy.moveTranscriptToTrashAfterRecap = !keep;
  } else {
    policy.moveAudioToTrashAfterRecap = !keep;
  }
  setFolderPolicy(slug, policy);
}

void StorageSettingsModel::editEnded(const QString& action, const QString& slug) {
  // Only the edits this page asked for are counted; another view's edits also end here.
  if (action == "defaultRetention" && pendingDefaultEdits_ > 0 && --pendingDefaultEdits_ == 0) pendingDefault_.reset();
  if (action == "folderRetention") {
    if (const auto pending = pendingFolders_.find(slug.toStdString());
        pending != pendingFolders_.end() && --pending->second.edits <= 0)
      pendingFolders_.erase(pending);
  }
  if (pendingEdits_ > 0) --pendingEdits_;
  rebuild();
}

}  // namespace murmelvane::app
