// The tool's Drive service: configuration, tokens, reports and uploads.
#include "cli/google/CLIDriveService.h"

#include "cli/RecapExporter.h"
#include "cli/google/CLIWorkspaceError.h"
#include "cli/google/GoogleWorkspaceCLI.h"
#include "cli/sessions/SessionLookup.h"
#include "core/drive/DriveSessionUpload.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "platform/google/DriveCredentials.h"
#include "platform/google/DriveUploader.h"
#include "platform/google/GoogleAuthorizedRequest.h"

namespace murmelvane::cli {

using platform::DriveCredentials;
using platform::DriveUploader;
using platform::HttpRequest;
using platform::Json;
using Case = CLIWorkspaceError::Case;

namespace {

constexpr int transferAttempts = 6;

DriveUploader::Options uploadOptions() {
  DriveUploader::Options options;
  options.transferAttempts = transferAttempts;
  options.sessionTimeout = std::chrono::seconds(60);
  options.transferTimeout = std::chrono::seconds(60);
  return options;
}

// The engine's errors in the words of the workspace commands.
[[noreturn]] void rethrowUploadError(const platform::DriveUploadError& error) {
  switch (error.kind()) {
    case platform::DriveUploadError::Kind::sessionRefused:
      throw CLIWorkspaceError(Case::api, GoogleWorkspaceCLI::errorMessage(error.body(), error.status()));
    case platform::DriveUploadError::Kind::retriesExhausted:
      throw CLIWorkspaceError(Case::api, "Drive resumable upload exhausted its retry budget.");
    case platform::DriveUploadError::Kind::invalidResponse:
      throw CLIWorkspaceError(Case::invalidResponse);
    case platform::DriveUploadError::Kind::invalidIdentifier:
      throw CLIWorkspaceError(Case::invalidConfiguration, error.description());
  }
  throw error;
}

}  // namespace

CLIDriveService::CLIDriveService(const platform::Clock& clock) : clock_(clock) {
  auto read = CloudSyncSettings::read(*SettingsFile::shared(), CloudSyncSettings::Reading::commandLine);
  if (read.invalidConnection) {
    throw CLIWorkspaceError(Case::invalidConfiguration, "Invalid Drive connection in settings.json.");
  }
  destinations_ = std::move(read.settings.destinations);
  routes_ = std::move(read.settings.routes);
  auto keychain = GoogleWorkspaceCLI::keychain();
  for (auto& connection : read.settings.connections) {
    const auto item = keychain.read(DriveCredentials::keychainAccount(connection.id));
    std::optional<DriveCredentials> tokens;
    if (item.data) tokens = DriveCredentials::decode(*item.data);
    if (tokens) {
      connection.tokens = *tokens;
    } else if (item.data || item.locked) {
      keychainLocked_ = true;
    }
    connections_.push_back(std::move(connection));
  }
}

GoogleDriveConnection* CLIDriveService::stored(const std::string& id) {
  for (auto& connection : connections_) {
    if (connection.id == id) return &connection;
  }
  return nullptr;
}

std::optional<CLIDriveService::Route> CLIDriveService::routeContext(const std::string& path) const {
  const auto folder = SessionLookup::categoryForSessionPath(path);
  const std::string slug = folder ? folder->slug : std::string();
  const auto route = std::find_if(routes_.begin(), routes_.end(),
                                  [&slug](const FolderCloudRoute& r) { return r.folderSlug == slug; });
  if (route == routes_.end() || !route->destinationId) return std::nullopt;
  const auto destination =
      std::find_if(destinations_.begin(), destinations_.end(),
                   [&route](const DriveDestination& d) { return d.id == *route->destinationId; });
  if (destination == destinations_.end()) return std::nullopt;
  const auto connection =
      std::find_if(connections_.begin(), connections_.end(),
                   [&destination](const auto& c) { return c.id == destination->connectionId; });
  if (connection == connections_.end()) throw CLIWorkspaceError(Case::missingCredentials, destination->name);
  return Route{*destination, *connection};
}

GoogleDriveConnection CLIDriveService::validConnection(const GoogleDriveConnection& connection) {
  const platform::GoogleAccessToken token{connection.tokens.accessToken.value_or(""),
                                          connection.tokens.tokenExpiry};
  if (!token.needsRefresh(clock_.now())) return connection;
  return refresh(connection);
}

GoogleDriveConnection CLIDriveService::refresh(const GoogleDriveConnection& connection) {
  if (!connection.tokens.refreshToken || connection.tokens.refreshToken->empty()) {
    throw CLIWorkspaceError(Case::reconnectRequired, connection.email);
  }
  const auto token = GoogleWorkspaceCLI::refresh(*connection.tokens.refreshToken);
  GoogleDriveConnection updated = connection;
  updated.tokens.accessToken = token.accessToken;
  updated.tokens.tokenExpiry = clock_.now() + std::chrono::seconds(token.expiresIn);
  if (token.refreshToken && !token.refreshToken->empty()) updated.tokens.refreshToken = *token.refreshToken;
  // Google has issued these tokens: the rest of the run uses them even if storing them fails.
  if (auto* known = stored(updated.id)) *known = updated;
  save(updated);
  return updated;
}

void CLIDriveService::save(const GoogleDriveConnection& connection) {
  const std::string account = DriveCredentials::keychainAccount(connection.id);
  GoogleWorkspaceCLI::keychain().update(account, "Murmelvane " + account, [&connection](const auto&) {
    return std::optional<std::string>(connection.tokens.encode());
  });
  if (auto* known = stored(connection.id)) *known = connection;
}

CLIDriveService::Authorized CLIDriveService::authorized(
    const GoogleDriveConnection& connection, const std::function<HttpRequest(const std::string&)>& request) {
  GoogleWorkspaceCLI::requireConfiguredClient();
  Authorized result{{}, validConnection(connection)};
  if (!result.connection.tokens.accessToken || result.connection.tokens.accessToken->empty()) {
    throw CLIWorkspaceError(Case::reconnectRequired, result.connection.email);
  }
  const auto outcome = platform::GoogleAuthorizedRequest::perform(
      GoogleWorkspaceCLI::sender(), GoogleWorkspaceCLI::attempts,
      {*result.connection.tokens.accessToken, result.connection.tokens.tokenExpiry}, request,
      [this, &result] {
        result.connection = refresh(result.connection);
        if (!result.connection.tokens.accessToken || result.connection.tokens.accessToken->empty()) {
          throw CLIWorkspaceError(Case::reconnectRequired, result.connection.email);
        }
        return platform::GoogleAccessToken{*result.connection.tokens.accessToken,
                                           result.connection.tokens.tokenExpiry};
      },
      clock_);
  result.response = outcome.response;
  return result;
}

Json CLIDriveService::readMetadata(const std::filesystem::path& sessionFolder) {
  return SessionMetadataFile::readOptional(sessionFolder).value_or(Json::object());
}

int CLIDriveService::unlockKeychain() {
  const auto read =
      CloudSyncSettings::read(*SettingsFile::shared(), CloudSyncSettings::Reading::application);
  auto keychain = GoogleWorkspaceCLI::keychain();
  int count = 0;
  bool unlocked = false;
  for (const auto& connection : read.settings.connections) {
    const std::string account = DriveCredentials::keychainAccount(connection.id);
    const auto item = unlocked ? keychain.read(account) : keychain.readAllowingPrompt(account);
    unlocked = true;
    if (item.data) ++count;
  }
  return count;
}

Json CLIDriveService::configurationStatus(bool check) {
  Json entries = Json::array();
  for (const auto& destination : destinations_) {
    const auto connection =
        std::find_if(connections_.begin(), connections_.end(),
                     [&destination](const auto& c) { return c.id == destination.connectionId; });
    if (connection == connections_.end()) continue;
    Json entry = {
        {"id", destination.id},
        {"name", destination.name},
        {"path", destination.displayPath},
        {"folderId", destination.folderId},
        {"account", connection->email},
        {"hasRefreshToken", connection->tokens.refreshToken && !connection->tokens.refreshToken->empty()}};
    if (check) {
      try {
        const std::string url = DriveUploader::folderCheckURL(destination.folderId);
        const auto answer = authorized(*connection, [&url](const std::string& token) {
          return platform::GoogleAuthorizedRequest::get(url, token, std::chrono::seconds(60));
        });
        const int status = answer.response.status;
        bool ready = status >= 200 && status <= 299;
        // A folder in the trash, or one this account cannot add files to, is not ready.
        if (ready) {
          const auto access = DriveUploader::folderAccess(answer.response.body);
          ready = access && access->writable();
          if (!access) {
            entry["error"] = "Google returned an invalid response.";
          } else if (!ready) {
            entry["error"] = access->trashed ? "The Drive folder is in the trash."
                                             : "This Google account cannot add files to the Drive folder.";
          }
        }
        entry["ready"] = ready;
        entry["httpStatus"] = status;
      } catch (const std::exception& error) {
        entry["ready"] = false;
        entry["error"] = error.what();
      }
    }
    entries.push_back(std::move(entry));
  }
  Json report = {
      {"configured", !destinations_.empty()}, {"destinations", entries}, {"keychainLocked", keychainLocked_}};
  if (keychainLocked_) report["suggestedCommand"] = "murmelvane drive unlock";
  return report;
}

Json CLIDriveService::sessionStatus(const std::string& path, const std::filesystem::path& sessionFolder,
                                    bool check) {
  const auto route = routeContext(path);
  Json report = {{"path", path}, {"configured", route.has_value()}, {"localOnly", !route.has_value()}};
  if (route) {
    report["destination"] = route->destination.name;
    report["account"] = route->connection.email;
    report["folderId"] = route->destination.folderId;
  }
  const Json metadata = readMetadata(sessionFolder);
  if (const auto record = metadata.find("cloudSync"); record != metadata.end() && record->is_object()) {
    report["cloudSync"] = *record;
  }
  if (check && route) {
    const Json configuration = configurationStatus(true);
    for (const auto& entry : configuration["destinations"]) {
      if (entry["id"].is_string() && entry["id"] == route->destination.id) {
        report["destinationCheck"] = entry;
        break;
      }
    }
  }
  return report;
}

platform::DriveUploadedFile CLIDriveService::uploadFile(
    const DriveUploader::File& file, const DriveDestination& destination, GoogleDriveConnection& connection,
    const std::optional<platform::DriveUploadedFile>& replacing) {
  try {
    const auto size = DriveUploader::fileSize(file.path);
    const auto options = uploadOptions();
    const std::string session = DriveUploader::startSession(
        file, size, destination.folderId,
        replacing ? std::optional<std::string>(replacing->driveFileId) : std::nullopt,
        [&](const std::function<HttpRequest(const std::string&)>& build) {
          auto answer = authorized(connection, build);
          connection = answer.connection;
          return answer.response;
        },
        options);
    const auto response =
        DriveUploader::transfer(GoogleWorkspaceCLI::sender().http(), session, file.path, file.sourceMimeType,
                                size, options, GoogleWorkspaceCLI::sender().wait());
    if (response.status < 200 || response.status > 299) {
      throw CLIWorkspaceError(Case::api, GoogleWorkspaceCLI::errorMessage(response.body, response.status));
    }
    return DriveUploader::uploadedFile(response, file);
  } catch (const platform::DriveUploadError& error) {
    rethrowUploadError(error);
  }
}

Json CLIDriveService::upload(const std::string& path, const std::filesystem::path& sessionFolder,
                             UploadMode mode) {
  const auto route = routeContext(path);
  if (!route) {
    throw CLIWorkspaceError(Case::invalidConfiguration,
                            "This session folder is local only; no Drive destination is configured.");
  }
  GoogleDriveConnection connection = validConnection(route->connection);
  DriveSessionUpload::Options options;
  options.mode =
      mode == UploadMode::retry ? DriveSessionUpload::Mode::retry : DriveSessionUpload::Mode::reprocess;
  options.metadataWhenMissing = true;
  options.clock = &clock_;
  const auto outcome = DriveSessionUpload::run(
      sessionFolder, route->destination, options,
      [](const std::filesystem::path& markdown, const std::filesystem::path& docx) {
        RecapExporter::exportRecap(markdown, docx, RecapExportFormat::docx);
      },
      {},
      [&](const DriveUploader::File& file, const std::optional<platform::DriveUploadedFile>& replacing) {
        return uploadFile(file, route->destination, connection, replacing);
      });
  Json files = Json::array();
  for (const auto& file : outcome.files) files.push_back(file.toJson());
  return {{"path", path},
          {"status", "uploaded"},
          {"mode", mode == UploadMode::retry ? "retry" : "reprocess"},
          {"destination", route->destination.name},
          {"files", files}};
}

}  // namespace murmelvane::cli
