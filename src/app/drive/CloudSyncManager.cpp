// The application's Drive sync: the store and its changes, token refresh, session uploads, the
// destination check and the failed uploads to retry.
#include "app/drive/CloudSyncManager.h"

#include <algorithm>
#include <stdexcept>

#include "app/categories/CategoryManager.h"
#include "app/drive/CloudSyncUploadError.h"
#include "app/tool/RecapCLIExport.h"
#include "core/drive/DriveSessionUpload.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionLibraryWalk.h"
#include "core/session/SessionPath.h"
#include "core/session/DataDirectoryReader.h"
#include "core/session/SettingsFile.h"
#include "platform/FileTimes.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"
#include "platform/google/GoogleAuthorizedRequest.h"
#include "platform/google/GoogleEndpoints.h"
#include "platform/google/GoogleTokenEndpoint.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::DriveUploader;
using platform::DriveUploadError;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Json;
using platform::Text;
using Case = CloudSyncUploadError::Case;

namespace {

constexpr int attempts = 4;

SecureCredentialStore& required(SecureCredentialStore* credentials) {
  if (credentials == nullptr) throw std::invalid_argument("CloudSyncManager needs the credential store");
  return *credentials;
}

std::string describe(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

// Google's OAuth error body: the code, and the description and subtype joined by a space.
struct OAuthFailure {
  std::optional<std::string> code;
  std::optional<std::string> description;
};
OAuthFailure parseOAuthError(std::string_view body) {
  OAuthFailure failure;
  const auto decoded = platform::GoogleOAuthErrorBody::decode(body);
  if (!decoded) return failure;
  failure.code = decoded->error;
  std::vector<std::string> parts;
  if (decoded->description) parts.push_back(*decoded->description);
  if (decoded->subtype) parts.push_back(*decoded->subtype);
  std::string joined = Text::join(parts, " ");
  if (!joined.empty()) failure.description = std::move(joined);
  return failure;
}

std::string standardizedPath(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  return SessionPath::standardized(error ? folder : absolute);
}

bool isDiscarded(const fs::path& sessionFolder) {
  std::error_code error;
  return fs::exists(sessionFolder / SessionFileNames::discarded, error);
}

std::string folderSlugOf(const fs::path& sessionFolder, const fs::path& dataDirectory) {
  return CategoryManager::categorySlug(sessionFolder, dataDirectory);
}

}  // namespace

CloudSyncManager::CloudSyncManager(Dependencies dependencies)
    : credentials_(required(dependencies.credentials)),
      ownHttp_(dependencies.http ? nullptr : std::make_unique<platform::HttpClient>()),
      http_(dependencies.http ? *dependencies.http : *ownHttp_),
      clock_(dependencies.clock ? *dependencies.clock : platform::Clock::system()),
      sender_(http_, dependencies.wait),
      exportRecap_(dependencies.exportRecap ? std::move(dependencies.exportRecap)
                                            : [](const fs::path& sessionFolder, const fs::path& docx) {
                                                exportRecapWithCLI(sessionFolder, docx, RecapExportFormat::docx);
                                              }),
      dataDirectory_(dataDirectoryReader(std::move(dependencies.dataDirectory))) {}

// The store ----------------------------------------------------------------------------------------

CloudSyncSettings CloudSyncManager::load() {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager::load");
  CloudSyncSettings settings = CloudSyncStore::load(credentials_);
  std::map<std::string, std::string> folderNames;
  for (const auto& route : settings.routes) {
    folderNames[route.folderSlug] = CloudSyncStore::folderDisplayName(route.folderSlug);
  }
  state_.update([&settings, &folderNames](State& state) {
    state.settings = settings;
    state.folderNames = std::move(folderNames);
    return true;
  });
  return settings;
}

std::optional<DriveDestination> CloudSyncManager::destination(const CloudSyncSettings& state,
                                                              const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const auto& destination : state.destinations) {
    if (destination.id == *id) return destination;
  }
  return std::nullopt;
}

