// label: integration
// The coordinator with the real recorder on the test session's PulseAudio server: a recording
// started, paused, resumed and stopped is handed to the real processing pipeline (Record Only),
// with the published state following each step; the start and the stop leave the main thread's
// event loop turning.
#include "app/coordinator/AppCoordinator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <QTimer>

#include "app/coordinator/CoordinatorTestSupport.h"
#include "app/support/PipelineParts.h"
#include "app/support/QtTestLoop.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/WavReader.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MainThread;

class AppCoordinatorPulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    MainThread::resetForTesting();
    dataDirectory_ = home_.path() / "Recordings";
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", dataDirectory_.string()}}.dump());
    preferences_ =
        std::make_unique<platform::Preferences>(platform::Preferences::appDomain, home_.path() / "prefs");
    preferences_->set("processing_mode", std::string("record-only"));
    AudioRecorder::Dependencies recorderDependencies;
    recorderDependencies.backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests");
    recorderDependencies.preferences = preferences_.get();
    recorderDependencies.tasks = tasks_;
    AppCoordinator::Dependencies deps;
    deps.tasks = tasks_;
    deps.recorder = AudioRecorder::create(std::move(recorderDependencies));
    deps.preferences = preferences_.get();
    deps.pipeline.preferences = preferences_.get();
    deps.pipeline.tasks = tasks_;
    murmelvane::testing::addApplicationPipelineParts(deps.pipeline);
    deps.ports.overlay = &overlay_;
    deps.ports.power = &power_;
    deps.ports.notices = &notices_;
    deps.scheduler = scheduler_.function();
    coordinator_ = std::make_unique<AppCoordinator>(std::move(deps));
    QObject::connect(&coordinator_->recording(), &RecordingControl::recordingStateChanged, [this] {
      states_.push_back(coordinator_->recording().property("recordingState").toString().toStdString());
    });
  }
  void TearDown() override {
    if (!coordinator_) return;
    coordinator_->recording().stopRecordingForQuit();
    settle();
    murmelvane::testing::pumpUntil([&] { return coordinator_->processing().backgroundProcessingCount() == 0; }, 120'000);
    coordinator_.reset();
    MainThread::pump();
  }
  // The recorder's start or stop has ended and the coordinator has taken its outcome.
  void settle() {
    ASSERT_TRUE(murmelvane::testing::pumpUntil(
        [&] { return !coordinator_->recording().isStarting() && !coordinator_->recording().isSaving(); }, 30'000));
  }
  // Real time passes while the main thread answers the recorder.
  void run(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    murmelvane::testing::pumpUntil([&] { return std::chrono::steady_clock::now() >= end; },
                          static_cast<int>(duration.count()) + 1000);
  }

  testing::TemporaryHome home_;
  testing::PrivatePulseAudio pulse_;
  fs::path dataDirectory_;
  std::unique_ptr<platform::Preferences> preferences_;
  fakes::ManualScheduler scheduler_;
  fakes::FakeOverlay overlay_;
  fakes::FakePower power_;
  fakes::FakeNotices notices_;
  platform::TaskRoot tasks_;
  std::unique_ptr<AppCoordinator> coordinator_;
  std::vector<std::string> states_;
};

TEST_F(AppCoordinatorPulseTest, ARecordingPausedAndResumedIsProcessedAfterItStops) {
  coordinator_->recording().requestStartRecording();
  settle();
  ASSERT_EQ(coordinator_->recording().recordingState(), RecordingState::recording) << notices_.errorAlerts.size();
  const fs::path wav = *coordinator_->recording().currentAudioURL();
  EXPECT_EQ(wav.filename(), "recording.wav");
  EXPECT_EQ(wav.parent_path().parent_path().parent_path().parent_path().parent_path(), dataDirectory_);
  // The test server's source begins to deliver a moment after the stream opens.
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return fs::file_size(wav) > 44 + 2 * 16000 * 2; }, 30'000));

  coordinator_->recording().togglePause();
  EXPECT_TRUE(coordinator_->recording().audioRecorder().published().isPaused);
  run(1000ms);
  coordinator_->recording().togglePause();
  EXPECT_FALSE(coordinator_->recording().audioRecorder().published().isPaused);
  run(1500ms);
  coordinator_->recording().stopRecording();
  settle();
  EXPECT_EQ(states_, (std::vector<std::string>{"recording", "paused", "recording", "idle"}));
  EXPECT_FALSE(coordinator_->recording().audioRecorder().published().isRecording);
  const auto duration = coordinator_->recording().audioRecorder().lastRecordingDuration();
  ASSERT_TRUE(duration);
  EXPECT_GE(*duration, 3.0);
  EXPECT_EQ(power_.reasons, (std::vector<std::string>{"Murmelvane is recording audio",
                                                      "Murmelvane is processing a recording"}));

  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return coordinator_->processing().backgroundProcessingCount() == 0; }, 120'000));
  const auto& result = coordinator_->processing().lastResult();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->error) << *result->error;
  EXPECT_TRUE(fs::exists(result->audioURL)) << result->audioURL;
  EXPECT_EQ(result->audioURL.extension(), ".m4a");
  EXPECT_EQ(power_.holding(), 0);
  EXPECT_TRUE(notices_.errorAlerts.empty());
}

