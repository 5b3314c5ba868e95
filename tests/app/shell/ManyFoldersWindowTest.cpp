// label: ui
// shares: desktop-windows
// The application on a settings.json that lists 200,000 folders (generated, damaged or hand-made):
// its main window shows, a cut session is still recovered at launch, the recorder column's folder
// menu lists the first thousand and says that the rest are kept in the file, a SIGTERM ends it
// within a budget of a minute where building a menu item per folder once took minutes, and the file,
// which nothing changed, is never rewritten.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/session/SessionFileNames.h"
#include "platform/Json.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

bool holds(const fs::path& root, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == name) return true;
  }
  return false;
}

TEST(ManyFoldersWindowTest, TwoHundredThousandFoldersNeitherHoldTheWindowNorTheQuit) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  Json folders = Json::array();
  for (int i = 0; i < 200000; ++i) {
    folders.push_back({{"slug", "client-" + std::to_string(i)}, {"name", "Client " + std::to_string(i)}});
  }
  testing::MainWindowDesktop::Options options;
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::mainWindow;
  options.settings = {{"categories", std::move(folders)}, {"activeCategory", "client-0"}};
  testing::MainWindowDesktop desktop(windows, home, options);
  // A session a killed run left, from before the folders grew: the launch's sweep settles it.
  const fs::path cut = desktop.dataDirectory() / "2026/12/14/09-00-00";
  fs::create_directories(cut);
  testing::writeWav(cut / "recording.wav", testing::tone(4, 0.4f, 220), 16000);
  fs::last_write_time(cut / "recording.wav", fs::file_time_type::clock::now() - 1min);

  const fs::path settingsFile = home.path() / ".config/murmelvane-app/settings.json";
  const auto written = fs::last_write_time(settingsFile);
  const auto launched = std::chrono::steady_clock::now();
  ASSERT_EQ(desktop.start(), "");
  const double windowSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
  const auto recovered = [&] {
    return holds(desktop.dataDirectory(), SessionFileNames::processingComplete) ||
           holds(desktop.dataDirectory(), SessionFileNames::error);
  };
  EXPECT_TRUE(testing::eventually(recovered, 120s)) << "the launch's recovery never settled the cut session";

  // The column's folder menu: the active folder, the first thousand, and why not the rest.
  const auto isFolderButton = [](const AccessibleNode& node) { return node.name == "Folder: Client 0"; };
  ASSERT_TRUE(desktop.click(isFolderButton));
  EXPECT_TRUE(desktop.waitForTree(testing::showsElement(
      "label", "Only 1,000 of the 200,000 folders in settings.json are listed. The others are kept in the file.")))
      << RealWindows::dump(*windows.tree(desktop.pid()));
  desktop.type(0xff1b);  // Escape

  // A quit as a logout asks for it.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(desktop.pid(), SIGTERM), 0);
  const auto status = desktop.waitForExit(60000);
  ASSERT_TRUE(status.has_value()) << "still running a minute after SIGTERM";
  EXPECT_EQ(*status, 0);
  const double quitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  // The figures, for the record (the budget above is what is checked).
  std::printf("200,000 folders: the main window after %.1f s, the quit %.1f s after SIGTERM\n", windowSeconds,
              quitSeconds);
  // The file still lists every folder, and the launch, which changed nothing in it, never rewrote it.
  EXPECT_EQ(Json::parse(testing::readFile(settingsFile))["categories"].size(), 200000u);
  EXPECT_EQ(fs::last_write_time(settingsFile), written);
}

}  // namespace
}  // namespace murmelvane::app
