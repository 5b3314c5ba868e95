// The floating panels' shared rules: when a panel counts as presentable on some screen, how a
// presentation re-checks it and re-orders a covered one hard, and the three passes of a
// re-assertion.
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/FloatingPanelSupport.h"
#include "app/kit/PanelFakes.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

TEST(FloatingPanelSupportTest, PresentableWithAQuarterOrTwelveHundredSquareUnitsOnSomeScreen) {
  struct Row {
    const char* what;
    QRectF frame;
    double minimumWidth, minimumHeight;
    bool presentable;
  };
  // One screen at 0,0 1920x1080; a second one right of it from x 1920 in some rows.
  const Row rows[] = {
      // A quarter of a 240x32 panel is 1920 square units, more than 1200: 1200 are enough.
      {"38x32 of a 240x32 panel on screen", {-202, 0, 240, 32}, 240, 32, true},
      {"37x32 of it", {-203, 0, 240, 32}, 240, 32, false},
      {"a quarter of a small panel", {-75, 0, 100, 20}, 100, 20, true},
      {"less than a quarter of it", {-76, 0, 100, 20}, 100, 20, false},
      {"239x31 within the tolerance", {100, 100, 239, 31}, 240, 32, true},
      {"238.9 wide is shrunk", {100, 100, 238.9, 32}, 240, 32, false},
      {"a 2000x400 panel needs 1200 square units", {1890, 1040, 2000, 400}, 240, 32, true},
      {"29x40 of it is not enough", {1891, 1040, 2000, 400}, 240, 32, false},
      {"only touching an edge", {1920, 0, 240, 32}, 240, 32, false},
      {"not finite", {NAN, 0, 240, 32}, 240, 32, false},
      {"infinite width", {0, 0, INFINITY, 32}, 240, 32, false},
  };
  const auto one = fakes::FakeScreens::single({0, 0, 1920, 1080});
  for (const Row& row : rows) {
    fakes::FakePanel panel;
    panel.rect = row.frame;
    EXPECT_EQ(FloatingPanelSupport::isPresentable(panel, row.minimumWidth, row.minimumHeight, one), row.presentable)
        << row.what;
  }

  fakes::FakePanel panel;
  panel.rect = QRectF(1920, 0, 240, 32);
  auto two = one;
  two.list.push_back({"Screen 2", 2u, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1, std::nullopt, std::nullopt});
  EXPECT_TRUE(FloatingPanelSupport::isPresentable(panel, 240, 32, two)) << "on the second screen";
  EXPECT_FALSE(FloatingPanelSupport::isPresentable(panel, 240, 32, fakes::FakeScreens{})) << "no screen at all";
}

class PresentFloatingPanelTest : public ::testing::Test {
 protected:
  bool present(bool forceFront) {
    return FloatingPanelSupport::present(
        panel, {}, forceFront, [this] { return wanted; },
        [this](bool start) { reorders.push_back(start); }, timers);
  }
  std::shared_ptr<fakes::FakePanel> panel = std::make_shared<fakes::FakePanel>();
  fakes::ManualPanelTimers timers;
  bool wanted = true;
  std::vector<bool> reorders;
};

TEST_F(PresentFloatingPanelTest, AVisibleUncoveredPanelIsOnlyOrderedFrontWithoutForceAndRecheckedOnceWithIt) {
  panel->visible = true;
  EXPECT_FALSE(present(false));
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"configure", "front"}));
  EXPECT_TRUE(timers.pendingDelays().empty());

  EXPECT_TRUE(present(true));
  EXPECT_EQ(timers.pendingDelays(), std::vector<std::chrono::milliseconds>{50ms});
  timers.advance(50ms);
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"configure", "front", "front", "front"}))
      << "configured once: the later calls find nothing to change";
  EXPECT_TRUE(reorders.empty());
}

TEST_F(PresentFloatingPanelTest, AHiddenPanelIsOrderedInAndRecheckedUnlessNoLongerWanted) {
  for (bool force : {false, true}) {
    panel = std::make_shared<fakes::FakePanel>();
    wanted = true;
    EXPECT_TRUE(present(force));
    EXPECT_TRUE(panel->visible);
    wanted = false;
    timers.advance(50ms);
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"configure", "front"})) << force;
  }
}

TEST_F(PresentFloatingPanelTest, ACoveredPanelIsReorderedHardOutThenInAt20AndCheckedAt80) {
  panel->visible = true;
  panel->covered = true;
  EXPECT_TRUE(present(true));
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"configure", "out"}));
  EXPECT_EQ(reorders, std::vector<bool>{true});
  EXPECT_EQ(timers.pendingDelays(), (std::vector<std::chrono::milliseconds>{20ms, 80ms}));
  timers.advance(19ms);
  EXPECT_FALSE(panel->visible);
  timers.advance(1ms);
  EXPECT_TRUE(panel->visible);
  EXPECT_EQ(reorders, (std::vector<bool>{true, false}));
  timers.advance(60ms);
  EXPECT_EQ(panel->calls, (std::vector<std::string>{"configure", "out", "front", "front"}));

  // Without force a covered panel is only ordered front.
  panel->calls.clear();
  EXPECT_FALSE(present(false));
  EXPECT_EQ(panel->calls, std::vector<std::string>{"front"});
}

TEST_F(PresentFloatingPanelTest, AHardReorderNoLongerWantedLeavesThePanelOutAndStillEnds) {
  panel->visible = true;
  panel->covered = true;
  EXPECT_TRUE(present(true));
  wanted = false;
  timers.advance(100ms);
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(reorders, (std::vector<bool>{true, false}));

  // A panel that is gone before its steps: the steps do nothing, the callback still ends.
  wanted = true;
  reorders.clear();
  panel->visible = true;
  EXPECT_TRUE(present(true));
  panel.reset();
  timers.advance(100ms);
  EXPECT_EQ(reorders, (std::vector<bool>{true, false}));
}

TEST(FloatingPanelReassertionTest, ThreePassesAtZero150And600WhileRegistered) {
  fakes::ManualPanelTimers timers;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> passes;
  auto token = FloatingPanelSupport::addReassertion(
      [&](const std::string& reason) { passes.emplace_back(timers.uptime(), reason); });
  FloatingPanelSupport::reassertFloatingPanels("activation-regular", timers);
  timers.advance(1s);
  const std::vector<std::pair<std::chrono::milliseconds, std::string>> expected{
      {0ms, "activation-regular"}, {150ms, "activation-regular-settled"}, {600ms, "activation-regular-settled"}};
  EXPECT_EQ(passes, expected);

  token.reset();
  passes.clear();
  FloatingPanelSupport::reassertFloatingPanels("activation-accessory", timers);
  timers.advance(1s);
  EXPECT_TRUE(passes.empty()) << "a manager that went is no longer visited";
}

}  // namespace
}  // namespace murmelvane::app
