// label: ui
// The advanced settings view's model over the real preferences, a real Whisper service fed by a
// loopback model hub, the real voice diarization service (its parameters installed from the
// source tree), the permissions manager with a chosen accessibility answer and the real meeting
// detector: each scope's defaults, the mode segments and the provider rule, the timeout field and
// the percentages, the model rows through download, selection, loading and deletion (the selection
// never names a deleted model), the speaker-label rows, the diagnostics export through a chooser
// that stands in for the save panel, and the meeting-detection switch.
#include "app/settings/AdvancedSettingsModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDate>
#include <QTime>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/panels/MeetingDetector.h"
#include "app/permissions/PermissionsManager.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "platform/audio/MixLevels.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::FakeHttpServer;
using murmelvane::testing::FakeModelHub;
using murmelvane::testing::FakeResponse;
using murmelvane::testing::runUntil;
using platform::WhisperModelStore;

const QString tinyModelId = "openai_whisper-tiny";
const QString baseModelId = "openai_whisper-base";

class AdvancedSettingsFixture : public ::testing::Test {
 protected:
  AdvancedSettingsFixture() {
    murmelvane::testing::qtApplication();
    platform::MainThread::pump();
    const auto hashes = WhisperModelStore::hashesOfFile(murmelvane::testing::tinyWhisperModelPath()).value();
    const std::string bytes = murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath());
    platform::Json files = platform::Json::object();
    for (const auto& variant : WhisperService::availableModels()) {
      const std::string file = WhisperModelStore::ggmlFileName(variant.id).value();
      files[file] = {{"sha1", hashes.sha1}};
      FakeModelHub::serve(server_, file, bytes);
    }
    WhisperService::Dependencies w;
    w.preferences = &preferences_;
    w.dataDirectory = [this] { return data_.path(); };
    w.catalogue = platform::WhisperModelCatalogue::fromJson(platform::Json{{"files", files}});
    w.hubBaseURL = server_.baseURL() + "/";
    w.loadRecognizer = [](const fs::path&) -> WhisperService::Decoder {
      return std::make_shared<murmelvane::testing::ScriptedWhisperDecoder>(
          [](const murmelvane::testing::ScriptedDecodeCall&) {
            return murmelvane::testing::ScriptedWhisperDecoder::segmentResult("hello", 0, 1);
          });
    };
    w.glossaryTerms = [] { return std::vector<std::string>{}; };
    w.log = [](const std::string&) {};
    whisperService_ = std::make_unique<WhisperService>(std::move(w));
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);

    auto d = VoiceDiarizationService::defaultDependencies(preferences_);
    d.modelsBase = data_.path() / "diarization-models";
    d.bundledParameters = fs::path(MURMELVANE_SOURCE_DIR) / "resources/diarization/parameters.json";
    d.recordEvent = [](const std::string&, const std::string&, const VoiceDiarizationService::Fields&) {};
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
    whisper_.reset();
    whisperService_.reset();
    platform::MainThread::pump();
  }

  AdvancedSettingsModel& model(AdvancedSettingsScope scope = AdvancedSettingsScope::recording) {
    AdvancedSettingsModel::Dependencies d;
    d.preferences = &preferencesModel_;
    d.whisper = whisper_.get();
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
    models_.push_back(std::make_unique<AdvancedSettingsModel>(std::move(d), scope));
    return *models_.back();
  }
  static QVariantMap row(AdvancedSettingsModel& m, const QString& id) {
    QVariantMap values;
    for (const auto& r : m.whisperModels()->rows()) {
      if (r.key != id) continue;
      const QList<QByteArray> roles = {"modelId", "name", "detail", "recommended", "selected", "status", "progress",
                                       "percent", "downloadEnabled", "failure"};
      for (int i = 0; i < roles.size(); ++i) values[QString::fromLatin1(roles[i])] = r.values[i];
    }
    return values;
  }
  void download(const QString& id) {
    bool done = false;
    whisper_->downloadModel(id.toStdString(), [&](std::shared_ptr<const Error> error) {
      EXPECT_EQ(error, nullptr);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 60000));
  }

  murmelvane::testing::TemporaryHome home_;
  platform::TempDir data_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  PreferencesModel preferencesModel_{preferences_};
  fakes::ManualPanelTimers timers_;
  FakeHttpServer server_;
  std::unique_ptr<WhisperService> whisperService_;
  std::unique_ptr<WhisperServiceModel> whisper_;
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
  auto& recording = model(AdvancedSettingsScope::recording);
  auto& advanced = model(AdvancedSettingsScope::advanced);
  EXPECT_EQ(recording.scopeName(), "recording");
  EXPECT_EQ(model(AdvancedSettingsScope::storage).scopeName(), "storage");
  EXPECT_EQ(advanced.scopeName(), "advanced");

  EXPECT_EQ(recording.processingMode(), "gemini");
  EXPECT_EQ(recording.processingModes().size(), 4);
  EXPECT_EQ(recording.modeDescription(),
            "Audio is sent to Gemini for transcription and recap generation. Gemini only.");
  EXPECT_FALSE(recording.showsWhisperModels());
  EXPECT_FALSE(recording.showsModelRequiredWarning());
  EXPECT_EQ(recording.whisperLanguage(), "auto");
  EXPECT_FALSE(recording.liveTranscriptAutoStart());
  EXPECT_FALSE(recording.showsLiveBackupWarning());
  EXPECT_EQ(recording.systemMixPercent(), "69%") << "the single-precision 0.7, cut";
  EXPECT_EQ(recording.micMixPercent(), "100%");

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
  EXPECT_FALSE(advanced.canChooseDataDirectory());
}