TEST_F(AppCoordinatorPulseTest, TheMainThreadsEventLoopKeepsTurningWhileTheRecorderStartsAndStops) {
  // The application's main thread: a Qt event loop on which nothing may block.
  testing::qtApplication();
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
  auto& recording = coordinator_->recording();
  // The most time the main thread itself spends between two turns of a 10 ms timer on that loop
  // while it is measured. Its own CPU time, not the wall clock's: a busy machine may leave the
  // thread waiting for a core for any length of time, which says nothing of the code, while work
  // done on the thread costs the same on any machine. Waiting instead of working (a lock, the disk,
  // the sound server) is what the no-block contract above refuses, fatally, at the call.
  const auto threadCpuTime = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  bool measuring = false;
  auto last = threadCpuTime();
  std::chrono::nanoseconds longest{};
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = threadCpuTime();
    if (measuring) longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start();
  auto measureFromNow = [&] {
    last = threadCpuTime();
    measuring = true;
  };
  auto longestMilliseconds = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  };

  measureFromNow();
  recording.requestStartRecording();
  EXPECT_TRUE(recording.isStarting());
  EXPECT_FALSE(recording.isIdle());
  recording.requestStartRecording();  // a second click while the start is under way does nothing
  recording.handleHotkeyPressed();
  ASSERT_TRUE(testing::runUntil([&] { return !recording.isStarting(); }, 30'000));
  measuring = false;
  ASSERT_EQ(recording.recordingState(), RecordingState::recording) << notices_.errorAlerts.size();
  EXPECT_LT(longestMilliseconds(), 50) << "while the recorder started";
  const fs::path wav = *recording.currentAudioURL();
  ASSERT_TRUE(testing::runUntil([&] { return fs::file_size(wav) > 44 + 2 * 16000 * 2; }, 30'000));

  measureFromNow();
  recording.stopRecording();
  EXPECT_TRUE(recording.isSaving());
  recording.stopRecording();  // nor does a second stop
  recording.handleHotkeyPressed();
  ASSERT_TRUE(testing::runUntil([&] { return !recording.isSaving(); }, 30'000));
  measuring = false;
  EXPECT_LT(longestMilliseconds(), 50) << "while the recorder stopped";
  EXPECT_EQ(states_, (std::vector<std::string>{"recording", "idle"}));
  EXPECT_FALSE(recording.audioRecorder().published().isRecording);

  // Everything captured is saved and handed on once.
  ASSERT_TRUE(testing::runUntil([&] { return coordinator_->processing().backgroundProcessingCount() == 0; }, 120'000));
  const auto& result = coordinator_->processing().lastResult();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->error) << *result->error;
  EXPECT_TRUE(fs::exists(result->audioURL)) << result->audioURL;
  EXPECT_EQ(power_.reasons, (std::vector<std::string>{"Murmelvane is recording audio",
                                                      "Murmelvane is processing a recording"}));
  EXPECT_TRUE(notices_.errorAlerts.empty());
  coordinator_.reset();
}

}  // namespace
}  // namespace murmelvane::app
