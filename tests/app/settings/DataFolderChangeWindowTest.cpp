// label: ui
// shares: desktop-windows
// The data folder changed on the Storage page as a person does it, on a sound server of the test's
// own: the main window opened from the tray, the Data Location block's "Change" clicked through
// XTest, a folder picked in the folder panel and chosen, the confirmation's "Use New Folder"
// clicked. settings.json then names the new folder, the block shows it, the old folder keeps what
// it held, and the next recording, started from the recorder column, lands in the new folder.
// Screenshots of the page with the new folder in light and dark.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::findNode;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

std::string storedDataDirectory(const testing::TemporaryHome& home) {
  const auto settings =
      platform::Json::parse(testing::readFile(home.path() / ".config/murmelvane-app/settings.json"));
  return settings.value("dataDirectory", "");
}

TEST(DataFolderChangeWindowTest, AFolderChosenOnTheStoragePageReceivesTheNextRecording) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::PrivatePulseAudio pulse;
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse.isRunning(), "PulseAudio");
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.soundServer = pulse.address();
  testing::MainWindowDesktop desktop(windows, home, options);
  // The new folder lies in the old one, where the panel opens: a person sees it at once.
  const fs::path old = desktop.dataDirectory();
  const fs::path chosen = old / "elsewhere";
  fs::create_directories(chosen);
  testing::writeFile(old / "2026/01/02/meeting/transcript.md", "kept");
  ASSERT_EQ(desktop.open(), "");

  ASSERT_TRUE(desktop.openPage("Storage"));
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("label", old.string()))) << RealWindows::dump(*windows.tree(desktop.pid()));
  ASSERT_TRUE(desktop.click("push button", "Change"));
  const std::uint32_t panel = windows.windowTitled(desktop.pid(), "Choose Data Directory", 60000);
  ASSERT_NE(panel, 0u) << "no folder panel";
  // It belongs to the main window, so that a window manager keeps it above it. The owner is named
  // when the panel is shown; its native window, title and all, is made a moment before.
  ASSERT_TRUE(testing::eventually([&] { return windows.isViewable(panel); }, std::chrono::seconds(30)))
      << "the folder panel never showed";
  EXPECT_EQ(windows.hints(panel).transientFor, desktop.window());
  const auto listed = [](const AccessibleNode& node) { return node.name == "elsewhere" && node.role != "text"; };
  ASSERT_TRUE(desktop.waitForTree([&](const AccessibleNode& root) { return findNode(root, listed).has_value(); }))
      << RealWindows::dump(*windows.tree(desktop.pid()));
  ASSERT_TRUE(desktop.click(listed));
  ASSERT_TRUE(desktop.click("push button", "Choose")) << RealWindows::dump(*windows.tree(desktop.pid()));

  // The write probe passed: the change is explained and waits for the person's word.
  ASSERT_TRUE(desktop.waitForTree(testing::showsElement("push button", "Use New Folder")))
      << RealWindows::dump(*windows.tree(desktop.pid()));
  EXPECT_EQ(storedDataDirectory(home), old.string()) << "nothing is stored before the confirmation";
  ASSERT_TRUE(desktop.click("push button", "Use New Folder"));
  ASSERT_TRUE(testing::eventually([&] { return storedDataDirectory(home) == chosen.string(); },
                                  std::chrono::seconds(60)));
  EXPECT_TRUE(desktop.waitForTree(testing::showsElement("label", chosen.string())));
  EXPECT_TRUE(desktop.shoot("StorageSettingsPage", "data folder changed"));
  EXPECT_EQ(testing::readFile(old / "2026/01/02/meeting/transcript.md"), "kept") << "recordings are never moved";
  EXPECT_TRUE(fs::is_empty(chosen)) << "no probe is left behind";

  // The next recording lands in the new folder.
  ASSERT_TRUE(desktop.click("push button", "Record"));
  const auto recordedInto = [](const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename() == "recording.wav") return true;
    }
    return false;
  };
  EXPECT_TRUE(testing::eventually([&] { return recordedInto(chosen); },
                                  std::chrono::seconds(60)))
      << "no recording under " << chosen;
  ASSERT_TRUE(desktop.click("push button", "Stop"));
  EXPECT_TRUE(desktop.waitForTree(testing::showsElement("push button", "Record")));

  windows.closeAsWindowManager(desktop.window());
  EXPECT_TRUE(windows.windowGone(desktop.pid(), desktop.window(), 60000));
}

}  // namespace
}  // namespace murmelvane::app
