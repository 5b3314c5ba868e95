// The advanced settings view's model.
#include "app/settings/AdvancedSettingsModel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/kit/FileManagerReveal.h"
#include "app/kit/FilePanels.h"
#include "app/permissions/PermissionsManager.h"
#include "app/settings/AISettingsController.h"
#include "app/settings/SettingsWindowState.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "app/transcription/ProcessingMode.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/recap/AIProvider.h"
#include "murmelvane/Version.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

QString advancedText(const std::string& text) { return QString::fromStdString(text); }

const platform::Log& advancedLog() {
  static const platform::Log log("advanced-settings", "Settings");
  return log;
}

std::optional<ProcessingMode> parsedMode(const QString& raw) { return processingMode(raw.toStdString()); }

// A whole number of percent that always fits: not a finite number counts as 0.
long long wholePercent(double value, bool round) {
  if (!std::isfinite(value)) return 0;
  const double scaled = value * 100;
  const double whole = round ? std::round(scaled) : std::trunc(scaled);
  return static_cast<long long>(std::clamp(whole, -1e15, 1e15));
}

}  // namespace

// MARK: Command-line advice

std::optional<CLIRecommendation> CLIRecommendation::forStatus(const MurmelvaneCLIInstallStatus& status) {
  if (!status.bundledPath) {
    return CLIRecommendation{"Release build required",
                             "This app build does not include the bundled CLI. Install a release build to use the "
                             "app-managed CLI.",
                             "exclamationmark.triangle.fill", Tint::orange};
  }
  if (!status.managedVersion && status.shellPath) {
    return CLIRecommendation{"Recommended: switch to App CLI",
                             "Your shell is using " + *status.shellPath +
                                 ". Install the app-managed link so the CLI can update with Murmelvane.",
                             "arrow.triangle.2.circlepath", Tint::green};
  }
  if (!status.managedVersion) {
    return CLIRecommendation{"Recommended: install App CLI",
                             "Install " + status.managedPath +
                                 " to use Murmelvane from a terminal. It will update with Murmelvane.",
                             "arrow.down.circle.fill", Tint::green};
  }
  if (status.bundledVersion && (status.managedVersion != status.bundledVersion ||
                                status.managedWrapperVersion != MurmelvaneCLIInstallStatus::currentLinkVersion)) {
    return CLIRecommendation{"Recommended: update App CLI",
                             "The installed app-managed CLI link or binary is older than the bundled app version. "
                             "Update it from this app.",
                             "arrow.down.circle.fill", Tint::green};
  }
  if (status.shellPath && *status.shellPath != status.managedPath) {
    return CLIRecommendation{"Shell is using another CLI",
                             "Your shell resolves murmelvane to " + *status.shellPath +
                                 ". Remove that install or adjust PATH if you want a terminal to use the app-managed "
                                 "CLI.",
                             "exclamationmark.triangle.fill", Tint::orange};
  }
  return std::nullopt;
}

// MARK: Making

AdvancedSettingsModel::Dependencies AdvancedSettingsModel::dependencies(UiContext& context, SettingsWindowState& root) {
  Dependencies d;
  d.preferences = context.preferencesModel();
  d.root = &root;
  d.whisper = context.whisper();
  d.diarization = context.voiceDiarization();
  d.permissions = context.permissions();
  d.startMeetingMonitoring = [&context] { context.desktopActions().startMeetingMonitoring(); };
  d.stopMeetingMonitoring = [&context] { context.desktopActions().stopMeetingMonitoring(); };
  d.checkForUpdates = [&context] { context.desktopActions().checkForUpdates(); };
  d.copyOverlayGeometry = [&context] { context.desktopActions().copyOverlayGeometry(); };
  d.chooseDataDirectory = [&root] { root.chooseDataDirectory(); };
  d.exportDiagnostics = [diagnostics = &context.diagnostics()](const fs::path& destination,
                                                               const std::optional<fs::path>& sessionsRoot,
                                                               const Fields& summary) {
    diagnostics->exportDiagnostics(destination, sessionsRoot, summary, 5);
  };
  return d;
}

