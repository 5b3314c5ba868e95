// The application's Google Drive sync: the connections, destinations and folder routes as the
// store last gave them, route lookups and changes, access-token refresh (one at a time per
// connection), uploading a session, the destination check before a recording, the failed uploads
// to retry, and the Drive folder picker flow with its status line.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/calendar/BrowserLauncher.h"
#include "app/drive/CloudSyncStore.h"
#include "app/drive/GoogleDrivePickerService.h"
#include "core/drive/CloudSyncSettings.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Tasks.h"
#include "platform/google/DriveUploader.h"
#include "platform/google/GoogleRequestSender.h"

namespace murmelvane::app {

struct CloudSyncUploadSummary {
  std::string destinationName;
  std::optional<std::string> destinationURL;
  std::vector<platform::DriveUploadedFile> uploadedFiles;
};

struct DrivePreflightResult {
  enum class Status { ready, notConfigured, needsReconnect, unavailable };
  Status status = Status::notConfigured;
  std::optional<std::string> destinationName;
  std::string message;
  std::string repairInstructions;
};

// Threading: the published state and the picker flow belong to the main thread. The blocking
// operations (refresh, upload, preflight, pending scan) run on worker threads, read the store
// themselves and post a reload of the published state when they changed it; they may run side by
// side.
class CloudSyncManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList connections READ connectionsForView NOTIFY stateChanged)
  Q_PROPERTY(QVariantList destinations READ destinationsForView NOTIFY stateChanged)
  Q_PROPERTY(QVariantList folderRoutes READ routesForView NOTIFY stateChanged)
  Q_PROPERTY(QString pickerStatusMessage READ pickerStatusMessageForView NOTIFY pickerChanged)
  Q_PROPERTY(bool isWaitingForPicker READ isWaitingForPicker NOTIFY pickerChanged)

 public:
  static constexpr const char* pendingStateKey = "cloud_sync_pending_picker_state";
  static constexpr const char* pendingSlugKey = "cloud_sync_pending_picker_folder_slug";
  static constexpr const char* pendingURLKey = "cloud_sync_pending_picker_url_string";
  static constexpr const char* pendingStartedKey = "cloud_sync_pending_picker_started_at";

  struct Dependencies {
    SecureCredentialStore* credentials = nullptr;  // the shared store when null
    platform::HttpClient* http = nullptr;          // a client of its own when null
    const platform::Clock* clock = nullptr;        // the system clock when null
    GoogleDrivePickerService* picker = nullptr;    // the shared service when null
    platform::Preferences* preferences = nullptr;  // the application's domain when null
    BrowserLauncher* browser = nullptr;            // the system's launcher when null
    platform::GoogleRequestSender::Wait wait;      // the real back-off waits when empty
    // Writes the session's recap as DOCX (the tool's export by default).
    std::function<void(const std::filesystem::path& sessionFolder, const std::filesystem::path& docx)>
        exportRecap;
    // Puts a text on the clipboard (the desktop's clipboard by default).
    std::function<void(const std::string&)> copyText;
    std::chrono::milliseconds pickerTimeout{300000};
    bool startUp = true;  // reload and recover an interrupted picker at construction
  };

  explicit CloudSyncManager(Dependencies dependencies, QObject* parent = nullptr);
  ~CloudSyncManager() override;
  static CloudSyncManager& shared();

  // Published state (main thread).
  const CloudSyncSettings& state() const { return state_; }
  const std::optional<std::string>& pickerStatusMessage() const { return pickerStatusMessage_; }
  bool isWaitingForPicker() const { return isWaitingForPicker_; }
  // Loads the store off the main thread and publishes it; `done` runs on the main thread.
  void reload(std::function<void()> done = {});

  // Lookups in the published state.
  std::optional<DriveDestination> destination(const std::optional<std::string>& id) const;
  std::optional<GoogleDriveConnection> connection(const std::string& id) const;
  FolderCloudRoute route(const std::string& folderSlug) const;
  bool isRouted(const std::string& folderSlug) const;
  static std::optional<DriveDestination> destination(const CloudSyncSettings& state,
                                                     const std::optional<std::string>& id);
  static FolderCloudRoute route(const CloudSyncSettings& state, const std::string& folderSlug);

  // Changes through the store (off the main thread); a failure shows in the status line.
  void setRoute(const std::string& folderSlug, const std::optional<std::string>& destinationId,
                std::function<void()> done = {});
  void removeDestination(const DriveDestination& destination, std::function<void()> done = {});
  // Replaces the upload policy of the destination with that id.
  void setUploadPolicy(const std::string& destinationId, const DriveUploadPolicy& policy,
                       std::function<void()> done = {});

  // ---- Blocking operations, for worker threads ----
  // New tokens from Google, written into the connection's keyring item alone; concurrent callers
  // for one connection share one request. Throws CloudSyncUploadError or the keyring's error.
  GoogleDriveConnection refreshAccessToken(const GoogleDriveConnection& connection,
                                           std::stop_token stop = {});
  // The session's upload: nothing for a discarded session, a folder without a destination, or
  // nothing selected. Throws CloudSyncUploadError and the errors of the record.
  std::optional<CloudSyncUploadSummary> uploadSession(const std::filesystem::path& sessionFolder,
                                                      std::stop_token stop = {});
  DrivePreflightResult preflight(const std::string& folderSlug, std::stop_token stop = {});
  // Recent sessions whose upload failed or did not finish and that still have a destination,
  // newest first.
  std::vector<std::filesystem::path> pendingUploads(std::size_t limit, std::chrono::seconds maxAge);

  // ---- The Drive folder picker flow (main thread) ----
  void chooseDriveFolder(const std::string& folderSlug, const std::optional<DriveDestination>& replacing);
  void chooseDriveFolder(const DriveDestination& replacing);
  void reopenPendingPicker();
  void copyPendingPickerLink();
  void cancelPendingPicker();
  void clearPendingPicker(bool cancelResolution);
  // The destination name of a picked folder: the Drive folder's name for the main folder, else
  // "<recording folder name> Drive".
  static std::string destinationName(const std::string& folderSlug, const std::string& folderName);

 signals:
  void stateChanged();
  void pickerChanged();

 private:
  platform::DriveUploadedFile uploadFile(const platform::DriveUploader::File& file,
                                         const DriveDestination& destination,
                                         const std::optional<platform::DriveUploadedFile>& replacing,
                                         GoogleDriveConnection& connection, bool allowTokenRefresh,
                                         bool allowSessionRestart, std::stop_token stop);
  platform::HttpResponse performAuthorized(
      GoogleDriveConnection& connection,
      const std::function<platform::HttpRequest(const std::string&)>& request, std::stop_token stop);
  GoogleDriveConnection authorizedConnection(const GoogleDriveConnection& connection, std::stop_token stop);
  GoogleDriveConnection performTokenRefresh(const GoogleDriveConnection& connection, std::stop_token stop);
  platform::HttpResponse sendWithRetry(const platform::HttpRequest& request, std::stop_token stop);
  CloudSyncSettings loadAndPublish();
  void publish(CloudSyncSettings state);
  void runTask(std::function<void(std::stop_token)> work);
  void applyPickedFolder(const PickedDriveFolderResult& result, const std::string& folderSlug);
  void setPickerStatus(std::optional<std::string> message, bool waiting);
  bool isCurrentPicker(const std::string& state) const;
  void startPickerTimeout(const std::string& state);
  void startPickerResolution(const GoogleDrivePickerSession& session, const std::string& folderSlug);
  void finishCancelledPicker(const std::string& state);
  void finishFailedPicker(const std::string& state, const std::string& description);
  void expirePendingPicker(const std::string& state);
  void changeStore(std::function<void(CloudSyncSettings&)> change, std::function<void()> done);
  void recoverInterruptedPicker();
  void openInBrowser(const std::string& url);

  QVariantList connectionsForView() const;
  QVariantList destinationsForView() const;
  QVariantList routesForView() const;
  QString pickerStatusMessageForView() const;

  SecureCredentialStore& credentials_;
  std::unique_ptr<platform::HttpClient> ownHttp_;
  platform::HttpClient& http_;
  const platform::Clock& clock_;
  GoogleDrivePickerService& picker_;
  platform::Preferences& preferences_;
  BrowserLauncher& browser_;
  platform::GoogleRequestSender sender_;
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> exportRecap_;
  std::function<void(const std::string&)> copyText_;
  std::chrono::milliseconds pickerTimeout_;
  std::shared_ptr<bool> alive_;

  // Main thread.
  CloudSyncSettings state_;
  std::optional<std::string> pickerStatusMessage_;
  bool isWaitingForPicker_ = false;
  std::jthread pickerTimer_;  // sleeps until the flow's timeout unless stopped
  std::stop_source pickerResolution_;

  // Work started here (reloads, changes, the picker's waits); the destructor waits for it.
  std::mutex tasksMutex_;
  std::vector<platform::Tasks::Handle> tasks_;

  // Shared with workers.
  std::mutex mutex_;
  std::set<std::string> uploadingSessionPaths_;
  std::map<std::string, std::shared_future<GoogleDriveConnection>> tokenRefreshes_;
};

}  // namespace murmelvane::app
