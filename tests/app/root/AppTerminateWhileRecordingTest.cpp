// label: ui
// shares: desktop-windows
// The application started headless on a private X server and sound server: its record shortcut,
// typed as a user would, starts a recording through the engine, and SIGTERM during that recording
// ends the application cleanly with the recording's audio kept.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>

#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/audio/WavReader.h"
#include "support/FakeHttpServer.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXServer.h"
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

TEST(AppTerminateWhileRecordingTest, TheRecordShortcutStartsARecordingThatSIGTERMKeeps) {
  testing::PrivateXServer x;
  MURMELVANE_NEEDS_SESSION_SERVICE(x.isRunning(), "Xvfb");
  testing::TemporaryHome home;
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  const fs::path data = home.path() / "Recordings";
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
  std::string seen;
  platform::ProcessOptions options;
  options.executable = MURMELVANE_APP_PATH;
  options.onStderr = [&](std::string_view chunk) {
    seen.append(chunk);
    if (seen.find(startLine) != std::string::npos) started = true;
  };
  // Guards only: a run that never gets this far ends in a failure below instead of a hang.
  options.timeout = 120s;
  options.terminationGrace = 60s;

  std::optional<fs::path> recording;
  std::thread user([&] {
    while (!started && !terminate.stop_requested()) std::this_thread::sleep_for(20ms);
    // Control+Option+R, the record shortcut; Option is Alt on this desktop.
    for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_r}) x.key(key, true);
    for (unsigned long key : {XK_r, XK_Alt_L, XK_Control_L}) x.key(key, false);
    testing::eventually(
        [&] {
          recording = findRecording(data);
          std::error_code error;
          return recording && fs::file_size(*recording, error) > 44 + 2 * 16000 * 2;
        },
        60s);
    terminate.request_stop();  // Process sends SIGTERM
  });
  const auto result = platform::Process::run(options, terminate.get_token());
  terminate.request_stop();
  user.join();

  ASSERT_FALSE(result.timedOut) << result.standardError;
  ASSERT_TRUE(recording) << "no recording started; stderr:\n" << result.standardError;
  EXPECT_EQ(result.terminatingSignal, std::nullopt) << result.standardError;
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // The audio is kept: as the final WAV, or already handed on as the session's M4A.
  const auto kept = findRecording(data);
  if (kept) {
    const platform::WavReader wav(*kept);
    EXPECT_GE(wav.frameCount(), 2u * 16000u) << result.standardError;
  } else {
    bool m4a = false;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
      m4a = m4a || entry.path().extension() == ".m4a";
    }
    EXPECT_TRUE(m4a) << "neither the WAV nor an M4A is left; stderr:\n" << result.standardError;
  }
}

}  // namespace
}  // namespace murmelvane::app
