// label: ui
// shares: desktop-windows
// The recorder bar on a private X server, as a person meets it: a frameless tool window above the
// others, on every workspace, not focused when shown nor by a click, hung at the top centre
// of the screen; another window laid over it is found covering it and the bar comes back on top; a
// drag takes it away and a double click puts it back; unmapped by another client, it is shown
// again. Its accessibility tree is diffed against
// tests/fixtures/ui/recorder-overlay.a11y.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::testing::ui {
namespace {

using namespace std::chrono_literals;

struct BarState {
  bool visible = false;
  bool anchored = false;
  int x = 0, y = 0, width = 0, height = 0;
};

BarState readState(LineProcess& app) {
  app.send("state");
  const std::string line = app.readLine().value_or("");
  std::smatch match;
  BarState state;
  if (std::regex_match(line, match, std::regex(R"(state visible=(\d) anchored=(\d) frame=(-?\d+),(-?\d+) (\d+)x(\d+))"))) {
    state.visible = match[1] == "1";
    state.anchored = match[2] == "1";
    state.x = std::stoi(match[3]);
    state.y = std::stoi(match[4]);
    state.width = std::stoi(match[5]);
    state.height = std::stoi(match[6]);
  }
  return state;
}

// The state once `done` holds, within a while.
template <typename Done>
BarState waitForState(LineProcess& app, Done done, int attempts = 200) {
  BarState state;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    state = readState(app);
    if (done(state)) return state;
    std::this_thread::sleep_for(50ms);
  }
  return state;
}

bool hasName(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(RecorderOverlayWindowTest, TheBarHangsAtTheTopStaysAboveFollowsADragAndSnapsBack) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_OVERLAY_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("show");
  const auto shown = windows.waitForWindows(app->pid());
  ASSERT_EQ(shown.size(), 1u);
  const auto bar = shown.front();
  const BarState first = waitForState(*app, [](const BarState& state) { return state.visible; });
  ASSERT_TRUE(first.visible);
  EXPECT_TRUE(first.anchored);
  EXPECT_GE(first.width, 240);
  EXPECT_GE(first.height, 32);
  EXPECT_EQ(first.y, 0) << "hung from the top edge";
  EXPECT_LE(std::abs(first.x - (1920 - first.width) / 2), 1) << "centred";
  EXPECT_EQ(windows.position(bar), std::make_pair(first.x, first.y));

  const auto hints = windows.hints(bar);
  EXPECT_TRUE(hasName(hints.types, "UTILITY")) << ::testing::PrintToString(hints.types);
  EXPECT_TRUE(hasName(hints.states, "ABOVE")) << ::testing::PrintToString(hints.states);
  EXPECT_EQ(hints.desktop, 0xFFFFFFFFu);
  EXPECT_EQ(hints.acceptsInput, false)
      << "a click leaves the keyboard where it was; the tag fields ask for it";
  EXPECT_EQ(hints.userTime, 0u) << "not focused by being shown";
  EXPECT_EQ(hints.decorated, false);

  EXPECT_TRUE(windows.shoot(bar, "RecorderOverlay", "recording", [&](bool dark) {
    app->send(dark ? "dark" : "light");
    return app->readLine() == (dark ? "scheme dark" : "scheme light");
  }));
  const auto tree = windows.tree(app->pid());
  ASSERT_TRUE(tree);
  expectMatchesFixture(RealWindows::dump(*tree), "recorder-overlay.a11y.txt");

  // Another program's window laid over the bar: found covering it, and the bar comes back on top.
  // A window mapped on a desktop with no window manager goes to the top of the stack; whether the
  // test sees it there before the bar's next check puts the bar back is chance, so what shows the
  // bar was covered is the bar's own account of the re-ordering.
  app->send("occlusions");
  ASSERT_EQ(app->readLine(), "occlusions 0");
  auto other = windows.openOtherWindow(first.x - 20, 0, first.width + 40, 80);
  bool back = false;
  for (int attempt = 0; attempt < 160 && !back; ++attempt) {
    back = windows.isAbove(bar, other->id());
    if (!back) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(back) << "raised above the covering window within the watchdog's rounds";
  app->send("occlusions");
  const std::string recovered = app->readLine().value_or("");
  EXPECT_TRUE(recovered.rfind("occlusions ", 0) == 0 && recovered != "occlusions 0") << recovered;
  EXPECT_TRUE(readState(*app).visible);
  other.reset();

  // A drag takes the bar away from the top; a double click puts it back.
  const int centreX = first.x + first.width / 2, centreY = first.y + first.height / 2;
  windows.desktop().x().drag(centreX, centreY, centreX + 100, centreY + 300);
  // The bar follows the pointer's moves one by one; a busy program reports the ones in between first.
  const BarState dragged = waitForState(*app, [&first](const BarState& state) {
    return !state.anchored && std::abs(state.y - 300) <= 30 && std::abs(state.x - (first.x + 100)) <= 30;
  });
  EXPECT_FALSE(dragged.anchored);
  EXPECT_NEAR(dragged.y, 300, 30);
  EXPECT_NEAR(dragged.x, first.x + 100, 30);
  // A person whose double click was not taken clicks twice again; so does the test, a few times at
  // most, since a loaded machine may let another program's events in between. Each time on the bar
  // where it rests: the reading above may be one of the drag's last moves, a step short of the end,
  // and a click there can miss the bar.
  BarState snapped;
  for (int attempt = 0; attempt < 3 && !(snapped.anchored && snapped.y == 0); ++attempt) {
    BarState last = dragged;
    const BarState resting = waitForState(*app, [&last](const BarState& state) {
      const bool still = state.x == last.x && state.y == last.y;
      last = state;
      return still;
    });
    windows.desktop().x().doubleClick(resting.x + resting.width / 2, resting.y + resting.height / 2);
    snapped = waitForState(*app, [](const BarState& state) { return state.anchored && state.y == 0; }, 60);
  }
  EXPECT_TRUE(snapped.anchored);
  EXPECT_EQ(snapped.y, 0);
  EXPECT_EQ(snapped.x, first.x);

  app->send("hide");
  const BarState hidden = waitForState(*app, [](const BarState& state) { return !state.visible; });
  EXPECT_FALSE(hidden.visible);
}

TEST(RecorderOverlayWindowTest, UnmappedByAnotherClientTheBarIsShownAgain) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_OVERLAY_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("show");
  const auto shown = windows.waitForWindows(app->pid());
  ASSERT_EQ(shown.size(), 1u);
  const auto bar = shown.front();
  ASSERT_TRUE(waitForState(*app, [](const BarState& state) { return state.visible; }).visible);
  ASSERT_TRUE(eventually([&] { return windows.isViewable(bar); }, 10s));

  // Another client unmaps it, as a window manager minimising it does, twice: the bar notices that
  // the display no longer shows it (Qt still counts it shown) and maps it again, each time.
  for (int round = 1; round <= 2; ++round) {
    windows.unmapAsOtherClient(bar);
    EXPECT_TRUE(eventually([&] { return windows.isViewable(bar); }, 10s)) << "round " << round;
    EXPECT_TRUE(readState(*app).visible) << "round " << round;
  }
  // On every workspace and above the others again, as at its first showing.
  const auto hints = windows.hints(bar);
  EXPECT_TRUE(hasName(hints.states, "ABOVE")) << ::testing::PrintToString(hints.states);
  EXPECT_EQ(hints.desktop, 0xFFFFFFFFu);
  app->send("quit");
}

