// label: integration
// Reads a real application's tree over a private accessibility bus: the call window test program
// under Xvfb, and the session-wide browser accessibility switch on the same bus.
#include "platform/accessibility/AtspiAccessibilityTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/TempDir.h"
#include "platform/accessibility/BrowserAccessibilitySwitch.h"
#include "platform/accessibility/DesktopWindows.h"
#include "support/AccessibleDesktop.h"
#include "support/TestEnvironment.h"

using namespace murmelvane;
using murmelvane::testing::AccessibleDesktop;
using murmelvane::testing::LineProcess;
using platform::AccessibilityCode;

namespace {

class AtspiAccessibilityTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new AccessibleDesktop(); }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    MURMELVANE_NEEDS_DESKTOP(*desktop_);
  }

  static std::unique_ptr<LineProcess> launchCallWindow() { return desktop_->launchCallWindow(); }

  // The application element once the app registered with the accessibility bus.
  static std::optional<platform::AccessibilityElement> waitForApplication(
      platform::AtspiAccessibilityTree& tree, pid_t pid) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (auto element = tree.application(pid, 2000)) return element;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  static AccessibleDesktop* desktop_;
};

AccessibleDesktop* AtspiAccessibilityTreeTest::desktop_ = nullptr;

// Breadth-first names of every element under `root`.
std::vector<std::string> allNames(platform::AtspiAccessibilityTree& tree,
                                  const platform::AccessibilityElement& root) {
  std::vector<std::string> names;
  std::vector<platform::AccessibilityElement> queue{root};
  for (std::size_t next = 0; next < queue.size() && next < 200; ++next) {
    platform::AccessibilityAttributes attributes;
    if (tree.read(queue[next], attributes) != AccessibilityCode::success) continue;
    if (!attributes.name.empty()) names.push_back(attributes.roleName + ":" + attributes.name);
    queue.insert(queue.end(), attributes.children.begin(), attributes.children.end());
  }
  return names;
}

}  // namespace

TEST_F(AtspiAccessibilityTreeTest, ReadsTheWindowAndLabelsOfARunningApplication) {
  auto app = launchCallWindow();
#ifndef MURMELVANE_CALLWINDOW_PATH
  GTEST_SKIP() << "the call window test program is not built";
#endif
  ASSERT_TRUE(app) << "the call window did not start on the test desktop";
  platform::AtspiAccessibilityTree tree;
  ASSERT_TRUE(tree.isAvailable());
  const auto element = waitForApplication(tree, app->pid());
  ASSERT_TRUE(element) << "the application never appeared on the accessibility bus";

  std::vector<platform::AccessibilityWindow> windows;
  ASSERT_EQ(tree.windows(*element, windows), AccessibilityCode::success);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].roleName, "frame");
  EXPECT_EQ(windows[0].title, "Zoom Meeting");

  auto names = allNames(tree, windows[0].element);
  EXPECT_NE(std::find(names.begin(), names.end(), "label:Bruno Costa, muted"), names.end())
      << ::testing::PrintToString(names);

  // A label that changes is read afresh: nothing is cached between reads.
  app->send("speak Ana Núñez");
  ASSERT_EQ(app->readLine(), "ok");
  bool seen = false;
  for (int attempt = 0; attempt < 50 && !seen; ++attempt) {
    names = allNames(tree, windows[0].element);
    seen = std::find(names.begin(), names.end(), "label:Talking: Ana Núñez") != names.end();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(seen);

  // The label's text comes as its value too.
  platform::AccessibilityAttributes attributes;
  std::vector<platform::AccessibilityElement> queue{windows[0].element};
  std::optional<std::string> value;
  for (std::size_t next = 0; next < queue.size() && !value; ++next) {
    ASSERT_EQ(tree.read(queue[next], attributes), AccessibilityCode::success);
    if (attributes.name == "Bruno Costa, muted") value = attributes.value;
    queue.insert(queue.end(), attributes.children.begin(), attributes.children.end());
  }
  EXPECT_EQ(value, "Bruno Costa, muted");
}

TEST_F(AtspiAccessibilityTreeTest, AnUnknownProcessOrAGoneElementGivesNothing) {
  platform::AtspiAccessibilityTree tree;
  EXPECT_FALSE(tree.application(999999, 500));
  platform::AccessibilityAttributes attributes;
  const int code = tree.read({":1.9999", "/org/a11y/atspi/accessible/1", 250}, attributes);
  EXPECT_NE(code, AccessibilityCode::success);
}

TEST_F(AtspiAccessibilityTreeTest, NoBusMeansNoTree) {
  platform::AtspiAccessibilityTree tree(std::string("unix:path=/nonexistent/bus"));
  EXPECT_FALSE(tree.isAvailable());
  EXPECT_FALSE(tree.application(1, 250));
}