AdvancedSettingsModel::AdvancedSettingsModel(Dependencies dependencies, AdvancedSettingsScope scope, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), scope_(scope) {
  if (deps_.preferences == nullptr) throw std::invalid_argument("AdvancedSettingsModel needs the preferences");
  if (!deps_.revealFile) deps_.revealFile = [](const fs::path& file) { FileManagerReveal::show(file); };
  if (!deps_.openFolder) deps_.openFolder = [](const fs::path& folder) { FileManagerReveal::openFolder(folder); };
  if (deps_.logsFolder.empty()) deps_.logsFolder = platform::Paths::logsDirectory();
  if (!deps_.exportDiagnostics) {
    // Without the application's log (a page made on its own), what the log folder holds.
    deps_.exportDiagnostics = [logs = deps_.logsFolder](const fs::path& destination,
                                                        const std::optional<fs::path>& sessionsRoot,
                                                        const Fields& summary) {
      AppDiagnosticsLogger(logs, AppDiagnosticsLogger::defaultMaxFileBytes)
          .exportDiagnostics(destination, sessionsRoot, summary, 5);
    };
  }
  if (deps_.appVersion.empty()) deps_.appVersion = build::version;
  if (deps_.appBuild.empty()) deps_.appBuild = build::buildNumber;
  if (deps_.appVersion.empty()) deps_.appVersion = "?";
  if (deps_.appBuild.empty()) deps_.appBuild = "?";

  PreferencesModel* preferences = deps_.preferences;
  connect(preferences, &PreferencesModel::preferenceChanged, this, &AdvancedSettingsModel::changed);
  connect(preferences, &PreferencesModel::processingModeChanged, this, &AdvancedSettingsModel::changed);
  connect(preferences, &PreferencesModel::whisperModelChanged, this, &AdvancedSettingsModel::publishModels);
  // The provider rule: a provider other than Gemini never stands next to the audio recap.
  connect(preferences, &PreferencesModel::aiProviderChanged, this, [this] {
    PreferencesModel& p = *deps_.preferences;
    AISettingsController::switchToHybridIfNeeded(
        p.aiProvider().toStdString(), p.processingMode().toStdString(),
        [&p](const std::string& mode) { p.setProcessingMode(advancedText(mode)); });
    emit changed();
  });
  if (WhisperServiceModel* whisper = deps_.whisper) {
    for (auto signal : {&WhisperServiceModel::downloadedModelsChanged, &WhisperServiceModel::downloadsChanged,
                        &WhisperServiceModel::isDownloadingChanged, &WhisperServiceModel::loadedModelIdChanged,
                        &WhisperServiceModel::recommendedModelIdChanged, &WhisperServiceModel::downloadProgressChanged}) {
      connect(whisper, signal, this, &AdvancedSettingsModel::publishModels);
    }
  }
  if (VoiceDiarizationModel* diarization = deps_.diarization) {
    for (auto signal : {&VoiceDiarizationModel::isModelDownloadedChanged, &VoiceDiarizationModel::isDownloadingChanged,
                        &VoiceDiarizationModel::downloadProgressChanged, &VoiceDiarizationModel::isDiarizingChanged,
                        &VoiceDiarizationModel::lastErrorChanged}) {
      connect(diarization, signal, this, &AdvancedSettingsModel::changed);
    }
  }
  if (deps_.permissions) {
    connect(deps_.permissions, &PermissionsManager::accessibilityStatusChanged, this, &AdvancedSettingsModel::changed);
  }
  publishModels();
}

AdvancedSettingsModel::~AdvancedSettingsModel() { lifeline_.end(); }

QString AdvancedSettingsModel::scopeName() const {
  switch (scope_) {
    case AdvancedSettingsScope::recording:
      return QStringLiteral("recording");
    case AdvancedSettingsScope::storage:
      return QStringLiteral("storage");
    case AdvancedSettingsScope::advanced:
      break;
  }
  return QStringLiteral("advanced");
}

// MARK: Transcription engine

QString AdvancedSettingsModel::processingMode() const { return deps_.preferences->processingMode(); }
void AdvancedSettingsModel::setProcessingMode(const QString& value) { deps_.preferences->setProcessingMode(value); }

QVariantList AdvancedSettingsModel::processingModes() const {
  // The audio recap is Gemini's alone: it is offered only while Gemini (or no known provider) is chosen.
  const auto provider = AIProviders::fromRawValue(deps_.preferences->aiProvider().toStdString());
  const bool audioRecapOffered = !provider || *provider == AIProvider::gemini;
  QVariantList modes;
  for (const ProcessingMode mode : allProcessingModes()) {
    if (mode == ProcessingMode::gemini && !audioRecapOffered) continue;
    modes.push_back(QVariantMap{{"value", advancedText(rawValue(mode))}, {"title", advancedText(title(mode))}});
  }
  return modes;
}