FolderCloudRoute CloudSyncManager::route(const CloudSyncSettings& state, const std::string& folderSlug) {
  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  for (const auto& route : state.routes) {
    if (route.folderSlug == slug) return route;
  }
  return {slug, std::nullopt};
}

std::optional<GoogleDriveConnection> CloudSyncManager::connection(const CloudSyncSettings& state,
                                                                 const std::string& id) {
  for (const auto& connection : state.connections) {
    if (connection.id == id) return connection;
  }
  return std::nullopt;
}

// Changes ----------------------------------------------------------------------------------------

void CloudSyncManager::changeStore(const std::function<void(CloudSyncSettings&)>& change) {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager store change");
  CloudSyncSettings state = CloudSyncStore::load(credentials_);
  change(state);
  CloudSyncStore::save(state, credentials_, CloudSyncStore::Tokens::keep);
  load();
}

void CloudSyncManager::setRoute(const std::string& folderSlug, const std::optional<std::string>& destinationId) {
  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  changeStore([slug, destinationId](CloudSyncSettings& state) {
    std::erase_if(state.routes, [&slug](const FolderCloudRoute& route) { return route.folderSlug == slug; });
    state.routes.push_back({slug, destinationId});
  });
}

void CloudSyncManager::removeDestination(const std::string& id) {
  changeStore([id](CloudSyncSettings& state) {
    std::erase_if(state.destinations, [&id](const DriveDestination& destination) { return destination.id == id; });
    for (auto& route : state.routes) {
      if (route.destinationId == id) route.destinationId.reset();
    }
    std::set<std::string> used;
    for (const auto& destination : state.destinations) used.insert(destination.connectionId);
    std::erase_if(state.connections,
                  [&used](const GoogleDriveConnection& connection) { return !used.contains(connection.id); });
  });
}

void CloudSyncManager::setUploadPolicy(const std::string& destinationId, const DriveUploadPolicy& policy) {
  changeStore([destinationId, policy](CloudSyncSettings& state) {
    for (auto& destination : state.destinations) {
      if (destination.id == destinationId) destination.uploadPolicy = policy;
    }
  });
}

// Requests and the token refresh ------------------------------------------------------------------

HttpResponse CloudSyncManager::sendWithRetry(const HttpRequest& request, std::stop_token stop) {
  try {
    return sender_.perform(request, attempts, stop);
  } catch (const HttpError& error) {
    if (error.kind() == HttpError::Kind::cancelled) throw;
    throw CloudSyncUploadError(Case::transientAPIError, error.description());
  }
}

GoogleDriveConnection CloudSyncManager::refreshAccessToken(const GoogleDriveConnection& connection,
                                                           std::stop_token stop) {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager::refreshAccessToken");
  std::promise<GoogleDriveConnection> promise;
  std::shared_future<GoogleDriveConnection> shared;
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = tokenRefreshes_.find(connection.id);
    if (found != tokenRefreshes_.end()) {
      shared = found->second;
      running = true;
    } else {
      shared = promise.get_future().share();
      tokenRefreshes_[connection.id] = shared;
    }
  }
  if (running) return shared.get();
  try {
    GoogleDriveConnection refreshed = performTokenRefresh(connection, stop);
    {
      std::lock_guard lock(mutex_);
      tokenRefreshes_.erase(connection.id);
    }
    promise.set_value(refreshed);
    return refreshed;
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      tokenRefreshes_.erase(connection.id);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
}

