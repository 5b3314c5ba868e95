// Google Drive sync's published state, its changes and the Drive folder picker's flow.
#include "app/drive/CloudSyncModel.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

#include "app/drive/CloudSyncStore.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "core/session/RecordingCategory.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

using platform::ThreadChecks;

namespace {

constexpr const char* waitingMessage =
    "Waiting for Google Drive folder selection. You can reopen, copy, or cancel this flow.";
constexpr const char* cancelledMessage = "Google Drive folder selection cancelled.";

GoogleDrivePickerService& required(GoogleDrivePickerService* picker) {
  if (picker == nullptr) throw std::invalid_argument("CloudSyncModel needs the Drive folder picker");
  return *picker;
}

std::string describeDriveFailure(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

bool isCancellation(const std::exception& error) {
  if (const auto* http = dynamic_cast<const platform::HttpError*>(&error))
    return http->kind() == platform::HttpError::Kind::cancelled;
  if (const auto* picker = dynamic_cast<const DrivePickerError*>(&error)) {
    return picker->which() == DrivePickerError::Case::cancelled;
  }
  return false;
}

QVariantMap policyMap(const DriveUploadPolicy& policy) {
  return {{"includeRecap", policy.includeRecap},
          {"includeTranscript", policy.includeTranscript},
          {"includeAudio", policy.includeAudio},
          {"includeMetadata", policy.includeMetadata},
          {"includedItems", QString::fromStdString(policy.includedItemNames())}};
}

QString outcome(const std::optional<std::string>& failure) {
  return failure ? QString::fromStdString(*failure) : QString();
}

const platform::Log& modelLog() {
  static const platform::Log log("drive", "CloudSyncManager");
  return log;
}

}  // namespace

CloudSyncModel::CloudSyncModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      service_(dependencies.service),
      preferences_(*dependencies.preferences),
      picker_(required(dependencies.picker)),
      browser_(dependencies.browser ? *dependencies.browser : BrowserLauncher::system()),
      clock_(dependencies.clock ? *dependencies.clock : platform::Clock::system()),
      copyText_(dependencies.copyText ? std::move(dependencies.copyText) : [](const std::string& text) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
          QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        }
      }),
      pickerTimeout_(dependencies.pickerTimeout),
      connections_({"connectionId", "email", "hasRefreshToken"}, this),
      destinations_({"destinationId", "name", "connectionId", "account", "folderId", "displayPath", "folderURL",
                     "uploadPolicy"},
                    this),
      routes_({"folderSlug", "folderName", "destinationId", "destinationName"}, this) {
  ThreadChecks::assertMainThread("CloudSyncModel");
  if (!dependencies.tasks) throw std::invalid_argument("CloudSyncModel needs a task scope");
  if (!service_) throw std::invalid_argument("CloudSyncModel needs the Drive sync");
  tasks_ = dependencies.tasks.child();
  service_->setObserver([ref = lifeline_.ref(), this](const CloudSyncManager::State& state) {
    ref.post([this, state] { apply(state); });
  });
  apply(service_->state());
  if (dependencies.startUp) {
    reload();
    recoverInterruptedPicker();
  }
}

CloudSyncModel::~CloudSyncModel() {
  lifeline_.end();
  service_->setObserver(nullptr);
  pickerTimeoutWork_.cancel();
  pickerResolution_.request_stop();
  tasks_.requestStop();
  tasks_.join();
}

// Published state ------------------------------------------------------------------------------

void CloudSyncModel::apply(const CloudSyncManager::State& state) {
  if (state.revision <= state_.revision && state.revision != 0) return;
  state_ = state;
  publishRows();
  emit settingsChanged();
}

void CloudSyncModel::publishRows() {
  const auto& settings = state_.settings;
  std::vector<KeyedListModel::Row> connections;
  for (const auto& connection : settings.connections) {
    const QString id = QString::fromStdString(connection.id);
    connections.push_back({id,
                           {id, QString::fromStdString(connection.email),
                            connection.tokens.refreshToken.has_value() && !connection.tokens.refreshToken->empty()}});
  }
  connections_.setRows(std::move(connections));

  std::vector<KeyedListModel::Row> destinations;
  for (const auto& destination : settings.destinations) {
    const auto owner = connection(destination.connectionId);
    const QString id = QString::fromStdString(destination.id);
    destinations.push_back(
        {id,
         {id, QString::fromStdString(destination.name), QString::fromStdString(destination.connectionId),
          owner ? QString::fromStdString(owner->email) : QString(), QString::fromStdString(destination.folderId),
          QString::fromStdString(destination.displayPath),
          QString::fromStdString(platform::DriveUploader::folderWebURL(destination.folderId)),
          policyMap(destination.uploadPolicy)}});
  }
  destinations_.setRows(std::move(destinations));

  std::vector<KeyedListModel::Row> routes;
  for (const auto& route : settings.routes) {
    const auto target = destination(route.destinationId);
    const QString slug = QString::fromStdString(route.folderSlug);
    // The names came with the state; a slug without one (a state made by hand) shows the slug's.
    const auto named = state_.folderNames.find(route.folderSlug);
    const std::string folderName =
        named != state_.folderNames.end() ? named->second : RecordingCategory::displayName(route.folderSlug);
    routes.push_back({slug,
                      {slug, QString::fromStdString(folderName),
                       route.destinationId ? QString::fromStdString(*route.destinationId) : QString(),
                       target ? QString::fromStdString(target->name) : QString()}});
  }
  routes_.setRows(std::move(routes));
}

