// label: ui
// shares: desktop-windows
// The Storage page as a person uses it, in the real application on a private desktop with a tray
// host and the test session's sound server: from the main window's sidebar the page shows; a folder
// is added by typing its name and Return (XTest), the main folder made active again and the new
// folder made active with "Use"; a recording started from the tray lands under the folder's slug.
// The page's tree is diffed against tests/fixtures/ui/storage-page.a11y.txt; screenshots light
// and dark.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <QColor>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/support/DBusMock.h"
#include "app/support/TrayHost.h"
#include "platform/Json.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TrayHost;
using testing::TrayMenuNode;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// Waits until the application's tree holds a showing element of this role and name.
bool waitForElement(const RealWindows& windows, pid_t pid, const std::string& role, const std::string& name,
                    std::chrono::seconds timeout = 20s) {
  return windows.waitForElement(pid, role, name, static_cast<int>(std::chrono::milliseconds(timeout).count()))
      .has_value();
}

// Types plain text (lower-case letters, digits, "-", ".", "/", " ") on the X server's keyboard.
void type(const RealWindows& windows, const std::string& text) {
  for (const char c : text) {
    const unsigned long symbol = static_cast<unsigned char>(c);
    windows.desktop().x().key(symbol, true);
    windows.desktop().x().key(symbol, false);
  }
}

void pressReturn(const RealWindows& windows) {
  windows.desktop().x().key(XK_Return, true);
  windows.desktop().x().key(XK_Return, false);
}

platform::Json settingsOf(const testing::TemporaryHome& home) {
  return platform::Json::parse(testing::readFile(home.path() / ".config/murmelvane-app/settings.json"));
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// Whether the window's page column, as the X server shows it, has this colour.
bool pageBackgroundIs(const RealWindows& windows, std::uint32_t window, const QColor& expected) {
  return waitFor([&] {
    const QImage image = windows.grab(window);
    if (image.isNull()) return false;
    const QColor seen = image.pixelColor(image.width() - 12, image.height() - 6);
    return std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
           std::abs(seen.blue() - expected.blue()) <= 2;
  });
}

TEST(StorageSettingsWindowTest, AFolderAddedAndMadeActiveOnThePageReceivesTheNextRecording) {
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::ensureCoreApplication();
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  const fs::path recordings = home.path() / "recordings";
  home.writeFile(".config/murmelvane-app/settings.json", platform::Json{{"dataDirectory", recordings.string()}}.dump());
  // A mode that needs no Whisper model, so the tray's item records at once.
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                 platform::Json{{"processing_mode", "record-only"}}.dump());
  testing::DesktopPortal portal(2);
  ASSERT_TRUE(portal.started()) << "python3-dbusmock is needed";

  auto watcher = std::make_unique<testing::LineProcess>(MURMELVANE_FAKE_TRAY_WATCHER_PATH, std::vector<std::string>{},
                                                        std::vector<std::string>{});
  ASSERT_EQ(watcher->readLine(), "ready");
  auto app = windows.launch(MURMELVANE_APP_PATH, {}, {});
  ASSERT_TRUE(app->isRunning());
  const auto registered = watcher->readLine(60000);
  ASSERT_TRUE(registered && registered->rfind("item ", 0) == 0);
  TrayHost host(windows.desktop().sessionBusAddress(),
                QString::fromStdString(registered->substr(5)).section(' ', 0, 0));
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& menu) { return menu.find("Settings...") != nullptr; }));
  host.click(host.layout()->find("Settings...")->id);
  const std::uint32_t window = windows.windowTitled(app->pid(), "Murmelvane Settings");
  ASSERT_NE(window, 0u) << "the tray's item opened no window";

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Storage"));
  ASSERT_TRUE(waitForElement(windows, app->pid(), "heading", "Meeting Folders")) << "the Storage page did not show";
  EXPECT_TRUE(waitForElement(windows, app->pid(), "label", recordings.string() + "/YYYY/MM/DD"));

  // A folder typed into the add row and taken with Return becomes the active one.
  ASSERT_TRUE(windows.scrollTo(app->pid(), "text", "New folder"));
  ASSERT_TRUE(windows.click(app->pid(), "text", "New folder"));
  type(windows, "clients 2026");
  pressReturn(windows);
  ASSERT_TRUE(waitForElement(windows, app->pid(), "label", "clients-2026/YYYY/MM/DD")) << "the folder was not added";
  EXPECT_TRUE(waitFor([&] { return settingsOf(home).value("activeCategory", "") == "clients-2026"; }));

  // The main folder can be made active again, and the folder too.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Use Main folder"));
  ASSERT_TRUE(waitFor([&] { return !settingsOf(home).contains("activeCategory"); })) << "the main folder is active";
  ASSERT_TRUE(waitForElement(windows, app->pid(), "push button", "Use clients 2026"));
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Use clients 2026"));
  ASSERT_TRUE(waitFor([&] { return settingsOf(home).value("activeCategory", "") == "clients-2026"; }));

  // The home folder differs from run to run; the page is read at its end, where its place is the
  // same in every run.
  ASSERT_TRUE(windows.scrollToEnd(app->pid()));
  std::string dump = windows.settledDump(app->pid());
  for (std::size_t at; (at = dump.find(home.path().string())) != std::string::npos;)
    dump.replace(at, home.path().string().size(), "$HOME");
  testing::ui::expectMatchesFixture(dump, "storage-page.a11y.txt");
  const auto scheme = [&](bool dark) {
    if (!portal.announce(dark ? 1 : 2)) return false;
    return pageBackgroundIs(windows, window, QColor(dark ? "#08080A" : "#F2F2F4"));
  };
  EXPECT_TRUE(windows.shoot(window, "StorageSettingsWindow", "folder active", scheme));

  // A recording from the tray goes into the active folder.
  host.click(host.layout()->find("Start Recording")->id);
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) {
    const auto* record = m.find("Stop Recording");
    return record && record->toggleState() == 1;
  }));
  EXPECT_TRUE(waitFor([&] { return fs::is_directory(recordings / "clients-2026"); }))
      << "the session folder lies under the folder's slug";
  host.click(host.layout()->find("Stop Recording")->id);
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& m) { return m.find("Start Recording") != nullptr; }));

  windows.closeAsWindowManager(window);
  EXPECT_TRUE(windows.windowGone(app->pid(), window, 60000));
}

}  // namespace
}  // namespace murmelvane::app
