// The Advanced page: meeting detection, notifications, speaker labels, diagnostics and privacy, the
// command-line tool, the version and the reset of the defaults. The preferences are the
// application's (through PreferencesModel, so every view bound to a key sees a change at once); the
// command-line state and the reset are the settings root's, the data folder the engine's data
// location's.
//
// Threading: a QObject of the main thread. The diagnostics export and the diarization model's check
// on disk run on workers; their results come back to the main thread while the model lives.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QDateTime>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/kit/PropertyChanges.h"
#include "app/tool/MurmelvaneCLIInstallStatus.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class PermissionsManager;
class PreferencesModel;
class DataLocation;
class SettingsWindowState;
class UiContext;
class VoiceDiarizationModel;

// The command-line section's advice for one status: at most one card.
struct CLIRecommendation {
  enum class Tint { orange, green };
  std::string title;
  std::string message;
  std::string iconName;
  Tint tint;
  bool operator==(const CLIRecommendation&) const = default;

  static std::optional<CLIRecommendation> forStatus(const MurmelvaneCLIInstallStatus& status);
};

class AdvancedSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")

  // Meeting detection and notifications.
  Q_PROPERTY(bool meetingDetectionEnabled READ meetingDetectionEnabled WRITE setMeetingDetectionEnabled NOTIFY
                 meetingDetectionEnabledChanged FINAL)
  Q_PROPERTY(bool missedMeetingAlertsEnabled READ missedMeetingAlertsEnabled WRITE setMissedMeetingAlertsEnabled NOTIFY
                 missedMeetingAlertsEnabledChanged FINAL)
  Q_PROPERTY(QString meetingAlertTimeoutText READ meetingAlertTimeoutText WRITE setMeetingAlertTimeoutText NOTIFY
                 meetingAlertTimeoutTextChanged FINAL)
  Q_PROPERTY(bool meetingReadyNotificationsEnabled READ meetingReadyNotificationsEnabled WRITE
                 setMeetingReadyNotificationsEnabled NOTIFY meetingReadyNotificationsEnabledChanged FINAL)

  // Speaker labels and privacy.
  Q_PROPERTY(bool channelActivityEnabled READ channelActivityEnabled WRITE setChannelActivityEnabled NOTIFY
                 channelActivityEnabledChanged FINAL)
  Q_PROPERTY(bool callSpeakerIdentificationEnabled READ callSpeakerIdentificationEnabled WRITE
                 setCallSpeakerIdentificationEnabled NOTIFY callSpeakerIdentificationEnabledChanged FINAL)
  Q_PROPERTY(bool voiceDiarizationEnabled READ voiceDiarizationEnabled WRITE setVoiceDiarizationEnabled NOTIFY
                 voiceDiarizationEnabledChanged FINAL)
  Q_PROPERTY(bool anonymousTelemetryEnabled READ anonymousTelemetryEnabled WRITE setAnonymousTelemetryEnabled NOTIFY
                 anonymousTelemetryEnabledChanged FINAL)
  Q_PROPERTY(bool showsAccessibilityHint READ showsAccessibilityHint NOTIFY showsAccessibilityHintChanged FINAL)
  // "downloading", "ready" or "notDownloaded".
  Q_PROPERTY(QString diarizationModelState READ diarizationModelState NOTIFY diarizationModelStateChanged FINAL)
  Q_PROPERTY(double diarizationProgress READ diarizationProgress NOTIFY diarizationProgressChanged FINAL)
  Q_PROPERTY(QString diarizationProgressText READ diarizationProgressText NOTIFY diarizationProgressChanged FINAL)
  Q_PROPERTY(bool canRemoveDiarizationModel READ canRemoveDiarizationModel NOTIFY
                 canRemoveDiarizationModelChanged FINAL)
  Q_PROPERTY(QString diarizationError READ diarizationError NOTIFY diarizationErrorChanged FINAL)

  // Diagnostics.
  Q_PROPERTY(bool isExportingDiagnostics READ isExportingDiagnostics NOTIFY isExportingDiagnosticsChanged FINAL)
  Q_PROPERTY(QString diagnosticsExportStatus READ diagnosticsExportStatus NOTIFY diagnosticsExportStatusChanged FINAL)
  Q_PROPERTY(QString exportButtonTitle READ exportButtonTitle NOTIFY isExportingDiagnosticsChanged FINAL)

  // The command-line tool.
  Q_PROPERTY(QString cliBundledText READ cliBundledText NOTIFY cliBundledTextChanged FINAL)
  Q_PROPERTY(bool cliBundledWarns READ cliBundledWarns NOTIFY cliBundledWarnsChanged FINAL)
  Q_PROPERTY(QString cliManagedText READ cliManagedText NOTIFY cliManagedTextChanged FINAL)
  Q_PROPERTY(bool cliManagedWarns READ cliManagedWarns NOTIFY cliManagedWarnsChanged FINAL)
  Q_PROPERTY(QString cliShellText READ cliShellText NOTIFY cliShellTextChanged FINAL)
  Q_PROPERTY(bool cliShellWarns READ cliShellWarns NOTIFY cliShellWarnsChanged FINAL)
  // {title, message, icon, tint ("orange"/"green")}; empty when there is no advice.
  Q_PROPERTY(QVariantMap cliRecommendation READ cliRecommendationForView NOTIFY cliRecommendationChanged FINAL)
  Q_PROPERTY(QString cliMessage READ cliMessage NOTIFY cliMessageChanged FINAL)
  Q_PROPERTY(bool cliMessageIsFailure READ cliMessageIsFailure NOTIFY cliMessageChanged FINAL)
  Q_PROPERTY(QString cliActionDetail READ cliActionDetail NOTIFY cliActionDetailChanged FINAL)
  Q_PROPERTY(QString installButtonTitle READ installButtonTitle NOTIFY installButtonTitleChanged FINAL)
  Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY installEnabledChanged FINAL)
  Q_PROPERTY(QString refreshButtonTitle READ refreshButtonTitle NOTIFY refreshButtonTitleChanged FINAL)
  Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY refreshEnabledChanged FINAL)
  Q_PROPERTY(bool cliBusy READ cliBusy NOTIFY cliBusyChanged FINAL)

  // The version row.
  Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)

 public:
  using Fields = std::map<std::string, std::string>;

  struct Dependencies {
    // Required.
    PreferencesModel* preferences = nullptr;
    // The window's shared state: the command-line tool, its actions and the reset.
    SettingsWindowState* root = nullptr;
    // The data folder the diagnostics bundle looks into; the bundle leaves the sessions out without it.
    DataLocation* dataLocation = nullptr;
    // The engine's published services; a section without its service shows its empty state.
    VoiceDiarizationModel* diarization = nullptr;
    PermissionsManager* permissions = nullptr;
    // The meeting detector's monitoring and the update check (nothing when empty).
    std::function<void()> startMeetingMonitoring;
    std::function<void()> stopMeetingMonitoring;
    std::function<void()> checkForUpdates;
    // The screen-geometry diagnostic: the anchor screen's report onto the clipboard, then the
    // notch strip for 20 seconds (nothing when empty).
    std::function<void()> copyOverlayGeometry;
    // The save panel: the chosen file or nothing (cancelled). Main thread; a file dialog when empty.
    std::function<std::optional<std::filesystem::path>(const QString& proposedName)> chooseExportDestination;
    // Blocks on a worker: the redacted bundle (the shared logger's export with a limit of 5 when
    // empty). Throws murmelvane::Error.
    std::function<void(const std::filesystem::path& destination,
                       const std::optional<std::filesystem::path>& sessionsRoot, const Fields& summary)>
        exportDiagnostics;
    // Shows the exported file and opens the logs folder (the file manager when empty).
    std::function<void(const std::filesystem::path&)> revealFile;
    std::function<void(const std::filesystem::path&)> openFolder;
    std::filesystem::path logsFolder;  // the application's log folder when empty
    // The scope the export runs in (required): its owner stops and joins it before the log it
    // reads goes.
    platform::TaskScope tasks;
    // The version and build shown ("?" for a missing one).
    std::string appVersion;
    std::string appBuild;
  };

  explicit AdvancedSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  ~AdvancedSettingsModel() override;
  // Over the engine of the context and the window's shared state.
  static Dependencies dependencies(UiContext& context, SettingsWindowState& root);

  bool meetingDetectionEnabled() const;
  void setMeetingDetectionEnabled(bool value);
  bool missedMeetingAlertsEnabled() const;
  void setMissedMeetingAlertsEnabled(bool value);
  QString meetingAlertTimeoutText() const;
  void setMeetingAlertTimeoutText(const QString& text);
  bool meetingReadyNotificationsEnabled() const;
  void setMeetingReadyNotificationsEnabled(bool value);

  bool channelActivityEnabled() const;
  void setChannelActivityEnabled(bool value);
  bool callSpeakerIdentificationEnabled() const;
  void setCallSpeakerIdentificationEnabled(bool value);
  bool voiceDiarizationEnabled() const;
  void setVoiceDiarizationEnabled(bool value);
  bool anonymousTelemetryEnabled() const;
  void setAnonymousTelemetryEnabled(bool value);
  bool showsAccessibilityHint() const;
  QString diarizationModelState() const;
  double diarizationProgress() const;
  QString diarizationProgressText() const;
  bool canRemoveDiarizationModel() const;
  QString diarizationError() const;

  bool isExportingDiagnostics() const { return isExportingDiagnostics_; }
  QString diagnosticsExportStatus() const { return diagnosticsExportStatus_; }
  QString exportButtonTitle() const;

  QString cliBundledText() const;
  bool cliBundledWarns() const;
  QString cliManagedText() const;
  bool cliManagedWarns() const;
  QString cliShellText() const;
  bool cliShellWarns() const;
  QVariantMap cliRecommendationForView() const;
  QString cliMessage() const;
  bool cliMessageIsFailure() const;
  QString cliActionDetail() const;
  QString installButtonTitle() const;
  bool installEnabled() const;
  QString refreshButtonTitle() const;
  bool refreshEnabled() const;
  bool cliBusy() const;

  QString versionText() const;

  // Rows.
  Q_INVOKABLE void grantAccessibility();
  Q_INVOKABLE void downloadDiarizationModel();
  Q_INVOKABLE void removeDiarizationModel();
  // The voice diarization group came on screen: what is on disk is looked at again.
  Q_INVOKABLE void diarizationGroupShown();
  Q_INVOKABLE void openLogsFolder();
  Q_INVOKABLE void exportRedactedDiagnostics();
  Q_INVOKABLE void copyScreenGeometry();
  Q_INVOKABLE void installCLI();
  Q_INVOKABLE void refreshCLI();
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void resetAdvancedDefaults();
  // The window's command-line state moved (its status, a busy flag, the last outcome): the section
  // tells its view what that changed.
  void followCLIState();

  // The rules, pure.
  static QString timeoutText(double seconds);
  // The seconds to store for a typed text; nothing for a text that is no finite number.
  static std::optional<double> timeoutSeconds(const QString& text);
  static std::string exportFileName(const QDateTime& localTime);
  // The ten entries of the bundle's summary, as the view shows them now.
  Fields diagnosticsSummary() const;

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void meetingDetectionEnabledChanged();
  void missedMeetingAlertsEnabledChanged();
  void meetingAlertTimeoutTextChanged();
  void meetingReadyNotificationsEnabledChanged();
  void channelActivityEnabledChanged();
  void callSpeakerIdentificationEnabledChanged();
  void voiceDiarizationEnabledChanged();
  void anonymousTelemetryEnabledChanged();
  void showsAccessibilityHintChanged();
  void diarizationModelStateChanged();
  void diarizationProgressChanged();  // with its text
  void canRemoveDiarizationModelChanged();
  void diarizationErrorChanged();
  void isExportingDiagnosticsChanged();  // with the export button's title
  void diagnosticsExportStatusChanged();
  void cliBundledTextChanged();
  void cliBundledWarnsChanged();
  void cliManagedTextChanged();
  void cliManagedWarnsChanged();
  void cliShellTextChanged();
  void cliShellWarnsChanged();
  void cliRecommendationChanged();
  void cliMessageChanged();  // with whether it tells of a failure
  void cliActionDetailChanged();
  void installButtonTitleChanged();
  void installEnabledChanged();
  void refreshButtonTitleChanged();
  void refreshEnabledChanged();
  void cliBusyChanged();

 private:
  void finishExport(const std::filesystem::path& destination, const std::optional<std::string>& failure);
  MurmelvaneCLIInstallStatus cliStatus() const;

  Dependencies deps_;
  bool isExportingDiagnostics_ = false;
  QString diagnosticsExportStatus_;
  PropertyChanges changes_{*this, AdvancedSettingsModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
