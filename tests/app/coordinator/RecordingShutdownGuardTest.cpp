// label: integration
// A termination request during a recording: the guard's order of stop, save and quit, and a real
// recording in a child process that gets SIGTERM and leaves a whole, finished recording behind.
#include "app/coordinator/RecordingShutdownGuard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/audio/AudioRecorder.h"
#include "app/root/MainThreadPoster.h"
#include "app/root/SignalBridge.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavRepair.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RecordingShutdownGuard, QuitsAtOnceWhenNothingRecordsAndAfterTheSaveOtherwise) {
  RecordingShutdownGuard guard;
  int quits = 0;
  EXPECT_FALSE(guard.terminationRequested(SIGTERM, [&] { ++quits; }));  // nobody subscribed
  EXPECT_EQ(quits, 1);

  bool recording = true;
  std::function<void()> saved;
  guard.subscribe({[&] { return recording; }, [&](std::function<void()> done) { saved = std::move(done); }});
  EXPECT_TRUE(guard.terminationRequested(SIGTERM, [&] { ++quits; }));
  EXPECT_TRUE(guard.isSaving());
  // A second request while the save runs does not cut it short.
  EXPECT_TRUE(guard.terminationRequested(SIGINT, [&] { ++quits; }));
  EXPECT_EQ(quits, 1);
  recording = false;
  saved();
  EXPECT_EQ(quits, 2);
  EXPECT_FALSE(guard.isSaving());

  EXPECT_FALSE(guard.terminationRequested(SIGHUP, [&] { ++quits; }));
  EXPECT_EQ(quits, 3);
}

// The child: records the test sound server through the application's signal bridge and guard
// until a signal ends it.
TEST(RecordingShutdownChild, RecordsUntilTerminated) {
  const char* report = std::getenv("MURMELVANE_SHUTDOWN_CHILD_REPORT");
  if (report == nullptr) GTEST_SKIP() << "runs only as the child of the shutdown test";
  int argc = 1;
  char name[] = "shutdown-child";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  MainThreadPoster poster(&application);
  SignalBridge bridge;
  platform::Preferences preferences(platform::Preferences::appDomain);
  platform::TaskRoot tasks;
  AudioRecorder::Dependencies dependencies;
  dependencies.backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane shutdown test");
  dependencies.preferences = &preferences;
  dependencies.tasks = tasks;
  auto recorder = AudioRecorder::create(std::move(dependencies));
  RecordingShutdownGuard guard;
  guard.subscribe({[&] { return recorder->published().isRecording; },
                   [&](std::function<void()> saved) {
                     // The files close on the recorder's queue while the event loop goes on.
                     recorder->beginStopRecording({}, [saved](std::optional<fs::path>) { saved(); });
                   }});
  QObject::connect(&bridge, &SignalBridge::terminationRequested, &application, [&guard](int signalNumber) {
    guard.terminationRequested(signalNumber, [] { QCoreApplication::quit(); });
  });
  const fs::path wav = recorder->startRecording(SettingsFile::dataDirectory());
  while (!(fs::file_size(wav) > 44 + 32000)) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  {
    std::ofstream out(std::string(report) + ".partial");
    out << wav.string() << "\n";
  }
  fs::rename(std::string(report) + ".partial", report);
  QCoreApplication::exec();
  guard.unsubscribe();
  std::ofstream(std::string(report) + ".quit")
      << (recorder->published().isRecording ? "recording" : "stopped");
}

TEST(RecordingShutdownChild, SIGTERMStopsAndSavesTheRecording) {
  testing::TemporaryHome home;
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  const fs::path root = home.path() / "Recordings";
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::Json{{"dataDirectory", root.string()}}.dump());
  const fs::path report = home.path() / "child.txt";
  const pid_t child = testing::spawnChild(
      {fs::read_symlink("/proc/self/exe").string(),
       "--gtest_filter=RecordingShutdownChild.RecordsUntilTerminated"},
      {"MURMELVANE_SHUTDOWN_CHILD_REPORT=" + report.string(), "QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(child, 0);
  for (int i = 0; i < 600 && !fs::exists(report); ++i) std::this_thread::sleep_for(50ms);
  std::string wav;
  std::getline(std::ifstream(report), wav);
  ASSERT_FALSE(wav.empty()) << "the child did not start recording";
  EXPECT_TRUE(testing::waitForRecordedSeconds(wav, 1.2)) << "the child recorded no audio";

  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::readFile(report.string() + ".quit"), "stopped");

  // The recording was finished by the recorder itself: its header needs no repair, it holds
  // audio, and its health file no longer says that it records.
  const auto header = platform::WavFile::readHeader(wav);
  EXPECT_FALSE(platform::WavRepair::plan(header, platform::WavRepair::followedByKnownChunk(wav, header)));
  EXPECT_GT(header.dataSize, 32000u);
  const auto health = platform::JsonFile::readObject(fs::path(wav).parent_path() / ".recording-health.json");
  ASSERT_TRUE(health.isObject());
  EXPECT_EQ(health.object.value("isRecording", true), false);
}

}  // namespace
}  // namespace murmelvane::app
