// The tool's view of the Drive sync the application set up: connections, destinations and routes
// from settings.json (never written), each connection's tokens from its keyring item (refreshed
// tokens written back into it), the status reports, and uploading a session.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/drive/CloudSyncSettings.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/google/DriveUploader.h"

namespace murmelvane::cli {

class CLIDriveService {
 public:
  // Throws CLIWorkspaceError(invalidConfiguration, "Invalid Drive connection in settings.json.")
  // and keyring failures other than "no item / locked / no service".
  explicit CLIDriveService(const platform::Clock& clock = platform::Clock::system());

  const std::vector<GoogleDriveConnection>& connections() const { return connections_; }
  const std::vector<DriveDestination>& destinations() const { return destinations_; }
  const std::vector<FolderCloudRoute>& routes() const { return routes_; }
  bool keychainLocked() const { return keychainLocked_; }

  struct Route {
    DriveDestination destination;
    GoogleDriveConnection connection;
  };
  // The destination and connection of the session's recording folder; nothing for a local-only
  // folder. Throws missingCredentials when the destination's connection is gone.
  std::optional<Route> routeContext(const std::string& path) const;

  // The connection with a token good for more than 60 s (refreshed when not).
  GoogleDriveConnection validConnection(const GoogleDriveConnection& connection);
  // New tokens; the list in memory keeps them even when writing the keyring item fails.
  GoogleDriveConnection refresh(const GoogleDriveConnection& connection);
  void save(const GoogleDriveConnection& connection);

  struct Authorized {
    platform::HttpResponse response;
    GoogleDriveConnection connection;
  };
  Authorized authorized(const GoogleDriveConnection& connection,
                        const std::function<platform::HttpRequest(const std::string&)>& request);

  // An empty object when the session has no readable metadata.json.
  static platform::Json readMetadata(const std::filesystem::path& sessionFolder);
  // The number of connections whose item could be read with the keyring unlocked (which may prompt).
  static int unlockKeychain();

  platform::Json configurationStatus(bool check);
  platform::Json sessionStatus(const std::string& path, const std::filesystem::path& sessionFolder,
                               bool check);

  enum class UploadMode { retry, reprocess };
  platform::Json upload(const std::string& path, const std::filesystem::path& sessionFolder, UploadMode mode);

 private:
  GoogleDriveConnection* stored(const std::string& id);
  platform::DriveUploadedFile uploadFile(const platform::DriveUploader::File& file,
                                         const DriveDestination& destination,
                                         GoogleDriveConnection& connection,
                                         const std::optional<platform::DriveUploadedFile>& replacing);

  const platform::Clock& clock_;
  std::vector<GoogleDriveConnection> connections_;
  std::vector<DriveDestination> destinations_;
  std::vector<FolderCloudRoute> routes_;
  bool keychainLocked_ = false;
};

}  // namespace murmelvane::cli