QString AdvancedSettingsModel::modeDescription() const {
  switch (parsedMode(processingMode()).value_or(ProcessingMode::gemini)) {
    case ProcessingMode::whisper:
      return QStringLiteral("All processing is local. No data leaves your machine.");
    case ProcessingMode::hybrid: {
      const auto provider = AIProviders::fromRawValue(deps_.preferences->aiProvider().toStdString());
      return "Whisper transcribes locally, then " + advancedText(AIProviders::displayName(provider.value_or(AIProvider::gemini))) +
             " generates the recap from text (no audio upload).";
    }
    case ProcessingMode::recordOnly:
      return QStringLiteral("Only records audio. No transcription or recap generation. Process later.");
    case ProcessingMode::gemini:
      break;
  }
  return QStringLiteral("Audio is sent to Gemini for transcription and recap generation. Gemini only.");
}

bool AdvancedSettingsModel::modeDescriptionIsLocal() const {
  return parsedMode(processingMode()) == ProcessingMode::whisper;
}

bool AdvancedSettingsModel::showsWhisperModels() const {
  const auto mode = parsedMode(processingMode());
  return mode == ProcessingMode::whisper || mode == ProcessingMode::hybrid;
}

bool AdvancedSettingsModel::showsModelRequiredWarning() const {
  return showsWhisperModels() && (deps_.whisper == nullptr || deps_.whisper->downloadedModels().empty());
}

void AdvancedSettingsModel::publishModels() {
  std::vector<KeyedListModel::Row> rows;
  const WhisperService::State empty;
  const WhisperService::State& state = deps_.whisper ? deps_.whisper->state() : empty;
  // The tick marks the model that transcribes: the chosen one when it is on disk, else the one
  // transcription falls back to (the same resolution the pipeline uses, from the published list);
  // with no model on disk, none.
  std::optional<std::string> chosen;
  if (const std::string stored = deps_.preferences->whisperModel().toStdString(); !stored.empty()) chosen = stored;
  const std::string selected = state.downloadedModels.empty()
                                   ? std::string()
                                   : WhisperModelLibrary::resolvedModelId(std::nullopt, chosen, state.downloadedModels);
  const bool anyDownload = !state.downloads.empty();
  for (const auto& variant : WhisperService::availableModels()) {
    const auto download = state.downloads.find(variant.id);
    QString status = QStringLiteral("download");
    double progress = 0;
    if (download != state.downloads.end()) {
      status = QStringLiteral("downloading");
      progress = download->second.fraction().value_or(0);
    } else if (state.downloadedModels.contains(variant.id)) {
      status = state.loadedModelId == variant.id ? QStringLiteral("loaded") : QStringLiteral("downloaded");
    }
    const QString id = advancedText(variant.id);
    // A failed download is said on its row until the model is downloaded or tried again.
    const auto failure = state.downloadFailures.find(variant.id);
    const bool failed = failure != state.downloadFailures.end() && status == QStringLiteral("download");
    rows.push_back({id,
                    {id, advancedText(variant.displayName), advancedText(variant.size + " - " + variant.description),
                     state.recommendedModelId == variant.id, selected == variant.id, status, progress,
                     percentCut(progress), !anyDownload,
                     failed ? advancedText("Could not download " + variant.displayName + ": " + failure->second)
                            : QString()}});
  }
  whisperModels_.setRows(std::move(rows));
  emit changed();
}

QString AdvancedSettingsModel::whisperLanguage() const { return deps_.preferences->whisperLanguage(); }
void AdvancedSettingsModel::setWhisperLanguage(const QString& value) { deps_.preferences->setWhisperLanguage(value); }

QVariantList AdvancedSettingsModel::languages() const {
  return {QVariantMap{{"value", "auto"}, {"title", "Auto-detect"}}, QVariantMap{{"value", "en"}, {"title", "English"}},
          QVariantMap{{"value", "es"}, {"title", "Spanish"}}};
}

