// label: ui
// shares: desktop-windows
// The main window as a person reaches it: on a private desktop with a tray host and the desktop
// portal, the application's tray menu item "Settings..." (clicked over the menu protocol, as a
// panel does) opens the window at 940×620; each of the twelve rows of its sidebar, found and
// clicked over the accessibility bus, shows its page (the page's heading right of the sidebar).
// The window's tree is diffed against tests/fixtures/ui/main-window.a11y.txt; screenshots in the
// desktop's light and dark schemes, switched through the portal as the desktop does. Without a
// tray host the window offers the tray menu's quit, which ends the application.
#include <gtest/gtest.h>

#include <QColor>

#include <cstdint>
#include <string>
#include <utility>

#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using testing::ui::RealWindows;

TEST(MainWindowTest, TheTrayOpensTheMainWindowAndEverySidebarRowShowsItsPage) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  testing::MainWindowDesktop desktop(windows, home, {});
  ASSERT_EQ(desktop.open(), "");
  const std::uint32_t window = desktop.window();
  EXPECT_EQ(windows.size(window), std::make_pair(940, 620));
  EXPECT_EQ(windows.hints(window).title, "Murmelvane Settings");

  // Every row of the sidebar, in the sidebar's order, shows its page.
  for (const std::string title : {"AI", "Recording", "Dictation", "Recaps", "Storage", "Calendar", "Cloud Sync",
                                  "Automations", "Tray", "Setup", "Permissions", "Advanced"}) {
    EXPECT_TRUE(desktop.openPage(title)) << "the page " << title << " did not show";
  }

  ASSERT_TRUE(windows.click(desktop.pid(), "list item", "AI"));
  // The tray's menu has the quit; the window does not repeat it.
  EXPECT_FALSE(RealWindows::find(*windows.tree(desktop.pid()), "push button", "Quit Murmelvane"));
  ASSERT_TRUE(desktop.pageBackgroundIs(QColor("#F2F2F4")));
  testing::ui::expectMatchesFixture(windows.settledDump(desktop.pid()), "main-window.a11y.txt");
  EXPECT_TRUE(desktop.shoot("MainWindow", "ai"));
  ASSERT_TRUE(windows.click(desktop.pid(), "list item", "Tray"));
  EXPECT_TRUE(desktop.shoot("MainWindow", "tray"));

  windows.closeAsWindowManager(window);
  EXPECT_TRUE(windows.windowGone(desktop.pid(), window, 60000));
}

// Where no tray host runs, the window is the application: "Quit Murmelvane" at the foot of its
// navigation, clicked as a person does, ends an idle one.
TEST(MainWindowTest, WithoutATrayTheWindowOffersTheQuit) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::mainWindow;
  testing::MainWindowDesktop desktop(windows, home, options);
  ASSERT_EQ(desktop.open(), "");
  const auto tree = desktop.waitForTree(testing::showsElement("push button", "Quit Murmelvane"));
  ASSERT_TRUE(tree) << RealWindows::dump(*windows.tree(desktop.pid()));
  const auto button = RealWindows::find(*tree, "push button", "Quit Murmelvane");
  ASSERT_TRUE(button);
  // At the foot of the navigation, right of the recorder column.
  EXPECT_GT(button->windowX, 214);
  EXPECT_GT(button->windowY + button->height, 620 - 60);
  EXPECT_TRUE(desktop.shoot("MainWindow", "without tray"));
  ASSERT_TRUE(desktop.click("push button", "Quit Murmelvane"));
  const auto status = desktop.waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "the quit left the application running";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace murmelvane::app
