// Google Drive sync as the main thread and its views see it: the connections, destinations and
// folder routes as lists with a row each, the Drive folder picker's flow with its status line, and
// every change a view makes (connect a folder, replace a destination's folder, route a recording
// folder, remove a destination, change its upload policy) with an outcome signal. The store's work
// runs on workers through CloudSyncManager.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include <QObject>
#include <QString>

#include "app/calendar/BrowserLauncher.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/GoogleDrivePickerService.h"
#include "app/kit/KeyedListModel.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/Kept.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

// Threading: main thread only; every callback and signal arrives there.
class CloudSyncModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(KeyedListModel* connections READ connections CONSTANT)
  Q_PROPERTY(KeyedListModel* destinations READ destinations CONSTANT)
  Q_PROPERTY(KeyedListModel* folderRoutes READ folderRoutes CONSTANT)
  Q_PROPERTY(QString pickerStatusMessage READ pickerStatusMessageForView NOTIFY pickerStatusMessageChanged)
  Q_PROPERTY(bool isWaitingForPicker READ isWaitingForPicker NOTIFY isWaitingForPickerChanged)

 public:
  static constexpr const char* pendingStateKey = PreferenceKeys::cloudSyncPendingPickerState;
  static constexpr const char* pendingSlugKey = PreferenceKeys::cloudSyncPendingPickerFolderSlug;
  static constexpr const char* pendingURLKey = PreferenceKeys::cloudSyncPendingPickerURLString;
  static constexpr const char* pendingStartedKey = PreferenceKeys::cloudSyncPendingPickerStartedAt;

  struct Dependencies {
    platform::Kept<CloudSyncManager> service;      // required
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    GoogleDrivePickerService* picker = nullptr;    // required: the application's one picker
    BrowserLauncher* browser = nullptr;            // the system's launcher when null
    const platform::Clock* clock = nullptr;        // the system clock when null
    // Puts a text on the clipboard (the desktop's clipboard by default).
    std::function<void(const std::string&)> copyText;
    std::chrono::milliseconds pickerTimeout{300000};
    bool startUp = true;  // load the store and recover an interrupted picker at construction
    // The scope the changes and the picker's waits run in (required): the model stops and joins its
    // own part as it goes, and the scope's owner all of it.
    platform::TaskScope tasks;
  };

  explicit CloudSyncModel(Dependencies dependencies, QObject* parent = nullptr);
  // Ends the picker's waits and the changes still running, and waits for them.
  ~CloudSyncModel() override;

  // The service, for work that uses it on a worker too: the handle keeps it.
  platform::Kept<CloudSyncManager> service() const { return service_; }
  // The store as last published.
  const CloudSyncSettings& state() const { return state_.settings; }
  KeyedListModel* connections() { return &connections_; }
  KeyedListModel* destinations() { return &destinations_; }
  KeyedListModel* folderRoutes() { return &routes_; }
  const std::optional<std::string>& pickerStatusMessage() const { return pickerStatusMessage_; }
  bool isWaitingForPicker() const { return isWaitingForPicker_; }
  QString pickerStatusMessageForView() const;

  // Lookups in the published state.
  std::optional<DriveDestination> destination(const std::optional<std::string>& id) const;
  std::optional<GoogleDriveConnection> connection(const std::string& id) const;
  FolderCloudRoute route(const std::string& folderSlug) const;
  bool isRouted(const std::string& folderSlug) const;

  // Loads the store on a worker and publishes it; `done` runs after.
  Q_INVOKABLE void reload() { reload({}); }
  void reload(std::function<void()> done);

  // Changes through the store, each ending with its outcome signal (and `done`); a failure also shows
  // in the status line. An empty destination id routes the folder to no destination.
  Q_INVOKABLE void setRoute(const QString& folderSlug, const QString& destinationId);
  void setRoute(const std::string& folderSlug, const std::optional<std::string>& destinationId,
                std::function<void()> done = {});
  Q_INVOKABLE void removeDestination(const QString& destinationId);
  void removeDestination(const DriveDestination& destination, std::function<void()> done = {});
  // Replaces the upload policy of the destination with that id.
  Q_INVOKABLE void setUploadPolicy(const QString& destinationId, bool includeRecap, bool includeTranscript,
                                   bool includeAudio, bool includeMetadata);
  void setUploadPolicy(const std::string& destinationId, const DriveUploadPolicy& policy,
                       std::function<void()> done = {});

  // The Drive folder picker: connects a recording folder to a Drive folder, or gives a destination
  // another folder; the flow ends in the status line and with driveFolderChosen. It waits once
  // settings.json's OAuth client, read on a worker, is known.
  Q_INVOKABLE void chooseDriveFolder(const QString& folderSlug) {
    chooseDriveFolder(folderSlug.toStdString(), std::nullopt);
  }
  Q_INVOKABLE void replaceDriveFolder(const QString& destinationId);
  void chooseDriveFolder(const std::string& folderSlug, const std::optional<DriveDestination>& replacing);
  void chooseDriveFolder(const DriveDestination& replacing);
  Q_INVOKABLE void reopenPendingPicker();
  Q_INVOKABLE void copyPendingPickerLink();
  Q_INVOKABLE void cancelPendingPicker();
  void clearPendingPicker(bool cancelResolution);

 signals:
  void settingsChanged();  // a new store was published
  void pickerStatusMessageChanged();
  void isWaitingForPickerChanged();
  // Outcomes: an empty error is success.
  void routeSet(const QString& folderSlug, const QString& error);
  void destinationRemoved(const QString& destinationId, const QString& error);
  void uploadPolicySet(const QString& destinationId, const QString& error);
  void driveFolderChosen(const QString& folderSlug, const QString& error);

 private:
  void apply(const CloudSyncManager::State& state);
  void publishRows();
  // Runs a store change on a worker; its failure (or none) reaches `done` on the main thread.
  void change(std::function<void()> work, std::function<void(std::optional<std::string> failure)> done);
  void setPickerStatus(std::optional<std::string> message, bool waiting);
  bool isCurrentPicker(const std::string& state) const;
  // The selection's start once its client is read: the listener, the pending keys and the browser.
  void startPicker(const platform::GoogleOAuthClient& client, const std::string& slug,
                   const std::optional<std::string>& expectedAccountEmail,
                   const std::optional<std::string>& fallbackRefreshToken);
  void failPickerStart(const std::string& folderSlug, const std::string& description);
  void startPickerTimeout(const std::string& state);
  void startPickerResolution(const GoogleDrivePickerSession& session, const std::string& folderSlug);
  void finishCancelledPicker(const std::string& state);
  void finishFailedPicker(const std::string& state, const std::string& folderSlug, const std::string& description);
  void expirePendingPicker(const std::string& state);
  void recoverInterruptedPicker();
  void openInBrowser(const std::string& url);

  platform::Kept<CloudSyncManager> service_;
  platform::Preferences& preferences_;
  GoogleDrivePickerService& picker_;
  BrowserLauncher& browser_;
  const platform::Clock& clock_;
  std::function<void(const std::string&)> copyText_;
  std::chrono::milliseconds pickerTimeout_;

  CloudSyncManager::State state_;
  KeyedListModel connections_;
  KeyedListModel destinations_;
  KeyedListModel routes_;
  std::optional<std::string> pickerStatusMessage_;
  bool isWaitingForPicker_ = false;
  // Ends the flow at its timeout unless cancelled first.
  platform::SerialQueue pickerTimer_{"drive-picker-timeout"};
  platform::SerialQueue::Cancellable pickerTimeoutWork_;
  std::stop_source pickerResolution_;
  // Counts the selections started (and cancels): only the latest start goes on once its client is read.
  std::uint64_t pickerStarts_ = 0;
  platform::TaskScope tasks_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