void AdvancedSettingsModel::selectWhisperModel(const QString& modelId) {
  if (deps_.whisper == nullptr) return;
  const std::string id = modelId.toStdString();
  // A model that is not on disk (one that is downloading included) cannot be chosen.
  if (!deps_.whisper->downloadedModels().contains(id)) return;
  deps_.preferences->setWhisperModel(modelId);
  if (deps_.whisper->loadedModelId() != id) deps_.whisper->loadModel(id, [](std::shared_ptr<const Error>) {});
}

void AdvancedSettingsModel::downloadWhisperModel(const QString& modelId) {
  if (deps_.whisper == nullptr) return;
  const std::string id = modelId.toStdString();
  QPointer<AdvancedSettingsModel> self(this);
  deps_.whisper->downloadModel(id, [self, id](std::shared_ptr<const Error> error) {
    if (!error) return;
    const std::string line = "Failed to download " + id + ": " + error->description();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (self) emit self->downloadFailed(advancedText(line));
  });
}

void AdvancedSettingsModel::deleteWhisperModel(const QString& modelId) {
  if (deps_.whisper == nullptr) return;
  const std::string id = modelId.toStdString();
  QPointer<AdvancedSettingsModel> self(this);
  deps_.whisper->deleteModel(id, [self, id](std::shared_ptr<const Error> error) {
    if (error || !self) return;
    // The selection never names a model that is gone: it moves to another downloaded one, in the
    // catalogue's order; with none left the warning card says what to do.
    PreferencesModel& preferences = *self->deps_.preferences;
    if (preferences.whisperModel().toStdString() != id || self->deps_.whisper == nullptr) return;
    for (const auto& variant : WhisperService::availableModels()) {
      if (variant.id != id && self->deps_.whisper->downloadedModels().contains(variant.id)) {
        preferences.setWhisperModel(advancedText(variant.id));
        return;
      }
    }
  });
}

// MARK: Live backup and the mix

bool AdvancedSettingsModel::liveTranscriptAutoStart() const { return deps_.preferences->liveTranscriptAutoStart(); }
void AdvancedSettingsModel::setLiveTranscriptAutoStart(bool value) { deps_.preferences->setLiveTranscriptAutoStart(value); }

bool AdvancedSettingsModel::showsLiveBackupWarning() const {
  return liveTranscriptAutoStart() && (deps_.whisper == nullptr || deps_.whisper->downloadedModels().empty());
}

double AdvancedSettingsModel::systemMixLevel() const { return deps_.preferences->audioSystemMixLevel(); }
void AdvancedSettingsModel::setSystemMixLevel(double value) { deps_.preferences->setAudioSystemMixLevel(value); }
double AdvancedSettingsModel::micMixLevel() const { return deps_.preferences->audioMicMixLevel(); }
void AdvancedSettingsModel::setMicMixLevel(double value) { deps_.preferences->setAudioMicMixLevel(value); }

QString AdvancedSettingsModel::mixPercent(double level) { return QString::number(wholePercent(level, false)) + "%"; }
QString AdvancedSettingsModel::percentCut(double fraction) { return mixPercent(fraction); }
QString AdvancedSettingsModel::percentRounded(double fraction) {
  return QString::number(wholePercent(fraction, true)) + "%";
}

// MARK: Meeting detection and notifications

bool AdvancedSettingsModel::meetingDetectionEnabled() const { return deps_.preferences->meetingDetectionEnabled(); }

void AdvancedSettingsModel::setMeetingDetectionEnabled(bool value) {
  if (value == meetingDetectionEnabled()) return;
  deps_.preferences->setMeetingDetectionEnabled(value);
  const auto& follow = value ? deps_.startMeetingMonitoring : deps_.stopMeetingMonitoring;
  if (follow) follow();
}

bool AdvancedSettingsModel::missedMeetingAlertsEnabled() const { return deps_.preferences->missedMeetingAlertsEnabled(); }
void AdvancedSettingsModel::setMissedMeetingAlertsEnabled(bool value) {
  deps_.preferences->setMissedMeetingAlertsEnabled(value);
}

QString AdvancedSettingsModel::timeoutText(double seconds) {
  if (!std::isfinite(seconds)) seconds = 30;
  seconds = seconds <= 5 ? 5 : seconds > 300 ? 300 : seconds;
  return QString::number(static_cast<long long>(std::trunc(seconds)));
}