TEST_F(AdvancedSettingsFixture, TheModesOfferedAndTheProviderRule) {
  auto& m = model();
  struct Case {
    const char* provider;
    const char* modeBefore;
    const char* modeAfter;  // after the provider was chosen
    int segments;
  };
  const std::vector<Case> cases = {
      {"openai", "gemini", "hybrid", 3},   {"claude", "gemini", "hybrid", 3},  {"gemini", "gemini", "gemini", 4},
      {"nonsense", "gemini", "gemini", 4}, {"codex", "whisper", "whisper", 3}, {"antigravity", "Hybrid", "hybrid", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    preferencesModel_.setAiProvider("gemini");
    preferencesModel_.setProcessingMode(c.modeBefore);
    preferencesModel_.setAiProvider(c.provider);
    murmelvane::testing::processPosted();
    EXPECT_EQ(m.processingMode(), c.modeAfter);
    EXPECT_EQ(m.processingModes().size(), c.segments);
  }
  // An unparsed mode reads as the audio recap and shows no model part.
  preferencesModel_.setAiProvider("gemini");
  preferencesModel_.setProcessingMode("Hybrid");
  EXPECT_FALSE(m.showsWhisperModels());

  preferencesModel_.setAiProvider("antigravity");
  preferencesModel_.setProcessingMode("hybrid");
  EXPECT_EQ(m.modeDescription(),
            "Whisper transcribes locally, then Antigravity generates the recap from text (no audio upload).");
  EXPECT_FALSE(m.modeDescriptionIsLocal());
  m.setProcessingMode("whisper");
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "whisper");
  EXPECT_TRUE(m.modeDescriptionIsLocal());
  m.setProcessingMode("record-only");
  EXPECT_EQ(m.modeDescription(), "Only records audio. No transcription or recap generation. Process later.");
}

TEST_F(AdvancedSettingsFixture, TheTimeoutFieldAndThePercentages) {
  auto& m = model(AdvancedSettingsScope::advanced);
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

  EXPECT_EQ(AdvancedSettingsModel::percentCut(0.456), "45%");
  EXPECT_EQ(AdvancedSettingsModel::percentCut(0.999), "99%");
  EXPECT_EQ(AdvancedSettingsModel::percentRounded(0.426), "43%");
  EXPECT_EQ(AdvancedSettingsModel::percentRounded(0.005), "1%");
  EXPECT_EQ(AdvancedSettingsModel::percentRounded(1), "100%");
  EXPECT_EQ(AdvancedSettingsModel::percentRounded(std::nan("")), "0%");

  // The sliders' ends, and a stored 0 is recorded at 0.
  m.setSystemMixLevel(1.5);
  EXPECT_EQ(m.systemMixPercent(), "150%");
  m.setSystemMixLevel(0);
  EXPECT_EQ(m.systemMixPercent(), "0%");
  EXPECT_EQ(platform::MixLevels::fromPreferences(preferences_).system, 0.0f);
  preferences_.remove("audio_system_mix_level");
  EXPECT_EQ(platform::MixLevels::fromPreferences(preferences_).system, 0.7f) << "absent is not 0";
}

