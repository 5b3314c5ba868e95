// label: ui
// shares: desktop-windows
// What a screen reader hears of the main window, read over the accessibility bus on a private
// desktop with a tray host, as Orca reads it. States follow the screen: the recorder column's Mute
// and Pause while nothing records, "Reset shortcut" while the default shortcut holds, "Add folder"
// while the name is empty and "Compact meeting list" while the meetings are hidden are disabled,
// and a control that comes to be enabled says so. Each button offers each of its actions once, and
// Press on "Choose" returns at once though its file panel stays open.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::findNode;
using testing::ui::AccessibleNode;
using testing::ui::AccessibleState;
using testing::ui::RealWindows;

constexpr int screenReaderPageColumnLeft = 214 + 150;

class ScreenReaderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(windows_.isRunning(), "Xvfb with an accessibility bus");
    desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, testing::MainWindowDesktop::Options{});
  }

  pid_t pid() const { return desktop_->pid(); }
  std::string dump() const {
    const auto tree = windows_.tree(pid());
    return tree ? RealWindows::dump(*tree) : std::string("(no tree)");
  }
  // The first showing element with this role and name, once it is there.
  std::optional<AccessibleNode> await(const std::string& role, const std::string& name) const {
    const auto matches = [&](const AccessibleNode& node) { return node.role == role && node.name == name; };
    const auto tree = desktop_->waitForTree(
        [&](const AccessibleNode& root) { return findNode(root, matches).has_value(); }, 30000);
    return tree ? findNode(*tree, matches) : std::nullopt;
  }
  // Whether the element comes to say it is enabled (or not): both of the bus's states agree.
  bool enabled(const std::string& role, const std::string& name, bool wanted) const {
    const auto matches = [&](const AccessibleNode& node) { return node.role == role && node.name == name; };
    return desktop_
        ->waitForTree(
            [&](const AccessibleNode& root) {
              const auto found = findNode(root, matches);
              return found && found->is(AccessibleState::enabled) == wanted &&
                     found->is(AccessibleState::sensitive) == wanted;
            },
            30000)
        .has_value();
  }
  bool openPage(const std::string& page) const {
    const auto row = await("list item", page);
    return row && windows_.doAction(*row, "Press") && windows_.showsHeading(pid(), page, screenReaderPageColumnLeft);
  }

  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  testing::TemporaryHome home_;
  std::unique_ptr<testing::MainWindowDesktop> desktop_;
};

TEST_F(ScreenReaderWindowTest, StatesFollowTheScreenAndEachActionIsOfferedOnce) {
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", screenReaderPageColumnLeft)) << dump();

  // Nothing records: Mute and Pause wait for a recording; Record is there to be pressed.
  EXPECT_TRUE(enabled("push button", "Mute microphone", false)) << dump();
  EXPECT_TRUE(enabled("push button", "Pause recording", false)) << dump();
  EXPECT_TRUE(enabled("push button", "Record", true)) << dump();
  const auto record = await("push button", "Record");
  ASSERT_TRUE(record);
  EXPECT_EQ(windows_.actions(*record), (std::vector<std::string>{"Press", "SetFocus"}));

  ASSERT_TRUE(openPage("Dictation"));
  EXPECT_TRUE(enabled("push button", "Reset shortcut", false)) << "the default shortcut holds\n" << dump();

  ASSERT_TRUE(openPage("Storage"));
  ASSERT_TRUE(windows_.scrollTo(pid(), "push button", "Add folder")) << dump();
  EXPECT_TRUE(enabled("push button", "Add folder", false)) << "no name typed\n" << dump();
  const auto keepAudio = await("check box", "Keep audio");
  ASSERT_TRUE(keepAudio) << dump();
  EXPECT_EQ(windows_.actions(*keepAudio), (std::vector<std::string>{"Toggle", "Press", "SetFocus"}));

  // A control disabled by another's state follows it both ways.
  ASSERT_TRUE(openPage("Tray"));
  const auto upcoming = await("check box", "Show upcoming meetings");
  ASSERT_TRUE(upcoming) << dump();
  ASSERT_TRUE(enabled("check box", "Compact meeting list", true)) << dump();
  ASSERT_TRUE(windows_.doAction(*upcoming, "Toggle"));
  EXPECT_TRUE(enabled("check box", "Compact meeting list", false)) << "the meetings are hidden\n" << dump();
  ASSERT_TRUE(windows_.doAction(*upcoming, "Toggle"));
  EXPECT_TRUE(enabled("check box", "Compact meeting list", true)) << dump();

  // Press on "Choose" is answered before its file panel closes: the bus's call would otherwise wait
  // for the panel and fail.
  ASSERT_TRUE(openPage("Automations"));
  const auto choose = await("push button", "Choose");
  ASSERT_TRUE(choose) << dump();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(windows_.doAction(*choose, "Press"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, testing::patience(2000ms));
  const auto panel = desktop_->waitForTree([](const AccessibleNode& root) {
    return findNode(root, [](const AccessibleNode& node) {
             return node.role == "dialog" && node.name.rfind("Choose Automation Script", 0) == 0;
           }).has_value();
  });
  ASSERT_TRUE(panel) << "no file panel\n" << dump();
  windows_.press(XK_Escape);
  EXPECT_TRUE(desktop_->waitForTree([](const AccessibleNode& root) {
    return !findNode(root, [](const AccessibleNode& node) { return node.role == "dialog"; });
  })) << "Escape left the file panel open\n" << dump();
}

}  // namespace
}  // namespace murmelvane::app
