// label: ui
// shares: desktop-windows
// The application's alert as a person meets it on a private X server: it comes up above the other
// windows, on every workspace, without being focused when mapped yet asking for the focus; its
// buttons read from the last to the first; Return, typed while another program had the keyboard,
// presses the first; closing it runs nothing; two stand apart; a long message makes it taller,
// never wider; in one without buttons Return does nothing, and its message is selected and copied
// with the mouse and the keyboard but not changed. Its accessibility tree is diffed against tests/fixtures/ui/non-modal-alert.a11y.txt;
// a screen reader hears its window as a dialog, active while it has the keyboard, is told of it as
// it comes (the window's activation, then the focus on its default button) and Space presses that
// button.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::testing::ui {
namespace {

using namespace std::chrono_literals;

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether `holds` comes true within patience(`quiet`), asked every 50 ms (each asking opens a
// connection to the X server).
bool within(const std::function<bool()>& holds, std::chrono::milliseconds quiet) {
  const auto deadline = std::chrono::steady_clock::now() + patience(quiet);
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The process's windows once there are `count` of them.
std::vector<std::uint32_t> windowsOnceThere(const RealWindows& windows, pid_t pid, std::size_t count) {
  std::vector<std::uint32_t> shown;
  within([&] { return (shown = windows.desktop().windowsOf(pid)).size() == count; }, 20s);
  return shown;
}

std::uint32_t titled(const RealWindows& windows, const std::vector<std::uint32_t>& shown, const std::string& title) {
  for (auto window : shown)
    if (windows.hints(window).title == title) return window;
  return 0;
}

bool waitForFocus(const RealWindows& windows, std::uint32_t window) {
  return within([&] { return windows.focusedWindow() == window; }, 5s);
}

void press(const RealWindows& windows, unsigned long key) {
  windows.desktop().x().key(key, true);
  windows.desktop().x().key(key, false);
}

void pressReturn(const RealWindows& windows) { press(windows, XK_Return); }

const std::string codexMessage =
    "The recording is running and the audio is being kept, but Murmelvane could not run the configured Codex "
    "recap model, so this session may be saved without a recap.\\n\\nCopy the repair prompt and paste it into "
    "ChatGPT or Codex, or stop the recording and start again once it is fixed.";

TEST(NonModalAlertWindowTest, AnAlertReadAndAnsweredWithReturnWhileAnotherProgramHadTheKeyboard) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  // Another program has the keyboard: the person is typing there.
  auto other = windows.launch(MURMELVANE_PASTE_TARGET_PATH, {});
  ASSERT_EQ(other->readLine(), "ready");
  const auto typing = windowsOnceThere(windows, other->pid(), 1);
  ASSERT_EQ(typing.size(), 1u);
  ASSERT_TRUE(waitForFocus(windows, typing.front()));

  auto app = windows.launch(MURMELVANE_ALERT_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("show Codex needs attention|" + codexMessage + "|Copy Repair Prompt,Keep Recording,Stop Recording");
  // show returns with the alert registered, before anyone answers it.
  ASSERT_EQ(app->readLine(), "returned 1");
  const auto shown = windowsOnceThere(windows, app->pid(), 1);
  ASSERT_EQ(shown.size(), 1u);
  const auto alert = shown.front();

  // A titled dialog above the others, on every workspace, not focused by being mapped (user time 0)
  // but accepting the keyboard.
  const auto hints = windows.hints(alert);
  EXPECT_TRUE(contains(hints.types, "DIALOG")) << ::testing::PrintToString(hints.types);
  EXPECT_TRUE(contains(hints.states, "ABOVE")) << ::testing::PrintToString(hints.states);
  EXPECT_EQ(hints.acceptsInput, true);
  EXPECT_EQ(hints.desktop, 0xFFFFFFFFu);
  EXPECT_EQ(hints.userTime, 0u);
  EXPECT_EQ(hints.title, "Codex needs attention");
  EXPECT_EQ(windows.size(alert).first, 440);

  auto scheme = [&](bool dark) {
    app->send(dark ? "dark" : "light");
    const auto line = app->readLine();
    EXPECT_EQ(line, dark ? "scheme dark" : "scheme light");
    return line == (dark ? "scheme dark" : "scheme light");
  };
  EXPECT_TRUE(windows.shoot(alert, "NonModalAlert", "codex", scheme));

  const std::string dump = windows.settledDump(app->pid());
  expectMatchesFixture(dump, "non-modal-alert.a11y.txt");
  // The buttons from left to right: the last of the list first, the default rightmost.
  const auto tree = windows.tree(app->pid());
  ASSERT_TRUE(tree);
  const auto stop = RealWindows::find(*tree, "push button", "Stop Recording");
  const auto keep = RealWindows::find(*tree, "push button", "Keep Recording");
  const auto copy = RealWindows::find(*tree, "push button", "Copy Repair Prompt");
  ASSERT_TRUE(stop && keep && copy) << dump;
  EXPECT_LT(stop->x, keep->x);
  EXPECT_LT(keep->x, copy->x);
  // A screen reader hears the window as a dialog (the bus's role), which it reads out when it
  // comes, not as a plain frame, and as the active one once it has the keyboard.
  constexpr int dialogRole = 16;
  ASSERT_EQ(tree->children.size(), 1u) << dump;
  EXPECT_EQ(windows.roleCode(tree->children.front()), dialogRole) << dump;

  // Return, with nothing clicked: the first button, and its action runs once the alert is gone.
  ASSERT_TRUE(waitForFocus(windows, alert)) << "the alert asked for the keyboard";
  EXPECT_TRUE(within(
      [&] {
        const auto now = windows.tree(app->pid());
        return now && !now->children.empty() && now->children.front().is(AccessibleState::active);
      },
      5s))
      << "the alert with the keyboard is not told active";
  pressReturn(windows);
  EXPECT_EQ(app->readLine(), "pressed Codex needs attention: Copy Repair Prompt open=0");
  EXPECT_TRUE(windows.windowGone(app->pid(), alert));
  app->send("count");
  EXPECT_EQ(app->readLine(), "open 0");
}

TEST(NonModalAlertWindowTest, AnAlertIsReadOutAsItComesWithItsDefaultButtonHoldingTheKeys) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  // A screen reader listens before the application starts, as on a desktop.
  RealWindows::EventListener listener(windows);
  ASSERT_TRUE(listener.isListening());
  auto app = windows.launch(MURMELVANE_ALERT_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  // The default button is the list's first, drawn rightmost, and last of the three for Tab.
  app->send("show Whisper model required|Transcription needs a downloaded Whisper model.|Record Only,Open "
            "Recording Settings,Cancel");
  ASSERT_EQ(app->readLine(), "returned 1");

  // The window is told active, by its title, and then the focus is on its default button, as a
  // stock dialog is heard.
  const auto activated = [](const RealWindows::AccessibleEvent& event) {
    return event.kind == "Activate" && event.text == "Whisper model required";
  };
  const auto heard = listener.waitFor(app->pid(), [&](const std::vector<RealWindows::AccessibleEvent>& events) {
    const auto activation = std::find_if(events.begin(), events.end(), activated);
    return activation != events.end() &&
           std::any_of(activation, events.end(), [](const auto& event) { return event.kind == "Focus"; });
  });
  ASSERT_TRUE(heard) << RealWindows::EventListener::describe(
      *listener.waitFor(app->pid(), [](const auto&) { return true; }, 0));
  const auto focused = windows.focused(app->pid());
  ASSERT_TRUE(focused) << windows.dumpNow(app->pid());
  EXPECT_EQ(focused->role, "push button");
  EXPECT_EQ(focused->name, "Record Only");
  const auto lastFocus = std::find_if(heard->rbegin(), heard->rend(), [](const auto& event) { return event.kind == "Focus"; });
  EXPECT_TRUE(lastFocus->concerns(*focused)) << RealWindows::EventListener::describe(*heard);

  // Space presses the button that has the keys.
  press(windows, XK_space);
  EXPECT_EQ(app->readLine(), "pressed Whisper model required: Record Only open=0");
}

TEST(NonModalAlertWindowTest, ClosingRunsNothingTwoStandApartAndALongMessageMakesItTaller) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_ALERT_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("show Short|One line.|OK,Cancel");
  ASSERT_EQ(app->readLine(), "returned 1");
  std::string longMessage;
  for (int line = 0; line < 12; ++line)
    longMessage += "This message goes on for a while so that it needs many lines to be read. ";
  app->send("show Long|" + longMessage + "|OK");
  ASSERT_EQ(app->readLine(), "returned 2");
  const auto shown = windowsOnceThere(windows, app->pid(), 2);
  ASSERT_EQ(shown.size(), 2u);
  const auto shortAlert = titled(windows, shown, "Short"), longAlert = titled(windows, shown, "Long");
  ASSERT_NE(shortAlert, 0u);
  ASSERT_NE(longAlert, 0u);
  EXPECT_EQ(windows.size(shortAlert).first, 440);
  EXPECT_EQ(windows.size(longAlert).first, 440);
  // The window takes its text's height once the text is laid out, which may follow its mapping.
  const auto tallerThanShort = [&] { return windows.size(longAlert).second > windows.size(shortAlert).second + 60; };
  within(tallerThanShort, 10s);
  EXPECT_GT(windows.size(longAlert).second, windows.size(shortAlert).second + 60);
  EXPECT_TRUE(windows.shoot(longAlert, "NonModalAlert", "long-message", [&](bool dark) {
    app->send(dark ? "dark" : "light");
    return app->readLine() == (dark ? "scheme dark" : "scheme light");
  }));

  // The window manager's close button, pressed once: the alert goes, no action runs, the other
  // stays. (A close that was lost came from the test's own connection hanging up before the X
  // server had read the request; closeAsWindowManager waits for the server now. A window that
  // stays reports its state and the program's threads.)
  windows.closeAsWindowManager(longAlert);
  EXPECT_TRUE(windows.windowGone(app->pid(), longAlert));
  app->send("count");
  EXPECT_EQ(app->readLine(), "open 1") << "closing ran nothing and kept the other registered";
  const auto left = windows.desktop().windowsOf(app->pid());
  EXPECT_NE(std::find(left.begin(), left.end(), shortAlert), left.end());

  // A click on the remaining alert's second button.
  ASSERT_TRUE(windows.click(app->pid(), "push button", "Cancel"));
  EXPECT_EQ(app->readLine(), "pressed Short: Cancel open=0");
}

TEST(NonModalAlertWindowTest, WithoutButtonsReturnDoesNothingAndItsMessageIsCopiedButNotChanged) {
  RealWindows windows;
  MURMELVANE_NEEDS_DESKTOP(windows.desktop());
  auto app = windows.launch(MURMELVANE_ALERT_WINDOW_PATH, {});
  ASSERT_EQ(app->readLine(), "ready");
  app->send("show Nothing to press|Selectable|");
  ASSERT_EQ(app->readLine(), "returned 1");
  const auto shown = windowsOnceThere(windows, app->pid(), 1);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(waitForFocus(windows, shown.front()));
  const auto tree = windows.tree(app->pid());
  ASSERT_TRUE(tree);
  EXPECT_EQ(RealWindows::dump(*tree).find("push button"), std::string::npos) << RealWindows::dump(*tree);
  const auto message = RealWindows::find(*tree, "label", "Selectable");
  ASSERT_TRUE(message) << RealWindows::dump(*tree);

  // A double click on the word selects it; Ctrl+C copies it.
  const auto copied = [&] {
    const int x = message->x + 12, y = message->y + message->height / 2;
    windows.desktop().x().click(x, y);
    windows.desktop().x().click(x, y);
    windows.desktop().x().key(XK_Control_L, true);
    press(windows, XK_c);
    windows.desktop().x().key(XK_Control_L, false);
    std::string clipboard = "clipboard ";
    for (int attempt = 0; attempt < 200 && clipboard == "clipboard "; ++attempt) {
      app->send("clipboard");
      clipboard = app->readLine().value_or("");
      if (clipboard == "clipboard ") std::this_thread::sleep_for(50ms);
    }
    return clipboard;
  };
  EXPECT_EQ(copied(), "clipboard Selectable");

  // Typing over the selection changes nothing, and Return has no button to press: the message
  // copied again (the keys are handled in order) is still the same, and the alert still open.
  app->send("clear");
  ASSERT_EQ(app->readLine(), "cleared");
  press(windows, XK_x);
  pressReturn(windows);
  EXPECT_EQ(copied(), "clipboard Selectable");
  app->send("count");
  EXPECT_EQ(app->readLine(), "open 1");

}

}  // namespace
}  // namespace murmelvane::testing::ui