std::optional<double> AdvancedSettingsModel::timeoutSeconds(const QString& text) {
  bool ok = false;
  // The C locale: the field takes digits and a full stop whatever the person's language.
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);
  return rounded <= 5 ? 5 : rounded > 300 ? 300 : rounded;
}

QString AdvancedSettingsModel::meetingAlertTimeoutText() const {
  return timeoutText(deps_.preferences->meetingAlertTimeout());
}

void AdvancedSettingsModel::setMeetingAlertTimeoutText(const QString& text) {
  if (const auto seconds = timeoutSeconds(text)) deps_.preferences->setMeetingAlertTimeout(*seconds);
  // The field shows what is stored, also after a text that stored nothing.
  emit changed();
}

bool AdvancedSettingsModel::meetingReadyNotificationsEnabled() const { return deps_.preferences->notifyWhenMeetingReady(); }
void AdvancedSettingsModel::setMeetingReadyNotificationsEnabled(bool value) {
  deps_.preferences->setNotifyWhenMeetingReady(value);
}

// MARK: Speaker labels and privacy

bool AdvancedSettingsModel::channelActivityEnabled() const { return deps_.preferences->audioChannelActivityEnabled(); }
void AdvancedSettingsModel::setChannelActivityEnabled(bool value) { deps_.preferences->setAudioChannelActivityEnabled(value); }
bool AdvancedSettingsModel::callSpeakerIdentificationEnabled() const {
  return deps_.preferences->callSpeakerIdentificationEnabled();
}
void AdvancedSettingsModel::setCallSpeakerIdentificationEnabled(bool value) {
  deps_.preferences->setCallSpeakerIdentificationEnabled(value);
}
bool AdvancedSettingsModel::voiceDiarizationEnabled() const { return deps_.preferences->voiceDiarizationEnabled(); }
void AdvancedSettingsModel::setVoiceDiarizationEnabled(bool value) { deps_.preferences->setVoiceDiarizationEnabled(value); }
bool AdvancedSettingsModel::anonymousTelemetryEnabled() const { return deps_.preferences->anonymousTelemetryEnabled(); }
void AdvancedSettingsModel::setAnonymousTelemetryEnabled(bool value) {
  deps_.preferences->setAnonymousTelemetryEnabled(value);
}

bool AdvancedSettingsModel::showsAccessibilityHint() const {
  return callSpeakerIdentificationEnabled() &&
         (deps_.permissions == nullptr || deps_.permissions->accessibility() != PermissionStatus::granted);
}

void AdvancedSettingsModel::grantAccessibility() {
  if (deps_.permissions) deps_.permissions->requestAccessibilityPermission();
}

QString AdvancedSettingsModel::diarizationModelState() const {
  if (deps_.diarization && deps_.diarization->isDownloading()) return QStringLiteral("downloading");
  if (deps_.diarization && deps_.diarization->isModelDownloaded()) return QStringLiteral("ready");
  return QStringLiteral("notDownloaded");
}

double AdvancedSettingsModel::diarizationProgress() const {
  const double progress = deps_.diarization ? deps_.diarization->downloadProgress() : 0;
  return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
}

QString AdvancedSettingsModel::diarizationProgressText() const {
  const double progress = deps_.diarization ? deps_.diarization->downloadProgress() : 0;
  return QStringLiteral("Downloading model… ") + percentRounded(std::isfinite(progress) ? progress : 0);
}

bool AdvancedSettingsModel::canRemoveDiarizationModel() const {
  return deps_.diarization && !deps_.diarization->isDiarizing();
}

QString AdvancedSettingsModel::diarizationError() const {
  return deps_.diarization ? deps_.diarization->lastErrorForView() : QString();
}

void AdvancedSettingsModel::downloadDiarizationModel() {
  if (deps_.diarization) deps_.diarization->downloadModel([](std::shared_ptr<const Error>) {});
}

void AdvancedSettingsModel::removeDiarizationModel() {
  if (deps_.diarization && !deps_.diarization->isDiarizing()) deps_.diarization->removeModel([](bool) {});
}

void AdvancedSettingsModel::diarizationGroupShown() {
  if (deps_.diarization == nullptr) return;
  // The diarization model owns the look at the disk, so the work ends before the service it reads
  // can go away.
  deps_.diarization->refreshModelState();
}

// MARK: Diagnostics and the data location

QString AdvancedSettingsModel::exportButtonTitle() const {
  return isExportingDiagnostics_ ? QStringLiteral("Exporting…") : QStringLiteral("Export…");
}

