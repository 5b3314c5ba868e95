// label: ui
// The coordinator as the views see it, with the recorder on the scripted capture backend, the real
// alarm engine and the real processing pipeline (Record Only): the published state through start,
// pause, resume and stop, recorder errors and warnings, the prerequisite checks, the Whisper-model
// alert, meeting alerts, the launch work and a quit during a recording.
// The scripted backend names a member "emit", which Qt's headers define away: it comes first.
#include "app/audio/RecorderTestSupport.h"
// (keep the order)
#include "app/coordinator/AppCoordinator.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include "app/ai/AISummaryService.h"
#include "app/ai/GeminiKeyVerification.h"
#include "app/alarms/RecordingAlarm.h"
#include "app/coordinator/CoordinatorTestSupport.h"
#include "app/coordinator/RecordingShutdownGuard.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/dictation/HotkeyManager.h"
#include "app/drive/CloudSyncManager.h"
#include "app/drive/DriveTestSettings.h"
#include "app/support/PipelineParts.h"
#include "app/pipeline/WhisperServiceTranscriber.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/ProcessingEstimates.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/DataDirectoryUse.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/OpenedPaths.h"
#include "support/PrivateMounts.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MainThread;

fs::file_time_type fileTime(platform::TimePoint time) {
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(time));
}

class SilentNotifications : public RecordingAlarmNotifications {
 public:
  void post(const RecordingAlarmNotification&, Completion completion) override {
    if (completion) completion(true, "");
  }
  void withdraw(const std::string&) override {}
  void checkSettings(std::function<void(std::optional<std::string>)> completion) override {
    completion(std::nullopt);
  }
};

class AlarmSnapshots : public RecordingAlarmPresenting {
 public:
  void present(const RecordingAlarmSnapshot& snapshot,
               const std::optional<RecordingAlarmBook::Change>&) override {
    last = snapshot;
  }
  void presentTestResult(const std::optional<std::string>&) override {}
  bool has(RecordingAlarmCode code) const {
    for (const auto& alarm : last.alarms) {
      if (alarm.code == code) return true;
    }
    return false;
  }
  RecordingAlarmSnapshot last;
};

