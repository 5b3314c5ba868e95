// The Advanced page's model.
#include "app/settings/AdvancedSettingsModel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/state/DataLocation.h"
#include "app/kit/FileManagerReveal.h"
#include "app/kit/FilePanels.h"
#include "app/permissions/PermissionsManager.h"
#include "app/settings/SettingsPercent.h"
#include "app/settings/SettingsWindowState.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "murmelvane/Version.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

QString advancedText(const std::string& text) { return QString::fromStdString(text); }

const platform::Log& advancedLog() {
  static const platform::Log log("advanced-settings", "Settings");
  return log;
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
  d.dataLocation = context.dataLocation();
  d.diarization = context.voiceDiarization();
  d.permissions = context.permissions();
  d.startMeetingMonitoring = [&context] { context.desktopActions().startMeetingMonitoring(); };
  d.stopMeetingMonitoring = [&context] { context.desktopActions().stopMeetingMonitoring(); };
  d.checkForUpdates = [&context] { context.desktopActions().checkForUpdates(); };
  d.copyOverlayGeometry = [&context] { context.desktopActions().copyOverlayGeometry(); };
  d.tasks = context.tasks();
  d.exportDiagnostics = [diagnostics = context.diagnostics()](const fs::path& destination,
                                                               const std::optional<fs::path>& sessionsRoot,
                                                               const Fields& summary) {
    diagnostics->exportDiagnostics(destination, sessionsRoot, summary, 5);
  };
  return d;
}

AdvancedSettingsModel::AdvancedSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (deps_.preferences == nullptr || !deps_.tasks)
    throw std::invalid_argument("AdvancedSettingsModel needs the preferences and a task scope");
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

  const auto publish = [this] { changes_.publish(); };
  connect(deps_.preferences, &PreferencesModel::preferenceChanged, this, publish);
  if (VoiceDiarizationModel* diarization = deps_.diarization) {
    for (auto signal : {&VoiceDiarizationModel::isModelDownloadedChanged, &VoiceDiarizationModel::isDownloadingChanged,
                        &VoiceDiarizationModel::downloadProgressChanged, &VoiceDiarizationModel::isDiarizingChanged,
                        &VoiceDiarizationModel::lastErrorChanged}) {
      connect(diarization, signal, this, publish);
    }
  }
  if (deps_.permissions) connect(deps_.permissions, &PermissionsManager::accessibilityStatusChanged, this, publish);
  changes_.settle();
}

AdvancedSettingsModel::~AdvancedSettingsModel() { lifeline_.end(); }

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
  // A text that stored nothing leaves the value as it was, so nothing is announced: the field binds
  // to the value again once it has written, and so shows what is stored.
  if (const auto seconds = timeoutSeconds(text)) deps_.preferences->setMeetingAlertTimeout(*seconds);
  changes_.publish();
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
  return QStringLiteral("Downloading model… ") + SettingsPercent::rounded(std::isfinite(progress) ? progress : 0);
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

// MARK: Diagnostics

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
  return {{"processingMode", deps_.preferences->processingMode().toStdString()},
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
  changes_.publish();
  // A snapshot of the moment of confirmation: the worker holds its own copies.
  const Fields summary = diagnosticsSummary();
  const std::optional<fs::path> sessionsRoot = deps_.dataLocation ? deps_.dataLocation->path() : std::nullopt;
  deps_.tasks.run([this, ref = lifeline_.ref(), run = deps_.exportDiagnostics, target = *destination,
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
  changes_.publish();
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

void AdvancedSettingsModel::followCLIState() { changes_.publish(); }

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