std::string AdvancedSettingsModel::exportFileName(const QDateTime& localTime) {
  // Western digits whatever the person's language.
  return "murmelvane-diagnostics-" + QLocale::c().toString(localTime, QStringLiteral("yyyy-MM-dd-HHmm")).toStdString() +
         ".zip";
}

AdvancedSettingsModel::Fields AdvancedSettingsModel::diagnosticsSummary() const {
  auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  auto permission = [this](PermissionStatus (PermissionsManager::*read)() const) {
    return std::string(permissionStatusName(deps_.permissions ? (deps_.permissions->*read)()
                                                              : PermissionStatus::notDetermined));
  };
  return {{"processingMode", processingMode().toStdString()},
          {"whisperModel", deps_.preferences->whisperModel().toStdString()},
          {"channelActivityEnabled", flag(channelActivityEnabled())},
          {"callSpeakerEnabled", flag(callSpeakerIdentificationEnabled())},
          {"voiceDiarizationEnabled", flag(voiceDiarizationEnabled())},
          {"voiceDiarizationModelDownloaded", flag(deps_.diarization && deps_.diarization->isModelDownloaded())},
          {"anonymousTelemetryEnabled", flag(anonymousTelemetryEnabled())},
          {"accessibilityStatus", permission(&PermissionsManager::accessibility)},
          {"systemAudioStatus", permission(&PermissionsManager::systemAudio)},
          {"microphoneStatus", permission(&PermissionsManager::microphone)}};
}

void AdvancedSettingsModel::openLogsFolder() {
  std::error_code ignored;
  fs::create_directories(deps_.logsFolder, ignored);
  deps_.openFolder(deps_.logsFolder);
}

void AdvancedSettingsModel::copyScreenGeometry() {
  if (deps_.copyOverlayGeometry) deps_.copyOverlayGeometry();
}

