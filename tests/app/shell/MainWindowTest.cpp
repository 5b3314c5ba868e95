// label: ui
// shares: desktop-windows
// The main window as a person reaches it: on a private desktop with a tray host and the desktop
// portal, the application's tray menu item "Settings..." (clicked over the menu protocol, as a
// panel does) opens the window at 940×620; each of the twelve rows of its sidebar, found and
// clicked over the accessibility bus, shows its page (the page's heading right of the sidebar).
// The window's tree is diffed against tests/fixtures/ui/main-window.a11y.txt; screenshots in the
// desktop's light and dark schemes, switched through the portal as the desktop does.
#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/support/DBusMock.h"
#include "app/support/TrayHost.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::TrayHost;
using testing::TrayMenuNode;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// The recorder column and the narrowest sidebar: a page's heading lies right of them.
constexpr int pageColumnStart = 214 + 150;

bool hasPageHeading(const AccessibleNode& node, const std::string& title) {
  if (node.role == "heading" && node.name == title && node.showing && node.windowX >= pageColumnStart) return true;
  for (const auto& child : node.children) {
    if (hasPageHeading(child, title)) return true;
  }
  return false;
}

TEST(MainWindowTest, TheTrayOpensTheMainWindowAndEverySidebarRowShowsItsPage) {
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
  // The desktop is light to begin with.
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
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& menu) { return menu.find("Settings...") != nullptr; }));
  EXPECT_TRUE(windows.desktop().windowsOf(app->pid()).empty()) << "with a tray, no window at launch";

  host.click(host.layout()->find("Settings...")->id);
  const std::uint32_t window = windows.windowTitled(app->pid(), "Murmelvane Settings");
  ASSERT_NE(window, 0u) << "the tray's item opened no window";
  EXPECT_EQ(windows.size(window), std::make_pair(940, 620));
  EXPECT_EQ(windows.hints(window).title, "Murmelvane Settings");

  // Every row of the sidebar, in the sidebar's order, shows its page.
  for (const std::string title : {"AI", "Recording", "Dictation", "Recaps", "Storage", "Calendar", "Cloud Sync",
                                  "Automations", "Menu Bar", "Setup", "Permissions", "Advanced"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(windows.click(app->pid(), "list item", title)) << "no row " << title;
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      const auto tree = windows.tree(app->pid(), 5000);
      shown = tree && hasPageHeading(*tree, title);
      if (!shown) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << "the page " << title << " did not show";
  }

  ASSERT_TRUE(windows.click(app->pid(), "list item", "AI"));
  ASSERT_TRUE(windows.showsBackground(window, QColor("#F2F2F4")));
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid()), "main-window.a11y.txt");
  const auto scheme = [&](bool dark) {
    if (!portal.announce(dark ? 1 : 2)) return false;
    return windows.showsBackground(window, QColor(dark ? "#08080A" : "#F2F2F4"));
  };
  EXPECT_TRUE(windows.shoot(window, "MainWindow", "ai", scheme));
  ASSERT_TRUE(windows.click(app->pid(), "list item", "Menu Bar"));
  EXPECT_TRUE(windows.shoot(window, "MainWindow", "menu bar", scheme));

  windows.closeAsWindowManager(window);
  EXPECT_TRUE(windows.windowGone(app->pid(), window));
}

}  // namespace
}  // namespace murmelvane::app