QString CloudSyncModel::pickerStatusMessageForView() const {
  return pickerStatusMessage_ ? QString::fromStdString(*pickerStatusMessage_) : QString();
}

std::optional<DriveDestination> CloudSyncModel::destination(const std::optional<std::string>& id) const {
  return CloudSyncManager::destination(state_.settings, id);
}

std::optional<GoogleDriveConnection> CloudSyncModel::connection(const std::string& id) const {
  return CloudSyncManager::connection(state_.settings, id);
}

FolderCloudRoute CloudSyncModel::route(const std::string& folderSlug) const {
  return CloudSyncManager::route(state_.settings, folderSlug);
}

bool CloudSyncModel::isRouted(const std::string& folderSlug) const {
  return destination(route(folderSlug).destinationId).has_value();
}

void CloudSyncModel::reload(std::function<void()> done) {
  change([this] { service_->load(); },
         [done = std::move(done)](std::optional<std::string>) {
           if (done) done();
         });
}

// Changes ----------------------------------------------------------------------------------------

void CloudSyncModel::change(std::function<void()> work,
                            std::function<void(std::optional<std::string> failure)> done) {
  ThreadChecks::assertMainThread("CloudSyncModel change");
  tasks_.run([this, ref = lifeline_.ref(), work = std::move(work), done = std::move(done)](std::stop_token) {
    std::optional<std::string> failure;
    try {
      work();
    } catch (const std::exception& error) {
      failure = describeDriveFailure(error);
    }
    ref.post([this, failure, done] {
      apply(service_->state());
      if (failure) setPickerStatus(failure, isWaitingForPicker_);
      done(failure);
    });
  });
}

void CloudSyncModel::setRoute(const QString& folderSlug, const QString& destinationId) {
  setRoute(folderSlug.toStdString(),
           destinationId.isEmpty() ? std::nullopt : std::optional<std::string>(destinationId.toStdString()));
}

void CloudSyncModel::setRoute(const std::string& folderSlug, const std::optional<std::string>& destinationId,
                              std::function<void()> done) {
  change([this, folderSlug, destinationId] { service_->setRoute(folderSlug, destinationId); },
         [this, folderSlug, done = std::move(done)](std::optional<std::string> failure) {
           if (done) done();
           emit routeSet(QString::fromStdString(folderSlug), outcome(failure));
         });
}

void CloudSyncModel::removeDestination(const QString& destinationId) {
  const auto found = destination(destinationId.toStdString());
  if (!found) {
    emit destinationRemoved(destinationId, QStringLiteral("There is no such Google Drive destination."));
    return;
  }
  removeDestination(*found);
}

void CloudSyncModel::removeDestination(const DriveDestination& removed, std::function<void()> done) {
  const std::string id = removed.id;
  change([this, id] { service_->removeDestination(id); },
         [this, id, done = std::move(done)](std::optional<std::string> failure) {
           if (done) done();
           emit destinationRemoved(QString::fromStdString(id), outcome(failure));
         });
}

void CloudSyncModel::setUploadPolicy(const QString& destinationId, bool includeRecap, bool includeTranscript,
                                     bool includeAudio, bool includeMetadata) {
  DriveUploadPolicy policy;
  if (const auto found = destination(destinationId.toStdString())) policy = found->uploadPolicy;
  policy.includeRecap = includeRecap;
  policy.includeTranscript = includeTranscript;
  policy.includeAudio = includeAudio;
  policy.includeMetadata = includeMetadata;
  setUploadPolicy(destinationId.toStdString(), policy);
}

void CloudSyncModel::setUploadPolicy(const std::string& destinationId, const DriveUploadPolicy& policy,
                                     std::function<void()> done) {
  change([this, destinationId, policy] { service_->setUploadPolicy(destinationId, policy); },
         [this, destinationId, done = std::move(done)](std::optional<std::string> failure) {
           if (done) done();
           emit uploadPolicySet(QString::fromStdString(destinationId), outcome(failure));
         });
}