TEST(RecorderOverlayWindowTest, TheNotchStripSaysThereIsNoneAcrossTheTopForItsSeconds) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_OVERLAY_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("notch 1");
  const auto shown = windows.waitForWindows(app->pid());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(windows.position(shown.front()), std::make_pair(0, 0));
  EXPECT_EQ(windows.size(shown.front()), std::make_pair(1920, 100));
  // Its hints once the window has them all.
  WindowHints hints;
  for (int attempt = 0; attempt < 100; ++attempt) {
    hints = windows.hints(shown.front());
    if (hasName(hints.states, "ABOVE") && hints.acceptsInput) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(hasName(hints.states, "ABOVE")) << ::testing::PrintToString(hints.states);
  EXPECT_EQ(hints.acceptsInput, false) << "never takes the keyboard";
  EXPECT_TRUE(windows.waitForElement(app->pid(), "label", "No notch reported by the screen"))
      << windows.dumpNow(app->pid());
  EXPECT_FALSE(windows.grab(shown.front()).isNull());
  EXPECT_FALSE(saveScreenshot(windows.grab(shown.front()), "NotchDebugOverlay", "no-notch", false).empty());

  // Gone by itself once its time is up.
  std::string state;
  for (int attempt = 0; attempt < 100 && state != "notch visible=0"; ++attempt) {
    app->send("notch-state");
    state = app->readLine().value_or("");
    if (state != "notch visible=0") std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(state, "notch visible=0");
}

}  // namespace
}  // namespace murmelvane::testing::ui
