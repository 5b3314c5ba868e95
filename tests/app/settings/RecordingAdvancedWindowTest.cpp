// label: ui
// shares: desktop-windows
// The Recording and Advanced pages as a person reaches them: the application on a private desktop
// with a tray host and the desktop portal, its settings window opened from the tray menu, each page
// chosen in the sidebar over the accessibility bus. Each page's tree is diffed against
// tests/fixtures/ui/recording-page.a11y.txt and advanced-page.a11y.txt; on the Recording page the
// "Local Transcript" segment, clicked, shows the model list; on the Advanced page "Refresh" reads
// the command-line tool's status. Screenshots in the desktop's light and dark schemes.
#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/support/DBusMock.h"
#include "app/support/TrayHost.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::TrayHost;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

bool showsNode(const AccessibleNode& node, const std::string& role, const std::string& name) {
  if (node.role == role && node.name == name && node.showing) return true;
  for (const auto& child : node.children) {
    if (showsNode(child, role, name)) return true;
  }
  return false;
}

bool waitFor(const RealWindows& windows, pid_t pid, const std::string& role, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto tree = windows.tree(pid, 5000);
    if (tree && showsNode(*tree, role, name)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(RecordingAdvancedWindowTest, TheRecordingAndAdvancedPagesFromTheSidebar) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  if (!windows.isRunning()) GTEST_SKIP() << "Xvfb or the accessibility bus is not available";
  testing::ensureCoreApplication();
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::Json{{"dataDirectory", (home.path() / "Recordings").string()}}.dump());
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                 platform::Json{{"processing_mode", "record-only"}}.dump());
  const auto pulseConfig = home.writeFile("pulse-client.conf", "autospawn = no\n");
  testing::DesktopPortal portal(2);
  ASSERT_TRUE(portal.started()) << "python3-dbusmock is needed";

  auto watcher = std::make_unique<testing::LineProcess>(MURMELVANE_FAKE_TRAY_WATCHER_PATH, std::vector<std::string>{},
                                                        std::vector<std::string>{});
  ASSERT_EQ(watcher->readLine(), "ready");
  auto app = windows.launch(MURMELVANE_APP_PATH, {},
                            {"PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string(),
                             "PULSE_CLIENTCONFIG=" + pulseConfig.string()});
  ASSERT_TRUE(app->isRunning());
  const auto registered = watcher->readLine(60000);
  ASSERT_TRUE(registered && registered->rfind("item ", 0) == 0);
  TrayHost host(windows.desktop().sessionBusAddress(),
                QString::fromStdString(registered->substr(5)).section(' ', 0, 0));
  ASSERT_TRUE(host.waitForMenu([](const testing::TrayMenuNode& menu) { return menu.find("Settings...") != nullptr; }));
  host.click(host.layout()->find("Settings...")->id);
  const std::uint32_t window = windows.windowTitled(app->pid(), "Murmelvane Settings");
  ASSERT_NE(window, 0u) << "the tray's item opened no window";
  const auto scheme = [&](bool dark) { return portal.announce(dark ? 1 : 2); };

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Recording"));
  ASSERT_TRUE(waitFor(windows, app->pid(), "heading", "Recommended setup")) << "the card shows in record-only mode";
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid()), "recording-page.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "RecordingSettingsPage", "record-only", scheme));
  ASSERT_TRUE(windows.click(app->pid(), "radio button", "Local Transcript"));
  EXPECT_TRUE(waitFor(windows, app->pid(), "label", "Whisper model required"));
  EXPECT_TRUE(windows.shoot(window, "RecordingSettingsPage", "local", scheme));

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Advanced"));
  ASSERT_TRUE(waitFor(windows, app->pid(), "heading", "Meeting Detection"));
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid()), "advanced-page.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "AdvancedSettingsPage", "top", scheme));
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Refresh"));
  EXPECT_TRUE(waitFor(windows, app->pid(), "push button", "Refresh")) << "the refresh ends";

  windows.closeAsWindowManager(window);
  EXPECT_TRUE(windows.windowGone(app->pid(), window));
}

}  // namespace
}  // namespace murmelvane::app
