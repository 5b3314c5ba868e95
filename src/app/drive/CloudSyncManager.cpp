// The application's Drive sync: published state, route changes, token refresh, session uploads,
// the destination check, the failed uploads to retry and the folder picker flow.
#include "app/drive/CloudSyncManager.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <condition_variable>
#include <iostream>

#include "app/categories/CategoryManager.h"
#include "app/drive/CloudSyncUploadError.h"
#include "app/tool/RecapCLIExport.h"
#include "core/drive/DriveSessionUpload.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionPath.h"
#include "core/session/SettingsFile.h"
#include "platform/FileTimes.h"
#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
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
constexpr const char* waitingMessage =
    "Waiting for Google Drive folder selection. You can reopen, copy, or cancel this flow.";
constexpr const char* cancelledMessage = "Google Drive folder selection cancelled.";

std::string describe(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

bool isCancellation(const std::exception& error) {
  if (const auto* http = dynamic_cast<const HttpError*>(&error))
    return http->kind() == HttpError::Kind::cancelled;
  if (const auto* picker = dynamic_cast<const DrivePickerError*>(&error)) {
    return picker->which() == DrivePickerError::Case::cancelled;
  }
  return false;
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

std::string folderSlugOf(const fs::path& sessionFolder) {
  const auto category = CategoryManager::category(sessionFolder);
  return category ? category->slug : std::string();
}

QVariantMap policyMap(const DriveUploadPolicy& policy) {
  return {{"includeRecap", policy.includeRecap},
          {"includeTranscript", policy.includeTranscript},
          {"includeAudio", policy.includeAudio},
          {"includeMetadata", policy.includeMetadata},
          {"includedItems", QString::fromStdString(policy.includedItemNames())}};
}

}  // namespace

CloudSyncManager::CloudSyncManager(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      credentials_(dependencies.credentials ? *dependencies.credentials : SecureCredentialStore::shared()),
      ownHttp_(dependencies.http ? nullptr : std::make_unique<platform::HttpClient>()),
      http_(dependencies.http ? *dependencies.http : *ownHttp_),
      clock_(dependencies.clock ? *dependencies.clock : platform::Clock::system()),
      picker_(dependencies.picker ? *dependencies.picker : GoogleDrivePickerService::shared()),
      preferences_([&]() -> platform::Preferences& {
        if (dependencies.preferences) return *dependencies.preferences;
        static platform::Preferences standard(platform::Preferences::appDomain);
        return standard;
      }()),
      browser_(dependencies.browser ? *dependencies.browser : BrowserLauncher::system()),
      sender_(http_, dependencies.wait),
      exportRecap_(dependencies.exportRecap ? std::move(dependencies.exportRecap)
                                            : [](const fs::path& sessionFolder, const fs::path& docx) {
                                                exportRecapWithCLI(sessionFolder, docx, RecapExportFormat::docx);
                                              }),
      copyText_(dependencies.copyText ? std::move(dependencies.copyText) : [](const std::string& text) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
          QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        }
      }),
      pickerTimeout_(dependencies.pickerTimeout),
      alive_(std::make_shared<bool>(true)) {
  if (dependencies.startUp) {
    reload();
    recoverInterruptedPicker();
  }
}

CloudSyncManager::~CloudSyncManager() {
  alive_.reset();
  pickerTimer_ = std::jthread();
  pickerResolution_.request_stop();
  std::vector<platform::Tasks::Handle> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task.requestStop();
  for (auto& task : tasks) task.wait();
}

CloudSyncManager& CloudSyncManager::shared() {
  static CloudSyncManager* manager = new CloudSyncManager(Dependencies{});
  return *manager;
}

void CloudSyncManager::runTask(std::function<void(std::stop_token)> work) {
  auto handle = platform::Tasks::run(std::move(work));
  std::lock_guard lock(tasksMutex_);
  std::erase_if(tasks_, [](const platform::Tasks::Handle& task) { return task.isFinished(); });
  tasks_.push_back(std::move(handle));
}

