// The Cloud Sync page: the Drive folder picker's status panel with its three actions, the Drive
// Destinations card (each destination's account, path and upload policy, reconnect and remove) and
// the Folder Routing card (each recording folder local or routed, with its route menu). The page
// stores nothing of its own: it shows the engine's Drive sync state and recording folders, and every
// change goes through them; they republish and the page follows.
//
// Threading: a QObject of the main thread; the store's work runs on the Drive model's workers.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "core/drive/CloudSyncSettings.h"
#include "core/session/RecordingCategory.h"

namespace murmelvane::app {

class CategoryManager;
class CloudSyncModel;
class UiContext;

// The two cards as the stored state and the recording folders give them, free of Qt so their rules
// test as tables.
struct CloudSyncSettingsPage {
  static constexpr const char* mainFolderKey = "__main__";

  struct DestinationRow {
    std::string id;
    std::string name;
    bool isSharedDrive = false;
    std::string account;  // the connection's e-mail, or "Unknown account"
    std::string displayPath;
    std::string filesLabel;  // "Files: recap Google Doc, metadata"
    DriveUploadPolicy policy;
    std::string policyHelp;
    std::string reconnectHelp;
    std::string removeHelp;
    bool operator==(const DestinationRow&) const = default;
  };

  struct FolderRow {
    std::string key;   // the slug, or mainFolderKey for the main folder
    std::string slug;  // "" for the main folder
    std::string name;
    std::string pathPreview;
    bool isRouted = false;
    std::string destinationId;  // the routed destination's, empty when local
    std::string routeLabel;     // "Local only" or the destination's name
    std::string routeHelp;
    bool operator==(const FolderRow&) const = default;
  };

  std::vector<DestinationRow> destinations;
  std::vector<FolderRow> folders;

  static CloudSyncSettingsPage from(const CloudSyncSettings& settings, const std::vector<RecordingCategory>& folders);
};

class CloudSyncSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // The picker's status panel: no message, no panel; the buttons and the progress only while waiting.
  Q_PROPERTY(bool showsPickerStatus READ showsPickerStatus NOTIFY pickerStatusMessageChanged FINAL)
  Q_PROPERTY(QString pickerStatusMessage READ pickerStatusMessage NOTIFY pickerStatusMessageChanged FINAL)
  Q_PROPERTY(bool isWaitingForPicker READ isWaitingForPicker NOTIFY isWaitingForPickerChanged FINAL)
  // Route menus take no change while a Drive folder selection is pending.
  Q_PROPERTY(bool canChangeRoutes READ canChangeRoutes NOTIFY isWaitingForPickerChanged FINAL)
  // Rows keyed by destination id: destinationId, name, isSharedDrive, account, displayPath, filesLabel,
  // includeRecap, includeMetadata, includeTranscript, includeAudio, policyHelp, reconnectHelp,
  // removeHelp.
  Q_PROPERTY(murmelvane::app::KeyedListModel* destinations READ destinations CONSTANT FINAL)
  Q_PROPERTY(bool showsDestinationsEmptyState READ showsDestinationsEmptyState NOTIFY
                 showsDestinationsEmptyStateChanged FINAL)
  // Rows keyed by folder key: key, slug, name, pathPreview, isRouted, destinationId, routeLabel,
  // routeHelp.
  Q_PROPERTY(murmelvane::app::KeyedListModel* folders READ folders CONSTANT FINAL)

 public:
  // Over the engine of the context.
  Q_INVOKABLE explicit CloudSyncSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  CloudSyncSettingsModel(CloudSyncModel& cloudSync, CategoryManager& categories, QObject* parent = nullptr);

  const CloudSyncSettingsPage& page() const { return page_; }
  bool showsPickerStatus() const;
  QString pickerStatusMessage() const;
  bool isWaitingForPicker() const;
  bool canChangeRoutes() const { return !isWaitingForPicker(); }
  KeyedListModel* destinations() { return &destinations_; }
  bool showsDestinationsEmptyState() const { return page_.destinations.empty(); }
  KeyedListModel* folders() { return &folders_; }

  // Each time the page is shown: the Drive state, then the recording folders, read again.
  Q_INVOKABLE void shown();

  // The picker's panel.
  Q_INVOKABLE void openPickerAgain();
  Q_INVOKABLE void copyPickerLink();
  Q_INVOKABLE void cancelPicker();

  // A destination's upload policy: one flag ("includeRecap", "includeMetadata", "includeTranscript",
  // "includeAudio"), or the recommended one. A destination no longer stored is left alone.
  Q_INVOKABLE void setPolicyFlag(const QString& destinationId, const QString& flag, bool value);
  Q_INVOKABLE void useRecommendedPolicy(const QString& destinationId);
  // Starts the picker again for the destination's account (for the first folder routed to it,
  // else the main folder).
  Q_INVOKABLE void reconnectDestination(const QString& destinationId);
  Q_INVOKABLE void removeDestination(const QString& destinationId);

  // A folder's route: an empty destination id keeps it local.
  Q_INVOKABLE void setRoute(const QString& folderSlug, const QString& destinationId);
  Q_INVOKABLE void chooseDriveFolder(const QString& folderSlug);

 signals:
  // Each emitted only when its value changed: the picker's message with whether its panel shows,
  // the wait for the picker with whether the routes take a change, and the destinations' empty state.
  void pickerStatusMessageChanged();
  void isWaitingForPickerChanged();
  void showsDestinationsEmptyStateChanged();

 private:
  void update();
  void storePolicy(const std::string& destinationId, const std::function<void(DriveUploadPolicy&)>& change);

  CloudSyncModel& cloudSync_;
  CategoryManager& categories_;
  CloudSyncSettingsPage page_;
  KeyedListModel destinations_;
  KeyedListModel folders_;
  PropertyChanges changes_{*this, CloudSyncSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