GoogleDriveConnection CloudSyncManager::performTokenRefresh(const GoogleDriveConnection& connection,
                                                            std::stop_token stop) {
  if (!connection.tokens.refreshToken || connection.tokens.refreshToken->empty()) {
    throw CloudSyncUploadError(Case::missingRefreshToken);
  }
  const HttpResponse answer =
      sendWithRetry(platform::GoogleTokenEndpoint::refreshRequest(GoogleOAuthClientSettings::current(),
                                                                  *connection.tokens.refreshToken,
                                                                  platform::GoogleEndpoints::tokenURL()),
                    stop);
  if (answer.status == 200) {
    std::string reason;
    const auto tokens = platform::GoogleTokenResponse::decode(answer.body, false, &reason);
    if (!tokens)
      throw CloudSyncUploadError(Case::tokenRefreshFailed,
                                 "Google returned an unreadable token response: " + reason);
    GoogleDriveConnection refreshed = connection;
    refreshed.tokens.accessToken = tokens->accessToken;
    refreshed.tokens.tokenExpiry = clock_.now() + std::chrono::seconds(tokens->expiresIn);
    if (tokens->refreshToken && !tokens->refreshToken->empty())
      refreshed.tokens.refreshToken = tokens->refreshToken;
    // Only this connection's keyring item changes; settings.json and the other items stay as
    // they are now, whatever this run or the tool changed while the request was on its way.
    const auto stored = CloudSyncStore::loadWithoutTokens().connections;
    const bool known = std::any_of(stored.begin(), stored.end(),
                                   [&connection](const auto& c) { return c.id == connection.id; });
    if (!known) throw CloudSyncUploadError(Case::missingConnection);
    CloudSyncStore::writeTokens(refreshed, credentials_);
    load();
    return refreshed;
  }
  const OAuthFailure failure = parseOAuthError(answer.body);
  if (failure.code == "invalid_grant") {
    throw CloudSyncUploadError(Case::reauthorizationRequired,
                               failure.description.value_or("Google rejected the saved refresh token."));
  }
  std::string message;
  if (failure.code && failure.description) {
    message = *failure.description;
  } else if (const auto google = googleDriveErrorMessage(answer.body)) {
    message = *google;
  } else {
    message = "Google returned HTTP " + std::to_string(answer.status) + ".";
  }
  if (platform::GoogleRequestSender::isRetriedStatus(answer.status)) {
    throw CloudSyncUploadError(Case::transientAPIError, message);
  }
  throw CloudSyncUploadError(Case::tokenRefreshFailed, message);
}

GoogleDriveConnection CloudSyncManager::authorizedConnection(const GoogleDriveConnection& connection,
                                                             std::stop_token stop) {
  const platform::GoogleAccessToken token{connection.tokens.accessToken.value_or(""),
                                          connection.tokens.tokenExpiry};
  if (!token.needsRefresh(clock_.now())) return connection;
  return refreshAccessToken(connection, stop);
}

HttpResponse CloudSyncManager::performAuthorized(
    GoogleDriveConnection& connection, const std::function<HttpRequest(const std::string&)>& request,
    std::stop_token stop) {
  connection = authorizedConnection(connection, stop);
  const auto token = [](const GoogleDriveConnection& current) {
    if (!current.tokens.accessToken || current.tokens.accessToken->empty()) {
      throw CloudSyncUploadError(Case::missingRefreshToken);
    }
    return *current.tokens.accessToken;
  };
  HttpResponse answer = sendWithRetry(request(token(connection)), stop);
  if (answer.status != 401) return answer;
  connection = refreshAccessToken(connection, stop);
  return sendWithRetry(request(token(connection)), stop);
}

// Uploads ------------------------------------------------------------------------------------------