class AppCoordinatorTest : public RecorderFixture {
 protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    preferences_->set("processing_mode", std::string("record-only"));
    preferences_->set("ai_provider", std::string("codex"));
    hook_ = std::make_unique<RecordingAlarmHook>(*preferences_);
    diagnostics_ =
        std::make_unique<AppDiagnosticsLogger>(logs_.path(), AppDiagnosticsLogger::defaultMaxFileBytes);
    engine_ = std::make_unique<RecordingAlarm>(RecordingAlarm::Dependencies{
        clock_, alarmNotifications_, *hook_, *diagnostics_, std::chrono::hours(1)});
    engine_->setPresenter(&snapshots_);
    // No Whisper model is downloaded in this data directory.
    auto whisperDependencies = WhisperService::defaultDependencies(*preferences_);
    whisperDependencies.dataDirectory = [this] { return dataDirectory_; };
    whisper_.reset();
    whisperDependencies.tasks = tasks_;
    whisperService_ = std::make_unique<WhisperService>(whisperDependencies);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);
    live_ = std::make_unique<LiveTranscriptionService>(
        LiveTranscriptionService::defaultDependencies(*whisper_, *preferences_));
    estimates_ = std::make_unique<ProcessingEstimates>(tasks_, dataDirectory_);
    makeCoordinator();
  }
  void TearDown() override {
    waitForProcessing();
    coordinator_.reset();
    live_.reset();
    whisper_.reset();
    whisperService_.reset();
    estimates_.reset();
    engine_->setPresenter(nullptr);
    engine_->waitUntilIdle();
    RecorderFixture::TearDown();
    engine_.reset();
  }

  void makeCoordinator() {
    makeCoordinatorWith([](AppCoordinator::Dependencies&) {});
  }
  // The person makes the folder "client-work" (named `name` when given) the active one, as the
  // Storage page writes it.
  void makeClientWorkActive(const std::string& name = "") {
    platform::Json folder{{"slug", "client-work"}};
    if (!name.empty()) folder["name"] = name;
    home_->writeFile(".config/murmelvane-app/settings.json",
                     platform::Json{{"dataDirectory", dataDirectory_.string()},
                                    {"categories", platform::Json::array({folder})},
                                    {"activeCategory", "client-work"}}
                         .dump());
  }
  // With a Drive service over the data folder (its workers read it: the coordinator ends first).
  void makeCoordinatorWithDrive() {
    CloudSyncManager::Dependencies drive;
    drive.credentials = &driveCredentials_;
    drive.dataDirectory = [this] { return dataDirectory_; };
    drive_.reset(std::make_unique<CloudSyncManager>(std::move(drive)));
    makeCoordinatorWith([&](AppCoordinator::Dependencies& deps) { deps.cloudSync = drive_.handle(); });
  }
  void makeCoordinatorWith(const std::function<void(AppCoordinator::Dependencies&)>& adjust) {
    AppCoordinator::Dependencies deps;
    deps.tasks = tasks_;
    deps.recorder = recorder_;
    deps.preferences = preferences_.get();
    deps.clock = &clock_;
    deps.alarm = engine_.get();
    deps.pipeline.preferences = preferences_.get();
    deps.pipeline.tasks = tasks_;
    deps.pipeline.matchEvent = [this](platform::TimePoint start, platform::TimePoint end,
                                      const std::optional<std::string>&,
                                      const std::optional<CalendarEvent>& hint, std::stop_token) {
      std::lock_guard lock(hintsLock_);
      hints_.push_back(hint ? hint->id : "none");
      CalendarMatchResult result;
      result.diagnostics.recordingStart = start;
      result.diagnostics.recordingEnd = end;
      return result;
    };
    deps.openMeetingLink = [this](const std::string& link, const std::string&,
                                  std::function<void(bool)> done) {
      openedLinks_.push_back(link);
      done(true);
    };
    deps.dataDirectory = [this] { return dataDirectory_; };
    deps.knownDataDirectory = [this] { return std::optional<fs::path>(dataDirectory_); };
    deps.whisper = whisper_.get();
    deps.estimates = estimates_.get();
    deps.storedGeminiKey = [this] { return storedGeminiKey(); };
    deps.geminiKeyVerification = geminiKeyVerification_;
    deps.liveTranscription = live_.get();
    deps.ports.overlay = &overlay_;
    deps.ports.meetingAlerts = &meetingAlerts_;
    deps.ports.meetingDetection = &detection_;
    deps.ports.notices = &notices_;
    deps.ports.microphonePermission = &permission_;
    deps.ports.power = &power_;
    deps.ports.prerequisites = &prerequisites_;
    deps.ports.dictation = &dictation_;
    deps.scheduler = scheduler_.function();
    deps.shutdownGuard = &shutdownGuard_;
    adjust(deps);
    murmelvane::testing::addApplicationPipelineParts(deps.pipeline);
    coordinator_ = std::make_unique<AppCoordinator>(std::move(deps));
    QObject::connect(&coordinator_->recording(), &RecordingControl::recordingStateChanged, [this] {
      states_.push_back(coordinator_->recording().property("recordingState").toString().toStdString());
    });
    QObject::connect(&coordinator_->processing(), &ProcessingActivities::backgroundProcessingCountChanged, [this] {
      counts_.push_back(coordinator_->processing().property("backgroundProcessingCount").toInt());
    });
    QObject::connect(&coordinator_->processing(), &ProcessingActivities::processingStatusTextChanged, [this] {
      const auto text = coordinator_->processing().property("processingStatusText").toString().toStdString();
      if (!text.empty() && (stages_.empty() || stages_.back() != text)) stages_.push_back(text);
    });
    QObject::connect(&coordinator_->recording(), &RecordingControl::recordingPrerequisiteWarningChanged, [this] {
      warnings_.push_back(coordinator_->recording().property("recordingPrerequisiteWarning").toString().toStdString());
    });
    // Every test's processing runs drive the running jobs' list through the item-model checker.
    activitiesTester_ = std::make_unique<QAbstractItemModelTester>(
        coordinator_->processing().activities(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QObject::connect(coordinator_->processing().activities(), &QAbstractItemModel::rowsInserted,
                     [this] { ++activityRowsInserted_; });
    QObject::connect(&coordinator_->pendingAlert(), &PendingAlert::alertPosted,
                     [this](const QString& title, const QString& text) {
                       alerts_.push_back({title.toStdString(), text.toStdString(), {}});
                     });
  }
  // Presses the named button of the alert shown.
  void press(const std::string& button) {
    ASSERT_TRUE(coordinator_->pendingAlert().answerButton(QString::fromStdString(button))) << button;
  }
  // The Gemini key's published states, each distinct state once, as the three signals tell them.
  void recordKeyStates(std::vector<std::tuple<bool, bool, std::string>>& states) {
    auto& key = coordinator_->geminiKey();
    auto record = [&states, &key] {
      std::tuple<bool, bool, std::string> state{
          key.property("isAPIKeyValid").toBool(), key.property("isGeminiAPIKeyChecking").toBool(),
          key.property("geminiAPIKeyStatusMessage").toString().toStdString()};
      if (states.empty() || states.back() != state) states.push_back(std::move(state));
    };
    QObject::connect(&key, &GeminiKeyModel::isAPIKeyValidChanged, record);
    QObject::connect(&key, &GeminiKeyModel::isGeminiAPIKeyCheckingChanged, record);
    QObject::connect(&key, &GeminiKeyModel::geminiAPIKeyStatusMessageChanged, record);
  }

  void waitForProcessing() {
    if (!coordinator_) return;
    ASSERT_TRUE(
        murmelvane::testing::pumpUntil([&] { return coordinator_->processing().backgroundProcessingCount() == 0; }, 120'000));
    MainThread::pump();
  }
  // The recorder's start or stop has ended and the coordinator has taken its outcome.
  void settleRecording() {
    ASSERT_TRUE(murmelvane::testing::pumpUntil(
        [&] { return !coordinator_->recording().isStarting() && !coordinator_->recording().isSaving(); }, 20'000));
  }
  fs::path recordingFolder() const { return coordinator_->recording().currentAudioURL()->parent_path(); }

  // A session a quit left unprocessed: four seconds of tone, last changed an hour ago.
  fs::path unfinishedSession(const std::string& relative) {
    const fs::path folder = dataDirectory_ / relative;
    fs::create_directories(folder);
    murmelvane::testing::writeWav(folder / "recording.wav", murmelvane::testing::tone(4, 0.3f), 16000);
    fs::last_write_time(folder, fileTime(clock_.now() - 1h));
    return folder;
  }
  // The Gemini key's check against the loopback Gemini; the answer to the model list waits until
  // `releaseKeyCheck` is set when `holdKeyCheck` is.
  void useGeminiKeyCheck(bool holdKeyCheck) {
    auto release = std::make_shared<std::promise<void>>();
    keyCheckReleased_ = release->get_future().share();
    releaseKeyCheck_ = [release] { release->set_value(); };
    auto released = keyCheckReleased_;
    gemini_.on("GET", "/v1beta/models",
               [holdKeyCheck, released](const murmelvane::testing::RecordedRequest&) {
                 if (holdKeyCheck) released.wait_for(30s);
                 return murmelvane::testing::FakeResponse::json(200, "{}");
               });
    gemini_.onRegex(
        "POST", "/v1beta/models/.*:generateContent",
        murmelvane::testing::FakeResponse::json(
            200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"STOP"}]})"));
    geminiService_ = std::make_unique<AISummaryService>(gemini_.baseURL() + "/v1beta/models");
    geminiKeyVerification_ = std::make_shared<GeminiKeyVerification>(
        *geminiService_, GeminiKeyVerification::Storage{[this] { return storedGeminiKey(); },
                                                        [this](const std::optional<std::string>& key) {
                                                          storeGeminiKey(key);
                                                          return true;
                                                        }});
  }
  void settleGeminiKey() {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !coordinator_->geminiKey().isGeminiAPIKeyChecking(); }, 20'000));
  }

  // The coordinators' scopes hang under it; each coordinator joins its own as it goes.
  platform::TaskRoot tasks_;
  SilentNotifications alarmNotifications_;
  std::unique_ptr<RecordingAlarmHook> hook_;
  platform::TempDir logs_;
  std::unique_ptr<AppDiagnosticsLogger> diagnostics_;
  std::unique_ptr<RecordingAlarm> engine_;
  AlarmSnapshots snapshots_;
  fakes::ManualScheduler scheduler_;
  RecordingShutdownGuard shutdownGuard_;
  fakes::FakeOverlay overlay_;
  fakes::FakeMeetingAlerts meetingAlerts_;
  fakes::FakeMeetingDetection detection_;
  fakes::FakeNotices notices_;
  fakes::FakePermission permission_;
  fakes::FakePower power_;
  fakes::FakePrerequisites prerequisites_;
  fakes::FakeDictation dictation_;
  std::unique_ptr<WhisperService> whisperService_;
  std::unique_ptr<WhisperServiceModel> whisper_;
  std::unique_ptr<LiveTranscriptionService> live_;
  std::unique_ptr<ProcessingEstimates> estimates_;
  // The keyring's stand-in: read and written on workers as the real one is, so it locks as it does.
  std::optional<std::string> storedGeminiKey() const {
    std::lock_guard lock(storedGeminiKeyMutex_);
    return storedGeminiKey_;
  }
  void storeGeminiKey(std::optional<std::string> key) {
    std::lock_guard lock(storedGeminiKeyMutex_);
    storedGeminiKey_ = std::move(key);
  }
  mutable std::mutex storedGeminiKeyMutex_;
  std::optional<std::string> storedGeminiKey_;  // guarded by storedGeminiKeyMutex_
  murmelvane::testing::FakeHttpServer gemini_;
  std::unique_ptr<AISummaryService> geminiService_;
  std::shared_ptr<GeminiKeyVerification> geminiKeyVerification_;
  std::shared_future<void> keyCheckReleased_;
  std::function<void()> releaseKeyCheck_;
  SecureCredentialStore driveCredentials_;
  platform::Keeper<CloudSyncManager> drive_;
  std::unique_ptr<AppCoordinator> coordinator_;
  std::mutex hintsLock_;
  std::vector<std::string> hints_;
  std::vector<std::string> openedLinks_;
  std::vector<std::string> states_;
  std::vector<int> counts_;
  std::vector<std::string> stages_;
  std::vector<std::string> warnings_;
  std::vector<CoordinatorAlert> alerts_;
  std::unique_ptr<QAbstractItemModelTester> activitiesTester_;
  int activityRowsInserted_ = 0;
};

TEST_F(AppCoordinatorTest, ANewCoordinatorIsIdleWithNothingToShow) {
  EXPECT_EQ(coordinator_->recording().property("recordingState").toString(), "idle");
  EXPECT_EQ(coordinator_->processing().property("backgroundProcessingCount").toInt(), 0);
  EXPECT_TRUE(coordinator_->processing().activities()->rowCount() == 0);
  EXPECT_TRUE(coordinator_->processing().property("latestProcessingActivity").toMap().isEmpty());
  EXPECT_TRUE(coordinator_->processing().property("lastResult").toMap().isEmpty());
  EXPECT_TRUE(coordinator_->recording().property("recordingPrerequisiteWarning").toString().isEmpty());
  EXPECT_FALSE(coordinator_->processing().property("processingEstimatedTotalSeconds").isValid());
}

TEST_F(AppCoordinatorTest, StartPauseResumeStopHandsTheRecordingToProcessing) {
  dictation_.active = true;
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_EQ(dictation_.cancels, 1);  // a running dictation gives way to the meeting
  EXPECT_EQ(overlay_.calls.front(), "show");
  EXPECT_EQ(detection_.recording, std::vector<bool>{true});
  EXPECT_EQ(meetingAlerts_.closed, std::vector<std::string>{"dismissed"});
  EXPECT_EQ(power_.reasons, std::vector<std::string>{"Murmelvane is recording audio"});
  EXPECT_EQ(power_.holding(), 1);
  EXPECT_FALSE(recorder_->writesStereoChannelSidecar);  // Record Only transcribes nothing
  const fs::path wav = *coordinator_->recording().currentAudioURL();

  speak(2);
  coordinator_->recording().togglePause();
  advance(5);  // paused time is not recorded
  coordinator_->recording().togglePause();
  speak(2);
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_EQ(states_, (std::vector<std::string>{"recording", "paused", "recording", "idle"}));
  EXPECT_EQ(overlay_.calls.back(), "hide");
  EXPECT_EQ(detection_.recording, (std::vector<bool>{true, false}));
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);
  EXPECT_TRUE(coordinator_->processing().isProcessing(ProcessingPipeline::standardizedPath(wav.parent_path())));
  EXPECT_EQ(power_.reasons.back(), "Murmelvane is processing a recording");

  waitForProcessing();
  EXPECT_EQ(counts_, (std::vector<int>{1, 0}));
  EXPECT_FALSE(stages_.empty());
  EXPECT_EQ(stages_.front(), "Preparing Record Only");
  EXPECT_EQ(activityRowsInserted_, 1);  // the job's row, once, however many stages it went through
  EXPECT_TRUE(coordinator_->processing().activities()->rowCount() == 0);  // cleared when idle
  EXPECT_TRUE(coordinator_->processing().property("processingStatusText").toString().isEmpty());
  const auto result = coordinator_->processing().property("lastResult").toMap();
  ASSERT_FALSE(result.isEmpty());
  EXPECT_FALSE(result.contains("error")) << result["error"].toString().toStdString();
  // Processing names the folder; it stays in the day's folder.
  const fs::path audio = result["audioURL"].toString().toStdString();
  EXPECT_TRUE(fs::exists(audio));
  EXPECT_EQ(audio.parent_path().parent_path(), wav.parent_path().parent_path());
  // The meeting is private: its folder and the date folders made for it 0700, every file 0600.
  EXPECT_EQ(testing::notPrivate(audio.parent_path()), std::vector<std::string>{});
  for (fs::path folder = audio.parent_path().parent_path(); folder != dataDirectory_; folder = folder.parent_path())
    EXPECT_EQ(testing::modeOf(folder), 0700u) << folder;
  EXPECT_EQ(power_.holding(), 0);
  EXPECT_FALSE(coordinator_->processing().isProcessing(ProcessingPipeline::standardizedPath(wav.parent_path())));

  // A second stop only tells that nothing records.
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_EQ(states_.size(), 4u);
}

TEST_F(AppCoordinatorTest, AStoppedRecordingMovesIntoTheFolderChosenWhileItRecorded) {
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  const fs::path started = recordingFolder();
  makeClientWorkActive("Client Work");
  coordinator_->recording().stopRecording();
  settleRecording();
  const fs::path relative = started.lexically_relative(dataDirectory_);
  const fs::path moved = dataDirectory_ / "client-work" / relative;
  EXPECT_FALSE(fs::exists(started));
  EXPECT_EQ(*coordinator_->recording().currentAudioURL(), moved / "recording.wav");
  EXPECT_TRUE(coordinator_->processing().isProcessing(ProcessingPipeline::standardizedPath(moved)));
  waitForProcessing();
  ASSERT_TRUE(coordinator_->processing().lastResult());
  EXPECT_FALSE(coordinator_->processing().lastResult()->error);
  EXPECT_EQ(fs::path(coordinator_->processing().lastResult()->audioURL).parent_path().parent_path(), moved.parent_path());
  // The folder it moved into is made private, like the meeting itself.
  EXPECT_EQ(testing::notPrivate(dataDirectory_ / "client-work"), std::vector<std::string>{});
}

TEST_F(AppCoordinatorTest, AFolderMoveThatFailsKeepsTheRecordingWhereItWasAndSaysSo) {
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  const fs::path started = recordingFolder();
  makeClientWorkActive();
  // A file where the recording folder's tree should begin: nothing can be moved below it.
  std::ofstream(dataDirectory_ / "client-work") << "in the way";
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_TRUE(fs::exists(started / "recording.wav"));
  EXPECT_EQ(*coordinator_->recording().currentAudioURL(), started / "recording.wav");
  ASSERT_FALSE(notices_.notifications.empty());
  EXPECT_EQ(notices_.notifications.front().first, "Folder Move Failed");
  EXPECT_EQ(notices_.notifications.front().second.rfind("Recording stayed in its original folder: ", 0), 0u);
  waitForProcessing();
  ASSERT_TRUE(coordinator_->processing().lastResult());
  EXPECT_FALSE(coordinator_->processing().lastResult()->error);
}

// A recording folder planted as a link out of the data folder takes no stopped recording there.
TEST_F(AppCoordinatorTest, AStoppedRecordingIsNeverMovedThroughALinkOutOfTheDataFolder) {
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  const fs::path started = recordingFolder();
  makeClientWorkActive();
  const fs::path outside = home_->path() / "elsewhere";
  fs::create_directories(outside);
  fs::create_symlink(outside, dataDirectory_ / "client-work");
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_TRUE(fs::exists(started / "recording.wav"));
  EXPECT_EQ(*coordinator_->recording().currentAudioURL(), started / "recording.wav");
  EXPECT_TRUE(fs::is_empty(outside));
  ASSERT_FALSE(notices_.notifications.empty());
  EXPECT_EQ(notices_.notifications.front().first, "Folder Move Failed");
  EXPECT_EQ(notices_.notifications.front().second,
            "Recording stayed in its original folder: The folder “" +
                (dataDirectory_ / "client-work").string() + "” is a link to “" + outside.string() +
                "”, which leads outside the data folder “" + dataDirectory_.string() +
                "”, so nothing is written there.");
  waitForProcessing();
}

TEST_F(AppCoordinatorTest, TheCallSpeakerTrackerHearsWhoIsAudibleInTheRecording) {
  fakes::FakeCallSpeakers speakers;
  coordinator_.reset();
  makeCoordinatorWith([&](AppCoordinator::Dependencies& deps) { deps.ports.callSpeakers = &speakers; });
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_TRUE(speakers.liveActivity);
  EXPECT_EQ(speakers.started, std::vector<fs::path>{recordingFolder()});
  speak(2);  // the microphone speaks; the system audio is silent
  EXPECT_EQ(speakers.liveActivity(), platform::LiveAudioChannelActivity::local);
  speak(2, 0);
  EXPECT_EQ(speakers.liveActivity(), platform::LiveAudioChannelActivity::silence);
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_EQ(speakers.liveActivity(), platform::LiveAudioChannelActivity::unknown);
  waitForProcessing();
}

TEST_F(AppCoordinatorTest, TheRecordHotkeyStartsAndStopsEvenWhilePaused) {
  coordinator_->recording().handleHotkeyPressed();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  speak(1);
  coordinator_->recording().togglePause();
  coordinator_->recording().handleHotkeyPressed();
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  // Under 3 s: kept as audio only.
  waitForProcessing();
  bool saved = false;
  for (const auto& [title, body] : notices_.notifications)
    saved |= title == "Recording Saved" && body.rfind("Too short for transcription (", 0) == 0;
  EXPECT_TRUE(saved);
}

TEST_F(AppCoordinatorTest, ARecorderErrorEndsTheRecordingKeepsTheAudioAndIgnoresLaterErrors) {
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  coordinator_->recording().togglePause();  // an error while paused ends the recording as well
  coordinator_->recording().handleRecordingError(Error("RecorderError", 3, "The audio engine stopped for good"));
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  EXPECT_EQ(overlay_.calls.back(), "hide");
  EXPECT_EQ(notices_.errorLog,
            std::vector<std::string>{"Recording Error: The audio engine stopped for good"});
  const fs::path folder = recordingFolder();
  const auto errorText = platform::AtomicFile::read(folder / "error.txt");
  EXPECT_NE(errorText.find("The audio engine stopped for good"), std::string::npos);
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);
  EXPECT_EQ(power_.holding(), 1);  // the processing's, not the recording's

  coordinator_->recording().handleRecordingError(Error("RecorderError", 3, "again"));
  settleRecording();
  EXPECT_EQ(notices_.errorLog.size(), 1u);
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);
  waitForProcessing();
  EXPECT_TRUE(coordinator_->processing().lastResult());
}

