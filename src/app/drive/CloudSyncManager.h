// The application's Google Drive sync: the connections, destinations and folder routes as the
// store last gave them, route lookups and changes, access-token refresh (one at a time per
// connection), uploading a session, the destination check before a recording, the failed uploads
// to retry, and storing the folder the Drive picker chose. Plain C++ for any thread: every operation
// blocks its caller (the pipeline and the checks call it straight from their workers), and every
// state the store gives goes to one observer, which the main thread's CloudSyncModel publishes.
#pragma once

#include <chrono>
#include <cstdint>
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
#include <vector>

#include "app/drive/CloudSyncStore.h"
#include "app/drive/CloudSyncTypes.h"
#include "app/drive/GoogleDrivePickerService.h"
#include "app/kit/PublishedState.h"
#include "core/drive/CloudSyncSettings.h"
#include "core/session/SessionLibraryWalk.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/google/DriveUploader.h"
#include "platform/google/GoogleRequestSender.h"

namespace murmelvane::app {

// Threading: every member may be called from any thread, side by side; the operations that block
// (store loads and changes, refresh, upload, preflight, pending scan) refuse the main thread of the
// application (ThreadChecks). The observer runs on the thread that loaded the store.
class CloudSyncManager {
 public:
  struct Dependencies {
    SecureCredentialStore* credentials = nullptr;  // required: the application's one store
    platform::HttpClient* http = nullptr;          // a client of its own when null
    const platform::Clock* clock = nullptr;        // the system clock when null
    platform::GoogleRequestSender::Wait wait;      // the real back-off waits when empty
    // Writes the session's recap as DOCX (the tool's export by default).
    std::function<void(const std::filesystem::path& sessionFolder, const std::filesystem::path& docx)>
        exportRecap;
    // The data folder, walked for uploads left pending; settings.json's when empty.
    std::function<std::filesystem::path()> dataDirectory;
  };

  // The store as last loaded; a later revision replaces an earlier one.
  struct State {
    std::uint64_t revision = 0;
    CloudSyncSettings settings;
    // Each routed recording folder's name by its slug, read from settings.json with the store
    // (a view must not read the file on the GUI thread).
    std::map<std::string, std::string> folderNames;
  };
  using Observer = PublishedState<State>::Observer;

  // Throws std::invalid_argument without the credential store.
  explicit CloudSyncManager(Dependencies dependencies);
  CloudSyncManager(const CloudSyncManager&) = delete;
  CloudSyncManager& operator=(const CloudSyncManager&) = delete;

  // The one observer (set before the service is shared with workers).
  void setObserver(Observer observer) { state_.setObserver(std::move(observer)); }
  // The store as last loaded (empty before the first load).
  State state() const { return state_.get(); }
  // Loads the store (keyring included) and publishes it.
  CloudSyncSettings load();

  // Lookups in a state.
  static std::optional<DriveDestination> destination(const CloudSyncSettings& state,
                                                     const std::optional<std::string>& id);
  static std::optional<GoogleDriveConnection> connection(const CloudSyncSettings& state, const std::string& id);
  static FolderCloudRoute route(const CloudSyncSettings& state, const std::string& folderSlug);

  // Changes through the store, then published; throw the store's error.
  void setRoute(const std::string& folderSlug, const std::optional<std::string>& destinationId);
  void removeDestination(const std::string& destinationId);
  // Replaces the upload policy of the destination with that id.
  void setUploadPolicy(const std::string& destinationId, const DriveUploadPolicy& policy);
  // Stores the folder the picker chose: its account's connection with the new tokens, its
  // destination, and the recording folder's route to it.
  void connectPickedFolder(const PickedDriveFolderResult& result, const std::string& folderSlug);
  // The destination name of a picked folder: the Drive folder's name for the main folder, else
  // "<recording folder name> Drive".
  static std::string destinationName(const std::string& folderSlug, const std::string& folderName);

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
  // newest first; nothing, with nothing read of the library, while no folder uploads to a
  // destination, and nothing below a folder of the data folder that uploads nowhere. Found in the
  // given walk of the library, else in the data folder as it is listed now. The session records
  // written within the window (an upload's state is written into them) are read a batch at a time as
  // they are found, and only what is pending is kept: a library whose files all look recently
  // written (copied or restored) is never held whole.
  std::vector<std::filesystem::path> pendingUploads(std::size_t limit, std::chrono::seconds maxAge,
                                                    std::shared_ptr<const SessionLibraryWalk> library = nullptr);
  // How many session records pendingUploads reads at a time.
  static constexpr std::size_t recordsReadAtOnce = 256;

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
  void changeStore(const std::function<void(CloudSyncSettings&)>& change);

  SecureCredentialStore& credentials_;
  std::unique_ptr<platform::HttpClient> ownHttp_;
  platform::HttpClient& http_;
  const platform::Clock& clock_;
  platform::GoogleRequestSender sender_;
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> exportRecap_;
  std::function<std::filesystem::path()> dataDirectory_;
  PublishedState<State> state_;

  std::mutex mutex_;
  std::set<std::string> uploadingSessionPaths_;                                   // guarded by mutex_
  std::map<std::string, std::shared_future<GoogleDriveConnection>> tokenRefreshes_;  // guarded by mutex_
};

}  // namespace murmelvane::app