platform::DriveUploadedFile CloudSyncManager::uploadFile(
    const DriveUploader::File& file, const DriveDestination& destination,
    const std::optional<platform::DriveUploadedFile>& replacing, GoogleDriveConnection& connection,
    bool allowTokenRefresh, bool allowSessionRestart, std::stop_token stop) {
  const auto size = DriveUploader::fileSize(file.path);
  const DriveUploader::Options options;  // 6 transfers, 60 s to open a session, 600 s idle
  std::string session;
  try {
    session = DriveUploader::startSession(
        file, size, destination.folderId,
        replacing ? std::optional<std::string>(replacing->driveFileId) : std::nullopt,
        [&](const std::function<HttpRequest(const std::string&)>& build) {
          return performAuthorized(connection, build, stop);
        },
        options);
  } catch (const DriveUploadError& error) {
    if (error.kind() == DriveUploadError::Kind::invalidIdentifier)
      throw CloudSyncUploadError(Case::invalidURL);
    if (error.kind() != DriveUploadError::Kind::sessionRefused) throw;
    // The Drive file that a changed local file would replace is gone: it becomes a new file.
    if (replacing && error.status() == 404) {
      return uploadFile(file, destination, std::nullopt, connection, allowTokenRefresh, allowSessionRestart,
                        stop);
    }
    if (error.status() == 401) {
      throw CloudSyncUploadError(Case::reauthorizationRequired,
                                 "Google rejected the refreshed access token.");
    }
    throw CloudSyncUploadError(
        Case::uploadFailed, file.name,
        googleDriveErrorMessage(error.body()).value_or("Could not start the Drive upload."));
  }

  HttpResponse answer;
  try {
    answer = DriveUploader::transfer(http_, session, file.path, file.sourceMimeType, size, options,
                                     sender_.wait(), stop);
  } catch (const DriveUploadError& error) {
    if (error.kind() != DriveUploadError::Kind::retriesExhausted) throw;
    throw CloudSyncUploadError(
        Case::uploadFailed, file.name,
        googleDriveErrorMessage(error.body())
            .value_or("Drive upload failed with HTTP " + std::to_string(error.status()) + "."));
  } catch (const HttpError& error) {
    if (error.kind() == HttpError::Kind::cancelled) throw;
    throw CloudSyncUploadError(Case::transientAPIError, error.description());
  }
  if (answer.status == 401 && allowTokenRefresh) {
    connection = refreshAccessToken(connection, stop);
    return uploadFile(file, destination, replacing, connection, false, allowSessionRestart, stop);
  }
  if (answer.status == 404 && allowSessionRestart) {
    return uploadFile(file, destination, replacing, connection, allowTokenRefresh, false, stop);
  }
  if (!isSuccess(answer.status)) {
    throw CloudSyncUploadError(
        Case::uploadFailed, file.name,
        googleDriveErrorMessage(answer.body)
            .value_or("Drive upload failed with HTTP " + std::to_string(answer.status) + "."));
  }
  return DriveUploader::uploadedFile(answer, file);
}

std::optional<CloudSyncUploadSummary> CloudSyncManager::uploadSession(const fs::path& sessionFolder,
                                                                      std::stop_token stop) {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager::uploadSession");
  if (isDiscarded(sessionFolder)) return std::nullopt;
  const CloudSyncSettings state = load();
  const std::string path = standardizedPath(sessionFolder);
  {
    std::lock_guard lock(mutex_);
    if (!uploadingSessionPaths_.insert(path).second)
      throw CloudSyncUploadError(Case::uploadAlreadyInProgress);
  }
  struct Release {
    CloudSyncManager& manager;
    std::string path;
    ~Release() {
      std::lock_guard lock(manager.mutex_);
      manager.uploadingSessionPaths_.erase(path);
    }
  } release{*this, path};

  const auto target = destination(state, route(state, folderSlugOf(sessionFolder, dataDirectory_())).destinationId);
  if (!target) return std::nullopt;
  const auto found = std::find_if(state.connections.begin(), state.connections.end(),
                                  [&target](const auto& c) { return c.id == target->connectionId; });
  if (found == state.connections.end()) throw CloudSyncUploadError(Case::missingConnection);
  GoogleDriveConnection connection = *found;

  DriveSessionUpload::Options options;
  options.mode = DriveSessionUpload::Mode::sync;
  options.recordSkipped = true;
  options.recordCandidateFailure = true;
  options.onlyThisDestinationsRecords = true;
  options.clock = &clock_;
  const auto outcome = DriveSessionUpload::run(
      sessionFolder, *target, options,
      [this, &sessionFolder](const fs::path&, const fs::path& docx) {
        try {
          exportRecap_(sessionFolder, docx);
        } catch (const std::exception& error) {
          throw CloudSyncUploadError(Case::recapExportFailed, describe(error));
        }
      },
      [&] { connection = authorizedConnection(connection, stop); },
      [&](const DriveUploader::File& file, const std::optional<platform::DriveUploadedFile>& replacing) {
        return uploadFile(file, *target, replacing, connection, true, true, stop);
      });
  if (outcome.skipped) return std::nullopt;
  return CloudSyncUploadSummary{target->name, DriveUploader::folderWebURL(target->folderId), outcome.files};
}