// The child half of the vanished-folder test: the data folder's disk goes away while it records.
class AppCoordinatorVanishedFolderChild : public AppCoordinatorTest {};

TEST_F(AppCoordinatorVanishedFolderChild, EndsTheRecordingAndWritesNothingWhereTheDiskWas) {
  const auto folders = murmelvane::testing::VanishingDisk::current();
  if (!folders) GTEST_SKIP() << "runs only as the child of the vanished-folder test";
  dataDirectory_ = folders->mountPoint / "Recordings";
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  const fs::path folder = *recorder_->currentSessionURL();
  ASSERT_EQ(folder.string().rfind(dataDirectory_.string(), 0), 0u) << folder;
  speak(3);
  ASSERT_TRUE(murmelvane::testing::VanishingDisk::detach(*folders)) << std::strerror(errno);
  // The recorder's next tick finds the folder gone; the coordinator ends the recording on its error.
  speak(2);
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  waitForProcessing();
  engine_->waitUntilIdle();
  MainThread::pump();
  EXPECT_TRUE(snapshots_.has(RecordingAlarmCode::recordingStopped));
  EXPECT_EQ(activityRowsInserted_, 0) << "nothing to process where the folder went";
  ASSERT_EQ(notices_.errorLog.size(), 1u);
  EXPECT_TRUE(notices_.errorLog[0].starts_with("Recording Error: The folder \u201c" + folder.string() +
                                               "\u201d is no longer available"))
      << notices_.errorLog[0];
  // Nothing was written where the disk was mounted: no second session folder on the system disk.
  EXPECT_TRUE(fs::is_empty(folders->mountPoint)) << fs::directory_iterator(folders->mountPoint)->path();
  // The next press of the record shortcut (a person may mean it as "stop") records nothing there
  // either: the alarm says the data folder's disk may not be connected.
  coordinator_->recording().handleHotkeyPressed();
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  engine_->waitUntilIdle();
  MainThread::pump();
  EXPECT_TRUE(fs::is_empty(folders->mountPoint)) << fs::directory_iterator(folders->mountPoint)->path();
  EXPECT_TRUE(notices_.errorAlerts.empty());
  bool told = false;
  for (const auto& alarm : snapshots_.last.alarms)
    told |=
        alarm.detail.find("The data folder \u201c" + dataDirectory_.string() + "\u201d is missing") == 0 &&
        alarm.detail.find("its disk may not be connected") != std::string::npos;
  EXPECT_TRUE(told);
  // The disk, back, holds the recording and why it ended, for the next launch to process.
  ASSERT_TRUE(murmelvane::testing::VanishingDisk::attach(*folders)) << std::strerror(errno);
  EXPECT_TRUE(fs::exists(folder / "recording.wav"));
  EXPECT_EQ(platform::JsonFile::readObject(folder / ".recording-health.json")
                .object.value("folderUnavailable", false),
            true);
}

TEST(AppCoordinatorVanishedFolder, ARecordingWhoseDiskGoesAwayIsEndedAndNothingIsWrittenInItsPlace) {
  platform::TempDir base;
  const auto ran = murmelvane::testing::VanishingDisk::runChild(
      "AppCoordinatorVanishedFolderChild.EndsTheRecordingAndWritesNothingWhereTheDiskWas",
      {base.path() / "usb-disk", base.path() / "media"});
  if (!ran) GTEST_SKIP() << "no private mount namespace here (the test needs root)";
  EXPECT_TRUE(ran->succeeded()) << ran->standardOutput;
  EXPECT_NE(ran->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << ran->standardOutput;
}

// The child half of the mount-point test: the data folder is a disk's own mount point, and the disk is
// unmounted lazily after a recording, leaving its mount point an empty folder of the system disk.
class AppCoordinatorMountPointChild : public AppCoordinatorTest {
 protected:
  // The shortcut's press records nothing, and the alarm names the data folder as missing.
  void expectShortcutRefused(const fs::path& mountPoint) {
    coordinator_->recording().handleHotkeyPressed();
    settleRecording();
    EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
    engine_->waitUntilIdle();
    MainThread::pump();
    EXPECT_TRUE(fs::is_empty(mountPoint)) << fs::directory_iterator(mountPoint)->path();
    bool told = false;
    for (const auto& alarm : snapshots_.last.alarms)
      told |= alarm.detail.starts_with(DataDirectoryUse::missing(mountPoint).description());
    EXPECT_TRUE(told);
  }
};

TEST_F(AppCoordinatorMountPointChild, RecordsNothingOnTheSystemDiskOnceTheDiskWent) {
  const auto disk = murmelvane::testing::FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the mount-point test";
  dataDirectory_ = disk->mountPoint;
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  const fs::path folder = *recorder_->currentSessionURL();
  speak(2);
  coordinator_->recording().stopRecording();
  settleRecording();
  waitForProcessing();
  engine_->waitUntilIdle();
  MainThread::pump();
  ASSERT_TRUE(murmelvane::testing::FailingDisk::detach(*disk)) << std::strerror(errno);
  expectShortcutRefused(disk->mountPoint);

  // An installation from before the memory of the folders used knows the disk by the system's table.
  preferences_->remove(DataDirectoryUse::preferenceKey);
  ASSERT_TRUE(murmelvane::testing::FailingDisk::listInSystemTable(*disk)) << std::strerror(errno);
  expectShortcutRefused(disk->mountPoint);
  EXPECT_FALSE(fs::exists(folder)) << "the first recording went with its disk";
}

TEST(AppCoordinatorMountPoint, ARecordingAfterTheDiskWentIsNotMadeOnItsEmptyMountPoint) {
  platform::TempDir base;
  const auto ran = murmelvane::testing::FailingDisk::runChild(
      "AppCoordinatorMountPointChild.RecordsNothingOnTheSystemDiskOnceTheDiskWent", base.path());
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  murmelvane::testing::expectChildPassed(*ran);
}

// A data folder recorded into before that is gone (its disk unplugged, or the folder moved away) is
// not made again for the next recording, from the record button or the shortcut; a folder never
// recorded into (the first start, one just chosen) is made.
TEST_F(AppCoordinatorTest, AStartIntoADataFolderThatWentAwayRaisesTheAlarmAndMakesNothing) {
  dataDirectory_ = home_->path() / "Chosen" / "Murmelvane";
  ASSERT_FALSE(fs::exists(dataDirectory_));
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_TRUE(fs::is_directory(dataDirectory_));
  coordinator_->recording().stopRecording();
  settleRecording();
  waitForProcessing();

  fs::rename(home_->path() / "Chosen", home_->path() / "Elsewhere");
  for (int press = 0; press < 2; ++press) {
    if (press == 0) {
      coordinator_->recording().requestStartRecording();
    } else {
      coordinator_->recording().handleHotkeyPressed();
    }
    settleRecording();
    EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
    EXPECT_FALSE(fs::exists(home_->path() / "Chosen")) << "press " << press;
  }
  engine_->waitUntilIdle();
  MainThread::pump();
  EXPECT_TRUE(notices_.errorAlerts.empty());
  ASSERT_EQ(notices_.errorLog.size(), 2u);
  const std::string words = "The data folder \u201c" + dataDirectory_.string() +
                            "\u201d is missing, so nothing was recorded: its disk may not be connected.";
  EXPECT_TRUE(notices_.errorLog[0].starts_with("Recording Start Failed: " + words)) << notices_.errorLog[0];
  ASSERT_TRUE(snapshots_.has(RecordingAlarmCode::recordingStopped));
  EXPECT_TRUE(coordinator_->recording().currentAudioURL() == std::nullopt);
  bool told = false;
  for (const auto& alarm : snapshots_.last.alarms)
    told |= alarm.code == RecordingAlarmCode::recordingStopped && alarm.detail.starts_with(words);
  EXPECT_TRUE(told);
  EXPECT_TRUE(snapshots_.last.needsPanel);
  EXPECT_EQ(power_.holding(), 0);

  // Another folder, chosen now, is made for the recording.
  dataDirectory_ = home_->path() / "Other";
  coordinator_->recording().requestStartRecording();
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_TRUE(fs::is_directory(dataDirectory_));
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, WarningsRaiseTheirOwnAlarmAndAreWrittenIntoTheSession) {
  coordinator_->recording().handleRecordingWarning("Microphone changed from USB Mic to Built-in Microphone");
  EXPECT_FALSE(fs::exists(dataDirectory_));  // no recording: nothing raised, nothing written

  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(1);
  const fs::path folder = recordingFolder();
  const std::string changed = "Microphone changed from USB Mic to Built-in Microphone";
  const std::string zeros = std::string(AudioRecorder::microphoneZerosWarningPrefix) + ". Check the input.";
  coordinator_->recording().handleRecordingWarning(changed);
  coordinator_->recording().handleRecordingWarning(zeros);
  engine_->waitUntilIdle();
  MainThread::pump();
  // A device change and digital silence are not taken for dropped audio.
  EXPECT_FALSE(snapshots_.has(RecordingAlarmCode::audioDropped));
  EXPECT_TRUE(snapshots_.has(RecordingAlarmCode::microphoneZeros));
  const auto warningFile = platform::AtomicFile::read(folder / "warning.txt");
  EXPECT_NE(warningFile.find("] Recording: " + changed + "\n"), std::string::npos);
  EXPECT_NE(warningFile.find("] Recording: " + zeros + "\n"), std::string::npos);
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, AQuitDuringARecordingStopsAndSavesIt) {
  EXPECT_FALSE(coordinator_->recording().stopRecordingForQuit());
  settleRecording();
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  EXPECT_TRUE(coordinator_->recording().stopRecordingForQuit());
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);
  waitForProcessing();
  ASSERT_TRUE(coordinator_->processing().lastResult());
  EXPECT_FALSE(coordinator_->processing().lastResult()->error);
  EXPECT_TRUE(fs::exists(coordinator_->processing().lastResult()->audioURL));
}