void AdvancedSettingsModel::exportRedactedDiagnostics() {
  if (isExportingDiagnostics_) return;
  const QString proposed = advancedText(exportFileName(QDateTime::currentDateTime()));
  std::optional<fs::path> destination;
  if (deps_.chooseExportDestination) {
    destination = deps_.chooseExportDestination(proposed);
  } else {
    if (const auto file = FilePanels::save(QStringLiteral("Export Redacted Diagnostics"),
                                           advancedText((platform::Paths::home() / proposed.toStdString()).string()),
                                           QStringLiteral("Zip archive (*.zip)")))
      destination = fs::path(file->toStdString());
  }
  if (!destination || destination->empty()) return;

  isExportingDiagnostics_ = true;
  diagnosticsExportStatus_.clear();
  emit changed();
  // A snapshot of the moment of confirmation: the worker holds its own copies.
  const Fields summary = diagnosticsSummary();
  const QString folder = dataDirectoryPath();
  const std::optional<fs::path> sessionsRoot =
      folder.isEmpty() ? std::nullopt : std::optional<fs::path>(fs::path(folder.toStdString()));
  platform::Tasks::run([this, ref = lifeline_.ref(), run = deps_.exportDiagnostics, target = *destination,
                        sessionsRoot, summary](std::stop_token) {
    std::optional<std::string> failure;
    try {
      run(target, sessionsRoot, summary);
    } catch (const Error& error) {
      failure = error.description();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    // Runs only while this model lives.
    ref.post([this, target, failure] { finishExport(target, failure); });
  });
}

void AdvancedSettingsModel::finishExport(const fs::path& destination, const std::optional<std::string>& failure) {
  isExportingDiagnostics_ = false;
  if (failure) {
    diagnosticsExportStatus_ = "Export failed: " + advancedText(*failure);
    advancedLog().error("Diagnostics export failed: " + *failure);
  } else {
    diagnosticsExportStatus_ = "Saved redacted bundle to " + advancedText(destination.filename().string()) + ".";
    deps_.revealFile(destination);
  }
  emit changed();
}

QString AdvancedSettingsModel::dataDirectoryPath() const {
  return deps_.root ? deps_.root->dataDirectoryPath() : QString();
}

void AdvancedSettingsModel::chooseDataDirectory() {
  if (deps_.chooseDataDirectory) deps_.chooseDataDirectory();
}

void AdvancedSettingsModel::openDataDirectory() {
  const QString path = dataDirectoryPath();
  if (!path.isEmpty()) deps_.openFolder(fs::path(path.toStdString()));
}

// MARK: The command-line tool

MurmelvaneCLIInstallStatus AdvancedSettingsModel::cliStatus() const {
  return deps_.root ? deps_.root->cliInstallStatus() : MurmelvaneCLIInstallStatus{};
}

QString AdvancedSettingsModel::cliBundledText() const {
  const auto status = cliStatus();
  return status.bundledVersion ? "v" + advancedText(*status.bundledVersion) : QStringLiteral("Not available in this build");
}
bool AdvancedSettingsModel::cliBundledWarns() const { return !cliStatus().bundledPath; }

QString AdvancedSettingsModel::cliManagedText() const {
  const auto status = cliStatus();
  return status.managedVersion ? advancedText(status.managedPath + " (v" + *status.managedVersion + ")")
                               : QStringLiteral("Not installed");
}
bool AdvancedSettingsModel::cliManagedWarns() const { return !cliStatus().managedVersion; }

QString AdvancedSettingsModel::cliShellText() const {
  const auto status = cliStatus();
  if (!status.shellPath) return QStringLiteral("murmelvane not found on PATH");
  return advancedText(*status.shellPath + " (" + (status.shellVersion ? "v" + *status.shellVersion : "version unknown") + ")");
}
bool AdvancedSettingsModel::cliShellWarns() const {
  const auto status = cliStatus();
  return status.shellPath != status.managedPath;
}

QVariantMap AdvancedSettingsModel::cliRecommendationForView() const {
  const auto advice = CLIRecommendation::forStatus(cliStatus());
  if (!advice) return {};
  return {{"title", advancedText(advice->title)},
          {"message", advancedText(advice->message)},
          {"icon", advancedText(advice->iconName)},
          {"tint", advice->tint == CLIRecommendation::Tint::orange ? "orange" : "green"}};
}

QString AdvancedSettingsModel::cliMessage() const {
  if (deps_.root && deps_.root->murmelvaneCLIMessage()) return advancedText(*deps_.root->murmelvaneCLIMessage());
  return advancedText(cliStatus().message.value_or(""));
}

bool AdvancedSettingsModel::cliMessageIsFailure() const {
  return cliMessage().contains(QStringLiteral("failed"), Qt::CaseInsensitive);
}

QString AdvancedSettingsModel::cliActionDetail() const {
  return "Keeps " + advancedText(cliStatus().managedPath) + " aligned with Murmelvane.";
}

QString AdvancedSettingsModel::installButtonTitle() const {
  return cliStatus().managedVersion ? QStringLiteral("Update App CLI") : QStringLiteral("Install App CLI");
}

bool AdvancedSettingsModel::installEnabled() const {
  return deps_.root && !deps_.root->isInstallingMurmelvaneCLI() && cliStatus().bundledPath.has_value();
}

QString AdvancedSettingsModel::refreshButtonTitle() const {
  return deps_.root && deps_.root->isRefreshingMurmelvaneCLI() ? QStringLiteral("Checking...")
                                                              : QStringLiteral("Refresh");
}

bool AdvancedSettingsModel::refreshEnabled() const {
  return deps_.root && !deps_.root->isInstallingMurmelvaneCLI() && !deps_.root->isRefreshingMurmelvaneCLI();
}

bool AdvancedSettingsModel::cliBusy() const {
  return deps_.root && (deps_.root->isInstallingMurmelvaneCLI() || deps_.root->isRefreshingMurmelvaneCLI());
}

void AdvancedSettingsModel::installCLI() {
  if (deps_.root) deps_.root->installMurmelvaneCLI();
}

void AdvancedSettingsModel::refreshCLI() {
  if (deps_.root) deps_.root->refreshMurmelvaneCLIStatus();
}

// MARK: Version, updates and the reset

QString AdvancedSettingsModel::versionText() const {
  return advancedText(deps_.appVersion) + " (" + advancedText(deps_.appBuild) + ")";
}

void AdvancedSettingsModel::checkForUpdates() {
  if (deps_.checkForUpdates) deps_.checkForUpdates();
}

void AdvancedSettingsModel::resetAdvancedDefaults() {
  if (deps_.root) deps_.root->resetAdvancedDefaults();
}

}  // namespace murmelvane::app