// The destination check -------------------------------------------------------------------------

DrivePreflightResult CloudSyncManager::preflight(const std::string& folderSlug, std::stop_token stop) {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager::preflight");
  using Status = DrivePreflightResult::Status;
  CloudSyncSettings state;
  try {
    state = load();
  } catch (const std::exception&) {
    // Loading never fails; an unreadable store is a store without Drive setup.
  }
  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  const auto target = destination(state, route(state, slug).destinationId);
  if (!target) {
    const std::string folder = CloudSyncStore::folderDisplayName(slug);
    return {Status::notConfigured, std::nullopt,
            folder + " is currently local only, so this recording will not be uploaded to Google Drive.",
            "Open Settings > Cloud Sync and choose a Google Drive folder for " + folder + "."};
  }
  const std::string name = target->name;
  const auto found = std::find_if(state.connections.begin(), state.connections.end(),
                                  [&target](const auto& c) { return c.id == target->connectionId; });
  if (found == state.connections.end()) {
    return {Status::needsReconnect, name, name + " no longer has a Google account connection.",
            "Open Settings > Cloud Sync and choose the Drive folder again to reconnect the account."};
  }
  GoogleDriveConnection connection = *found;
  try {
    std::string url;
    try {
      url = DriveUploader::folderCheckURL(target->folderId);
    } catch (const DriveUploadError&) {
      throw CloudSyncUploadError(Case::invalidURL);
    }
    const HttpResponse answer = performAuthorized(
        connection,
        [&url](const std::string& token) {
          return platform::GoogleAuthorizedRequest::get(url, token, std::chrono::seconds(20));
        },
        stop);
    if (!isSuccess(answer.status)) {
      const std::string detail =
          googleDriveErrorMessage(answer.body)
              .value_or("Google Drive returned HTTP " + std::to_string(answer.status) + ".");
      const bool reconnect = answer.status == 401 || answer.status == 403;
      return {
          reconnect ? Status::needsReconnect : Status::unavailable, name,
          "Murmelvane cannot access " + name + ": " + detail,
          "Open Settings > Cloud Sync and choose the Drive folder again. Confirm that the selected Google "
          "account can upload files to that folder."};
    }
    const auto access = DriveUploader::folderAccess(answer.body);
    if (!access)
      throw DriveUploadError(DriveUploadError::Kind::invalidResponse,
                             "Google Drive returned an unreadable folder.");
    if (!access->writable()) {
      return {Status::needsReconnect, name,
              "Murmelvane can see " + name + ", but this Google account cannot add files there.",
              "Ask for Editor access to the folder, or choose another folder in Settings > Cloud Sync."};
    }
    return {Status::ready, name, "Google Drive is ready.", ""};
  } catch (const std::exception& error) {
    const auto* ours = dynamic_cast<const CloudSyncUploadError*>(&error);
    const bool reconnect = ours && ours->needsReconnect();
    return {reconnect ? Status::needsReconnect : Status::unavailable, name,
            "Murmelvane could not verify " + name + ": " + describe(error),
            reconnect
                ? "Open Settings > Cloud Sync and choose the Drive folder again to reconnect Google Drive."
                : "Check your internet connection, then retry. If it still fails, reconnect the folder in "
                  "Settings > Cloud Sync."};
  }
}