TEST_F(AppCoordinatorTest, AFailingCodexCheckWarnsOnceAndSkipsTheDriveCheck) {
  preferences_->set("processing_mode", std::string("hybrid"));
  prerequisites_.routedSlug = "work";
  ASSERT_TRUE(coordinator_->recording().startRecording());
  settleRecording();
  ASSERT_TRUE(prerequisites_.codexAnswer);
  CodexVerificationResult failed;
  failed.message = "codex is not logged in";
  prerequisites_.codexAnswer(failed);
  EXPECT_EQ(coordinator_->recording().property("recordingPrerequisiteWarning").toString().toStdString(),
            "Recap model unavailable: codex is not logged in");
  EXPECT_TRUE(prerequisites_.driveChecks.empty());
  // The notification also says what makes the recap work again.
  EXPECT_EQ(
      notices_.notifications.back(),
      std::make_pair(std::string("Recording continues"),
                     std::string("Recap model unavailable: codex is not logged in. Install Codex and run "
                                 "codex login in a terminal, or choose another provider in Settings > AI. "
                                 "The transcript is still made.")));

  coordinator_->recording().performPrerequisiteWarningAction();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].title, "Codex needs attention");
  press("Copy Repair Prompt");
  EXPECT_EQ(notices_.clipboard, "repair: codex is not logged in");
  EXPECT_EQ(notices_.settingsOpened, std::vector<std::string>{"aiModel"});
  EXPECT_FALSE(coordinator_->pendingAlert().isPending());  // a button closes the alert
  coordinator_->recording().performPrerequisiteWarningAction();
  ASSERT_EQ(alerts_.size(), 2u);
  press("Stop Recording");
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  EXPECT_TRUE(coordinator_->recording().property("recordingPrerequisiteWarning").toString().isEmpty());
}

TEST_F(AppCoordinatorTest, AReadyCodexIsNotCheckedAgainAndLateResultsChangeNothing) {
  preferences_->set("processing_mode", std::string("hybrid"));
  prerequisites_.routedSlug = "work";
  ASSERT_TRUE(coordinator_->recording().startRecording());
  settleRecording();
  CodexVerificationResult ready;
  ready.isReady = true;
  prerequisites_.codexAnswer(ready);
  ASSERT_EQ(prerequisites_.driveChecks, std::vector<std::string>{"work"});
  DrivePreflightResult drive;
  drive.status = DrivePreflightResult::Status::notConfigured;
  drive.message = "No Drive folder is chosen.";
  drive.repairInstructions = "Choose one in Settings.";
  prerequisites_.driveAnswer(drive);
  EXPECT_EQ(warnings_.back(), "Google Drive upload will fail: No Drive folder is chosen.");
  coordinator_->recording().performPrerequisiteWarningAction();
  EXPECT_EQ(alerts_.back().title, "Google Drive is not configured for this folder");
  press("Fix Drive Connection");
  EXPECT_EQ(prerequisites_.chosenFolders, std::vector<std::string>{"work"});
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_EQ(warnings_.back(), "");

  // The same Codex setup again: only Drive is checked; its answer after the stop is dropped.
  ASSERT_TRUE(coordinator_->recording().startRecording());
  settleRecording();
  EXPECT_EQ(prerequisites_.codexChecks, 1);
  EXPECT_EQ(prerequisites_.driveChecks.size(), 2u);
  coordinator_->recording().stopRecording();
  settleRecording();
  prerequisites_.driveAnswer(drive);
  EXPECT_FALSE(coordinator_->recording().recordingPrerequisiteWarning());

  // Another recording started meanwhile does not take an older check's answer either.
  prerequisites_.signature = "codex gpt-5 low";
  ASSERT_TRUE(coordinator_->recording().startRecording());
  settleRecording();
  auto stale = prerequisites_.codexAnswer;
  coordinator_->recording().stopRecording();
  settleRecording();
  ASSERT_TRUE(coordinator_->recording().startRecording());
  settleRecording();
  CodexVerificationResult failed;
  failed.message = "old";
  stale(failed);
  EXPECT_FALSE(coordinator_->recording().recordingPrerequisiteWarning());
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, ALocalModeWithoutAWhisperModelWaitsForRecordOnly) {
  preferences_->set("processing_mode", std::string("whisper"));
  coordinator_->recording().requestStartRecording();
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].title, "Whisper model required");
  // Where the models were looked for: models on a disk that is not connected are not models never
  // downloaded.
  EXPECT_EQ(alerts_[0].text.rfind(
                "Local Transcript needs a downloaded Whisper model. No Whisper model is in \u201c" +
                    (dataDirectory_ / "whisper-models").string() + "\u201d. Open Settings",
                0),
            0u)
      << alerts_[0].text;
  // Nothing was recorded yet: the alert does not say that a recording was saved.
  EXPECT_EQ(alerts_[0].text.find("saved"), std::string::npos) << alerts_[0].text;
  // The button changes the mode for every later recording: the alert says so, and where it changes back.
  EXPECT_NE(
      alerts_[0].text.find("Record Only records this meeting as audio only and keeps Record Only as the "
                           "mode for the recordings after it; choose another mode in Settings > Recording "
                           "to change it back."),
      std::string::npos)
      << alerts_[0].text;
  // More presses while the alert is up, by the button and by the shortcut: one cause, one alert.
  coordinator_->recording().requestStartRecording();
  settleRecording();
  coordinator_->recording().handleHotkeyPressed();
  settleRecording();
  EXPECT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(coordinator_->pendingAlert().waitingCount(), 1);
  press("Record Only");
  settleRecording();
  EXPECT_EQ(preferences_->stringValue("processing_mode"), "record-only");
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_FALSE(coordinator_->pendingAlert().isPending()) << "no alert left that says the mode needs a model";
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_EQ(alerts_.size(), 1u);
}

// The models live in the data folder by default: with its disk away, a start in a mode that needs
// a model says the disk is missing, as every other start does, and never that no model is there.
TEST_F(AppCoordinatorTest, ALocalModeStartWithTheDataFolderAwayTellsTheDiskNotTheModel) {
  fs::create_directories(dataDirectory_);
  DataDirectoryUse::remember(dataDirectory_, *preferences_);
  fs::rename(dataDirectory_, home_->path() / "Unplugged");
  const std::string words = "The data folder \u201c" + dataDirectory_.string() +
                            "\u201d is missing, so nothing was recorded: its disk may not be connected.";
  for (const auto* mode : {"whisper", "hybrid"}) {
    SCOPED_TRACE(mode);
    preferences_->set("processing_mode", std::string(mode));
    notices_.errorLog.clear();
    coordinator_->recording().handleHotkeyPressed();
    settleRecording();
    engine_->waitUntilIdle();
    MainThread::pump();
    EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
    EXPECT_FALSE(fs::exists(dataDirectory_)) << "nothing is made where the disk was";
    EXPECT_TRUE(alerts_.empty()) << alerts_.front().title;
    EXPECT_TRUE(notices_.errorAlerts.empty());
    ASSERT_EQ(notices_.errorLog.size(), 1u);
    EXPECT_TRUE(notices_.errorLog[0].starts_with("Recording Start Failed: " + words)) << notices_.errorLog[0];
    bool told = false;
    for (const auto& alarm : snapshots_.last.alarms)
      told |= alarm.code == RecordingAlarmCode::recordingStopped && alarm.detail.starts_with(words);
    EXPECT_TRUE(told);
  }
  // The disk back, the start without a model asks for one.
  fs::rename(home_->path() / "Unplugged", dataDirectory_);
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].title, "Whisper model required");
}

