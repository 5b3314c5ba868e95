// label: ui
// shares: desktop-windows
// The Recording and Advanced pages as a person reaches them: the application on a private desktop
// with a tray host and the desktop portal, its main window opened from the tray menu, each page
// chosen in the sidebar over the accessibility bus. Each page's tree is diffed against
// tests/fixtures/ui/recording-page.a11y.txt and advanced-page.a11y.txt; on the Recording page the
// "Local Transcript" tab, clicked, stores the mode and shows the model list with its warning; on the
// Advanced page the mouse wheel brings the System card into view and "Refresh" reads the
// command-line tool's status. Screenshots in the desktop's light and dark schemes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/Json.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::MainWindowDesktop;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

std::string storedMode(const testing::TemporaryHome& home) {
  const auto file = home.path() / ".config/murmelvane-app/preferences/murmelvane.murmelvane.json";
  return platform::Json::parse(testing::readFile(file)).value("processing_mode", "");
}

TEST(RecordingAdvancedWindowTest, TheRecordingAndAdvancedPagesFromTheSidebar) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  if (!windows.isRunning()) GTEST_SKIP() << "Xvfb or the accessibility bus is not available";
  testing::TemporaryHome home;
  MainWindowDesktop desktop(windows, home, {});
  ASSERT_EQ(desktop.open(), "");

  ASSERT_TRUE(desktop.openPage("Recording"));
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("heading", "Recommended setup"))) << "the card shows in record-only mode";
  testing::ui::expectMatchesFixture(windows.settledDump(desktop.pid()), "recording-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("RecordingSettingsPage", "record-only"));
  ASSERT_TRUE(desktop.click("page tab", "Local Transcript"));
  EXPECT_TRUE(desktop.waitForTree(testing::showsElement("label", "Whisper model required")));
  EXPECT_EQ(storedMode(home), "whisper");
  EXPECT_TRUE(desktop.shoot("RecordingSettingsPage", "local"));

  ASSERT_TRUE(desktop.openPage("Advanced"));
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("heading", "Meeting Detection")));
  testing::ui::expectMatchesFixture(windows.settledDump(desktop.pid()), "advanced-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("AdvancedSettingsPage", "top"));
  ASSERT_TRUE(windows.scrollTo(desktop.pid(), "push button", "Refresh"));
  EXPECT_TRUE(desktop.shoot("AdvancedSettingsPage", "system"));
  ASSERT_TRUE(desktop.click("push button", "Refresh"));
  // The build tree's tool is found next to the application: its version replaces the placeholder.
  EXPECT_TRUE(desktop.waitForTree([](const AccessibleNode& root) {
    return testing::findNode(root, [](const AccessibleNode& node) { return node.name == "Bundled: v1.15.0"; })
        .has_value();
  }));

  windows.closeAsWindowManager(desktop.window());
  EXPECT_TRUE(windows.windowGone(desktop.pid(), desktop.window(), 60000));
}

}  // namespace
}  // namespace murmelvane::app