TEST_F(AdvancedSettingsFixture, ModelRowsThroughDownloadSelectionLoadingAndDeletion) {
  auto& m = model();
  QAbstractItemModelTester tester(m.whisperModels());
  m.setProcessingMode("whisper");
  EXPECT_TRUE(m.showsWhisperModels());
  EXPECT_TRUE(m.showsModelRequiredWarning());
  m.setLiveTranscriptAutoStart(true);
  EXPECT_TRUE(m.showsLiveBackupWarning());

  // Exactly the engine's recommendation carries the badge.
  int recommended = 0;
  for (const auto& r : m.whisperModels()->rows()) recommended += r.values[3].toBool() ? 1 : 0;
  EXPECT_EQ(recommended, 1);
  EXPECT_EQ(row(m, tinyModelId)["detail"], "~75 MB - Fastest, lowest quality");

  // A model that is not downloaded can be neither selected nor loaded; with none on disk, no row
  // is ticked, since none transcribes.
  m.selectWhisperModel(tinyModelId);
  EXPECT_EQ(preferencesModel_.whisperModel(), "openai_whisper-large-v3-v20240930");
  EXPECT_EQ(row(m, tinyModelId)["status"], "download");
  const auto ticked = [&] {
    QStringList ids;
    for (const auto& r : m.whisperModels()->rows())
      if (r.values[4].toBool()) ids << r.values[0].toString();
    return ids;
  };
  EXPECT_EQ(ticked(), QStringList{});

  // The chosen model is not on disk: the tick is on the one that transcribes instead.
  download(tinyModelId);
  EXPECT_FALSE(m.showsModelRequiredWarning()) << "gone as soon as one model is there";
  EXPECT_FALSE(m.showsLiveBackupWarning());
  EXPECT_EQ(row(m, tinyModelId)["status"], "downloaded");
  EXPECT_EQ(preferencesModel_.whisperModel(), "openai_whisper-large-v3-v20240930");
  EXPECT_EQ(ticked(), QStringList{tinyModelId});
  EXPECT_EQ(whisper_->resolvedModelId(), tinyModelId.toStdString());

  m.selectWhisperModel(tinyModelId);
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferencesModel_.whisperModel(), tinyModelId);
  EXPECT_TRUE(row(m, tinyModelId)["selected"].toBool());
  ASSERT_TRUE(runUntil([&] { return row(m, tinyModelId)["status"] == "loaded"; }));

  // Deleting the selected model moves the selection to another downloaded one.
  download(baseModelId);
  bool deleted = false;
  QObject::connect(whisper_.get(), &WhisperServiceModel::modelDeleted, [&](const QString&, const QString&) { deleted = true; });
  m.deleteWhisperModel(tinyModelId);
  ASSERT_TRUE(runUntil([&] { return deleted; }));
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferencesModel_.whisperModel(), baseModelId);
  EXPECT_EQ(row(m, tinyModelId)["status"], "download");

  // Deleting the last one leaves the selection and shows the warning instead.
  deleted = false;
  m.deleteWhisperModel(baseModelId);
  ASSERT_TRUE(runUntil([&] { return deleted; }));
  murmelvane::testing::processPosted();
  EXPECT_EQ(preferencesModel_.whisperModel(), baseModelId);
  EXPECT_TRUE(m.showsModelRequiredWarning());
  EXPECT_EQ(ticked(), QStringList{});

  // A failed download says so on standard output, and on the row where Download was pressed: the
  // host, the file's address and the folder to put it into by hand, until it is tried again.
  QStringList failures;
  QObject::connect(&m, &AdvancedSettingsModel::downloadFailed, [&](const QString& line) { failures << line; });
  m.downloadWhisperModel("openai_whisper-nonexistent");
  ASSERT_TRUE(runUntil([&] { return !failures.isEmpty(); }, 60000));
  EXPECT_TRUE(failures.front().startsWith("Failed to download openai_whisper-nonexistent: ")) << failures.front().toStdString();
  const QString small = "openai_whisper-small";
  server_.on("HEAD", "/ggerganov/whisper.cpp/resolve/main/ggml-small.bin", FakeResponse::text(503, "down"));
  failures.clear();
  m.downloadWhisperModel(small);
  ASSERT_TRUE(runUntil([&] { return !failures.isEmpty(); }, 60000));
  murmelvane::testing::processPosted();
  const std::string folder = whisper_->expectedModelFolder(small.toStdString()).string();
  EXPECT_EQ(row(m, small)["status"], "download");
  EXPECT_EQ(row(m, small)["failure"].toString().toStdString(),
            "Could not download Small: The model hub answered HTTP 503 for ggml-small.bin (" +
                server_.baseURL().substr(server_.baseURL().find("://") + 3) +
                "). To transcribe without the download, get ggml-small.bin on a computer that is online (" +
                server_.baseURL() +
                "/ggerganov/whisper.cpp/resolve/main/ggml-small.bin) and put it into " + folder + ".");
  EXPECT_EQ(row(m, tinyModelId)["failure"], "");

  m.setWhisperLanguage("es");
  EXPECT_EQ(preferences_.stringValue("whisper_language"), "es");
}

TEST_F(AdvancedSettingsFixture, SpeakerLabelRowsFollowThePermissionAndTheDiarizationModel) {
  auto& m = model(AdvancedSettingsScope::advanced);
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
  auto& m = model(AdvancedSettingsScope::advanced);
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
  auto& m = model(AdvancedSettingsScope::advanced);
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