TEST_F(AtspiAccessibilityTreeTest, DesktopWindowsListsThePublishedClientsWithTheirProcesses) {
  auto app = launchCallWindow();
#ifndef MURMELVANE_CALLWINDOW_PATH
  GTEST_SKIP() << "the call window test program is not built";
#endif
  ASSERT_TRUE(app) << "the call window did not start on the test desktop";
  std::vector<std::uint32_t> windows;
  for (int attempt = 0; attempt < 50 && windows.empty(); ++attempt) {
    windows = desktop_->windowsOf(app->pid());
    if (windows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(windows.empty());
  desktop_->publishClientList(windows, windows.front());
  const auto list = platform::DesktopWindows().read();
  ASSERT_FALSE(list.windows.empty());
  EXPECT_EQ(list.windows.front().pid, app->pid());
  EXPECT_EQ(list.windows.front().title, "Zoom Meeting");
  EXPECT_EQ(list.activePid, app->pid());
}

TEST_F(AtspiAccessibilityTreeTest, TheSwitchKeepsThePriorValueOnDiskAndPutsItBack) {
  platform::TempDir folder;
  const auto stateFile = folder.path() / "state" / "browser-accessibility.json";
  platform::BrowserAccessibilitySwitch browserSwitch(stateFile, desktop_->sessionBusAddress());
  ASSERT_EQ(browserSwitch.isEnabled(), false);
  const auto self = platform::ProcessIdentity::of(getpid());
  ASSERT_TRUE(self);
  const platform::ProcessIdentity other{self->pid, self->startTime + 1};  // not running

  EXPECT_FALSE(browserSwitch.isOnWithoutUs(*self));
  ASSERT_EQ(browserSwitch.hold(*self), 0);
  EXPECT_EQ(browserSwitch.isEnabled(), true);
  EXPECT_TRUE(std::filesystem::exists(stateFile));
  // On because of us, so not on "without us" for another process.
  EXPECT_FALSE(browserSwitch.isOnWithoutUs(other));

  // Two holders: the value stays on until the last running one lets go. A holder whose pid now
  // names another process (or none) holds nothing.
  ASSERT_EQ(browserSwitch.hold(other), 0);
  EXPECT_EQ(browserSwitch.isEnabled(), true);
  browserSwitch.release(*self);
  EXPECT_EQ(browserSwitch.isEnabled(), false);
  EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(AtspiAccessibilityTreeTest, AValueLeftOnByACrashedRunIsPutBackAtTheNextLaunch) {
  platform::TempDir folder;
  const auto stateFile = folder.path() / "browser-accessibility.json";
  const auto self = platform::ProcessIdentity::of(getpid());
  ASSERT_TRUE(self);
  {
    platform::BrowserAccessibilitySwitch crashed(stateFile, desktop_->sessionBusAddress());
    ASSERT_EQ(crashed.hold(*self), 0);
    // No release: the run ends without putting the value back.
  }
  platform::BrowserAccessibilitySwitch nextLaunch(stateFile, desktop_->sessionBusAddress());
  EXPECT_EQ(nextLaunch.isEnabled(), true);
  // Still ours, not the user's.
  EXPECT_FALSE(nextLaunch.isOnWithoutUs(*self));
  nextLaunch.restorePending();
  EXPECT_EQ(nextLaunch.isEnabled(), false);
  EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(AtspiAccessibilityTreeTest, AnAlreadyEnabledBusIsTheUsersAndIsLeftAlone) {
  platform::TempDir folder;
  const auto stateFile = folder.path() / "browser-accessibility.json";
  platform::BrowserAccessibilitySwitch user(folder.path() / "user.json", desktop_->sessionBusAddress());
  const auto self = platform::ProcessIdentity::of(getpid());
  ASSERT_TRUE(self);
  ASSERT_EQ(user.hold(*self), 0);  // someone else turned it on (and holds it)

  platform::BrowserAccessibilitySwitch browserSwitch(stateFile, desktop_->sessionBusAddress());
  EXPECT_TRUE(browserSwitch.isOnWithoutUs(*self));
  user.release(*self);
  EXPECT_EQ(browserSwitch.isEnabled(), false);
}

TEST_F(AtspiAccessibilityTreeTest, AnUnreadableStateFileIsLeftInPlace) {
  platform::TempDir folder;
  const auto stateFile = folder.path() / "browser-accessibility.json";
  std::filesystem::create_directories(folder.path());
  {
    std::ofstream out(stateFile);
    out << "{not json";
  }
  platform::BrowserAccessibilitySwitch browserSwitch(stateFile, desktop_->sessionBusAddress());
  browserSwitch.restorePending();
  EXPECT_TRUE(std::filesystem::exists(stateFile));
}