TEST_F(AppCoordinatorTest, TheMicrophonePermissionIsAskedOnceAndADenialStartsNothing) {
  permission_.current = MicrophonePermissionPort::Status::notDetermined;
  coordinator_->recording().requestStartRecording();
  settleRecording();
  coordinator_->recording().requestStartRecording();  // while the prompt is up
  settleRecording();
  EXPECT_EQ(permission_.requests, 1);
  permission_.pending(true);
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  coordinator_->recording().stopRecording();
  settleRecording();

  permission_.current = MicrophonePermissionPort::Status::restricted;
  coordinator_->recording().requestStartRecording();
  settleRecording();
  EXPECT_EQ(notices_.permissionErrors, std::vector<bool>{true});
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  // An automatic resume never prompts.
  InterruptedRecording cut;
  cut.sessionFolder = dataDirectory_ / "2026" / "12" / "01" / "cut";
  fs::create_directories(cut.sessionFolder);
  std::optional<bool> resumeStarted;
  coordinator_->recording().resumeRecordingAutomatically(cut, [&](bool started) { resumeStarted = started; });
  settleRecording();
  EXPECT_EQ(resumeStarted, false);
  permission_.current = MicrophonePermissionPort::Status::authorized;
  resumeStarted.reset();
  coordinator_->recording().resumeRecordingAutomatically(cut, [&](bool started) { resumeStarted = started; });
  settleRecording();
  EXPECT_EQ(resumeStarted, true);
  // The two sessions name each other in their capture logs.
  const fs::path resumed = recordingFolder();
  engine_->waitUntilIdle();
  auto kinds = [](const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : CaptureEventEntry::readAll(folder))
      if (entry.fields.count("path")) found.emplace_back(entry.kind, entry.fields.at("path"));
    return found;
  };
  EXPECT_EQ(kinds(resumed), (std::vector<std::pair<std::string, std::string>>{
                                {"continues", ProcessingPipeline::standardizedPath(cut.sessionFolder)}}));
  EXPECT_EQ(kinds(cut.sessionFolder), (std::vector<std::pair<std::string, std::string>>{
                                          {"continued-in", ProcessingPipeline::standardizedPath(resumed)}}));
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, AFailedStartLeavesEverythingIdleAndSaysWhy) {
  setDiskBytes(1000);  // below what a recording needs
  coordinator_->recording().requestStartRecording();
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  EXPECT_TRUE(states_.empty());
  EXPECT_FALSE(coordinator_->recording().currentAudioURL());
  ASSERT_EQ(notices_.errorAlerts.size(), 1u);
  EXPECT_EQ(notices_.errorAlerts[0].first, "Recording Start Failed");
  EXPECT_EQ(overlay_.calls, (std::vector<std::string>{"show", "hide"}));
  EXPECT_EQ(detection_.recording, (std::vector<bool>{true, false}));
  EXPECT_EQ(power_.holding(), 0);
}

// A recording folder or a year folder planted as a link out of the data folder: the recording
// never starts there, and the alert says why.
TEST_F(AppCoordinatorTest, ARecordingNeverStartsThroughALinkOutOfTheDataFolder) {
  const fs::path outside = home_->path() / "elsewhere";
  fs::create_directories(outside);
  struct Case {
    const char* name;
    std::optional<std::string> category;
    fs::path link;
  };
  const std::vector<Case> cases = {
      {"a recording folder", "client-work", dataDirectory_ / "client-work"},
      {"a year folder", std::nullopt, dataDirectory_ / platform::Dates::format(clock_.now(), "yyyy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices_.errorAlerts.clear();
    platform::Json settings{{"dataDirectory", dataDirectory_.string()}};
    if (c.category) {
      settings["categories"] = platform::Json::array({{{"slug", *c.category}}});
      settings["activeCategory"] = *c.category;
    }
    home_->writeFile(".config/murmelvane-app/settings.json", settings.dump());
    fs::create_directories(dataDirectory_);
    fs::create_symlink(outside, c.link);
    coordinator_->recording().requestStartRecording();
    settleRecording();
    EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
    EXPECT_FALSE(coordinator_->recording().currentAudioURL());
    EXPECT_TRUE(fs::is_empty(outside)) << "nothing is made where the link leads";
    ASSERT_EQ(notices_.errorAlerts.size(), 1u);
    EXPECT_EQ(notices_.errorAlerts[0].first, "Recording Start Failed");
    EXPECT_NE(
        notices_.errorAlerts[0].second.find("“" + c.link.string() + "” is a link to “" + outside.string() +
                                            "”, which leads outside the data folder"),
        std::string::npos)
        << notices_.errorAlerts[0].second;
    fs::remove(c.link);
  }
}

TEST_F(AppCoordinatorTest, TheLaunchSweepFinishesDiscardsRecoversSessionsAndRemovesSidecars) {
  // A discard a quit cut short, a session a quit left unprocessed, and a finished session's sidecar.
  const fs::path discarded = unfinishedSession("2026/12/01/08-00-00");
  std::ofstream(discarded / ".discarded.json") << R"({"reason":"recording"})";
  fs::last_write_time(discarded, fileTime(clock_.now() - 1h));
  const fs::path unfinished = unfinishedSession("2026/12/01/09-00-00");
  const fs::path finished = dataDirectory_ / "2026/12/01/07-00-00";
  fs::create_directories(finished / ".channels");
  std::ofstream(finished / ".channels" / "channels.wav") << "sidecar";
  std::ofstream(finished / ".processing-complete.json") << "{}";

  coordinator_->start();
  EXPECT_EQ(detection_.monitoringStarts, 1);  // meeting detection is on unless turned off
  ASSERT_TRUE(
      murmelvane::testing::pumpUntil([&] { return !fs::exists(finished / ".channels" / "channels.wav"); }, 60'000));
  EXPECT_FALSE(fs::exists(discarded));
  EXPECT_TRUE(fs::exists(home_->path() / ".local/share/Trash/files" / discarded.filename()));
  // The unprocessed session went through processing like a freshly stopped recording.
  EXPECT_EQ(counts_.front(), 1);
  waitForProcessing();
  ASSERT_TRUE(coordinator_->processing().lastResult());
  EXPECT_FALSE(coordinator_->processing().lastResult()->error);
  EXPECT_EQ(fs::path(coordinator_->processing().lastResult()->audioURL).parent_path().parent_path(),
            unfinished.parent_path());
  bool notified = false;
  for (const auto& [title, body] : notices_.notifications)
    notified |=
        title == "Recovering Recordings" && body == "Queued 1 recent saved audio file(s) for recovery.";
  EXPECT_TRUE(notified);
  EXPECT_EQ(scheduler_.delays(), std::vector<std::chrono::milliseconds>{750ms});  // the Whisper preload
  // The overlay may not hide itself while a recording problem lasts only if one is live.
  ASSERT_TRUE(overlay_.hideBlockedReason);
  EXPECT_FALSE(overlay_.hideBlockedReason());
}

// An unfinished recording behind a session folder planted as a link out of the data folder is no
// recording of this library: the launch's sweep neither repairs, converts nor removes anything where
// the link leads, and its log says it refused the folder.
TEST_F(AppCoordinatorTest, TheLaunchSweepLeavesARecordingBehindALinkOutOfTheDataFolderAlone) {
  const fs::path logFile = home_->path() / "sweep.log";
  platform::Log::setLogFile(logFile);
  const fs::path target = home_->path() / "elsewhere/10-00-00";
  fs::create_directories(target);
  murmelvane::testing::writeWav(target / "recording.wav", murmelvane::testing::tone(4, 0.3f), 16000);
  std::ofstream(target / ".recording-health.json") << R"({"isRecording":true})";
  fs::last_write_time(target, fileTime(clock_.now() - 1h));
  const fs::path link = dataDirectory_ / "2026/12/01/10-00-00";
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(target, link);
  // The sweep's last step removes this sidecar.
  const fs::path finished = dataDirectory_ / "2026/12/01/07-00-00";
  fs::create_directories(finished / ".channels");
  std::ofstream(finished / ".channels" / "channels.wav") << "sidecar";
  std::ofstream(finished / ".processing-complete.json") << "{}";
  // Every entry where the link leads, with its size and time: nothing made, replaced or removed.
  const auto snapshot = [&] {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
      std::error_code error;
      entries[entry.path().lexically_relative(target).string()] = {
          entry.is_regular_file() ? entry.file_size() : 0, fs::last_write_time(entry.path(), error)};
    }
    return entries;
  };
  const auto before = snapshot();

  coordinator_->start();
  ASSERT_TRUE(
      murmelvane::testing::pumpUntil([&] { return !fs::exists(finished / ".channels" / "channels.wav"); }, 60'000));
  waitForProcessing();
  platform::Log::setLogFile({});
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays";
  EXPECT_FALSE(coordinator_->processing().lastResult()) << "nothing was processed";
  EXPECT_NE(murmelvane::testing::readFile(logFile)
                .find("Refused " + link.string() + ": it is a symbolic link that leads outside the data folder"),
            std::string::npos)
      << murmelvane::testing::readFile(logFile);
}

// Uploads left pending are looked for after the launch and again every six hours for as long as the
// application runs.
TEST_F(AppCoordinatorTest, PendingDriveUploadsAreLookedForAgainEverySixHours) {
  makeCoordinatorWithDrive();
  coordinator_->start();
  const auto waiting = [this](std::chrono::milliseconds delay) { return std::ranges::count(scheduler_.delays(), delay); };
  EXPECT_EQ(waiting(AppCoordinator::firstDriveRetryDelay), 1);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(waiting(AppCoordinator::driveRetryInterval), 1) << "round " << round;
    scheduler_.fire(AppCoordinator::driveRetryInterval);
  }
  EXPECT_EQ(waiting(AppCoordinator::driveRetryInterval), 1);
}

// The launch's walk of the library is let go as soon as the sweep has ended (nothing of it is kept
// for the first Drive retry, which reads what it needs when it runs), and only then is the launch
// work settled: what the tray gives back to the system then includes the walk.
TEST_F(AppCoordinatorTest, TheLaunchWorkSettlesOnlyOnceTheSweepEndedAndItsWalkIsGone) {
  makeCoordinatorWithDrive();
  // The sweep's last step removes this sidecar.
  const fs::path finished = dataDirectory_ / "2026/12/01/07-00-00";
  fs::create_directories(finished / ".channels");
  std::ofstream(finished / ".channels" / "channels.wav") << "sidecar";
  std::ofstream(finished / ".processing-complete.json") << "{}";

  QObject context;
  struct Seen {
    bool walkHeld;
    bool sweepEnded;
  };
  std::vector<Seen> settled;
  coordinator_->whenLaunchWorkSettled(&context, [&] {
    settled.push_back(
        {coordinator_->holdsLaunchWalk(), !fs::exists(finished / ".channels" / "channels.wav")});
  });
  murmelvane::testing::pumpUntil([] { return false; }, 100);
  EXPECT_TRUE(settled.empty()) << "never before the launch";
  coordinator_->start();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return coordinator_->isLaunchWorkSettled(); }, 60'000));
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_FALSE(settled[0].walkHeld);
  EXPECT_TRUE(settled[0].sweepEnded);
  // Asked later, it runs at once.
  bool atOnce = false;
  coordinator_->whenLaunchWorkSettled(&context, [&] { atOnce = true; });
  EXPECT_TRUE(atOnce);
  // The first Drive retry, after the launch's release, says when it has looked for what is pending
  // (with nothing pending too), as every later retry does: what it read can go back then. With no
  // Drive folder connected it reads nothing of the library; once one is, the retry lists the data
  // folder as it is then.
  int reads = 0;
  QObject::connect(coordinator_.get(), &AppCoordinator::pendingDriveUploadsRead, &context, [&] { ++reads; });
  murmelvane::testing::OpenedPaths opened(dataDirectory_);
  scheduler_.fire(AppCoordinator::firstDriveRetryDelay);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return reads == 1; }, 60'000));
  EXPECT_EQ(opened.take(), std::set<fs::path>{});
  platform::Json connected = murmelvane::testing::driveTestSettings();
  connected["dataDirectory"] = dataDirectory_.string();
  home_->writeFile(".config/murmelvane-app/settings.json", connected.dump());
  scheduler_.fire(AppCoordinator::driveRetryInterval);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return reads == 2; }, 60'000));
  EXPECT_TRUE(opened.take().contains("2026/12/01/07-00-00"));
  waitForProcessing();
}

TEST_F(AppCoordinatorTest, MeetingDetectionStaysOffWhenTurnedOff) {
  preferences_->set("meeting_detection_enabled", false);
  coordinator_->start();
  EXPECT_EQ(detection_.monitoringStarts, 0);
  EXPECT_TRUE(detection_.onMeetingDetected);
}

TEST_F(AppCoordinatorTest, MeetingAlertsOfferToRecordOnlyWhileIdle) {
  coordinator_->start();
  detection_.onMeetingDetected();
  ASSERT_EQ(meetingAlerts_.shown.size(), 1u);
  EXPECT_EQ(meetingAlerts_.shown[0], "[MeetingAlert] Shown: call detected, offering to record");
  ASSERT_TRUE(coordinator_->meetingAlerts().pendingAlert());
  EXPECT_FALSE(coordinator_->meetingAlerts().pendingAlert()->title);  // no calendar meeting under way

  CalendarEvent standup;
  standup.id = "standup";
  standup.title = "Standup";
  // Another alert is up: the reminder comes back later instead.
  detection_.onMeetingStartReminder(standup);
  detection_.onMissedMeeting(standup);
  EXPECT_EQ(detection_.events, (std::vector<std::string>{"snoozed standup 45", "snoozed standup default"}));
  meetingAlerts_.visible = false;
  detection_.onMeetingStartReminder(standup);
  EXPECT_EQ(coordinator_->meetingAlerts().property("contextText").toString(), "Meeting starting");
  coordinator_->meetingAlerts().timedOut();
  EXPECT_EQ(detection_.events.back(), "snoozed standup 60");
  // Joining without a link snoozes for 30 s and says so.
  coordinator_->meetingAlerts().join();
  EXPECT_EQ(detection_.events.back(), "snoozed standup 30");
  EXPECT_EQ(notices_.notifications.back().first, "Could Not Open Meeting");
  EXPECT_EQ(notices_.notifications.back().second,
            "Murmelvane could not open Standup. The reminder will come back shortly.");

  coordinator_->meetingAlerts().record();
  settleRecording();
  EXPECT_EQ(detection_.events.back(), "recorded standup");
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_FALSE(meetingAlerts_.visible);  // the start closed it
  EXPECT_FALSE(coordinator_->meetingAlerts().hasPendingAlert());

  const auto shown = meetingAlerts_.shown.size();
  detection_.onMeetingDetected();
  detection_.activeAlert = "standup";
  detection_.onMissedMeeting(standup);
  EXPECT_EQ(meetingAlerts_.shown.size(), shown);
  EXPECT_FALSE(detection_.activeAlert);
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, TheOverlayFollowsTheRecording) {
  coordinator_->recording().toggleOverlay();
  EXPECT_TRUE(overlay_.calls.empty());  // never shown without a recording
  coordinator_->recording().requestStartRecording();
  settleRecording();
  scheduler_.fire(3000ms);
  EXPECT_EQ(overlay_.calls,
            (std::vector<std::string>{
                "show", "ensure recording-start-recovery-1", "ensure recording-start-recovery-2",
                "ensure recording-start-recovery-3", "ensure recording-start-recovery-4"}));
  coordinator_->recording().toggleOverlay();
  EXPECT_FALSE(overlay_.visible);
  coordinator_->recording().toggleOverlay();
  EXPECT_TRUE(overlay_.visible);
  // The overlay's own buttons reach the recording control by name.
  ASSERT_TRUE(QMetaObject::invokeMethod(&coordinator_->recording(), "togglePause"));
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::paused);
  ASSERT_TRUE(QMetaObject::invokeMethod(&coordinator_->recording(), "stopRecording"));
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
}

