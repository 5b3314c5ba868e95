// label: ui
// shares: desktop-windows
// The application's alerts as a person meets them, on a private X server with no sound server:
// the record shortcut with a mode that needs a Whisper model brings the "Whisper model required"
// alert, which a screen reader hears as it comes, its default button holding the keys; a second press
// brings no second one; its "Record Only" button closes it, and the recording that then cannot reach a microphone
// brings "Recording Start Failed", whose "Copy Error" puts the error's report on the clipboard.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/support/QtTestLoop.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

TEST(AppAlertTest, AnErrorAtTheRecordShortcutShowsAlertsWhoseButtonsWork) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::Json{{"dataDirectory", (home.path() / "Recordings").string()}}.dump());
  // Local transcription, and no Whisper model downloaded.
  platform::Preferences(platform::Preferences::appDomain).set("processing_mode", std::string("whisper"));
  // No sound server: the microphone is refused.
  const auto pulseConfig = home.writeFile("pulse-client.conf", "autospawn = no\n");
  testing::FakeHttpServer updates;
  // A screen reader listens from the start.
  RealWindows::EventListener listener(windows);
  ASSERT_TRUE(listener.isListening());
  auto app = windows.launch(MURMELVANE_APP_PATH, {},
                            {"PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string(),
                             "PULSE_CLIENTCONFIG=" + pulseConfig.string(),
                             std::string(MeetTalkingClassConfig::baseURLVariable) + "=" + updates.baseURL()});
  ASSERT_TRUE(app->isRunning());

  // The record shortcut, as typed, until the application listens for it.
  std::uint32_t required = 0;
  for (int attempt = 0; attempt < 30 && required == 0; ++attempt) {
    for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_r}) windows.desktop().x().key(key, true);
    for (unsigned long key : {XK_r, XK_Alt_L, XK_Control_L}) windows.desktop().x().key(key, false);
    for (int wait = 0; wait < 20 && required == 0; ++wait) {
      for (auto window : windows.desktop().windowsOf(app->pid()))
        if (windows.hints(window).title == "Whisper model required") required = window;
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_NE(required, 0u) << "no alert after the record shortcut";
  // The window is there before its accessible buttons are: read until they are.
  const auto tree = windows.waitForElement(app->pid(), "push button", "Record Only", 30000);
  ASSERT_TRUE(tree) << windows.dumpNow(app->pid());
  EXPECT_TRUE(RealWindows::find(*tree, "push button", "Open Recording Settings")) << RealWindows::dump(*tree);
  EXPECT_TRUE(RealWindows::find(*tree, "push button", "Cancel"));
  // Heard as it comes: the alert's window is told active by its title, and its default button
  // holds the keys.
  EXPECT_TRUE(listener.waitFor(app->pid(), [](const std::vector<RealWindows::AccessibleEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const auto& event) {
      return event.kind == "Activate" && event.text == "Whisper model required";
    });
  })) << RealWindows::EventListener::describe(*listener.waitFor(app->pid(), [](const auto&) { return true; }, 0));
  const auto focused = windows.focused(app->pid());
  ASSERT_TRUE(focused) << RealWindows::dump(*tree);
  EXPECT_EQ(focused->name, "Record Only");

  // The shortcut once more while the alert is up: the same cause, no second alert behind it.
  for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_r}) windows.desktop().x().key(key, true);
  for (unsigned long key : {XK_r, XK_Alt_L, XK_Control_L}) windows.desktop().x().key(key, false);

  // "Record Only": the alert goes, the mode is kept, and the recording starts without a microphone.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Record Only"));
  ASSERT_TRUE(windows.windowGone(app->pid(), required));
  const std::uint32_t failed = windows.windowTitled(app->pid(), "\u26a0\ufe0f Recording Start Failed");
  ASSERT_NE(failed, 0u) << "no error alert";
  for (auto window : windows.desktop().windowsOf(app->pid()))
    EXPECT_NE(windows.hints(window).title, "Whisper model required") << "a second alert for the same cause";
  EXPECT_EQ(platform::Preferences(platform::Preferences::appDomain).stringValue("processing_mode"), "record-only");
  // The application follows the desktop's scheme, which this desktop leaves light.
  EXPECT_FALSE(testing::ui::saveScreenshot(windows.grab(failed), "NonModalAlert", "recording-start-failed", false).empty());

  // "Copy Error": the alert goes and the report is on the clipboard.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Copy Error"));
  ASSERT_TRUE(windows.windowGone(app->pid(), failed));
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
  testing::qtApplication();
  QString copied;
  ASSERT_TRUE(testing::runUntil([&] {
    copied = QGuiApplication::clipboard()->text();
    return copied.contains("Technical detail:");
  }, 10000)) << copied.toStdString();
  EXPECT_TRUE(copied.startsWith("Recording Start Failed\n\nMicrophone permission is denied.")) << copied.toStdString();
  EXPECT_TRUE(copied.contains("murmelvane.Permissions 1")) << copied.toStdString();
}

}  // namespace
}  // namespace murmelvane::app
