// label: ui
// shares: desktop-windows
// The Dictation and Automations pages as a person reaches them in the application's main window on
// a private desktop (no tray host, so the window opens at launch): each page from its sidebar row,
// its accessibility tree (diffed against tests/fixtures/ui/dictation-settings.a11y.txt and
// automation-settings.a11y.txt) and screenshots light and dark. On the Dictation page "Change..."
// takes a new shortcut typed through XTest, and pressing that shortcut at once, as a key the
// application does not have the focus for, starts a dictation: the new combination is grabbed.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/support/DBusMock.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// Whether an element with this role and name shows within the time.
bool showsWithin(const RealWindows& windows, pid_t pid, const std::string& role, const std::string& name,
                 std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto tree = windows.tree(pid, 5000);
    if (tree && RealWindows::find(*tree, role, name)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

bool backgroundIs(const RealWindows& windows, std::uint32_t window, const QColor& expected) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QImage image = windows.grab(window);
    if (!image.isNull()) {
      const QColor seen = image.pixelColor(image.width() - 12, image.height() - 6);
      if (std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
          std::abs(seen.blue() - expected.blue()) <= 2)
        return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Presses the keys in order and lets them go in reverse order.
void chord(const RealWindows& windows, std::initializer_list<unsigned long> keys) {
  for (const unsigned long key : keys) windows.desktop().x().key(key, true);
  std::this_thread::sleep_for(50ms);
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) windows.desktop().x().key(*key, false);
}

TEST(DictationAutomationWindowTest, BothPagesFromTheSidebarAndAShortcutCapturedIsGrabbedAtOnce) {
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

  auto app = windows.launch(MURMELVANE_APP_PATH, {},
                            {"PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string(),
                             "PULSE_CLIENTCONFIG=" + pulseConfig.string()});
  ASSERT_TRUE(app->isRunning());
  const std::uint32_t window = windows.windowTitled(app->pid(), "Murmelvane Settings", 60000);
  ASSERT_NE(window, 0u) << "no tray host: the window opens at launch";
  const auto scheme = [&](bool dark) {
    if (!portal.announce(dark ? 1 : 2)) return false;
    return backgroundIs(windows, window, QColor(dark ? "#08080A" : "#F2F2F4"));
  };

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Automations"));
  ASSERT_TRUE(showsWithin(windows, app->pid(), "heading", "Default Script"));
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid()), "automation-settings.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "MainWindow", "automations", scheme));

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Dictation"));
  ASSERT_TRUE(showsWithin(windows, app->pid(), "heading", "Shortcut"));
  ASSERT_TRUE(showsWithin(windows, app->pid(), "label", "Ready"));
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid()), "dictation-settings.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "MainWindow", "dictation", scheme));

  // A new shortcut, typed as a person types it.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Change..."));
  ASSERT_TRUE(showsWithin(windows, app->pid(), "push button", "Listening..."));
  ASSERT_TRUE(showsWithin(windows, app->pid(), "label", "Press the new shortcut now. Escape cancels."));
  EXPECT_TRUE(windows.shoot(window, "MainWindow", "dictation listening", scheme));
  chord(windows, {XK_Control_L, XK_Alt_L, XK_k});
  ASSERT_TRUE(showsWithin(windows, app->pid(), "label", "Shortcut: Ctrl+Alt+K")) << "the capture took the keys";
  ASSERT_TRUE(showsWithin(windows, app->pid(), "push button", "Change..."));

  // Pressed again, the new shortcut reaches the application through its grab: a dictation starts
  // (it records, or says why it cannot without a sound server).
  chord(windows, {XK_Control_L, XK_Alt_L, XK_k});
  bool started = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<AccessibleNode> tree;
  while (!started && std::chrono::steady_clock::now() < deadline) {
    tree = windows.tree(app->pid(), 5000);
    started = tree && (RealWindows::find(*tree, "label", "Listening") || RealWindows::find(*tree, "label", "Needs attention"));
    if (!started) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(started) << (tree ? RealWindows::dump(*tree) : std::string("no tree"));
  EXPECT_TRUE(windows.shoot(window, "MainWindow", "dictation started", scheme));

  windows.closeAsWindowManager(window);
}

}  // namespace
}  // namespace murmelvane::app