TEST_F(AppCoordinatorTest, ARecordingCutMomentsBeforeLaunchIsRepairedResumedAndRecoveredAfterTheNewOneStops) {
  // What a killed recorder leaves: a health file that still says it records, a WAV header never
  // finalised, and the last write 30 s ago.
  const platform::TimePoint cutAt = clock_.now() - 30s;
  const fs::path cut = dataDirectory_ / "2026/12/01/09-00-00";
  fs::create_directories(cut);
  murmelvane::testing::writeWav(cut / "recording.wav", murmelvane::testing::tone(4, 0.3f), 16000);
  {
    std::fstream file(cut / "recording.wav", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(40);
    file.write("\0\0\0\0", 4);
  }
  murmelvane::testing::writeFile(
      cut / ".recording-health.json",
      platform::Json{{"isRecording", true},
                     {"updatedAt", platform::Dates::iso8601(cutAt, true)},
                     {"recordingStartTime", platform::Dates::iso8601(cutAt - 4s, true)}}
          .dump());
  fs::last_write_time(cut / "recording.wav", fileTime(cutAt));
  fs::last_write_time(cut / ".recording-health.json", fileTime(cutAt));
  fs::last_write_time(cut, fileTime(cutAt));

  coordinator_->start();
  // The repair resumes the meeting in a new recording at once; the sweep waits for it to end.
  ASSERT_TRUE(murmelvane::testing::pumpUntil(
      [&] { return coordinator_->recording().recordingState() == RecordingState::recording; }, 30'000));
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return coordinator_->isRecoverySweepPending(); }, 30'000));
  EXPECT_GT(platform::WavFile::readHeader(cut / "recording.wav").dataSize, 0u);
  EXPECT_TRUE(preferences_->dateValue(InterruptedCaptureRepair::lastResumeKey));
  const fs::path resumed = recordingFolder();
  engine_->waitUntilIdle();
  MainThread::pump();
  EXPECT_TRUE(snapshots_.has(RecordingAlarmCode::previousRecordingInterrupted));
  std::vector<std::string> kinds;
  for (const auto& entry : CaptureEventEntry::readAll(resumed)) kinds.push_back(entry.kind);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "continues"), kinds.end());
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 0);

  // The repair wrote into the folder on the machine's clock; the test's clock runs ahead of it.
  fs::last_write_time(cut, fileTime(clock_.now() - 1min));
  speak(4);
  coordinator_->recording().stopRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);  // the new recording
  scheduler_.fire(3000ms);
  ASSERT_TRUE(murmelvane::testing::pumpUntil(
      [&] { return coordinator_->processing().isProcessing(ProcessingPipeline::standardizedPath(cut)); }, 60'000));
  waitForProcessing();
  EXPECT_FALSE(coordinator_->isRecoverySweepPending());
}

TEST_F(AppCoordinatorTest, ARecoverySweepDeferredByARecordingRunsAfterIt) {
  const fs::path unfinished = unfinishedSession("2026/12/01/09-00-00");
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(1);
  coordinator_->recoverInterruptedSessions();
  EXPECT_TRUE(coordinator_->isRecoverySweepPending());
  coordinator_->recording().discardCurrentRecording();  // a discard ends the recording as well
  settleRecording();
  EXPECT_FALSE(coordinator_->isRecoverySweepPending());
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 0);
  scheduler_.fire(3000ms);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return coordinator_->processing().backgroundProcessingCount() == 1; }, 60'000));
  EXPECT_TRUE(coordinator_->processing().isProcessing(ProcessingPipeline::standardizedPath(unfinished)));
  waitForProcessing();
  ASSERT_TRUE(coordinator_->processing().lastResult());
}