// The folder picker flow ----------------------------------------------------------------------------

void CloudSyncModel::setPickerStatus(std::optional<std::string> message, bool waiting) {
  if (message != pickerStatusMessage_) {
    pickerStatusMessage_ = std::move(message);
    emit pickerStatusMessageChanged();
  }
  if (waiting != isWaitingForPicker_) {
    isWaitingForPicker_ = waiting;
    emit isWaitingForPickerChanged();
  }
}

bool CloudSyncModel::isCurrentPicker(const std::string& state) const {
  return preferences_.stringValue(pendingStateKey) == state;
}

void CloudSyncModel::openInBrowser(const std::string& url) {
  tasks_.run([&browser = browser_, url](std::stop_token) { browser.openWithDefaultHandler(url); });
}

void CloudSyncModel::recoverInterruptedPicker() {
  if (!preferences_.stringValue(pendingStateKey)) return;
  setPickerStatus("The previous Google Drive folder selection was interrupted. Try choosing the folder again.",
                  false);
  clearPendingPicker(true);
}

void CloudSyncModel::clearPendingPicker(bool cancelResolution) {
  pickerTimeoutWork_.cancel();
  if (cancelResolution) {
    pickerResolution_.request_stop();
    picker_.cancel();
  }
  for (const char* key : {pendingStateKey, pendingSlugKey, pendingURLKey, pendingStartedKey}) {
    try {
      preferences_.remove(key);
    } catch (const Error& error) {
      modelLog().warning(std::string("Could not remove ") + key + ": " + error.description());
    }
  }
}

void CloudSyncModel::replaceDriveFolder(const QString& destinationId) {
  const auto found = destination(destinationId.toStdString());
  if (!found) {
    emit driveFolderChosen(QString(), QStringLiteral("There is no such Google Drive destination."));
    return;
  }
  chooseDriveFolder(*found);
}

void CloudSyncModel::chooseDriveFolder(const DriveDestination& replacing) {
  std::string slug;
  for (const auto& route : state_.settings.routes) {
    if (route.destinationId == replacing.id) {
      slug = route.folderSlug;
      break;
    }
  }
  chooseDriveFolder(slug, replacing);
}

void CloudSyncModel::chooseDriveFolder(const std::string& folderSlug,
                                       const std::optional<DriveDestination>& replacing) {
  ThreadChecks::assertMainThread("CloudSyncModel::chooseDriveFolder");
  const std::string slug = CloudSyncStore::normalizedFolderSlug(folderSlug);
  const auto existing = replacing ? replacing : destination(route(slug).destinationId);
  const auto existingConnection = existing ? connection(existing->connectionId) : std::nullopt;
  const auto email =
      existingConnection ? std::optional<std::string>(existingConnection->email) : std::nullopt;
  const auto refreshToken = existingConnection ? existingConnection->tokens.refreshToken : std::nullopt;
  // The OAuth client lies in settings.json, which the main thread never waits for: a worker reads it,
  // and the selection starts once it is known, unless a newer one, or a cancel, came first.
  const std::uint64_t start = ++pickerStarts_;
  tasks_.run([this, ref = lifeline_.ref(), start, slug, email, refreshToken](std::stop_token) {
    std::optional<platform::GoogleOAuthClient> client;
    std::string failure;
    try {
      client = GoogleOAuthClientSettings::current();
    } catch (const std::exception& error) {
      failure = describeDriveFailure(error);
    }
    ref.post([this, start, slug, email, refreshToken, client, failure] {
      if (start != pickerStarts_) return;
      if (!client) return failPickerStart(slug, failure);
      startPicker(*client, slug, email, refreshToken);
    });
  });
}

void CloudSyncModel::failPickerStart(const std::string& folderSlug, const std::string& description) {
  setPickerStatus(description, false);
  clearPendingPicker(true);
  emit driveFolderChosen(QString::fromStdString(folderSlug), QString::fromStdString(description));
}

void CloudSyncModel::startPicker(const platform::GoogleOAuthClient& client, const std::string& slug,
                                 const std::optional<std::string>& expectedAccountEmail,
                                 const std::optional<std::string>& fallbackRefreshToken) {
  GoogleDrivePickerSession session;
  try {
    session = picker_.makeSession(client, slug, expectedAccountEmail, fallbackRefreshToken);
    preferences_.set(pendingStateKey, session.state);
    preferences_.set(pendingSlugKey, slug);
    preferences_.set(pendingURLKey, session.url);
    preferences_.setDate(pendingStartedKey, clock_.now());
  } catch (const std::exception& error) {
    return failPickerStart(slug, describeDriveFailure(error));
  }
  setPickerStatus(waitingMessage, true);
  startPickerTimeout(session.state);
  openInBrowser(session.url);
  startPickerResolution(session, slug);
}

