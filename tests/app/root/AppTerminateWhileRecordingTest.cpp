// label: ui
// shares: desktop-windows
// The application started headless on a private X server and sound server: its record shortcut,
// typed as a user would, starts a recording through the engine, and SIGTERM during that recording
// ends the application cleanly with the recording's audio kept; on a data disk that stopped answering
// (frozen: every write waits), the quit says within seconds that it waits for the disk, and ends with
// the audio kept once the disk answers.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/WavReader.h"
#include "support/FakeHttpServer.h"
#include "support/PrivateMounts.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXServer.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<fs::path> findRecording(const fs::path& root) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == "recording.wav") return it->path();
  }
  return std::nullopt;
}

// How the application ended, and the recording's audio once it had.
struct Quit {
  platform::ProcessResult result;
  std::optional<fs::path> recording;  // found while it recorded
  double keptSeconds = 0;             // of the final WAV, or of the M4A it was handed on as
};

// The application started on a private X and sound server with its data folder `data`; its record
// shortcut typed, and once the recording holds two seconds, `quit(terminate, log)` is to send the
// SIGTERM (`terminate`), reading the log so far with `log`.
class AppTerminateWhileRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(x.isRunning(), "Xvfb");
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  }

  Quit recordThenQuit(const std::optional<fs::path>& dataFolder,
                      const std::function<void(const std::function<void()>& terminate,
                                               const std::function<std::string()>& log)>& quit);

  testing::PrivateXServer x;
  testing::TemporaryHome home;
  testing::PrivatePulseAudio pulse;
};

Quit AppTerminateWhileRecordingTest::recordThenQuit(
    const std::optional<fs::path>& dataFolder,
    const std::function<void(const std::function<void()>& terminate,
                             const std::function<std::string()>& log)>& quit) {
  Quit ended;
  const fs::path data = dataFolder.value_or(home.path() / "Recordings");
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::Json{{"dataDirectory", data.string()}}.dump());
  // A mode that needs no model: a new installation's transcript mode would ask for one first.
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                 platform::Json{{"processing_mode", "record-only"}}.dump());
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
  testing::ScopedEnvironment display("DISPLAY", x.displayName());
  testing::FakeHttpServer updates;
  testing::ScopedEnvironment updateHost(MeetTalkingClassConfig::baseURLVariable, updates.baseURL());
  const std::string startLine = std::string("[App] Murmelvane ") + build::version + " started\n";

  std::stop_source terminate;
  std::atomic<bool> started = false;
  std::mutex seenLock;
  std::string seen;
  const auto log = [&] {
    std::lock_guard lock(seenLock);
    return seen;
  };
  platform::ProcessOptions options;
  options.executable = MURMELVANE_APP_PATH;
  options.onStderr = [&](std::string_view chunk) {
    std::lock_guard lock(seenLock);
    seen.append(chunk);
    if (seen.find(startLine) != std::string::npos) started = true;
  };
  // Guards only: a run that never gets this far ends in a failure below instead of a hang.
  options.timeout = 120s;
  options.terminationGrace = 60s;

  std::thread user([&] {
    while (!started && !terminate.stop_requested()) std::this_thread::sleep_for(20ms);
    // Control+Option+R, the record shortcut; Option is Alt on this desktop.
    for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_r}) x.key(key, true);
    for (unsigned long key : {XK_r, XK_Alt_L, XK_Control_L}) x.key(key, false);
    testing::eventually(
        [&] {
          ended.recording = findRecording(data);
          std::error_code error;
          return ended.recording && fs::file_size(*ended.recording, error) > 44 + 2 * 16000 * 2;
        },
        60s);
    quit([&] { terminate.request_stop(); }, log);  // Process sends SIGTERM
    terminate.request_stop();
  });
  ended.result = platform::Process::run(options, terminate.get_token());
  terminate.request_stop();
  user.join();

  // The audio is kept: as the final WAV, or already handed on as the session's M4A.
  if (const auto kept = findRecording(data)) {
    ended.keptSeconds = platform::WavReader(*kept).frameCount() / 16000.0;
  } else {
    std::error_code error;
    for (fs::recursive_directory_iterator it(data, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".m4a")
        ended.keptSeconds = platform::AudioFileDuration::of(it->path()).value_or(0);
    }
  }
  return ended;
}

TEST_F(AppTerminateWhileRecordingTest, TheRecordShortcutStartsARecordingThatSIGTERMKeeps) {
  const auto ended = recordThenQuit(std::nullopt, [](const auto& terminate, const auto&) { terminate(); });
  const auto& result = ended.result;
  ASSERT_FALSE(result.timedOut) << result.standardError;
  ASSERT_TRUE(ended.recording) << "no recording started; stderr:\n" << result.standardError;
  EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.standardError;
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_GE(ended.keptSeconds, 2.0) << "neither the WAV nor an M4A holds the audio; stderr:\n"
                                    << result.standardError;
}

// The child half: runs only inside the namespace the test below makes.
using AppTerminateWhileRecordingFrozenDiskChild = AppTerminateWhileRecordingTest;

TEST_F(AppTerminateWhileRecordingFrozenDiskChild, TheQuitSaysItWaitsForTheDiskAndKeepsTheAudio) {
  const auto disk = testing::FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the frozen-disk test";
  double before = 0;
  bool told = false;
  bool endedFrozen = false;
  fs::path folder;
  const auto ended =
      recordThenQuit(disk->mountPoint / "Recordings", [&](const auto& terminate, const auto& log) {
        const auto recording = findRecording(disk->mountPoint / "Recordings");
        if (!recording) return;
        folder = recording->parent_path();
        const testing::FailingDisk::Frozen frozen(*disk, 40s);
        if (!frozen.held()) return;
        before = testing::recordedSeconds(*recording);
        std::this_thread::sleep_for(3s);
        terminate();
        const std::string waiting = "The recording's stop waits for its disk: " + folder.string();
        told = testing::eventually([&] { return log().find(waiting) != std::string::npos; }, 10s);
        endedFrozen = log().find("The disk of " + folder.string() + " answered") != std::string::npos;
      });
  const auto& result = ended.result;
  ASSERT_FALSE(result.timedOut) << result.standardError;
  ASSERT_FALSE(folder.empty()) << "no recording started; stderr:\n" << result.standardError;
  EXPECT_TRUE(told) << "the quit did not say within seconds that it waits for the disk; stderr:\n"
                    << result.standardError;
  EXPECT_FALSE(endedFrozen) << "the stop cannot end before the disk answers";
  EXPECT_NE(result.standardError.find("The disk of " + folder.string() + " answered"), std::string::npos)
      << result.standardError;
  EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.standardError;
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // What was on the disk when it froze is kept, and the seconds the freeze held in memory with it.
  EXPECT_GE(ended.keptSeconds, before + 2.0) << result.standardError;
}

// Starts its own servers only to skip where the child could not run the application.
using AppTerminateWhileRecordingFrozenDisk = AppTerminateWhileRecordingTest;

TEST_F(AppTerminateWhileRecordingFrozenDisk, AQuitOnAFrozenDataDiskSaysItWaitsAndKeepsTheAudio) {
  platform::TempDir base;
  const auto ran = testing::FailingDisk::runChild(
      "AppTerminateWhileRecordingFrozenDiskChild.TheQuitSaysItWaitsForTheDiskAndKeepsTheAudio", base.path(),
      512);
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  testing::expectChildPassed(*ran);
}

}  // namespace
}  // namespace murmelvane::app
