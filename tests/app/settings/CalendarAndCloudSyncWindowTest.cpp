// label: ui
// shares: desktop-windows
// The Calendar and Cloud Sync pages as a person reaches them: the real application on a private
// desktop without a tray host opens its main window, and each page is opened by clicking its
// sidebar row over the accessibility bus. The page column's tree is diffed against
// tests/fixtures/ui/calendar-page.a11y.txt and cloud-sync-page.a11y.txt (the Google OAuth client,
// two recording folders and two Drive destinations in settings.json, no calendar account); a
// Cloud Sync route menu is opened by a click and its entries read. Screenshots light and dark.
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

// The recorder column and the narrowest sidebar: the page column starts right of them.
constexpr int pageColumnLeft = 214 + 150;

bool headingInPageColumn(const RealWindows& windows, pid_t pid, const std::string& title) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto tree = windows.tree(pid, 5000);
    const auto found = tree ? RealWindows::find(*tree, "heading", title) : std::nullopt;
    if (found && found->windowX >= pageColumnLeft) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(CalendarAndCloudSyncWindowTest, BothPagesFromTheSidebarWithTheirTreesAndARouteMenu) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  if (!windows.isRunning()) GTEST_SKIP() << "Xvfb or the accessibility bus is not available";
  testing::ensureCoreApplication();
  testing::TemporaryHome home;
  testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.path().string());
  home.writeFile(".config/murmelvane-app/settings.json", platform::Json::parse(R"({
      "googleOAuthClient": {"clientId": "123-test.apps.example", "clientSecret": "TEST-secret"},
      "categories": [{"name": "Team Meetings", "slug": "team-meetings"}, {"name": "Private", "slug": "private"}],
      "cloudSync": {
        "driveConnections": [{"id": "conn-1", "email": "ana@acme.io", "createdAt": 0, "grantedScopes": []},
                             {"id": "conn-2", "email": "bo@acme.io", "createdAt": 0, "grantedScopes": []}],
        "driveDestinations": [
          {"id": "dest-1", "name": "Team", "connectionId": "conn-1", "folderId": "folder1",
           "displayPath": "My Drive / Team", "createdAt": 0,
           "uploadPolicy": {"includeRecap": true, "includeMetadata": true, "includeTranscript": false,
                            "includeAudio": false}},
          {"id": "dest-2", "name": "Board", "connectionId": "conn-2", "folderId": "folder2",
           "displayPath": "Board Drive / Minutes", "sharedDriveId": "drive-9", "createdAt": 0}],
        "folderRoutes": [{"folderSlug": "", "destinationId": "dest-1"}, {"folderSlug": "private"}]}})")
                                                            .dump());
  home.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                 platform::Json{{"processing_mode", "record-only"}}.dump());
  const auto pulseConfig = home.writeFile("pulse-client.conf", "autospawn = no\n");
  testing::DesktopPortal portal(2);
  ASSERT_TRUE(portal.started()) << "python3-dbusmock is needed";

  // No tray host: the window opens at launch.
  auto app = windows.launch(MURMELVANE_APP_PATH, {},
                            {"PULSE_SERVER=unix:" + (home.path() / "no-sound-server").string(),
                             "PULSE_CLIENTCONFIG=" + pulseConfig.string()});
  ASSERT_TRUE(app->isRunning());
  const std::uint32_t window = windows.windowTitled(app->pid(), "Murmelvane Settings");
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(windows.showsBackground(window, QColor("#F2F2F4")));
  const auto scheme = [&](bool dark) {
    if (!portal.announce(dark ? 1 : 2)) return false;
    return windows.showsBackground(window, QColor(dark ? "#08080A" : "#F2F2F4"));
  };

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Calendar"));
  ASSERT_TRUE(headingInPageColumn(windows, app->pid(), "Calendar"));
  ASSERT_TRUE(headingInPageColumn(windows, app->pid(), "Accounts")) << "the client is configured";
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid(), pageColumnLeft), "calendar-page.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "CalendarSettingsView", "no accounts", scheme));

  ASSERT_TRUE(windows.click(app->pid(), "list item", "Cloud Sync"));
  ASSERT_TRUE(headingInPageColumn(windows, app->pid(), "Folder Routing"));
  testing::ui::expectMatchesFixture(windows.settledDump(app->pid(), pageColumnLeft), "cloud-sync-page.a11y.txt");
  EXPECT_TRUE(windows.shoot(window, "CloudSyncSettingsView", "two destinations", scheme));

  // The route menu of a local folder offers staying local, both destinations and the picker.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Team Meetings: Local only"));
  bool listed = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!listed && std::chrono::steady_clock::now() < deadline) {
    const auto tree = windows.tree(app->pid(), 5000);
    listed = tree && RealWindows::find(*tree, "menu item", "Board") && RealWindows::find(*tree, "menu item", "Team") &&
             RealWindows::find(*tree, "menu item", "Local only") &&
             RealWindows::find(*tree, "menu item", "Choose Drive folder...");
    if (!listed) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(listed) << RealWindows::dump(*windows.tree(app->pid()));
  EXPECT_TRUE(windows.shoot(window, "CloudSyncSettingsView", "route menu", scheme));

  windows.closeAsWindowManager(window);
  EXPECT_TRUE(windows.windowGone(app->pid(), window));
}

}  // namespace
}  // namespace murmelvane::app