// Failed uploads to retry ---------------------------------------------------------------------------

namespace {

struct PendingUpload {
  fs::path folder;
  platform::TimePoint date;
};

// The session folders whose record says "failed" or "uploading", not discarded, dated at or after
// the cut-off, among records written since `writtenSince` (looked at again: a record may have moved
// on since it was listed). `cutOff` on the manager's clock; `writtenSince` the same window on the
// system's, which file times follow.
std::vector<PendingUpload> pendingAmong(const std::vector<fs::path>& records, platform::TimePoint cutOff,
                                        platform::TimePoint writtenSince) {
  std::vector<PendingUpload> found;
  for (const fs::path& path : records) {
    // The upload's state is written into this file, so a file untouched since before the window
    // holds no state inside it: it is not read (a library of years would be read whole).
    const auto written = platform::FileTimes::modificationDate(path);
    if (written && *written < writtenSince) continue;
    const auto read = platform::JsonFile::readObject(path);
    if (!read.isObject()) continue;
    const auto record = read.object.find("cloudSync");
    if (record == read.object.end() || !record->is_object()) continue;
    const auto statusText = record->find("status");
    if (statusText == record->end() || !statusText->is_string()) continue;
    if (*statusText != "failed" && *statusText != "uploading") continue;
    const fs::path folder = path.parent_path();
    if (isDiscarded(folder)) continue;
    std::optional<platform::TimePoint> date;
    if (const auto updated = record->find("updatedAt"); updated != record->end() && updated->is_string()) {
      date = platform::Dates::parseISO8601(updated->get<std::string>());
    }
    if (!date) date = written;
    if (date && *date >= cutOff) found.push_back({folder, *date});
  }
  return found;
}

}  // namespace

std::vector<fs::path> CloudSyncManager::pendingUploads(std::size_t limit, std::chrono::seconds maxAge,
                                                      std::shared_ptr<const SessionLibraryWalk> library) {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager::pendingUploads");
  // A session is pending only where its folder uploads to a destination: with none, nothing in the
  // library can be, and a retry 45 s after every launch would list a large library for nothing.
  const CloudSyncSettings routing = CloudSyncStore::loadWithoutTokens();
  if (std::ranges::none_of(routing.routes, [&routing](const FolderCloudRoute& folder) {
        return destination(routing, folder.destinationId).has_value();
      }))
    return {};
  const fs::path dataDirectory = dataDirectory_();
  // Every session below a folder right inside the data folder lies in the recording folder that
  // folder names (the year folders: the main folder): where it uploads nowhere, nothing below it
  // can be pending, and it is not walked.
  const auto uploadsNowhere = [&routing, &dataDirectory](const SessionLibraryFolder& folder) {
    if (folder.depth != 1) return false;
    const auto relative = SessionPath::relative(folder.path, dataDirectory);
    if (!relative || SessionPath::pieces(*relative).size() != 1) return false;
    return !destination(routing, route(routing, folderSlugOf(folder.path, dataDirectory)).destinationId);
  };
  const platform::TimePoint cutOff = clock_.now() - maxAge;
  const platform::TimePoint writtenSince = std::chrono::system_clock::now() - maxAge;
  std::vector<PendingUpload> pending;
  std::vector<fs::path> records;
  const auto readRecords = [&] {
    for (auto& upload : pendingAmong(records, cutOff, writtenSince)) pending.push_back(std::move(upload));
    records.clear();
  };
  // Hidden entries, "whisper-models" and symbolic links are passed over.
  const auto visit = [&](const SessionLibraryFolder& folder) {
    if (folder.isLink || folder.path.filename() == "whisper-models" || uploadsNowhere(folder)) return false;
    for (const auto& entry : folder.entries) {
      if (entry.kind != SessionLibraryFolder::Kind::file || entry.name.starts_with(".") ||
          !SessionFileNaming::matches(entry.name, SessionFileKind::metadata))
        continue;
      const fs::path path = folder.path / entry.name;
      const auto written = platform::FileTimes::modificationDate(path);
      if (written && *written < writtenSince) continue;
      records.push_back(path);
    }
    if (records.size() >= recordsReadAtOnce) readRecords();
    return true;
  };
  if (library) {
    library->forEachBelowRoot(visit);
  } else {
    SessionLibraryWalk::visitBelowRoot(dataDirectory, visit);
  }
  readRecords();
  if (pending.empty()) return {};
  const CloudSyncSettings state = load();
  {
    std::lock_guard lock(mutex_);
    std::erase_if(pending, [this](const PendingUpload& upload) {
      return uploadingSessionPaths_.contains(standardizedPath(upload.folder));
    });
  }
  std::erase_if(pending, [&state, &dataDirectory](const PendingUpload& upload) {
    return !destination(state, route(state, folderSlugOf(upload.folder, dataDirectory)).destinationId);
  });
  std::stable_sort(pending.begin(), pending.end(),
                   [](const PendingUpload& a, const PendingUpload& b) { return a.date > b.date; });
  std::vector<fs::path> folders;
  for (const auto& upload : pending) {
    if (folders.size() >= limit) break;
    folders.push_back(upload.folder);
  }
  return folders;
}

