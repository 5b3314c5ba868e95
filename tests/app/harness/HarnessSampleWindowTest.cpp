// label: ui
// shares: desktop-windows
// The third layer of the UI tests, on the harness's own sample: a real window of a real process on
// a private X server, read and clicked as a person would. Its window hints, its accessibility tree
// (diffed against tests/fixtures/ui/harness-sample.a11y.txt), a click through XTest that reaches
// the model, and screenshots light and dark. A test of a new surface starts as a copy of this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "support/ui/RealWindows.h"

namespace murmelvane::testing::ui {
namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(HarnessSampleWindowTest, APanelReadAndClickedAsAPersonWould) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_HARNESS_SAMPLE_WINDOW_PATH, {"--panel"});
  ASSERT_TRUE(app->isRunning());
  ASSERT_EQ(app->readLine(), "ready");
  const auto shown = windows.waitForWindows(app->pid());
  ASSERT_EQ(shown.size(), 1u);
  const auto window = shown.front();

  // A floating panel: a utility window above the others that never takes the keyboard.
  const auto hints = windows.hints(window);
  EXPECT_TRUE(contains(hints.types, "UTILITY")) << ::testing::PrintToString(hints.types);
  EXPECT_TRUE(contains(hints.states, "ABOVE")) << ::testing::PrintToString(hints.states);
  EXPECT_EQ(hints.acceptsInput, false);
  EXPECT_EQ(hints.decorated, false);
  EXPECT_EQ(hints.title, "Harness sample");

  expectMatchesFixture(windows.settledDump(app->pid()), "harness-sample.a11y.txt");
  auto scheme = [&](bool dark) {
    app->send(dark ? "dark" : "light");
    return app->readLine() == (dark ? "scheme dark" : "scheme light");
  };
  EXPECT_TRUE(windows.shoot(window, "HarnessSampleWindow", "new", scheme));

  // The button, found by its role and name, clicked at its centre: the press reaches the model,
  // and the title a person reads changes with it.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Press"));
  EXPECT_EQ(app->readLine(), "count 1");
  EXPECT_TRUE(windows.waitForElement(app->pid(), "label", "Pressed once")) << windows.dumpNow(app->pid());
  EXPECT_TRUE(windows.shoot(window, "HarnessSampleWindow", "pressed", scheme));
}

}  // namespace
}  // namespace murmelvane::testing::ui
