// label: ui
// shares: desktop-windows
// The Calendar and Cloud Sync pages as a person reaches them: the real application on a private
// desktop without a tray host opens its main window at launch, and each page is opened by clicking its
// sidebar row over the accessibility bus. The page column's tree is diffed against
// tests/fixtures/ui/calendar-page.a11y.txt and cloud-sync-page.a11y.txt (the Google OAuth client,
// two recording folders and two Drive destinations in settings.json, no calendar account); a
// Cloud Sync route menu is opened by a click and its entries read. Screenshots light and dark. A
// wait for the browser started from the keyboard keeps the person's place on both pages.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/Json.h"
#include "support/FakeGoogle.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::ui::AccessibleNode;
using testing::ui::RealWindows;

// The recorder column and the narrowest sidebar: the page column starts right of them.
constexpr int pageColumnLeft = 214 + 150;

bool headingInPageColumn(const RealWindows& windows, pid_t pid, const std::string& title) {
  return windows.showsHeading(pid, title, pageColumnLeft);
}

TEST(CalendarAndCloudSyncWindowTest, BothPagesFromTheSidebarWithTheirTreesAndARouteMenu) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  // No tray host: the window opens at launch.
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::mainWindow;
  options.settings = platform::Json::parse(R"({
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
        "folderRoutes": [{"folderSlug": "", "destinationId": "dest-1"}, {"folderSlug": "private"}]}})");
  testing::MainWindowDesktop desktop(windows, home, options);
  const std::string opened = desktop.open();
  ASSERT_TRUE(opened.empty()) << opened;
  const std::uint32_t window = desktop.window();
  const pid_t pid = desktop.pid();
  ASSERT_TRUE(windows.showsBackground(window, QColor("#F2F2F4")));

  ASSERT_TRUE(windows.click(pid, "list item", "Calendar"));
  ASSERT_TRUE(headingInPageColumn(windows, pid, "Calendar"));
  ASSERT_TRUE(headingInPageColumn(windows, pid, "Accounts")) << "the client is configured";
  testing::ui::expectMatchesFixture(windows.settledDump(pid, pageColumnLeft), "calendar-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("CalendarSettingsView", "no accounts"));

  ASSERT_TRUE(windows.click(pid, "list item", "Cloud Sync"));
  ASSERT_TRUE(headingInPageColumn(windows, pid, "Folder Routing"));
  testing::ui::expectMatchesFixture(windows.settledDump(pid, pageColumnLeft), "cloud-sync-page.a11y.txt");
  EXPECT_TRUE(desktop.shoot("CloudSyncSettingsView", "two destinations"));

  // The route menu of a local folder offers staying local, both destinations and the picker.
  ASSERT_TRUE(windows.click(pid, "button menu", "Team Meetings: Local only"));
  const bool listed = windows
                          .waitForTree(pid,
                                       [](const AccessibleNode& root) {
                                         return RealWindows::find(root, "menu item", "Board") &&
                                                RealWindows::find(root, "menu item", "Team") &&
                                                RealWindows::find(root, "menu item", "Local only") &&
                                                RealWindows::find(root, "menu item", "Choose Drive folder...");
                                       })
                          .has_value();
  EXPECT_TRUE(listed) << windows.dumpNow(pid);
  EXPECT_TRUE(desktop.shoot("CloudSyncSettingsView", "route menu"));

  windows.closeAsWindowManager(window);
  EXPECT_TRUE(windows.windowGone(pid, window));
}

