// label: ui
// shares: desktop-windows
// The settings window across two launches of the application on a private desktop without a
// window manager, opened from the tray as a person opens it. The first launch draws with Qt's
// threaded render loop, as the application does on a desktop with a graphics driver, and has the
// test-only switch that makes a key of the settings window hold the GUI thread, between frames, as
// a slow handler would: the window opens centred on the screen (not in the corner), the key's stall
// has its responsiveness probe write the saturation report to the log, and the window, moved and
// resized as a window manager would, keeps that frame in the preferences. The
// second launch opens it at that frame; on its Advanced page "Copy Geometry" shows the notch
// strip across the top of the screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>

#include "platform/Json.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MainWindowDesktop;
using testing::ui::RealWindows;

fs::path preferencesFile(const testing::TemporaryHome& home) {
  return home.path() / ".config/murmelvane-app/preferences/murmelvane.murmelvane.json";
}

platform::Json preferences(const testing::TemporaryHome& home) {
  const auto parsed = platform::JsonFile::parse(testing::readFile(preferencesFile(home)));
  return parsed.is_discarded() ? platform::Json::object() : parsed;
}

TEST(SettingsWindowAcrossLaunchesTest, CentredSaturatedRememberedAndTheGeometryStrip) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  const fs::path log = home.path() / "first-launch.log";
  const platform::Json keptFrame = {{"x", 300}, {"y", 150}, {"width", 1000}, {"height", 700}};
  {
    MainWindowDesktop::Options slow;
    slow.environment = {"MURMELVANE_TEST_STALL_SETTINGS_WINDOW=7000", "QSG_RENDER_LOOP=threaded"};
    slow.standardErrorFile = log;
    MainWindowDesktop desktop(windows, home, slow);
    ASSERT_EQ(desktop.open(), "");
    const std::uint32_t window = desktop.window();
    EXPECT_EQ(windows.size(window), std::make_pair(940, 620));
    EXPECT_EQ(windows.position(window), std::make_pair((1920 - 940) / 2, (1080 - 620) / 2))
        << "centred on its first show";

    // The GUI thread held for 7 s, the render thread free: the probe reports the window as
    // saturating the main thread once it runs again. The key goes where the keyboard is, which on
    // a busy machine is not yet the window the moment it has its title.
    ASSERT_TRUE(testing::eventually([&] { return windows.focusedWindow() == window; }, 30s))
        << "the settings window never took the keyboard";
    desktop.type(XK_F12);
    static const std::regex report(
        R"(\[Layout\] Layout is saturating the main thread: (\d+\.\d)% of the last (\d+\.\d)s across (\d+) passes )"
        R"(\(worst pass (\d+)ms\)\. Window 940x620, 1 screen\(s\), resident (\d+)MB)");
    std::smatch found;
    std::string text;
    EXPECT_TRUE(testing::eventually(
        [&] {
          text = testing::readFile(log);
          return std::regex_search(text, found, report);
        },
        90s))
        << text;
    if (!found.empty()) {
      EXPECT_GE(std::stod(found[1]), 50.0) << found[0];
      EXPECT_GE(std::stod(found[2]), 5.0) << found[0];
      EXPECT_GE(std::stol(found[4]), 6000) << found[0] << ": the stall, less at most a heartbeat";
      EXPECT_GT(std::stol(found[5]), 0) << found[0];
    }

    // Moved and resized as a window manager would have it: the frame is kept once it rests.
    windows.moveResize(window, 300, 150, 1000, 700);
    EXPECT_TRUE(testing::eventually(
        [&] { return preferences(home).value("window_frame_MurmelvaneSettingsWindow", platform::Json()) == keptFrame; },
        60s))
        << testing::readFile(preferencesFile(home));
  }

  // The next launch, with the preferences the first one left.
  MainWindowDesktop::Options again;
  again.preferences = preferences(home);
  MainWindowDesktop desktop(windows, home, again);
  ASSERT_EQ(desktop.open(), "");
  EXPECT_EQ(windows.position(desktop.window()), std::make_pair(300, 150)) << "where it was left";
  EXPECT_EQ(windows.size(desktop.window()), std::make_pair(1000, 700));

  // The Advanced page's screen-geometry diagnostic: the strip across the top of the screen.
  ASSERT_TRUE(desktop.openPage("Advanced"));
  ASSERT_TRUE(windows.scrollTo(desktop.pid(), "push button", "Copy Geometry"));
  ASSERT_TRUE(desktop.click("push button", "Copy Geometry"));
  const std::uint32_t strip = windows.windowTitled(desktop.pid(), "Notch", 60000);
  ASSERT_NE(strip, 0u) << "no strip came";
  EXPECT_EQ(windows.position(strip), std::make_pair(0, 0));
  EXPECT_EQ(windows.size(strip), std::make_pair(1920, 100));
  EXPECT_TRUE(desktop.waitForTree(testing::showsElement("label", "No notch reported by the screen")));
  EXPECT_FALSE(testing::ui::saveScreenshot(windows.grab(strip), "NotchDebugOverlay", "from the Advanced page", false)
                   .empty());
}

}  // namespace
}  // namespace murmelvane::app