void CloudSyncModel::startPickerTimeout(const std::string& state) {
  pickerTimeoutWork_.cancel();
  pickerTimeoutWork_ = pickerTimer_.after(pickerTimeout_, [ref = lifeline_.ref(), this, state] {
    ref.post([this, state] { expirePendingPicker(state); });
  });
}

void CloudSyncModel::expirePendingPicker(const std::string& state) {
  if (!isWaitingForPicker_ || !isCurrentPicker(state)) return;
  const std::string slug = preferences_.stringValue(pendingSlugKey).value_or("");
  setPickerStatus(
      GoogleDrivePickerService::outlastedMessage(std::chrono::ceil<std::chrono::seconds>(pickerTimeout_)),
      false);
  clearPendingPicker(true);
  emit driveFolderChosen(QString::fromStdString(slug), QString::fromStdString(*pickerStatusMessage_));
}

void CloudSyncModel::finishCancelledPicker(const std::string& state) {
  if (!isCurrentPicker(state)) return;
  const std::string slug = preferences_.stringValue(pendingSlugKey).value_or("");
  setPickerStatus(isWaitingForPicker_ ? std::optional<std::string>(cancelledMessage) : pickerStatusMessage_,
                  false);
  clearPendingPicker(false);
  emit driveFolderChosen(QString::fromStdString(slug), QString::fromUtf8(cancelledMessage));
}

void CloudSyncModel::finishFailedPicker(const std::string& state, const std::string& folderSlug,
                                        const std::string& description) {
  if (!isCurrentPicker(state)) return;
  setPickerStatus("Google Drive setup failed: " + description, false);
  clearPendingPicker(false);
  emit driveFolderChosen(QString::fromStdString(folderSlug), QString::fromStdString(*pickerStatusMessage_));
}

void CloudSyncModel::startPickerResolution(const GoogleDrivePickerSession& session, const std::string& folderSlug) {
  pickerResolution_.request_stop();
  pickerResolution_ = std::stop_source();
  const std::stop_token resolution = pickerResolution_.get_token();
  tasks_.run([this, ref = lifeline_.ref(), session, folderSlug, resolution](std::stop_token stop) {
    // Either stop ends the wait: the model going away, or this selection being abandoned.
    std::stop_source both;
    std::stop_callback fromTask(stop, [&both] { both.request_stop(); });
    std::stop_callback fromFlow(resolution, [&both] { both.request_stop(); });
    const auto fail = [&](const std::exception& error) {
      const bool cancelled = isCancellation(error) || both.stop_requested();
      // Google's answers in plain words, as the browser's page gives them, not its JSON.
      ref.post([this, state = session.state, folderSlug, cancelled,
                text = GoogleDrivePickerService::windowFailureMessage(error)] {
        if (cancelled) {
          finishCancelledPicker(state);
        } else {
          finishFailedPicker(state, folderSlug, text);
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
      service_->connectPickedFolder(result, folderSlug);
    } catch (const std::exception& error) {
      fail(error);
      return;
    }
    // Read here: the folder's name comes from settings.json.
    ref.post([this, state = session.state, name = result.folder.name, folderSlug,
              folder = CloudSyncStore::folderDisplayName(folderSlug)] {
      apply(service_->state());
      if (!isCurrentPicker(state)) return;
      setPickerStatus("Connected " + name + " for " + folder + ".", false);
      clearPendingPicker(false);
      emit driveFolderChosen(QString::fromStdString(folderSlug), QString());
    });
  });
}

void CloudSyncModel::reopenPendingPicker() {
  ThreadChecks::assertMainThread("CloudSyncModel::reopenPendingPicker");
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
    modelLog().warning("Could not note the reopening: " + error.description());
  }
  if (const auto state = preferences_.stringValue(pendingStateKey)) startPickerTimeout(*state);
  openInBrowser(*url);
}

void CloudSyncModel::copyPendingPickerLink() {
  ThreadChecks::assertMainThread("CloudSyncModel::copyPendingPickerLink");
  const auto url = preferences_.stringValue(pendingURLKey);
  if (!url) {
    setPickerStatus("No pending Google Drive picker link to copy.", isWaitingForPicker_);
    return;
  }
  copyText_(*url);
  setPickerStatus(
      "Copied the Google Drive picker link. Paste it in the Chrome profile you want to use, then finish the "
      "picker there.",
      isWaitingForPicker_);
}

void CloudSyncModel::cancelPendingPicker() {
  ThreadChecks::assertMainThread("CloudSyncModel::cancelPendingPicker");
  // A selection still reading its client ends here too.
  ++pickerStarts_;
  setPickerStatus(cancelledMessage, false);
  clearPendingPicker(true);
}

}  // namespace murmelvane::app