// A wait for the browser started from the keyboard keeps the person's place, on both pages: the
// browser here holds the authorization and the folder choice. On the Calendar page, Space on "Add
// Google account" gives the focus to the wait's Cancel, and Space there ends the wait and gives it
// back to the button; on the Cloud Sync page, "Choose Drive folder..." chosen from a folder's route
// menu with the keys gives it to the picker's Cancel, and Space there gives it back to the folder's
// route button.
TEST(CalendarAndCloudSyncWindowTest, ASignInStartedFromTheKeyboardKeepsThePersonsPlace) {
  RealWindows windows(testing::AccessibleDesktopOptions{});
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  testing::FakeGoogle google;
  testing::ScriptedBrowser browser;
  browser.stayIdle();
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.atLaunch = testing::MainWindowDesktop::AtLaunch::mainWindow;
  options.settings = platform::Json::parse(R"({
      "googleOAuthClient": {"clientId": "123-test.apps.example", "clientSecret": "TEST-secret"},
      "categories": [{"name": "Team Meetings", "slug": "team-meetings"}],
      "cloudSync": {"driveConnections": [{"id": "conn-1", "email": "ana@acme.io", "createdAt": 0,
                                          "grantedScopes": []}]}})");
  testing::MainWindowDesktop desktop(windows, home, options);
  const std::string opened = desktop.open();
  ASSERT_TRUE(opened.empty()) << opened;
  const pid_t pid = desktop.pid();
  RealWindows::FocusFollower follow(windows, pid);
  const auto control = [&](const std::string& role, const std::string& name) -> std::optional<AccessibleNode> {
    const auto tree = windows.waitForTree(pid, [&](const AccessibleNode& root) {
      return RealWindows::find(root, role, name).has_value();
    });
    return tree ? RealWindows::find(*tree, role, name) : std::nullopt;
  };
  // The element that has the focus once it is this one; what has it otherwise.
  const auto focusReaches = [&](const std::string& role, const std::string& name) {
    std::string seen = "nothing";
    for (int tries = 0; tries < 50; ++tries) {
      const auto at = follow.focused();
      if (at && at->role == role && at->name == name) return std::string();
      seen = at ? at->role + " \"" + at->name + "\"" : "nothing";
      std::this_thread::sleep_for(100ms);
    }
    return "the focus is on " + seen + ", not on " + role + " \"" + name + "\"";
  };

  // Gives the control the keys, as Tab would.
  const auto focus = [&](const std::string& role, const std::string& name) -> std::string {
    const auto found = control(role, name);
    if (!found) return "there is no " + role + " \"" + name + "\"";
    if (!windows.doAction(*found, "SetFocus")) return role + " \"" + name + "\" takes no focus";
    return focusReaches(role, name);
  };
  // Once the wait has begun its Cancel has the keys, and Space there gives them back to the opener.
  const auto cancelGivesBack = [&](const std::string& cancel, const std::string& role,
                                   const std::string& name) {
    EXPECT_EQ(focusReaches("push button", cancel), "") << windows.dumpNow(pid);
    windows.press(XK_space);
    EXPECT_EQ(focusReaches(role, name), "") << windows.dumpNow(pid);
  };

  ASSERT_TRUE(windows.click(pid, "list item", "Calendar"));
  ASSERT_TRUE(headingInPageColumn(windows, pid, "Accounts"));
  ASSERT_EQ(focus("push button", "Add Google account"), "") << windows.dumpNow(pid);
  windows.press(XK_space);
  ASSERT_TRUE(browser.waitForLaunches(1, 30s)) << "the sign-in did not reach the browser";
  cancelGivesBack("Cancel authorization", "push button", "Add Google account");

  ASSERT_TRUE(windows.click(pid, "list item", "Cloud Sync"));
  ASSERT_TRUE(headingInPageColumn(windows, pid, "Folder Routing"));
  ASSERT_EQ(focus("button menu", "Team Meetings: Local only"), "") << windows.dumpNow(pid);
  // The menu opens on its checked entry, "Local only"; the picker's entry is the next one.
  windows.press(XK_space);
  ASSERT_EQ(focusReaches("menu item", "Local only"), "") << windows.dumpNow(pid);
  windows.press(XK_Down);
  ASSERT_EQ(focusReaches("menu item", "Choose Drive folder..."), "") << windows.dumpNow(pid);
  windows.press(XK_space);
  ASSERT_TRUE(browser.waitForLaunches(2, 30s)) << "the picker did not reach the browser";
  cancelGivesBack("Cancel", "button menu", "Team Meetings: Local only");

  windows.closeAsWindowManager(desktop.window());
  EXPECT_TRUE(windows.windowGone(pid, desktop.window()));
}

}  // namespace
}  // namespace murmelvane::app
