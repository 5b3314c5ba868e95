// The Storage page: what stays after a recap (the two switches of the global cleanup default) and
// the recording folders (the main folder, one row per folder with its cleanup menu, the rename
// editor and the row that adds a folder), over the engine's folder manager.
//
// Threading: a QObject of the main thread. The manager changes settings.json on its own queue; a
// switch shows its new position until the manager's edit has ended, then what the file holds.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "core/session/RecordingCategory.h"
#include "core/session/StorageRetentionPolicy.h"

namespace murmelvane::app {

class CategoryManager;
class DataLocation;
class UiContext;

class StorageSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // The global default, as keeping: each is on when its move flag is off.
  Q_PROPERTY(bool keepAudio READ keepAudio WRITE setKeepAudio NOTIFY keepAudioChanged FINAL)
  Q_PROPERTY(bool keepTranscript READ keepTranscript WRITE setKeepTranscript NOTIFY keepTranscriptChanged FINAL)
  // The data folder, the engine's data location's; the main folder's path line follows it.
  Q_PROPERTY(QString dataDirectoryPath READ dataDirectoryPath NOTIFY dataDirectoryPathChanged FINAL)
  Q_PROPERTY(QString mainFolderPathText READ mainFolderPathText NOTIFY dataDirectoryPathChanged FINAL)
  // The main folder is where new recordings go (no folder is active); else its row offers "Use".
  Q_PROPERTY(bool mainFolderActive READ mainFolderActive NOTIFY mainFolderActiveChanged FINAL)
  // The folder rows, keyed by slug; roles "slug", "name", "pathText", "isActive", "inheritsDefault",
  // "cleanupLabel", "cleanupToolTip", "useDefaultTitle", "keepAudio", "keepTranscript", "isEditing",
  // "renameToolTip", "removeToolTip".
  Q_PROPERTY(murmelvane::app::KeyedListModel* folders READ folders CONSTANT FINAL)
  // Empty, or why some folders of settings.json are not among the rows.
  Q_PROPERTY(QString folderLimitNotice READ folderLimitNotice NOTIFY folderLimitNoticeChanged FINAL)
  Q_PROPERTY(QString newCategoryName READ newCategoryName WRITE setNewCategoryName NOTIFY newCategoryNameChanged FINAL)
  // Whether the new name gives a slug ("Add" is enabled; Return in the field adds all the same).
  Q_PROPERTY(bool canAddFolder READ canAddFolder NOTIFY canAddFolderChanged FINAL)
  // The slug of the folder whose rename editor is open, "" when none is.
  Q_PROPERTY(QString selectedCategoryForEditing READ selectedCategoryForEditing NOTIFY
                 selectedCategoryForEditingChanged FINAL)
  Q_PROPERTY(QString renameCategoryName READ renameCategoryName WRITE setRenameCategoryName NOTIFY
                 renameCategoryNameChanged FINAL)
  Q_PROPERTY(bool canSaveRename READ canSaveRename NOTIFY canSaveRenameChanged FINAL)
  // Edits asked of the folder manager that have not ended yet.
  Q_PROPERTY(int pendingEdits READ pendingEdits NOTIFY pendingEditsChanged FINAL)

 public:
  // Over the engine's folder manager and data location.
  Q_INVOKABLE explicit StorageSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  // Without a data location the data folder shows empty.
  explicit StorageSettingsModel(CategoryManager& categories, DataLocation* dataLocation = nullptr,
                                QObject* parent = nullptr);

  QString folderLimitNotice() const;
  bool keepAudio() const { return !shownDefault().moveAudioToTrashAfterRecap; }
  bool keepTranscript() const { return !shownDefault().moveTranscriptToTrashAfterRecap; }
  void setKeepAudio(bool keep);
  void setKeepTranscript(bool keep);

  QString dataDirectoryPath() const;
  QString mainFolderPathText() const;
  bool mainFolderActive() const;
  KeyedListModel* folders() { return &folders_; }

