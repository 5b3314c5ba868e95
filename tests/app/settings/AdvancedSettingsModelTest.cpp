// label: ui
// The Advanced page's model over the real preferences, the real voice diarization service (its
// parameters installed from the source tree), the permissions manager with a chosen accessibility
// answer and the real meeting detector: the defaults, the timeout field, the speaker-label rows,
// the diagnostics export through a chooser that stands in for the save panel, the meeting-detection
// switch, the command-line section's advice, and that a change announces only the properties it
// moved.
#include "app/settings/AdvancedSettingsModel.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/panels/MeetingDetector.h"
#include "app/permissions/PermissionsManager.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::runUntil;

class AdvancedSettingsFixture : public ::testing::Test {
 protected:
  AdvancedSettingsFixture() {
    murmelvane::testing::qtApplication();
    platform::MainThread::pump();
    auto d = VoiceDiarizationService::defaultDependencies(preferences_);
    d.modelsBase = data_.path() / "diarization-models";
    d.bundledParameters = fs::path(MURMELVANE_SOURCE_DIR) / "resources/diarization/parameters.json";
    d.recordEvent = [](const std::string&, const std::string&, const VoiceDiarizationService::Fields&) {};
    d.tasks = tasks_;
    diarizationService_ = std::make_unique<VoiceDiarizationService>(std::move(d));
    diarization_ = std::make_unique<VoiceDiarizationModel>(*diarizationService_);

    PermissionsManager::Environment p;
    p.microphone = [] { return MicrophonePermissionPort::Status::authorized; };
    p.systemAudio = [] { return true; };
    p.accessibility = [this](std::function<void(bool)> answer) { answer(accessibilityEnabled_); };
    p.notifications = [](std::function<void(bool)> answer) { answer(true); };
    p.openSettingsPanel = [](const std::string&) { return true; };
    p.showAlert = [](const std::string&, const std::string&) {};
    p.preferences = &preferences_;
    p.timers = &timers_;
    p.tasks = tasks_;
    permissions_ = std::make_unique<PermissionsManager>(std::move(p));

    MeetingDetector::Dependencies m;
    m.preferences = &preferences_;
    m.timers = &timers_;
    m.probe = [](std::function<void(MeetingDetector::Probe)> answer) { answer({false, false}); };
    m.log = [](const std::string&) {};
    detector_ = std::make_unique<MeetingDetector>(std::move(m));
  }
  ~AdvancedSettingsFixture() override {
    models_.clear();
    detector_.reset();
    permissions_.reset();
    diarization_.reset();
    diarizationService_.reset();
    platform::MainThread::pump();
  }

  AdvancedSettingsModel& model() {
    AdvancedSettingsModel::Dependencies d;
    d.preferences = &preferencesModel_;
    d.diarization = diarization_.get();
    d.permissions = permissions_.get();
    d.startMeetingMonitoring = [this] { detector_->startMonitoring(); };
    d.stopMeetingMonitoring = [this] { detector_->stopMonitoring(); };
    d.chooseExportDestination = [this](const QString& proposed) {
      proposedNames_.push_back(proposed);
      return chosen_;
    };
    d.revealFile = [this](const fs::path& file) { revealed_.push_back(file); };
    d.openFolder = [this](const fs::path& folder) { opened_.push_back(folder); };
    d.logsFolder = data_.path() / "state" / "Murmelvane";
    d.appVersion = "1.15.0";
    d.appBuild = "210";
    d.tasks = tasks_;
    models_.push_back(std::make_unique<AdvancedSettingsModel>(std::move(d)));
    return *models_.back();
  }
  murmelvane::testing::TemporaryHome home_;
  platform::TempDir data_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  PreferencesModel preferencesModel_{preferences_};
  fakes::ManualPanelTimers timers_;
  // The pages' exports end before the folders they read go.
  platform::TaskRoot tasks_;
  std::unique_ptr<VoiceDiarizationService> diarizationService_;
  std::unique_ptr<VoiceDiarizationModel> diarization_;
  bool accessibilityEnabled_ = false;
  std::unique_ptr<PermissionsManager> permissions_;
  std::unique_ptr<MeetingDetector> detector_;
  std::optional<fs::path> chosen_;
  std::vector<QString> proposedNames_;
  std::vector<fs::path> revealed_;
  std::vector<fs::path> opened_;
  std::vector<std::unique_ptr<AdvancedSettingsModel>> models_;
};