TEST_F(AppCoordinatorTest, AMeetingJoinedFromAnAlertIsTheHintOfAStartWithin900Seconds) {
  coordinator_->start();
  CalendarEvent review;
  review.id = "review";
  review.title = "Budget review";
  review.meetingLink = "https://meet.example/abc";
  auto recordOnce = [this] {
    coordinator_->recording().requestStartRecording();
    settleRecording();
    speak(4);
    coordinator_->recording().stopRecording();
    settleRecording();
    waitForProcessing();
  };
  detection_.onMissedMeeting(review);
  coordinator_->meetingAlerts().join();
  EXPECT_EQ(openedLinks_, std::vector<std::string>{"https://meet.example/abc"});
  EXPECT_EQ(detection_.events.back(), "joined review");
  clock_.advance(901'000ms);
  recordOnce();  // too late: no hint, and the joined meeting stays
  meetingAlerts_.visible = false;
  detection_.onMissedMeeting(review);
  coordinator_->meetingAlerts().join();
  clock_.advance(899'000ms);
  recordOnce();  // in time: the hint, used up
  recordOnce();
  std::lock_guard lock(hintsLock_);
  EXPECT_EQ(hints_, (std::vector<std::string>{"none", "review", "none"}));
}

TEST_F(AppCoordinatorTest, TheLaunchSweepWaitsForTheGeminiKeyCheckBeforeRecoveringSessions) {
  // An Audio Recap session is recovered only with a usable key: a check still running is no verdict.
  const fs::path gemini = unfinishedSession("2026/12/01/10-00-00");
  std::ofstream(gemini / "metadata.json") << R"({"processingMode":"gemini"})";
  fs::last_write_time(gemini, fileTime(clock_.now() - 1h));
  storeGeminiKey("AIza-saved-key");
  useGeminiKeyCheck(true);
  coordinator_.reset();
  std::vector<std::tuple<bool, bool, std::string>> keyStates;
  makeCoordinator();
  recordKeyStates(keyStates);
  // The construction started the saved key's check.
  EXPECT_TRUE(coordinator_->geminiKey().isGeminiAPIKeyChecking());
  EXPECT_EQ(coordinator_->geminiKey().property("geminiAPIKeyStatusMessage").toString(), "Checking saved Gemini key...");
  coordinator_->start();
  ASSERT_TRUE(gemini_.waitForRequests(1, 20s));
  MainThread::pump();
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 0);
  releaseKeyCheck_();
  settleGeminiKey();
  EXPECT_EQ(keyStates, (std::vector<std::tuple<bool, bool, std::string>>{{true, false, ""}}));
  EXPECT_EQ(coordinator_->validatedGeminiAPIKey(), "AIza-saved-key");
  ASSERT_TRUE(murmelvane::testing::pumpUntil(
      [&] { return coordinator_->processing().isProcessing(ProcessingPipeline::standardizedPath(gemini)); }, 60'000));
  waitForProcessing();
}

TEST_F(AppCoordinatorTest, WithoutAWhisperModelTheLiveTranscriptIsOffAndTheRecordingGoesOn) {
  preferences_->set("live_transcript_auto_start", true);
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  const std::string notice =
      "Live transcript backup is off because no Whisper model is downloaded. Recording continues. To enable "
      "live "
      "backup, open Settings > Recording > Whisper Model and download a model.";
  EXPECT_EQ(recorder_->published().currentWarning, notice);
  EXPECT_EQ(notices_.notifications.back(), std::make_pair(std::string("Live Transcript Disabled"), notice));
  EXPECT_FALSE(coordinator_->recording().hasLiveTranscriptionSession());
  coordinator_->recording().toggleLiveTranscription();  // the switch says the same
  EXPECT_FALSE(coordinator_->recording().hasLiveTranscriptionSession());
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, LeftoverSidecarsGoButThoseOfUnfinishedSessionsStay) {
  auto session = [this](const std::string& name, bool wav, bool done) {
    const fs::path folder = dataDirectory_ / "2026" / "12" / "01" / name;
    fs::create_directories(folder / ".channels");
    std::ofstream(folder / ".channels" / "channels.wav") << "sidecar";
    if (wav) std::ofstream(folder / "recording.wav") << "wav";
    if (done) std::ofstream(folder / ".processing-complete.json") << "{}";
    return folder / ".channels" / "channels.wav";
  };
  const auto finished = session("10-00-00", false, true);
  const auto withWav = session("11-00-00", true, true);
  const auto waiting = session("12-00-00", false, false);
  bool done = false;
  coordinator_->removeLeftoverStereoSidecars([&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }));
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_TRUE(fs::exists(withWav));
  EXPECT_TRUE(fs::exists(waiting));
}

TEST_F(AppCoordinatorTest, WithoutPastSessionsOnlyTheRegenerationFallbackGivesAnEstimate) {
  for (const auto mode : {ProcessingMode::hybrid, ProcessingMode::whisper, ProcessingMode::gemini,
                          ProcessingMode::recordOnly}) {
    EXPECT_FALSE(coordinator_->processing().estimatedProcessingTime(mode, 600)) << rawValue(mode);
  }
  EXPECT_FALSE(coordinator_->processing().recapEstimate(AIProvider::codex, 600, std::nullopt));
  auto sessionOf = [this](const std::string& name, double seconds) {
    const fs::path folder = dataDirectory_ / "2026" / "12" / "02" / name;
    fs::create_directories(folder);
    std::ofstream(folder / "metadata.json") << platform::Json{{"durationSeconds", seconds}}.dump();
    return folder;
  };
  EXPECT_DOUBLE_EQ(*coordinator_->processing().recapRegenerationEstimate(sessionOf("09-00-00", 600)), 27);
  EXPECT_DOUBLE_EQ(*coordinator_->processing().recapRegenerationEstimate(sessionOf("10-00-00", 100)), 20);
  EXPECT_FALSE(coordinator_->processing().recapRegenerationEstimate(dataDirectory_ / "missing"));
}

TEST_F(AppCoordinatorTest, GeminiCountsAsConfiguredOnlyWithAValidatedNonBlankKey) {
  storeGeminiKey("AIza-test-key");
  EXPECT_FALSE(coordinator_->isProviderConfigured(AIProvider::gemini));  // not verified
  useGeminiKeyCheck(false);
  coordinator_.reset();
  makeCoordinator();
  settleGeminiKey();
  EXPECT_TRUE(coordinator_->geminiKey().isAPIKeyValid());
  EXPECT_TRUE(coordinator_->isProviderConfigured(AIProvider::gemini));
  EXPECT_EQ(coordinator_->validatedGeminiAPIKey(), "AIza-test-key");
  // The key found good is kept from its check (asking never waits for the keyring): a blank one
  // stored since counts once it is checked.
  storeGeminiKey(" \n\t");
  coordinator_->geminiKey().checkSavedGeminiAPIKey();
  settleGeminiKey();
  EXPECT_FALSE(coordinator_->isProviderConfigured(AIProvider::gemini));
  EXPECT_EQ(coordinator_->validatedGeminiAPIKey(), std::nullopt);
  EXPECT_TRUE(coordinator_->isProviderConfigured(AIProvider::codex));
  EXPECT_FALSE(coordinator_->isProviderConfigured(AIProvider::openai));  // no key stored
}

TEST_F(AppCoordinatorTest, AKeyEnteredOnTheSettingsPageIsCheckedStoredAndRemovedAsThePublishedStateSays) {
  useGeminiKeyCheck(false);
  coordinator_.reset();
  makeCoordinator();
  settleGeminiKey();  // nothing stored, as the keyring answers: nothing to check
  EXPECT_FALSE(coordinator_->geminiKey().isAPIKeyValid());
  std::vector<std::tuple<bool, bool, std::string>> keyStates;
  recordKeyStates(keyStates);
  std::optional<bool> accepted;
  coordinator_->geminiKey().verifyGeminiAPIKey("  AIza-entered-key\n", [&](bool value) { accepted = value; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return accepted.has_value(); }, 20'000));
  EXPECT_EQ(accepted, true);
  EXPECT_EQ(storedGeminiKey(), "AIza-entered-key");
  EXPECT_EQ(coordinator_->validatedGeminiAPIKey(), "AIza-entered-key");
  coordinator_->geminiKey().removeGeminiAPIKey();
  EXPECT_FALSE(coordinator_->isProviderConfigured(AIProvider::gemini));
  // The stored key goes on a worker.
  EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return !storedGeminiKey(); }, 20'000));
  EXPECT_EQ(keyStates, (std::vector<std::tuple<bool, bool, std::string>>{
                           {false, true, "Checking Gemini key..."}, {true, false, ""}, {false, false, ""}}));
}

TEST_F(AppCoordinatorTest, TheOverlaysDiscardThrowsTheRecordingAwayUnprocessed) {
  coordinator_->recording().discardCurrentRecording();  // nothing records: nothing happens
  settleRecording();
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  const fs::path folder = recordingFolder();
  ASSERT_TRUE(QMetaObject::invokeMethod(&coordinator_->recording(), "discardCurrentRecording"));
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  EXPECT_FALSE(coordinator_->recording().currentAudioURL());
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 0);
  EXPECT_EQ(power_.holding(), 0);
  EXPECT_TRUE(coordinator_->discardTracker().discardedKeys().count(folder.string()));
  // Once the alarm model has written its last event, the folder goes to the Trash.
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] {
    engine_->waitUntilIdle();
    return !fs::exists(folder);
  }));
  EXPECT_TRUE(fs::exists(home_->path() / ".local/share/Trash/files" / folder.filename()));
  EXPECT_FALSE(coordinator_->processing().lastResult());
}

TEST_F(AppCoordinatorTest, ADiscardConfirmedForARecordingThatEndedLeavesTheNextOneAlone) {
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(1);
  const fs::path first = recordingFolder();
  coordinator_->recording().stopRecording();
  settleRecording();
  advance(2);
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(1);
  coordinator_->recording().discardCurrentRecording(first);
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_TRUE(coordinator_->discardTracker().discardedKeys().empty());
  coordinator_->recording().stopRecording();
  settleRecording();
}

TEST_F(AppCoordinatorTest, ASessionDiscardedWhileProcessingStopsAndGoesToTheTrash) {
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  coordinator_->recording().stopRecording();
  settleRecording();
  const fs::path folder = recordingFolder();
  ASSERT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);
  std::optional<bool> later;
  coordinator_->discardSession(folder,
                               [&](SessionDiscarding::Outcome outcome) { later = outcome.movesLater; });
  EXPECT_EQ(later, true);
  EXPECT_EQ(platform::JsonFile::readObject(folder / ".discarded.json").object["reason"], "processing");
  EXPECT_EQ(coordinator_->processing().activities()->rowCount(), 0);
  waitForProcessing();
  EXPECT_FALSE(coordinator_->processing().lastResult());  // a discarded job leaves no result
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !fs::exists(folder); }));
}

