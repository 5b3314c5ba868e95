// label: ui
// shares: desktop-windows
// "Check for Updates…" as a person uses it: on a private desktop with a tray host, the application
// checks quietly at launch (only its update log tells), then the tray menu's item, clicked over the
// menu protocol, turns into a disabled "Checking for Updates…" while the update host takes its
// time, and the answer comes as an alert window that is read over the accessibility bus and closed
// with its button.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/support/TrayHost.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "platform/Json.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TrayHost;
using testing::TrayMenuNode;
using testing::ui::RealWindows;

bool waitForFileText(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    if (fs::exists(file, ignored) && testing::readFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(UpdateCheckTrayTest, CheckForUpdatesFromTheTrayShowsTheRunningCheckThenItsAnswer) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::Json{{"dataDirectory", (home.path() / "Recordings").string()}}.dump());
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                 platform::Json{{"processing_mode", "record-only"}}.dump());
  const auto pulseConfig = home.writeFile("pulse-client.conf", "autospawn = no\n");

  // The update host lists this very build, and takes a while to answer.
  testing::FakeHttpServer updates;
  updates.on("HEAD", "/appcast.xml", testing::FakeResponse::text(200, ""));
  auto feed = testing::FakeResponse::text(
      200,
      std::string("<rss xmlns:rel=\"http://example.invalid/releases\"><channel><item><title>Murmelvane</title>"
                  "<rel:version>") +
          build::buildNumber + "</rel:version><rel:shortVersionString>" + build::version +
          "</rel:shortVersionString></item></channel></rss>",
      "application/rss+xml");
  feed.delay = 3s;
  updates.on("GET", "/appcast.xml", feed);

  auto watcher = std::make_unique<testing::LineProcess>(MURMELVANE_FAKE_TRAY_WATCHER_PATH, std::vector<std::string>{},
                                                        std::vector<std::string>{});
  ASSERT_EQ(watcher->readLine(), "ready");
  auto app = windows.launch(MURMELVANE_APP_PATH, {},
                            {"PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string(),
                             "PULSE_CLIENTCONFIG=" + pulseConfig.string(),
                             std::string(MeetTalkingClassConfig::baseURLVariable) + "=" + updates.baseURL()});
  ASSERT_TRUE(app->isRunning());
  const auto registered = watcher->readLine(60000);
  ASSERT_TRUE(registered && registered->rfind("item ", 0) == 0);
  TrayHost host(windows.desktop().sessionBusAddress(),
                QString::fromStdString(registered->substr(5)).section(' ', 0, 0));
  ASSERT_TRUE(host.waitForMenu([](const TrayMenuNode& menu) { return menu.find("Check for Updates…") != nullptr; }));

  // The launch's check: written to the update log, nothing on the screen.
  const fs::path log = home.path() / ".local/state/Murmelvane/updates.log";
  ASSERT_TRUE(waitForFileText(log, "Update cycle finished (check=1): ok", 60s));
  EXPECT_NE(testing::readFile(log).find("INFO No update available (already on " + std::string(build::version)),
            std::string::npos);
  EXPECT_TRUE(windows.desktop().windowsOf(app->pid()).empty()) << "an automatic check shows no window";

  host.click(host.layout()->find("Check for Updates…")->id);
  EXPECT_TRUE(host.waitForMenu([](const TrayMenuNode& menu) {
    const auto* item = menu.find("Checking for Updates…");
    return item != nullptr && !item->enabled();
  }));

  const std::uint32_t alert = windows.windowTitled(app->pid(), "Murmelvane is up to date");
  ASSERT_NE(alert, 0u) << "no answer to the check";
  EXPECT_TRUE(host.waitForMenu([](const TrayMenuNode& menu) {
    const auto* item = menu.find("Check for Updates…");
    return item != nullptr && item->enabled();
  })) << "the item is back once the check is over";
  EXPECT_TRUE(waitForFileText(log, "Update cycle finished (check=0): ok", 10s));

  ASSERT_TRUE(windows.waitForElement(app->pid(), "push button", "OK", 30000)) << windows.dumpNow(app->pid());
  // The dump names the version as a placeholder, so that it holds from one version to the next.
  std::string dump = windows.settledDump(app->pid());
  const std::string thisBuild = "Murmelvane " + std::string(build::version) + " (build " + build::buildNumber + ")";
  for (auto at = dump.find(thisBuild); at != std::string::npos; at = dump.find(thisBuild, at))
    dump.replace(at, thisBuild.size(), "Murmelvane <version> (build <build>)");
  testing::ui::expectMatchesFixture(dump, "update-up-to-date.a11y.txt");
  // The application follows the desktop's scheme, which this desktop leaves light.
  EXPECT_FALSE(testing::ui::saveScreenshot(windows.grab(alert), "NonModalAlert", "update-up-to-date", false).empty());

  ASSERT_TRUE(windows.click(app->pid(), "push button", "OK"));
  EXPECT_TRUE(windows.windowGone(app->pid(), alert));
}

}  // namespace
}  // namespace murmelvane::app