TEST_F(AdvancedSettingsFixture, AFreshInstallShowsTheDefaults) {
  auto& advanced = model();
  EXPECT_TRUE(advanced.meetingDetectionEnabled());
  EXPECT_TRUE(advanced.missedMeetingAlertsEnabled());
  EXPECT_EQ(advanced.meetingAlertTimeoutText(), "30");
  EXPECT_TRUE(advanced.meetingReadyNotificationsEnabled());
  EXPECT_TRUE(advanced.channelActivityEnabled());
  EXPECT_TRUE(advanced.callSpeakerIdentificationEnabled());
  EXPECT_TRUE(advanced.voiceDiarizationEnabled());
  EXPECT_FALSE(advanced.anonymousTelemetryEnabled());
  EXPECT_EQ(advanced.exportButtonTitle(), "Export…");
  EXPECT_EQ(advanced.versionText(), "1.15.0 (210)");
}

TEST_F(AdvancedSettingsFixture, TheTimeoutField) {
  auto& m = model();
  struct Case {
    const char* typed;
    double stored;
  };
  const std::vector<Case> cases = {{"0", 5},     {"301", 300},   {"12.5", 13}, {"-12.5", 5},
                                   {" 45\n", 45}, {"abc", 45},    {"", 45},     {"1e400", 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m.setMeetingAlertTimeoutText(c.typed);
    EXPECT_EQ(preferencesModel_.meetingAlertTimeout(), c.stored);
    EXPECT_EQ(m.meetingAlertTimeoutText(), QString::number(c.stored));
  }
  preferences_.set("meeting_alert_timeout", 12.7);
  EXPECT_EQ(m.meetingAlertTimeoutText(), "12") << "another writer's value, cut";
  EXPECT_EQ(AdvancedSettingsModel::timeoutText(std::nan("")), "30");
  EXPECT_EQ(AdvancedSettingsModel::timeoutText(1e300), "300");
}

TEST_F(AdvancedSettingsFixture, SpeakerLabelRowsFollowThePermissionAndTheDiarizationModel) {
  auto& m = model();
  permissions_->checkAccessibilityPermission();
  ASSERT_TRUE(runUntil([&] { return permissions_->accessibility() == PermissionStatus::denied; }));
  EXPECT_TRUE(m.showsAccessibilityHint());
  m.setCallSpeakerIdentificationEnabled(false);
  EXPECT_FALSE(m.showsAccessibilityHint());
  EXPECT_EQ(preferences_.boolValue("call_speaker_identification_enabled"), false);
  m.setCallSpeakerIdentificationEnabled(true);
  accessibilityEnabled_ = true;
  permissions_->checkAccessibilityPermission();
  ASSERT_TRUE(runUntil([&] { return !m.showsAccessibilityHint(); }));

  // With the switch off the model can still be installed and removed.
  m.setVoiceDiarizationEnabled(false);
  m.diarizationGroupShown();
  ASSERT_TRUE(runUntil([&] { return m.diarizationModelState() == "notDownloaded"; }));
  m.downloadDiarizationModel();
  ASSERT_TRUE(runUntil([&] { return m.diarizationModelState() == "ready"; }));
  EXPECT_TRUE(m.canRemoveDiarizationModel());
  EXPECT_TRUE(m.diarizationError().isEmpty());
  m.removeDiarizationModel();
  ASSERT_TRUE(runUntil([&] { return m.diarizationModelState() == "notDownloaded"; }));

  // Installed behind the view's back: shown when the group comes on screen.
  diarizationService_->downloadModel();
  m.diarizationGroupShown();
  ASSERT_TRUE(runUntil([&] { return m.diarizationModelState() == "ready"; }));

  m.setAnonymousTelemetryEnabled(true);
  EXPECT_EQ(preferences_.boolValue("anonymous_telemetry_enabled"), true);
}

TEST_F(AdvancedSettingsFixture, TheDiagnosticsExportThroughTheChooser) {
  auto& m = model();
  preferencesModel_.setProcessingMode("not-a-mode");
  permissions_->refreshAll();
  ASSERT_TRUE(runUntil([&] {
    return permissions_->microphone() == PermissionStatus::granted &&
           permissions_->accessibility() == PermissionStatus::denied;
  }));
  const auto summary = m.diagnosticsSummary();
  EXPECT_EQ(summary.size(), 10u);
  EXPECT_EQ(summary.at("processingMode"), "not-a-mode");
  EXPECT_EQ(summary.at("channelActivityEnabled"), "true");
  EXPECT_EQ(summary.at("anonymousTelemetryEnabled"), "false");
  EXPECT_EQ(summary.at("voiceDiarizationModelDownloaded"), "false");
  EXPECT_EQ(summary.at("microphoneStatus"), "granted");
  EXPECT_EQ(summary.at("accessibilityStatus"), "denied");
  EXPECT_EQ(AdvancedSettingsModel::exportFileName(QDateTime(QDate(2026, 3, 3), QTime(9, 5))),
            "murmelvane-diagnostics-2026-03-03-0905.zip");

  // Cancelled: nothing happens.
  m.exportRedactedDiagnostics();
  ASSERT_EQ(proposedNames_.size(), 1u);
  EXPECT_TRUE(proposedNames_[0].startsWith("murmelvane-diagnostics-"));
  EXPECT_FALSE(m.isExportingDiagnostics());
  EXPECT_TRUE(m.diagnosticsExportStatus().isEmpty());

  // Confirmed over an existing file: replaced, named by its file name only, and shown.
  const fs::path target = data_.path() / "out" / "bundle.zip";
  murmelvane::testing::writeFile(target, "old");
  chosen_ = target;
  m.exportRedactedDiagnostics();
  EXPECT_TRUE(m.isExportingDiagnostics());
  EXPECT_EQ(m.exportButtonTitle(), "Exporting…");
  ASSERT_TRUE(runUntil([&] { return !m.isExportingDiagnostics(); }, 60000));
  EXPECT_EQ(m.diagnosticsExportStatus(), "Saved redacted bundle to bundle.zip.");
  EXPECT_EQ(murmelvane::testing::readFile(target).substr(0, 2), "PK");
  EXPECT_EQ(revealed_, std::vector<fs::path>{target});

  // A later cancel keeps that line.
  chosen_.reset();
  m.exportRedactedDiagnostics();
  EXPECT_EQ(m.diagnosticsExportStatus(), "Saved redacted bundle to bundle.zip.");

  // A destination that cannot be written.
  chosen_ = data_.path() / "out" / "bundle.zip" / "inside.zip";
  m.exportRedactedDiagnostics();
  ASSERT_TRUE(runUntil([&] { return !m.isExportingDiagnostics(); }, 60000));
  EXPECT_TRUE(m.diagnosticsExportStatus().startsWith("Export failed: ")) << m.diagnosticsExportStatus().toStdString();
  EXPECT_EQ(m.exportButtonTitle(), "Export…");

  // "Open Logs" makes the folder first.
  m.openLogsFolder();
  EXPECT_TRUE(fs::is_directory(data_.path() / "state" / "Murmelvane"));
  EXPECT_EQ(opened_.back(), data_.path() / "state" / "Murmelvane");
}

TEST_F(AdvancedSettingsFixture, TheMeetingDetectionSwitchStartsAndStopsTheDetector) {
  auto& m = model();
  EXPECT_FALSE(detector_->isMonitoring()) << "showing the page changes nothing";
  detector_->startMonitoring();
  m.setMeetingDetectionEnabled(false);
  EXPECT_FALSE(detector_->isMonitoring());
  EXPECT_EQ(preferences_.boolValue("meeting_detection_enabled"), false);
  m.setMeetingDetectionEnabled(true);
  EXPECT_TRUE(detector_->isMonitoring());
  m.setMissedMeetingAlertsEnabled(false);
  EXPECT_EQ(preferences_.boolValue("missed_meeting_alerts_enabled"), false);
  EXPECT_TRUE(detector_->isMonitoring()) << "reminders only store the preference";
  m.setMeetingReadyNotificationsEnabled(false);
  EXPECT_EQ(preferences_.boolValue("notify_when_meeting_ready"), false);
}

// A change announces only the properties whose values it changed, a group's signal once however
// many of its properties moved; a change that moves no value announces nothing. Each change runs the
// announcements it posts, so a preference written elsewhere is told as one written by the page.
TEST_F(AdvancedSettingsFixture, AChangeAnnouncesOnlyWhatItChanged) {
  auto& m = model();
  permissions_->checkAccessibilityPermission();
  ASSERT_TRUE(runUntil([&] { return permissions_->accessibility() == PermissionStatus::denied; }));
  murmelvane::testing::processPosted();
  murmelvane::testing::NotifySpy spy(m, AdvancedSettingsModel::staticMetaObject);
  const fs::path bundle = data_.path() / "out" / "bundle.zip";
  fs::create_directories(bundle.parent_path());

  // In order, each from where the one before left the page.
  const murmelvane::testing::AnnouncedStep cases[] = {
      {"the timeout it already reads", [&] { m.setMeetingAlertTimeoutText("30"); }, {}},
      {"a timeout", [&] { m.setMeetingAlertTimeoutText("45"); }, {"meetingAlertTimeoutTextChanged"}},
      {"a text that is no number", [&] { m.setMeetingAlertTimeoutText("abc"); }, {}},
      {"another writer's timeout that reads the same", [&] { preferences_.set("meeting_alert_timeout", 45.4); }, {}},
      {"meeting detection off", [&] { m.setMeetingDetectionEnabled(false); }, {"meetingDetectionEnabledChanged"}},
      {"missed-meeting alerts off", [&] { m.setMissedMeetingAlertsEnabled(false); },
       {"missedMeetingAlertsEnabledChanged"}},
      {"ready notifications off", [&] { m.setMeetingReadyNotificationsEnabled(false); },
       {"meetingReadyNotificationsEnabledChanged"}},
      {"channel activity off", [&] { m.setChannelActivityEnabled(false); }, {"channelActivityEnabledChanged"}},
      {"call speakers off while access is denied", [&] { m.setCallSpeakerIdentificationEnabled(false); },
       {"callSpeakerIdentificationEnabledChanged", "showsAccessibilityHintChanged"}},
      {"access granted while call speakers are off",
       [&] {
         accessibilityEnabled_ = true;
         permissions_->checkAccessibilityPermission();
         ASSERT_TRUE(runUntil([&] { return permissions_->accessibility() == PermissionStatus::granted; }));
       },
       {}},
      {"call speakers on with access granted", [&] { m.setCallSpeakerIdentificationEnabled(true); },
       {"callSpeakerIdentificationEnabledChanged"}},
      {"voice diarization off", [&] { m.setVoiceDiarizationEnabled(false); }, {"voiceDiarizationEnabledChanged"}},
      {"usage data on", [&] { m.setAnonymousTelemetryEnabled(true); }, {"anonymousTelemetryEnabledChanged"}},
      {"a preference of another page", [&] { preferences_.set("whisper_language", std::string("es")); }, {}},
      {"the diarization model looked at on disk again",
       [&] {
         m.diarizationGroupShown();
         runUntil([] { return false; }, 200);
       },
       {}},
      {"the diarization model downloaded",
       [&] {
         m.downloadDiarizationModel();
         ASSERT_TRUE(runUntil([&] { return m.diarizationModelState() == "ready"; }));
       },
       {"diarizationModelStateChanged", "diarizationProgressChanged"}},
      {"the diarization model removed",
       [&] {
         m.removeDiarizationModel();
         ASSERT_TRUE(runUntil([&] { return m.diarizationModelState() == "notDownloaded"; }));
       },
       {"diarizationModelStateChanged"}},
      {"an export cancelled", [&] { m.exportRedactedDiagnostics(); }, {}},
      {"an export from its start to its end",
       [&] {
         chosen_ = bundle;
         m.exportRedactedDiagnostics();
         ASSERT_TRUE(runUntil([&] { return !m.isExportingDiagnostics(); }, 60000));
       },
       {"isExportingDiagnosticsChanged", "diagnosticsExportStatusChanged"}},
      {"the window's command-line state told again", [&] { m.followCLIState(); }, {}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  // An export tells its start and its end, the button's title with the flag; the line of the last
  // outcome goes at the start and the new one comes at the end.
  spy.during([&] {
    chosen_ = data_.path() / "out" / "again.zip";
    m.exportRedactedDiagnostics();
    ASSERT_TRUE(runUntil([&] { return !m.isExportingDiagnostics(); }, 60000));
    murmelvane::testing::processPosted();
  });
  EXPECT_EQ(spy.count("isExportingDiagnosticsChanged"), 2);
  EXPECT_EQ(spy.count("diagnosticsExportStatusChanged"), 2);
  EXPECT_EQ(m.diagnosticsExportStatus().toStdString(), "Saved redacted bundle to again.zip.");
}

TEST(CLIRecommendationTest, TheDecisionTable) {
  using Status = MurmelvaneCLIInstallStatus;
  const std::string managed = Status::defaultManagedPath;
  auto status = [&](std::optional<std::string> bundled, std::optional<std::string> managedVersion,
                    std::optional<int> link, std::optional<std::string> shell) {
    Status s;
    s.bundledPath = "/opt/murmelvane/libexec/murmelvane/murmelvane-cli";
    s.bundledVersion = std::move(bundled);
    s.managedVersion = std::move(managedVersion);
    s.managedWrapperVersion = link;
    s.shellPath = std::move(shell);
    return s;
  };
  struct Case {
    const char* name;
    Status status;
    std::optional<std::string> title;
  };
  Status noTool = status("1.15.0", "1.15.0", 2, managed);
  noTool.bundledPath.reset();
  const std::vector<Case> cases = {
      {"no tool, whatever else", noTool, "Release build required"},
      {"nothing installed, another on PATH", status("1.15.0", std::nullopt, std::nullopt, "/usr/bin/murmelvane"),
       "Recommended: switch to App CLI"},
      {"nothing anywhere", status("1.15.0", std::nullopt, std::nullopt, std::nullopt), "Recommended: install App CLI"},
      {"older link format", status("1.15.0", "1.15.0", 1, managed), "Recommended: update App CLI"},
      {"not our link", status("1.15.0", "1.15.0", std::nullopt, managed), "Recommended: update App CLI"},
      {"older tool", status("1.15.0", "1.14.2", 2, managed), "Recommended: update App CLI"},
      {"current, another first on PATH", status("1.15.0", "1.15.0", 2, "/usr/bin/murmelvane"),
       "Shell is using another CLI"},
      {"current", status("1.15.0", "1.15.0", 2, managed), std::nullopt},
      {"current, nothing on PATH", status("1.15.0", "1.15.0", 2, std::nullopt), std::nullopt},
      {"tool version unknown: any install counts as current", status(std::nullopt, "0.1.0", std::nullopt, managed),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto advice = CLIRecommendation::forStatus(c.status);
    EXPECT_EQ(advice ? std::optional<std::string>(advice->title) : std::nullopt, c.title);
  }
  const auto advice = CLIRecommendation::forStatus(status("1.15.0", std::nullopt, std::nullopt, "/usr/bin/murmelvane"));
  EXPECT_EQ(advice->message,
            "Your shell is using /usr/bin/murmelvane. Install the app-managed link so the CLI can update with Murmelvane.");
  EXPECT_EQ(advice->tint, CLIRecommendation::Tint::green);
  EXPECT_EQ(CLIRecommendation::forStatus(noTool)->tint, CLIRecommendation::Tint::orange);
}

}  // namespace
}  // namespace murmelvane::app