// Published state ------------------------------------------------------------------------------

void CloudSyncManager::publish(CloudSyncSettings state) {
  std::weak_ptr<bool> alive = alive_;
  platform::MainThread::post([this, alive, state = std::move(state)]() mutable {
    if (alive.expired()) return;
    state_ = std::move(state);
    emit stateChanged();
  });
}

CloudSyncSettings CloudSyncManager::loadAndPublish() {
  CloudSyncSettings state = CloudSyncStore::load(credentials_);
  publish(state);
  return state;
}

void CloudSyncManager::reload(std::function<void()> done) {
  std::weak_ptr<bool> alive = alive_;
  runTask([this, alive, done = std::move(done)](std::stop_token) mutable {
    CloudSyncSettings state = CloudSyncStore::load(credentials_);
    platform::MainThread::post([this, alive, state = std::move(state), done = std::move(done)]() mutable {
      if (alive.expired()) return;
      state_ = std::move(state);
      emit stateChanged();
      if (done) done();
    });
  });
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

std::optional<DriveDestination> CloudSyncManager::destination(const std::optional<std::string>& id) const {
  return destination(state_, id);
}

std::optional<GoogleDriveConnection> CloudSyncManager::connection(const std::string& id) const {
  for (const auto& connection : state_.connections) {
    if (connection.id == id) return connection;
  }
  return std::nullopt;
}

FolderCloudRoute CloudSyncManager::route(const std::string& folderSlug) const {
  return route(state_, folderSlug);
}

bool CloudSyncManager::isRouted(const std::string& folderSlug) const {
  return destination(route(folderSlug).destinationId).has_value();
}

// Changes ----------------------------------------------------------------------------------------

void CloudSyncManager::changeStore(std::function<void(CloudSyncSettings&)> change,
                                   std::function<void()> done) {
  std::weak_ptr<bool> alive = alive_;
  runTask([this, alive, change = std::move(change), done = std::move(done)](std::stop_token) mutable {
    std::optional<std::string> failure;
    try {
      CloudSyncSettings state = CloudSyncStore::load(credentials_);
      change(state);
      CloudSyncStore::save(state, credentials_, CloudSyncStore::Tokens::keep);
      publish(CloudSyncStore::load(credentials_));
    } catch (const std::exception& error) {
      failure = describe(error);
    }
    platform::MainThread::post([this, alive, failure, done = std::move(done)] {
      if (alive.expired()) return;
      if (failure) setPickerStatus(failure, isWaitingForPicker_);
      if (done) done();
    });
  });
}

void CloudSyncManager::setRoute(const std::string& folderSlug,
                                const std::optional<std::string>& destinationId, std::function<void()> done) {
  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  changeStore(
      [slug, destinationId](CloudSyncSettings& state) {
        std::erase_if(state.routes,
                      [&slug](const FolderCloudRoute& route) { return route.folderSlug == slug; });
        state.routes.push_back({slug, destinationId});
      },
      std::move(done));
}

void CloudSyncManager::removeDestination(const DriveDestination& removed, std::function<void()> done) {
  const std::string id = removed.id;
  changeStore(
      [id](CloudSyncSettings& state) {
        std::erase_if(state.destinations,
                      [&id](const DriveDestination& destination) { return destination.id == id; });
        for (auto& route : state.routes) {
          if (route.destinationId == id) route.destinationId.reset();
        }
        std::set<std::string> used;
        for (const auto& destination : state.destinations) used.insert(destination.connectionId);
        std::erase_if(state.connections, [&used](const GoogleDriveConnection& connection) {
          return !used.contains(connection.id);
        });
      },
      std::move(done));
}

void CloudSyncManager::setUploadPolicy(const std::string& destinationId, const DriveUploadPolicy& policy,
                                       std::function<void()> done) {
  changeStore(
      [destinationId, policy](CloudSyncSettings& state) {
        for (auto& destination : state.destinations) {
          if (destination.id == destinationId) destination.uploadPolicy = policy;
        }
      },
      std::move(done));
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
    loadAndPublish();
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
  if (isDiscarded(sessionFolder)) return std::nullopt;
  const CloudSyncSettings state = loadAndPublish();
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

  const auto target = destination(state, route(state, folderSlugOf(sessionFolder)).destinationId);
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
  using Status = DrivePreflightResult::Status;
  CloudSyncSettings state;
  try {
    state = loadAndPublish();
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
// the cut-off. Hidden entries, "whisper-models" and symbolic links are passed over.
std::vector<PendingUpload> scanForPendingUploads(const fs::path& dataDirectory, platform::TimePoint cutOff) {
  std::vector<PendingUpload> found;
  std::error_code error;
  fs::recursive_directory_iterator walk(dataDirectory, fs::directory_options::skip_permission_denied, error);
  if (error) return found;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    const fs::path path = walk->path();
    const std::string name = path.filename().string();
    std::error_code statusError;
    const auto status = walk->symlink_status(statusError);
    if (statusError) continue;
    if (name.starts_with(".") || (fs::is_directory(status) && name == "whisper-models")) {
      if (fs::is_directory(status)) walk.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(status) || !SessionFileNaming::matches(name, SessionFileKind::metadata))
      continue;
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
    if (!date) date = platform::FileTimes::modificationDate(path);
    if (date && *date >= cutOff) found.push_back({folder, *date});
  }
  return found;
}

}  // namespace

std::vector<fs::path> CloudSyncManager::pendingUploads(std::size_t limit, std::chrono::seconds maxAge) {
  auto pending = scanForPendingUploads(SettingsFile::dataDirectory(), clock_.now() - maxAge);
  if (pending.empty()) return {};
  const CloudSyncSettings state = loadAndPublish();
  {
    std::lock_guard lock(mutex_);
    std::erase_if(pending, [this](const PendingUpload& upload) {
      return uploadingSessionPaths_.contains(standardizedPath(upload.folder));
    });
  }
  std::erase_if(pending, [&state](const PendingUpload& upload) {
    return !destination(state, route(state, folderSlugOf(upload.folder)).destinationId);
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

// The folder picker flow ----------------------------------------------------------------------------

std::string CloudSyncManager::destinationName(const std::string& folderSlug, const std::string& folderName) {
  const std::string display = CloudSyncStore::folderDisplayName(folderSlug);
  if (display == "Main folder") return folderName;
  return display + " Drive";
}

void CloudSyncManager::setPickerStatus(std::optional<std::string> message, bool waiting) {
  pickerStatusMessage_ = std::move(message);
  isWaitingForPicker_ = waiting;
  emit pickerChanged();
}

bool CloudSyncManager::isCurrentPicker(const std::string& state) const {
  return preferences_.stringValue(pendingStateKey) == state;
}

void CloudSyncManager::openInBrowser(const std::string& url) {
  runTask([&browser = browser_, url](std::stop_token) { browser.openWithDefaultHandler(url); });
}

void CloudSyncManager::recoverInterruptedPicker() {
  if (!preferences_.stringValue(pendingStateKey)) return;
  setPickerStatus(
      "The previous Google Drive folder selection was interrupted. Try choosing the folder again.", false);
  clearPendingPicker(true);
}

void CloudSyncManager::clearPendingPicker(bool cancelResolution) {
  pickerTimer_ = std::jthread();
  if (cancelResolution) {
    pickerResolution_.request_stop();
    picker_.cancel();
  }
  for (const char* key : {pendingStateKey, pendingSlugKey, pendingURLKey, pendingStartedKey}) {
    try {
      preferences_.remove(key);
    } catch (const Error& error) {
      std::cout << "[CloudSyncManager] Could not remove " << key << ": " << error.description() << std::endl;
    }
  }
}

void CloudSyncManager::chooseDriveFolder(const DriveDestination& replacing) {
  std::string slug;
  for (const auto& route : state_.routes) {
    if (route.destinationId == replacing.id) {
      slug = route.folderSlug;
      break;
    }
  }
  chooseDriveFolder(slug, replacing);
}

void CloudSyncManager::chooseDriveFolder(const std::string& folderSlug,
                                         const std::optional<DriveDestination>& replacing) {
  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  const auto existing = replacing ? replacing : destination(route(slug).destinationId);
  const auto existingConnection = existing ? connection(existing->connectionId) : std::nullopt;
  GoogleDrivePickerSession session;
  try {
    session = picker_.makeSession(
        slug, existingConnection ? std::optional<std::string>(existingConnection->email) : std::nullopt,
        existingConnection ? existingConnection->tokens.refreshToken : std::nullopt);
    preferences_.set(pendingStateKey, session.state);
    preferences_.set(pendingSlugKey, slug);
    preferences_.set(pendingURLKey, session.url);
    preferences_.setDate(pendingStartedKey, clock_.now());
  } catch (const std::exception& error) {
    setPickerStatus(describe(error), false);
    clearPendingPicker(true);
    return;
  }
  setPickerStatus(waitingMessage, true);
  startPickerTimeout(session.state);
  openInBrowser(session.url);
  startPickerResolution(session, slug);
}

void CloudSyncManager::startPickerTimeout(const std::string& state) {
  std::weak_ptr<bool> alive = alive_;
  pickerTimer_ = std::jthread([this, alive, state, timeout = pickerTimeout_](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any sleeping;
    std::unique_lock lock(mutex);
    sleeping.wait_for(lock, stop, timeout, [] { return false; });
    if (stop.stop_requested()) return;
    platform::MainThread::post([this, alive, state] {
      if (!alive.expired()) expirePendingPicker(state);
    });
  });
}

void CloudSyncManager::expirePendingPicker(const std::string& state) {
  if (!isWaitingForPicker_ || !isCurrentPicker(state)) return;
  setPickerStatus("Google Drive folder selection timed out. Try choosing the folder again.", false);
  clearPendingPicker(true);
}

void CloudSyncManager::finishCancelledPicker(const std::string& state) {
  if (!isCurrentPicker(state)) return;
  setPickerStatus(isWaitingForPicker_ ? std::optional<std::string>(cancelledMessage) : pickerStatusMessage_,
                  false);
  clearPendingPicker(false);
}

void CloudSyncManager::finishFailedPicker(const std::string& state, const std::string& description) {
  if (!isCurrentPicker(state)) return;
  setPickerStatus("Google Drive setup failed: " + description, false);
  clearPendingPicker(false);
}

void CloudSyncManager::startPickerResolution(const GoogleDrivePickerSession& session,
                                             const std::string& folderSlug) {
  pickerResolution_.request_stop();
  pickerResolution_ = std::stop_source();
  const std::stop_token resolution = pickerResolution_.get_token();
  std::weak_ptr<bool> alive = alive_;
  runTask([this, alive, session, folderSlug, resolution](std::stop_token stop) {
    // Either stop ends the wait: the manager going away, or this selection being abandoned.
    std::stop_source both;
    std::stop_callback fromTask(stop, [&both] { both.request_stop(); });
    std::stop_callback fromFlow(resolution, [&both] { both.request_stop(); });
    const auto fail = [&](const std::exception& error) {
      const bool cancelled = isCancellation(error) || both.stop_requested();
      platform::MainThread::post([this, alive, state = session.state, cancelled, text = describe(error)] {
        if (alive.expired()) return;
        if (cancelled) {
          finishCancelledPicker(state);
        } else {
          finishFailedPicker(state, text);
        }
      });
    };
    PickedDriveFolderResult result;
    try {
      result = picker_.completeSession(session, both.get_token());
    } catch (const std::exception& error) {
      fail(error);
      return;
    }
    // Only the selection that is still pending stores its folder.
    if (both.stop_requested() || !isCurrentPicker(session.state)) return;
    try {
      applyPickedFolder(result, folderSlug);
    } catch (const std::exception& error) {
      fail(error);
      return;
    }
    platform::MainThread::post([this, alive, state = session.state, name = result.folder.name, folderSlug] {
      if (alive.expired() || !isCurrentPicker(state)) return;
      setPickerStatus("Connected " + name + " for " + CloudSyncStore::folderDisplayName(folderSlug) + ".",
                      false);
      clearPendingPicker(false);
    });
  });
}

void CloudSyncManager::applyPickedFolder(const PickedDriveFolderResult& result,
                                         const std::string& folderSlug) {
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
  loadAndPublish();
}

void CloudSyncManager::reopenPendingPicker() {
  const auto url = preferences_.stringValue(pendingURLKey);
  if (!url || !BrowserLauncher::safeLink(*url)) {
    setPickerStatus("No pending Google Drive folder selection to reopen.", false);
    clearPendingPicker(true);
    return;
  }
  setPickerStatus("Waiting for Google Drive folder selection. You can cancel this if the browser flow fails.",
                  true);
  try {
    preferences_.setDate(pendingStartedKey, clock_.now());
  } catch (const Error& error) {
    std::cout << "[CloudSyncManager] Could not note the reopening: " << error.description() << std::endl;
  }
  if (const auto state = preferences_.stringValue(pendingStateKey)) startPickerTimeout(*state);
  openInBrowser(*url);
}

void CloudSyncManager::copyPendingPickerLink() {
  const auto url = preferences_.stringValue(pendingURLKey);
  if (!url) {
    setPickerStatus("No pending Google Drive picker link to copy.", isWaitingForPicker_);
    return;
  }
  copyText_(*url);
  setPickerStatus(
      "Copied the Google Drive picker link. Paste it in the Chrome profile you want to use, then finish the "
      "picker "
      "there.",
      isWaitingForPicker_);
}

void CloudSyncManager::cancelPendingPicker() {
  setPickerStatus(cancelledMessage, false);
  clearPendingPicker(true);
}

// Views --------------------------------------------------------------------------------------------

QVariantList CloudSyncManager::connectionsForView() const {
  QVariantList list;
  for (const auto& connection : state_.connections) {
    list.push_back(QVariantMap{{"id", QString::fromStdString(connection.id)},
                               {"email", QString::fromStdString(connection.email)},
                               {"hasRefreshToken", connection.tokens.refreshToken.has_value() &&
                                                       !connection.tokens.refreshToken->empty()}});
  }
  return list;
}

QVariantList CloudSyncManager::destinationsForView() const {
  QVariantList list;
  for (const auto& destination : state_.destinations) {
    const auto owner = connection(destination.connectionId);
    list.push_back(
        QVariantMap{{"id", QString::fromStdString(destination.id)},
                    {"name", QString::fromStdString(destination.name)},
                    {"connectionId", QString::fromStdString(destination.connectionId)},
                    {"account", owner ? QString::fromStdString(owner->email) : QString()},
                    {"folderId", QString::fromStdString(destination.folderId)},
                    {"displayPath", QString::fromStdString(destination.displayPath)},
                    {"folderURL", QString::fromStdString(DriveUploader::folderWebURL(destination.folderId))},
                    {"uploadPolicy", policyMap(destination.uploadPolicy)}});
  }
  return list;
}

QVariantList CloudSyncManager::routesForView() const {
  QVariantList list;
  for (const auto& route : state_.routes) {
    const auto target = destination(route.destinationId);
    list.push_back(QVariantMap{
        {"folderSlug", QString::fromStdString(route.folderSlug)},
        {"folderName", QString::fromStdString(CloudSyncStore::folderDisplayName(route.folderSlug))},
        {"destinationId", route.destinationId ? QString::fromStdString(*route.destinationId) : QString()},
        {"destinationName", target ? QString::fromStdString(target->name) : QString()}});
  }
  return list;
}

QString CloudSyncManager::pickerStatusMessageForView() const {
  return pickerStatusMessage_ ? QString::fromStdString(*pickerStatusMessage_) : QString();
}

}  // namespace murmelvane::app
