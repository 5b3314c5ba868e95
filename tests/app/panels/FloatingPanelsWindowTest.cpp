// label: ui
// shares: desktop-windows
// The alarm panel, the meeting alert and the dictation strip on a private X server, as a person
// meets them: an alarm raised through the alarm engine brings the panel up at the top right; it
// asks for the keyboard, a screen reader hears it come with its "OK" holding the keys, Return
// acknowledges it and Escape puts the next one away; a calendar meeting with a link
// starting in 100 s brings the alert up at the top, not taking keys, until it is answered or its
// time runs out; the dictation's states show the strip at the top and hide it again. Their
// accessibility trees are read, and screenshots kept.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>

#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::testing::ui {
namespace {

using namespace std::chrono_literals;

// The accessibility tree as text beside the screenshots (the alarm panel's shows clock times, so it
// is looked at, not compared).
void writeArtifact(const std::string& name, const std::string& text) {
  std::ofstream(artifactsDirectory() / name) << text;
}

struct PanelState {
  bool visible = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::string rest;
};

PanelState readPanel(LineProcess& app, const std::string& which) {
  app.send(which + "-state");
  const std::string line = app.readLine().value_or("");
  std::smatch match;
  PanelState state;
  if (std::regex_search(line, match, std::regex(R"(visible=(\d).*frame=(-?\d+),(-?\d+) (\d+)x(\d+))"))) {
    state.visible = match[1] == "1";
    state.x = std::stoi(match[2]);
    state.y = std::stoi(match[3]);
    state.width = std::stoi(match[4]);
    state.height = std::stoi(match[5]);
  }
  state.rest = line;
  return state;
}

// The panel's state once `done` holds, or the last one read when it did not within what a quiet
// machine needs (stretched on a busy one).
template <typename Done>
PanelState waitForPanel(LineProcess& app, const std::string& which, Done done,
                        std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
  PanelState state;
  eventually([&] { return done(state = readPanel(app, which)); }, quiet);
  return state;
}

std::function<bool(bool)> scheme(LineProcess& app, const std::string& which) {
  return [&app, which](bool dark) {
    app.send((dark ? "dark " : "light ") + which);
    return app.readLine() == (dark ? "scheme dark" : "scheme light");
  };
}

TEST(FloatingPanelsWindowTest, AnAlarmBringsThePanelUpAtTheTopRightReadOutWithTheKeyboard) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  // A screen reader listens from the start.
  RealWindows::EventListener listener(windows);
  ASSERT_TRUE(listener.isListening());
  auto app = windows.launch(MURMELVANE_FLOATING_PANELS_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("alarm previousRecordingInterrupted critical The last recording ended when Murmelvane quit.");
  const PanelState shown = waitForPanel(*app, "alarm", [](const PanelState& state) { return state.visible; });
  ASSERT_TRUE(shown.visible) << shown.rest;
  EXPECT_EQ(shown.width, 380);
  EXPECT_GE(shown.height, 60);
  EXPECT_EQ(shown.x, 1920 - 380 - 12) << "12 in from the right";
  EXPECT_EQ(shown.y, 12) << "12 in from the top";
  const auto panel = windows.waitForWindows(app->pid());
  ASSERT_EQ(panel.size(), 1u);
  const auto hints = windows.hints(panel.front());
  EXPECT_EQ(hints.acceptsInput, true) << "Return presses its OK";
  EXPECT_EQ(hints.userTime, 0u) << "not focused by being mapped";
  EXPECT_EQ(hints.desktop, 0xFFFFFFFFu);

  const auto tree = windows.waitForElement(app->pid(), "heading", "The last recording was cut", 30000);
  ASSERT_TRUE(tree) << windows.dumpNow(app->pid());
  const std::string dump = RealWindows::dump(*tree);
  EXPECT_TRUE(RealWindows::find(*tree, "heading", "The last recording was cut")) << dump;
  EXPECT_TRUE(RealWindows::find(*tree, "push button", "OK")) << dump;
  writeArtifact("AlarmPanel.a11y.txt", dump);
  EXPECT_TRUE(windows.shoot(panel.front(), "AlarmPanelWindow", "interrupted", scheme(*app, "alarm")));

  // It asks for the keyboard once on screen, and a screen reader hears it come: the panel, by its
  // name, then its "OK", which holds the keys. Return acknowledges, and the interruption, only a
  // record of what happened, leaves: the panel goes.
  EXPECT_TRUE(eventually([&] { return windows.focusedWindow() == panel.front(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(listener.waitFor(app->pid(), [](const std::vector<RealWindows::AccessibleEvent>& events) {
    const auto activation = std::find_if(events.begin(), events.end(), [](const auto& event) {
      return event.kind == "Activate" && event.text == "Recording alarms";
    });
    return activation != events.end() &&
           std::any_of(activation, events.end(), [](const auto& event) { return event.kind == "Focus"; });
  })) << RealWindows::EventListener::describe(*listener.waitFor(app->pid(), [](const auto&) { return true; }, 0));
  const auto focused = windows.focused(app->pid());
  ASSERT_TRUE(focused) << windows.dumpNow(app->pid());
  EXPECT_EQ(focused->role, "push button");
  EXPECT_EQ(focused->name, "OK");
  windows.desktop().x().key(XK_Return, true);
  windows.desktop().x().key(XK_Return, false);
  const PanelState gone = waitForPanel(*app, "alarm", [](const PanelState& state) { return !state.visible; });
  EXPECT_FALSE(gone.visible) << gone.rest;
  EXPECT_NE(gone.rest.find("alarms=0"), std::string::npos) << gone.rest;

  // The next alarm brings it back with the keyboard again; Escape puts it away as its OK does.
  app->send("alarm previousRecordingInterrupted critical The recording before that one was cut too.");
  ASSERT_TRUE(waitForPanel(*app, "alarm", [](const PanelState& state) { return state.visible; }).visible);
  EXPECT_TRUE(eventually([&] { return windows.focusedWindow() == panel.front(); }, std::chrono::seconds(5)));
  windows.desktop().x().key(XK_Escape, true);
  windows.desktop().x().key(XK_Escape, false);
  const PanelState escaped = waitForPanel(*app, "alarm", [](const PanelState& state) { return !state.visible; });
  EXPECT_FALSE(escaped.visible) << escaped.rest;
  EXPECT_NE(escaped.rest.find("alarms=0"), std::string::npos) << escaped.rest;
  app->send("quit");
}

TEST(FloatingPanelsWindowTest, ACalendarMeetingAboutToStartBringsTheAlertUpUntilItsTimeRunsOut) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_FLOATING_PANELS_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  // Read and photographed under the longest timeout a person can choose, so that a busy machine's
  // slow reading never races the alert's own end; the short one is checked on its own below.
  app->send("timeout 300");
  app->send("meeting 100 Weekly sync");
  const PanelState shown = waitForPanel(*app, "meeting", [](const PanelState& state) { return state.visible; });
  ASSERT_TRUE(shown.visible) << shown.rest;
  EXPECT_EQ(shown.y, 0) << "hung from the top edge";
  EXPECT_LE(std::abs(shown.x - (1920 - shown.width) / 2), 1) << "centred";
  EXPECT_GE(shown.width, 620);
  const auto alert = windows.waitForWindows(app->pid());
  ASSERT_EQ(alert.size(), 1u);
  const auto hints = windows.hints(alert.front());
  EXPECT_EQ(hints.acceptsInput, false) << "it takes no keys";
  EXPECT_EQ(hints.userTime, 0u);

  const auto tree = windows.waitForElement(app->pid(), "push button", "Later", 30000);
  ASSERT_TRUE(tree) << windows.dumpNow(app->pid());
  const std::string dump = RealWindows::dump(*tree);
  EXPECT_TRUE(RealWindows::find(*tree, "label", "Weekly sync")) << dump;
  EXPECT_TRUE(RealWindows::find(*tree, "label", "Meeting starting")) << dump;
  EXPECT_TRUE(RealWindows::find(*tree, "push button", "Join")) << dump;
  EXPECT_TRUE(RealWindows::find(*tree, "push button", "Later")) << dump;
  writeArtifact("MeetingAlert.a11y.txt", dump);
  EXPECT_TRUE(windows.shoot(alert.front(), "MeetingAlertWindow", "starting", scheme(*app, "meeting")));

  // A call answered with Join: the bar closes and the answer is handed on.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Join"));
  const PanelState joined = waitForPanel(*app, "meeting", [](const PanelState& state) { return !state.visible; });
  EXPECT_FALSE(joined.visible);
  EXPECT_NE(joined.rest.find("answers=join"), std::string::npos) << joined.rest;

  // Nobody answers the next one: it goes after its 5 s (counted while it could be seen), answered
  // by nobody.
  app->send("timeout 5");
  app->send("meeting 30 Design review");
  ASSERT_TRUE(waitForPanel(*app, "meeting", [](const PanelState& state) { return state.visible; }).visible);
  const PanelState gone =
      waitForPanel(*app, "meeting", [](const PanelState& state) { return !state.visible; }, std::chrono::seconds(20));
  EXPECT_FALSE(gone.visible) << gone.rest;
  const auto answersOf = [](const PanelState& state) { return state.rest.substr(state.rest.find("answers=")); };
  EXPECT_EQ(answersOf(gone), answersOf(joined)) << "the alert that timed out answered nothing";
  app->send("quit");
}

TEST(FloatingPanelsWindowTest, DictatingShowsTheStripAtTheTopAndItsEndHidesIt) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_FLOATING_PANELS_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("dictation recording");
  const PanelState shown = waitForPanel(*app, "dictation", [](const PanelState& state) { return state.visible; });
  ASSERT_TRUE(shown.visible) << shown.rest;
  EXPECT_EQ(shown.y, 0);
  EXPECT_GE(shown.width, 420);
  EXPECT_LE(std::abs(shown.x - (1920 - shown.width) / 2), 1);
  const auto strip = windows.waitForWindows(app->pid());
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_EQ(windows.hints(strip.front()).acceptsInput, false);
  const auto tree = windows.waitForElement(app->pid(), "push button", "Done", 30000);
  ASSERT_TRUE(tree) << windows.dumpNow(app->pid());
  const std::string dump = RealWindows::dump(*tree);
  EXPECT_TRUE(RealWindows::find(*tree, "push button", "Done")) << dump;
  writeArtifact("DictationOverlay.a11y.txt", dump);
  EXPECT_TRUE(windows.shoot(strip.front(), "DictationOverlayWindow", "recording", scheme(*app, "dictation")));

  app->send("dictation transcribing");
  EXPECT_TRUE(readPanel(*app, "dictation").visible);
  EXPECT_TRUE(windows.shoot(strip.front(), "DictationOverlayWindow", "transcribing", scheme(*app, "dictation")));
  app->send("dictation idle");
  const PanelState gone = waitForPanel(*app, "dictation", [](const PanelState& state) { return !state.visible; });
  EXPECT_FALSE(gone.visible) << gone.rest;
  app->send("quit");
}

}  // namespace
}  // namespace murmelvane::testing::ui