  QString newCategoryName() const { return newCategoryName_; }
  void setNewCategoryName(const QString& name);
  bool canAddFolder() const;
  QString selectedCategoryForEditing() const { return selectedCategoryForEditing_; }
  QString renameCategoryName() const { return renameCategoryName_; }
  void setRenameCategoryName(const QString& name);
  bool canSaveRename() const;

  // Each time the page is shown: the folders and the default read again from settings.json; an
  // open rename editor then holds its folder's current name, or "" when that folder is gone.
  Q_INVOKABLE void pageShown();
  Q_INVOKABLE void addFolder();
  Q_INVOKABLE void beginRename(const QString& slug);
  Q_INVOKABLE void commitRename();
  Q_INVOKABLE void cancelRename();
  Q_INVOKABLE void removeFolder(const QString& slug);
  // "" makes the main folder active.
  Q_INVOKABLE void makeFolderActive(const QString& slug);
  // The cleanup menu's choices: follow the default, keep everything, keep only recap and metadata.
  Q_INVOKABLE void useDefaultRetention(const QString& slug);
  Q_INVOKABLE void keepEverything(const QString& slug);
  Q_INVOKABLE void keepRecapAndMetadataOnly(const QString& slug);
  // The menu's two switches: the folder gets an own policy, its effective one with this flag changed.
  Q_INVOKABLE void setFolderKeeps(const QString& slug, bool transcript, bool keep);

  // The policy a folder row shows: the listed folder's own policy, else the row's copy's, else the
  // default.
  static StorageRetentionPolicy effectiveRetentionPolicy(const std::vector<RecordingCategory>& categories,
                                                         const RecordingCategory& row,
                                                         const StorageRetentionPolicy& defaultPolicy);
  // The policy the folder's row shows now.
  StorageRetentionPolicy effectiveRetentionPolicy(const QString& slug) const;
  int pendingEdits() const { return pendingEdits_; }

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void keepAudioChanged();
  void keepTranscriptChanged();
  void dataDirectoryPathChanged();  // with the main folder's path line
  void mainFolderActiveChanged();
  void folderLimitNoticeChanged();
  void newCategoryNameChanged();
  void canAddFolderChanged();
  void selectedCategoryForEditingChanged();
  void renameCategoryNameChanged();
  void canSaveRenameChanged();
  void pendingEditsChanged();

 private:
  // What a row or switch shows until the manager's edit has ended: the asked-for policy (nullopt:
  // the folder follows the default), counted so that the last of several edits clears it.
  struct PendingFolderPolicy {
    std::optional<StorageRetentionPolicy> policy;
    int edits = 0;
  };
  StorageRetentionPolicy shownDefault() const;
  // The folder as it is shown (its pending policy applied); nullopt when it is not listed.
  std::optional<RecordingCategory> shownFolder(const std::string& slug) const;
  void setDefault(const StorageRetentionPolicy& policy);
  void setFolderPolicy(const QString& slug, const std::optional<StorageRetentionPolicy>& policy);
  // An edit was asked of the manager.
  void asked();
  void editEnded(const QString& action, const QString& slug);
  void closeRenameEditor();
  void rebuild();

  CategoryManager& categories_;
  DataLocation* dataLocation_;
  KeyedListModel folders_{{"slug", "name", "pathText", "isActive", "inheritsDefault", "cleanupLabel",
                           "cleanupToolTip", "useDefaultTitle", "keepAudio", "keepTranscript", "isEditing",
                           "renameToolTip", "removeToolTip"}};
  QString newCategoryName_;
  QString selectedCategoryForEditing_;
  QString renameCategoryName_;
  std::optional<StorageRetentionPolicy> pendingDefault_;
  int pendingDefaultEdits_ = 0;
  std::map<std::string, PendingFolderPolicy> pendingFolders_;
  int pendingEdits_ = 0;
  // The page was shown: the rename field is refilled once the reload has ended.
  bool refillRenameOnReload_ = false;
  PropertyChanges changes_{*this, StorageSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
