// label: ui
// shares: desktop-windows
// The Dictation and Automations pages as a person reaches them in the application's main window on
// a private desktop (no tray host, so the window opens at launch): each page from its sidebar row,
// its accessibility tree (diffed against tests/fixtures/ui/dictation-settings.a11y.txt and
// automation-settings.a11y.txt) and screenshots light and dark. On the Dictation page "Change..."
// takes a new shortcut typed through XTest, and pressing that shortcut at once, as a key the
// application does not have the focus for, starts a dictation: the new combination is grabbed.
// Ctrl+Q then quits the application, whose only surface the window is.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// Whether an element with this role and name shows within the time.
bool showsWithin(const RealWindows& windows, pid_t pid, const std::string& role, const std::string& name,
                 std::chrono::seconds limit = 20s) {
  return windows.waitForElement(pid, role, name, static_cast<int>(std::chrono::milliseconds(limit).count()))
      .has_value();
}

// Presses the keys in order and lets them go in reverse order.
void chord(const RealWindows& windows, std::initializer_list<unsigned long> keys) {
  for (const unsigned long key : keys) windows.desktop().x().key(key, true);
  std::this_thread::sleep_for(50ms);
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) windows.desktop().x().key(*key, false);
}

TEST(DictationAutomationWindowTest, BothPagesFromTheSidebarAndAShortcutCapturedIsGrabbedAtOnce) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::mainWindow;
  testing::MainWindowDesktop desktop(windows, home, options);
  const std::string opened = desktop.open();
  ASSERT_TRUE(opened.empty()) << opened << " (no tray host: the window opens at launch)";
  const pid_t pid = desktop.pid();

  ASSERT_TRUE(windows.click(pid, "list item", "Automations"));
  ASSERT_TRUE(showsWithin(windows, pid, "heading", "Default Script"));
  testing::ui::expectMatchesFixture(windows.settledDump(pid), "automation-settings.a11y.txt");
  EXPECT_TRUE(desktop.shoot("MainWindow", "automations"));

  ASSERT_TRUE(windows.click(pid, "list item", "Dictation"));
  ASSERT_TRUE(showsWithin(windows, pid, "heading", "Shortcut"));
  ASSERT_TRUE(showsWithin(windows, pid, "label", "Ready"));
  testing::ui::expectMatchesFixture(windows.settledDump(pid), "dictation-settings.a11y.txt");
  EXPECT_TRUE(desktop.shoot("MainWindow", "dictation"));

  // A new shortcut, typed as a person types it.
  ASSERT_TRUE(windows.click(pid, "push button", "Change..."));
  ASSERT_TRUE(showsWithin(windows, pid, "push button", "Listening..."));
  ASSERT_TRUE(showsWithin(windows, pid, "label", "Press the new shortcut now. Escape cancels."));
  EXPECT_TRUE(desktop.shoot("MainWindow", "dictation listening"));
  chord(windows, {XK_Control_L, XK_Alt_L, XK_k});
  ASSERT_TRUE(showsWithin(windows, pid, "label", "Shortcut: Ctrl+Alt+K")) << "the capture took the keys";
  ASSERT_TRUE(showsWithin(windows, pid, "push button", "Change..."));

  // Pressed again, the new shortcut reaches the application through its grab: a dictation starts
  // (it records, or says why it cannot without a sound server).
  chord(windows, {XK_Control_L, XK_Alt_L, XK_k});
  const bool started = windows
                           .waitForTree(pid,
                                        [](const AccessibleNode& root) {
                                          return RealWindows::find(root, "label", "Listening") ||
                                                 RealWindows::find(root, "label", "Needs attention");
                                        })
                           .has_value();
  EXPECT_TRUE(started) << windows.dumpNow(pid);
  EXPECT_TRUE(desktop.shoot("MainWindow", "dictation started"));

  // Without a tray host the window is the application: Ctrl+Q in it quits as the tray's Quit does.
  chord(windows, {XK_Control_L, XK_q});
  const auto status = desktop.waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "Ctrl+Q left the application running";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace murmelvane::app
