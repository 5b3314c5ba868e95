// label: ui
// shares: desktop-windows
// The welcome flow as a new user meets it: on a private desktop with a tray host, the first launch
// in a fresh home opens the 640×480 welcome window by itself; Return steps through the pages and
// "Skip" closes it; the Setup page of the main window ("Setup" in the sidebar) opens it again on
// the page it was left at through "Welcome tour", and its Permissions step's "Open" switches the
// main window to the Permissions page. The welcome window's tree and both pages' columns are diffed
// against their fixtures in tests/fixtures/ui; screenshots of the pages in light and dark.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <QColor>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/onboarding/FirstRun.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// The recorder column and the narrowest sidebar: the settings window's page column starts right of them.
constexpr int pageColumnLeft = 214 + 150;

// Whether a page's title shows within a while (the welcome pages' titles read as headings), at rest
// where its card's padding puts it: a page slides in, and a picture taken sooner catches it halfway.
bool titleShows(const RealWindows& windows, pid_t pid, const std::string& title) {
  constexpr int restingX = 48;
  return windows
      .waitForTree(pid,
                   [&](const AccessibleNode& root) {
                     const auto heading = RealWindows::find(root, "heading", title);
                     return heading && heading->windowX == restingX;
                   })
      .has_value();
}

// The showing sheet (a dialog) with this title, once it comes within a while.
std::optional<testing::ui::AccessibleNode> sheetTitled(const RealWindows& windows, pid_t pid,
                                                       const std::string& title) {
  const auto tree = windows.waitForElement(pid, "dialog", title);
  return tree ? RealWindows::find(*tree, "dialog", title) : std::nullopt;
}

bool sheetGone(const RealWindows& windows, pid_t pid, const std::string& title) {
  return windows
      .waitForTree(pid, [&](const AccessibleNode& root) { return !RealWindows::find(root, "dialog", title); })
      .has_value();
}

TEST(OnboardingWindowTest, ANewUserIsWelcomedAndTheSetupPageBringsTheTourBack) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  // A fresh home: no preferences, so this launch is the installation's first.
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::welcome;
  testing::MainWindowDesktop desktop(windows, home, options);
  const std::string started = desktop.start();
  ASSERT_TRUE(started.empty()) << started;
  const pid_t pid = desktop.pid();

  const std::uint32_t welcome = windows.windowTitled(pid, "Welcome to Murmelvane");
  ASSERT_NE(welcome, 0u) << "the first launch opened no welcome window";
  EXPECT_EQ(windows.size(welcome), std::make_pair(640, 480));
  ASSERT_TRUE(titleShows(windows, pid, "Murmelvane records your meetings and writes them up"))
      << windows.settledDump(pid);
  ASSERT_TRUE(windows.cornerColorIs(welcome, 6, 6, QColor("#F2F2F4")));
  testing::ui::expectMatchesFixture(windows.settledDump(pid), "onboarding-window.a11y.txt");
  const auto scheme = [&](bool dark) {
    if (!desktop.announceScheme(dark)) return false;
    return windows.cornerColorIs(welcome, 6, 6, QColor(dark ? "#08080A" : "#F2F2F4"));
  };
  EXPECT_TRUE(windows.shoot(welcome, "OnboardingWindow", "welcome", scheme));

  // Return is Next.
  const auto press = [&](unsigned long key) {
    windows.desktop().x().key(key, true);
    windows.desktop().x().key(key, false);
  };
  press(XK_Return);
  ASSERT_TRUE(titleShows(windows, pid, "Let Murmelvane hear the meeting"));
  EXPECT_TRUE(windows.shoot(welcome, "OnboardingWindow", "permissions", scheme));
  press(XK_Return);
  ASSERT_TRUE(titleShows(windows, pid, "Download the transcription model"));
  EXPECT_TRUE(windows.shoot(welcome, "OnboardingWindow", "transcription", scheme));
  press(XK_Left);
  ASSERT_TRUE(titleShows(windows, pid, "Let Murmelvane hear the meeting"));

  // Skip closes the window.
  ASSERT_TRUE(windows.click(pid, "push button", "Skip"));
  EXPECT_TRUE(windows.windowGone(pid, welcome));

  // The Setup page brings it back where it was left.
  const std::string opened = desktop.openWindow();
  ASSERT_TRUE(opened.empty()) << opened;
  const std::uint32_t settings = desktop.window();
  // With no agent installed the first launch chose Codex, so the window checks it on showing and
  // hangs its setup sheet over the pages; the person closes it before going anywhere.
  if (!FirstRun::isCodexInstalled()) {
    const auto sheet = sheetTitled(windows, pid, "Codex needs setup");
    ASSERT_TRUE(sheet) << windows.settledDump(pid);
    const auto close = RealWindows::find(*sheet, "push button", "Close");
    ASSERT_TRUE(close);
    windows.desktop().x().click(close->x + close->width / 2, close->y + close->height / 2);
    ASSERT_TRUE(sheetGone(windows, pid, "Codex needs setup")) << windows.settledDump(pid);
  }
  ASSERT_TRUE(windows.click(pid, "list item", "Setup"));
  ASSERT_TRUE(windows.showsHeading(pid, "Setup", pageColumnLeft)) << windows.settledDump(pid);
  testing::ui::expectMatchesFixture(windows.settledDump(pid, pageColumnLeft), "setup-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("SetupPage", "first launch"));
  ASSERT_TRUE(windows.click(pid, "push button", "Welcome tour"));
  const std::uint32_t again = windows.windowTitled(pid, "Welcome to Murmelvane");
  ASSERT_NE(again, 0u) << "the tour did not open the welcome window";
  EXPECT_TRUE(titleShows(windows, pid, "Let Murmelvane hear the meeting")) << "the page it was left at";
  windows.closeAsWindowManager(again);
  EXPECT_TRUE(windows.windowGone(pid, again, 60000));

  // The Permissions step's button switches the main window to the Permissions page.
  ASSERT_TRUE(windows.click(pid, "push button", "Open Permissions"));
  ASSERT_TRUE(windows.showsHeading(pid, "Permissions", pageColumnLeft));
  testing::ui::expectMatchesFixture(windows.settledDump(pid, pageColumnLeft), "permissions-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("PermissionsPage", "first launch"));
  windows.closeAsWindowManager(settings);
  EXPECT_TRUE(windows.windowGone(pid, settings, 60000));
}

}  // namespace
}  // namespace murmelvane::app