// The folder the picker chose ----------------------------------------------------------------------

std::string CloudSyncManager::destinationName(const std::string& folderSlug, const std::string& folderName) {
  const std::string display = CloudSyncStore::folderDisplayName(folderSlug);
  if (display == "Main folder") return folderName;
  return display + " Drive";
}

void CloudSyncManager::connectPickedFolder(const PickedDriveFolderResult& result,
                                           const std::string& folderSlug) {
  platform::ThreadChecks::assertMayBlock("CloudSyncManager::connectPickedFolder");
  CloudSyncSettings state = CloudSyncStore::load(credentials_);
  const std::string email = Text::lowercased(Text::trim(result.accountEmail));
  const auto now = clock_.now();
  auto connection = std::find_if(state.connections.begin(), state.connections.end(),
                                 [&email](const auto& c) { return Text::lowercased(c.email) == email; });
  if (connection == state.connections.end()) {
    GoogleDriveConnection added;
    added.id = platform::TempDir::uuid();
    added.email = email.empty() ? std::string("Google Drive account") : email;
    added.createdAt = now;
    state.connections.push_back(std::move(added));
    connection = std::prev(state.connections.end());
  }
  connection->grantedScopes = {GoogleDrivePickerService::scope};
  connection->tokens.accessToken = result.accessToken;
  connection->tokens.refreshToken = result.refreshToken;
  connection->tokens.tokenExpiry = result.expiry;
  const std::string connectionId = connection->id;

  const std::string name = destinationName(folderSlug, result.folder.name);
  auto destination = std::find_if(state.destinations.begin(), state.destinations.end(), [&](const auto& d) {
    return d.connectionId == connectionId && d.folderId == result.folder.id;
  });
  if (destination == state.destinations.end()) {
    DriveDestination added;
    added.id = platform::TempDir::uuid();
    added.name = name;
    added.connectionId = connectionId;
    added.folderId = result.folder.id;
    added.uploadPolicy = DriveUploadPolicy::recommended();
    added.createdAt = now;
    state.destinations.push_back(std::move(added));
    destination = std::prev(state.destinations.end());
  } else if (Text::trim(destination->name).empty()) {
    destination->name = name;
  }
  destination->displayPath = result.folder.displayPath;
  destination->sharedDriveId = result.folder.driveId;
  const std::string destinationId = destination->id;

  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  std::erase_if(state.routes, [&slug](const FolderCloudRoute& route) { return route.folderSlug == slug; });
  state.routes.push_back({slug, destinationId});
  CloudSyncStore::save(state, credentials_, CloudSyncStore::Tokens::write);
  load();
}

}  // namespace murmelvane::app