TEST_F(AppCoordinatorTest, AFinishedSessionGoesToTheTrashAtOnceAndAMissingOneIsReported) {
  const fs::path finished = dataDirectory_ / "2026" / "12" / "03" / "09-00-00";
  fs::create_directories(finished);
  std::ofstream(finished / "recording.m4a") << "audio";
  std::optional<bool> later;
  std::optional<std::string> failure;
  bool done = false;
  auto answer = [&](SessionDiscarding::Outcome outcome) {
    later = outcome.movesLater;
    failure = std::move(outcome.error);
    done = true;
  };
  coordinator_->discardSession(finished, answer);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }));
  EXPECT_EQ(later, false);
  EXPECT_FALSE(failure);
  EXPECT_FALSE(fs::exists(finished));

  done = false;
  const auto before = coordinator_->discardTracker().discardedKeys();
  coordinator_->discardSession(dataDirectory_ / "2026" / "12" / "03" / "10-00-00", answer);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }));
  EXPECT_EQ(failure, "The meeting folder no longer exists.");
  EXPECT_EQ(coordinator_->discardTracker().discardedKeys(), before);
}

TEST_F(AppCoordinatorTest, HotkeysReachTheCoordinatorAndDictationOnTheMainThread) {
  HotkeyManager hotkeys(*preferences_, clock_);
  coordinator_.reset();
  makeCoordinatorWith([&](AppCoordinator::Dependencies& deps) { deps.hotkeys = &hotkeys; });
  coordinator_->start();
  std::thread elsewhere([&] {
    hotkeys.onDictationHotkeyPressed();
    hotkeys.onDictationHotkeyHoldStarted();
    hotkeys.onDictationHotkeyReleased();
    hotkeys.onHotkeyPressed();
  });
  elsewhere.join();
  EXPECT_TRUE(dictation_.events.empty());  // nothing ran off the main thread
  MainThread::pump();
  EXPECT_EQ(dictation_.events, (std::vector<std::string>{"pressed", "hold", "released"}));
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  hotkeys.onToggleOverlay();
  MainThread::pump();
  EXPECT_FALSE(overlay_.visible);
  hotkeys.onHotkeyPressed();
  MainThread::pump();
  settleRecording();
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  coordinator_.reset();  // the callbacks go with it
  EXPECT_FALSE(hotkeys.onHotkeyPressed);
}

// Live transcription on the real service with the tiny model, served by a loopback model hub.
class AppCoordinatorLiveTest : public AppCoordinatorTest {
 protected:
  void SetUp() override {
    AppCoordinatorTest::SetUp();
    coordinator_.reset();
    live_.reset();
    whisper_.reset();
    whisperService_.reset();
    const auto hashes =
        platform::WhisperModelStore::hashesOfFile(murmelvane::testing::tinyWhisperModelPath()).value();
    const auto catalogue = platform::WhisperModelCatalogue::fromJson(
        platform::Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
    murmelvane::testing::FakeModelHub::serve(
        server_, "ggml-tiny.bin", murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath()));
    auto dependencies = WhisperService::defaultDependencies(*preferences_);
    dependencies.dataDirectory = [this] { return dataDirectory_; };
    dependencies.catalogue = catalogue;
    dependencies.hubBaseURL = server_.baseURL() + "/";
    dependencies.glossaryTerms = [] { return std::vector<std::string>{}; };
    whisper_.reset();
    dependencies.tasks = tasks_;
    whisperService_ = std::make_unique<WhisperService>(dependencies);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);
    bool done = false;
    whisper_->downloadModel("openai_whisper-tiny", [&](std::shared_ptr<const Error>) { done = true; });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 60'000));
    preferences_->set("whisper_model", std::string("openai_whisper-tiny"));
    live_ = std::make_unique<LiveTranscriptionService>(
        LiveTranscriptionService::defaultDependencies(*whisper_, *preferences_));
    makeCoordinator();
  }
  murmelvane::testing::FakeHttpServer server_;
};

TEST_F(AppCoordinatorLiveTest, LiveTranscriptionFollowsItsSwitchAndTheRecording) {
  preferences_->set("live_transcript_auto_start", true);
  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_FALSE(recorder_->published().currentWarning);
  EXPECT_TRUE(coordinator_->recording().hasLiveTranscriptionSession());
  coordinator_->recording().startLiveTranscription();  // a second start keeps the first session
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return live_->isStreaming(); }, 60'000));
  speak(1);
  coordinator_->recording().toggleLiveTranscription();
  EXPECT_FALSE(live_->isStreaming());
  EXPECT_FALSE(coordinator_->recording().hasLiveTranscriptionSession());

  // On and off again before the transcriber has started: it stays off, with no alert.
  coordinator_->recording().toggleLiveTranscription();
  coordinator_->recording().toggleLiveTranscription();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !live_->isModelLoading(); }, 60'000));
  MainThread::pump();
  EXPECT_FALSE(live_->isStreaming());
  EXPECT_TRUE(notices_.errorAlerts.empty());
  coordinator_->recording().stopRecording();
  settleRecording();
  EXPECT_FALSE(live_->isStreaming());
}

TEST_F(AppCoordinatorTest, ATerminationRequestStopsAndSavesTheRecordingBeforeQuitting) {
  coordinator_->start();
  coordinator_->recording().requestStartRecording();
  settleRecording();
  speak(4);
  bool quit = false;
  EXPECT_TRUE(shutdownGuard_.terminationRequested(SIGTERM, [&] { quit = true; }));
  EXPECT_TRUE(shutdownGuard_.isSaving());  // the files close on the recorder's queue meanwhile
  settleRecording();
  EXPECT_TRUE(quit);
  EXPECT_EQ(coordinator_->recording().recordingState(), RecordingState::idle);
  EXPECT_EQ(coordinator_->processing().backgroundProcessingCount(), 1);
  waitForProcessing();
  ASSERT_TRUE(coordinator_->processing().lastResult());
  EXPECT_TRUE(fs::exists(coordinator_->processing().lastResult()->audioURL));
}

// A start while the Whisper model downloads, from a loopback hub that holds the file until the test
// lets it go: the recording starts and says that it waits for the model, its processing waits for
// the download's end, and the session is then processed in its mode.
class AppCoordinatorModelDownloadTest : public AppCoordinatorTest {
 protected:
  void SetUp() override {
    AppCoordinatorTest::SetUp();
    coordinator_.reset();
    live_.reset();
    whisper_.reset();
    whisperService_.reset();
    const std::string bytes = murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath());
    const auto hashes =
        platform::WhisperModelStore::hashesOfFile(murmelvane::testing::tinyWhisperModelPath()).value();
    const auto catalogue = platform::WhisperModelCatalogue::fromJson(
        platform::Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
    using murmelvane::testing::FakeModelHub;
    server_.on("HEAD", FakeModelHub::hubPath("ggml-tiny.bin"),
               FakeModelHub::announcement(FakeModelHub::sha256(bytes), bytes.size(),
                                          FakeModelHub::downloadPath("ggml-tiny.bin")));
    server_.on("GET", FakeModelHub::downloadPath("ggml-tiny.bin"),
               [bytes, released = released_](const murmelvane::testing::RecordedRequest& request) {
                 released.wait_for(60s);
                 return FakeModelHub::ranged(bytes, request);
               });
    auto dependencies = WhisperService::defaultDependencies(*preferences_);
    dependencies.dataDirectory = [this] { return dataDirectory_; };
    dependencies.catalogue = catalogue;
    dependencies.hubBaseURL = server_.baseURL() + "/";
    dependencies.glossaryTerms = [] { return std::vector<std::string>{}; };
    dependencies.tasks = tasks_;
    whisperService_ = std::make_unique<WhisperService>(dependencies);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);
    live_ = std::make_unique<LiveTranscriptionService>(
        LiveTranscriptionService::defaultDependencies(*whisper_, *preferences_));
    makeCoordinatorWith([this](AppCoordinator::Dependencies& deps) {
      deps.pipeline.transcriber = std::make_shared<WhisperServiceTranscriber>(*whisperService_);
    });
  }
  void TearDown() override {
    release();
    AppCoordinatorTest::TearDown();
  }
  void release() {
    if (!releasedOnce_) release_.set_value();
    releasedOnce_ = true;
  }

  murmelvane::testing::FakeHttpServer server_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  bool releasedOnce_ = false;
};

TEST_F(AppCoordinatorModelDownloadTest, ARecordingMadeWhileTheModelDownloadsIsProcessedInItsModeOnceItIsThere) {
  preferences_->set("processing_mode", std::string("whisper"));
  std::optional<std::shared_ptr<const Error>> downloaded;
  whisper_->downloadModel("openai_whisper-tiny", [&](std::shared_ptr<const Error> error) { downloaded = error; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return whisper_->isDownloading(); }, 20'000));

  coordinator_->recording().requestStartRecording();
  settleRecording();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording);
  EXPECT_TRUE(alerts_.empty()) << alerts_.front().title;
  const auto told = std::find_if(notices_.notifications.begin(), notices_.notifications.end(),
                                 [](const auto& notice) { return notice.first == "Whisper model still downloading"; });
  ASSERT_NE(told, notices_.notifications.end());
  EXPECT_EQ(told->second,
            "Recording now. The Whisper model is still downloading: the audio is kept, and Local Transcript "
            "processes this recording once the download has finished.");
  speak(4);
  const fs::path folder = recordingFolder();
  coordinator_->recording().stopRecording();
  settleRecording();
  MainThread::pump();
  EXPECT_EQ(activityRowsInserted_, 0) << "processing waits for the model";
  EXPECT_TRUE(fs::exists(folder / "recording.wav"));

  release();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return downloaded.has_value(); }, 60'000));
  ASSERT_EQ(*downloaded, nullptr) << (*downloaded)->description();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return activityRowsInserted_ > 0; }, 20'000));
  waitForProcessing();
  // Processed as Local Transcript, not kept as audio for a missing model.
  fs::path processed;
  for (const auto& entry : fs::directory_iterator(folder.parent_path()))
    if (fs::exists(entry.path() / ".processing-complete.json")) processed = entry.path();
  ASSERT_FALSE(processed.empty());
  const auto marker = platform::JsonFile::readObject(processed / ".processing-complete.json").object;
  EXPECT_EQ(marker.value("processingMode", ""), "whisper");
  if (fs::exists(processed / "warning.txt")) {
    const std::string warning = platform::AtomicFile::read(processed / "warning.txt");
    EXPECT_EQ(warning.find("Whisper model"), std::string::npos) << warning;
  }
}

}  // namespace
}  // namespace murmelvane::app
