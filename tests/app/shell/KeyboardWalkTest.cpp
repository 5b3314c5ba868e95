// label: ui
// shares: desktop-windows
// The windows used as a person uses them who has no pointer: on a private desktop with a tray
// host, the keyboard's Tab, Shift+Tab, arrows, Space, Return and Escape through XTest, and what
// has the focus read over the accessibility bus as a screen reader reads it. The session
// transcribes locally (the recorder column shows the Whisper language, the Recording page the
// Whisper models) and holds a meeting with a transcript and no recap. From the main window's
// first Tab the recorder column, the sidebar's row of the shown page, and every page: the sidebar's
// arrows go from page to page, and Tab reaches each page's controls in order, each showing inside
// the window as it is reached (the page scrolls), and comes back round to the recorder column,
// never trapped; the order of every page is diffed against tests/fixtures/ui/keyboard-walk.txt.
// Shift+Tab walks every page the other way, in a session of its own, and its order read backwards
// is diffed against the same fixture: the two orders are mirror images.
// Then each safe control pressed through the accessibility bus's action rather than a click, and
// what it did checked: a sidebar row shows its page, a provider tile is chosen, a switch flips and
// back, a tab is chosen, the microphone menu opens, closes on Escape and chooses with the arrows
// and Return, the setup sheet of an agent that is not installed comes and Escape closes it, the welcome tour
// opens from the Setup page and its Next and Done (where it is drawn) take it to its end; and the
// update check's alert, answered once with Escape and once with Tab and Space. Then each sheet and
// alert opened from the keyboard (an agent's setup sheet, the update check's answer, the Recaps
// page's Trash confirmation, from the list and from its menus, its people sheet, and the rename
// sheet from its "More recap actions" menu) gives the keys back to what opened it. Pictures of the
// focus light and dark.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/TrayHost.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "murmelvane/Version.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::findNode;
using testing::TrayMenuNode;
using testing::ui::AccessibleNode;
using testing::ui::AccessibleState;
using testing::ui::RealWindows;

// The recorder column and the narrowest sidebar: a page's column starts right of them.
constexpr int walkPageColumnLeft = 214 + 150;
const std::vector<std::string> walkPages = {"AI",          "Recording", "Dictation", "Recaps",
                                            "Storage",     "Calendar",  "Cloud Sync", "Automations",
                                            "Tray",        "Setup",     "Permissions", "Advanced"};
// The recorder column's stops in Tab's order (Mute and Pause wait for a recording): the Whisper
// language is one stop, at its chosen segment.
const std::vector<std::pair<std::string, std::string>> columnStops = {{"push button", "Record"},
                                                                      {"button menu", "Microphone input"},
                                                                      {"radio button", "Auto"},
                                                                      {"push button", "Open data folder"}};

std::string spoken(const AccessibleNode& node) { return node.role + " \"" + node.name + "\""; }
std::string spoken(const std::optional<AccessibleNode>& node) { return node ? spoken(*node) : "(nothing)"; }

bool isElement(const std::optional<AccessibleNode>& node, const std::string& role, const std::string& name) {
  return node && node->role == role && node->name == name;
}

std::function<bool(const AccessibleNode&)> element(const std::string& role, const std::string& name) {
  return [role, name](const AccessibleNode& node) { return node.role == role && node.name == name; };
}

class KeyboardWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(windows_.isRunning(), "Xvfb with an accessibility bus");
    // The update host lists this very build.
    updates_.on("HEAD", "/appcast.xml", testing::FakeResponse::text(200, ""));
    updates_.on("GET", "/appcast.xml",
                testing::FakeResponse::text(
                    200,
                    std::string("<rss xmlns:rel=\"http://example.invalid/releases\"><channel><item>"
                                "<title>Murmelvane</title><rel:version>") +
                        build::buildNumber + "</rel:version><rel:shortVersionString>" + build::version +
                        "</rel:shortVersionString></item></channel></rss>",
                    "application/rss+xml"));
    testing::MainWindowDesktop::Options options;
    options.environment = {std::string(MeetTalkingClassConfig::baseURLVariable) + "=" + updates_.baseURL()};
    // A local transcript: the Whisper models and language are shown, none downloaded. The voice
    // diarization's parameters stay as they are (a local mode installs them at launch), so that
    // the Advanced page offers what it offers whenever the walk reaches it.
    options.preferences = {{"processing_mode", "whisper"}, {PreferenceKeys::voiceDiarizationUserRemoved, true}};
    desktop_ = std::make_unique<testing::MainWindowDesktop>(windows_, home_, options);
  }

  // A meeting with a transcript and no recap, for the Recaps page's whole detail.
  void writeTranscriptOnlyMeeting() const {
    const auto meeting = desktop_->dataDirectory() / "2025/03/03/09-00 - Kickoff";
    testing::writeFile(meeting / "transcript.md", "Transcript of the kickoff\n");
    testing::writeFile(meeting / "metadata.json", R"({"recordedAt": "2025-03-03T09:00:00Z", "durationSeconds": 900})");
  }

  pid_t pid() const { return desktop_->pid(); }
  std::string dump() const {
    const auto tree = windows_.tree(pid());
    return tree ? RealWindows::dump(*tree) : std::string("(no tree)");
  }
  // The element with this role and name once it shows.
  std::optional<AccessibleNode> await(const std::string& role, const std::string& name) const {
    const auto tree = desktop_->waitForTree(
        [&](const AccessibleNode& root) { return findNode(root, element(role, name)).has_value(); }, 30000);
    return tree ? findNode(*tree, element(role, name)) : std::nullopt;
  }
  // Whether the element has left the screen: no longer in the tree, or no longer showing.
  bool gone(const std::string& role, const std::string& name) const {
    return desktop_
        ->waitForTree(
            [&](const AccessibleNode& root) {
              const auto found = findNode(root, element(role, name));
              return !found || !found->showing;
            },
            30000)
        .has_value();
  }
  // Presses the element's action as a screen reader does, once it shows.
  bool act(const std::string& role, const std::string& name, const std::string& action = "Press") const {
    const auto found = await(role, name);
    return found && windows_.doAction(*found, action);
  }
  bool holds(const std::string& role, const std::string& name, AccessibleState state, bool wanted) const {
    return desktop_
        ->waitForTree(
            [&](const AccessibleNode& root) {
              const auto found = findNode(root, element(role, name));
              return found && found->is(state) == wanted;
            },
            30000)
        .has_value();
  }
  // Checks for updates from the tray, as a person does; the window of its answer once its button
  // shows, else 0.
  std::uint32_t askForUpdates() const {
    // The launch's own check, silent, must have ended first: a check asked for while it runs is
    // answered "Update Check Already Running", which a busy machine can make it meet.
    const auto updatesLog = home_.path() / ".local/state/Murmelvane/updates.log";
    if (!testing::eventually(
            [&] { return testing::readFile(updatesLog).find("Update cycle finished (check=1)") != std::string::npos; },
            60s)) {
      ADD_FAILURE() << "the launch's update check did not end";
      return 0;
    }
    const auto menu = desktop_->tray().layout();
    const auto item = menu ? menu->find("Check for Updates…") : nullptr;
    if (item == nullptr) return 0;
    desktop_->tray().click(item->id);
    const std::uint32_t alert = windows_.windowTitled(pid(), "Murmelvane is up to date");
    return alert != 0 && await("push button", "OK") ? alert : 0;
  }
  // From nothing, Tab reaches the recorder column, then the sidebar at the shown page (AI): that
  // row, once each stop was the expected one (a picture of Record focused with `shoot`).
  std::optional<AccessibleNode> tabToTheFirstPagesRow(RealWindows::FocusFollower& follow, bool shoot) const {
    windows_.press(XK_Tab);
    auto at = follow.focused();
    if (!isElement(at, "push button", "Record")) {
      ADD_FAILURE() << "the first Tab reached " << spoken(at) << "\n" << dump();
      return std::nullopt;
    }
    if (shoot) {
      EXPECT_TRUE(desktop_->shoot("KeyboardWalk", "record focused"));
    }
    for (std::size_t stop = 1; stop <= columnStops.size(); ++stop) {
      const auto& [role, name] =
          stop < columnStops.size() ? columnStops[stop] : std::pair<std::string, std::string>{"list item", "AI"};
      at = follow.afterKey(*at, XK_Tab);
      if (!isElement(at, role, name)) {
        ADD_FAILURE() << "Tab reached " << spoken(at) << ", not " << name;
        return std::nullopt;
      }
    }
    return at;
  }
  // Whether the element lies whole inside the main window, as drawn.
  bool insideWindow(const AccessibleNode& node) const {
    const auto [width, height] = windows_.size(desktop_->window());
    return node.width > 0 && node.height > 0 && node.windowX >= 0 && node.windowY >= 0 &&
           node.windowX + node.width <= width && node.windowY + node.height <= height;
  }

  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  testing::TemporaryHome home_;
  // No agent on PATH: the one chosen is found missing and offers its setup.
  testing::ScriptsOnPath path_{true};
  testing::FakeHttpServer updates_;
  std::unique_ptr<testing::MainWindowDesktop> desktop_;
};

TEST_F(KeyboardWalkTest, EveryPageIsReachedFromTheKeyboardAndThroughTheAccessibilityBus) {
  writeTranscriptOnlyMeeting();
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", walkPageColumnLeft)) << dump();
  RealWindows::FocusFollower follow(windows_, pid());
  auto at = tabToTheFirstPagesRow(follow, true);
  ASSERT_TRUE(at);
  EXPECT_TRUE(desktop_->shoot("KeyboardWalk", "sidebar focused"));
  at = follow.afterKey(*at, XK_Tab, {XK_Shift_L});
  EXPECT_TRUE(isElement(at, "push button", "Open data folder")) << "Shift+Tab went to " << spoken(at);
  at = follow.afterKey(*at, XK_Tab);
  ASSERT_TRUE(isElement(at, "list item", "AI")) << spoken(at);

  // Each page: Tab through it and round to the sidebar's row again, then Down to the next page.
  std::ostringstream order;
  // The picture of a focused control on a page: the Setup page's first, where Tab first lands on it.
  bool setupShot = false;
  for (std::size_t index = 0; index < walkPages.size(); ++index) {
    const std::string& page = walkPages[index];
    SCOPED_TRACE(page);
    ASSERT_TRUE(isElement(at, "list item", page)) << spoken(at);
    EXPECT_TRUE(at->is(AccessibleState::selected)) << "the focused row is the selected one";
    ASSERT_TRUE(windows_.showsHeading(pid(), page, walkPageColumnLeft)) << dump();
    order << page << "\n";
    bool round = false;
    for (int step = 0; step < 80 && !round; ++step) {
      const auto next = follow.afterKey(*at, XK_Tab);
      ASSERT_TRUE(next) << "after " << spoken(at) << " Tab left no element with the focus";
      at = next;
      if (isElement(at, "push button", "Record")) {
        round = true;
        break;
      }
      EXPECT_TRUE(at->is(AccessibleState::focusable)) << spoken(at);
      EXPECT_TRUE(insideWindow(*at)) << spoken(at) << " was reached outside the window, at " << at->windowX << ","
                                     << at->windowY << " " << at->width << "x" << at->height;
      order << "  " << spoken(*at) << "\n";
      if (page == "Setup" && !setupShot) {
        EXPECT_TRUE(desktop_->shoot("KeyboardWalk", "setup page control focused"));
        setupShot = true;
      }
    }
    EXPECT_TRUE(round) << "Tab never came back round to the recorder column: the focus is held on the page";
    // A choice box is read by its own name and value: no nameless text field inside it.
    if (const auto tree = windows_.tree(pid())) {
      std::vector<std::string> nameless;
      const std::function<void(const AccessibleNode&)> visit = [&](const AccessibleNode& node) {
        for (const auto& child : node.children) {
          if (node.role == "combo box" && child.name.empty()) nameless.push_back(node.name + " holds " + child.role);
          visit(child);
        }
      };
      visit(*tree);
      EXPECT_TRUE(nameless.empty()) << ::testing::PrintToString(nameless);
    }
    for (std::size_t stop = 1; stop < columnStops.size(); ++stop) {
      at = follow.afterKey(*at, XK_Tab);
      ASSERT_TRUE(isElement(at, columnStops[stop].first, columnStops[stop].second)) << spoken(at);
    }
    at = follow.afterKey(*at, XK_Tab);
    ASSERT_TRUE(isElement(at, "list item", page)) << "back round, Tab stops at the shown page's row: " << spoken(at);
    if (index + 1 < walkPages.size()) at = follow.afterKey(*at, XK_Down);
  }
  testing::ui::expectMatchesFixture(order.str(), "keyboard-walk.txt");

  // The arrows stop at the last row; Home and End go to either end.
  windows_.press(XK_Down);
  at = follow.focused();
  EXPECT_TRUE(isElement(at, "list item", "Advanced")) << spoken(at);
  at = follow.afterKey(*at, XK_Home);
  EXPECT_TRUE(isElement(at, "list item", "AI")) << spoken(at);
  EXPECT_TRUE(windows_.showsHeading(pid(), "AI", walkPageColumnLeft));
  at = follow.afterKey(*at, XK_End);
  EXPECT_TRUE(isElement(at, "list item", "Advanced")) << spoken(at);

  // A screen reader's Press on each row of the sidebar shows its page.
  for (const std::string& page : walkPages) {
    EXPECT_TRUE(act("list item", page)) << page;
    EXPECT_TRUE(windows_.showsHeading(pid(), page, walkPageColumnLeft)) << page << " did not show after Press";
  }

}

// Shift+Tab is Tab backwards: from each page's row of the sidebar it goes back through the recorder
// column, then from the page's last control to its first and to the row again. The page's order,
// read backwards, is the forward walk's (its fixture). In a session of its own: both walks in one
// test would be the suite's longest by far.
TEST_F(KeyboardWalkTest, ShiftTabWalksEveryPageInTheMirrorOrder) {
  writeTranscriptOnlyMeeting();
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", walkPageColumnLeft)) << dump();
  RealWindows::FocusFollower follow(windows_, pid());
  auto at = tabToTheFirstPagesRow(follow, false);
  ASSERT_TRUE(at);

  std::ostringstream order;
  for (std::size_t index = 0; index < walkPages.size(); ++index) {
    const std::string& page = walkPages[index];
    SCOPED_TRACE(page);
    ASSERT_TRUE(isElement(at, "list item", page)) << spoken(at);
    ASSERT_TRUE(windows_.showsHeading(pid(), page, walkPageColumnLeft)) << dump();
    for (auto stop = columnStops.rbegin(); stop != columnStops.rend(); ++stop) {
      at = follow.afterKey(*at, XK_Tab, {XK_Shift_L});
      ASSERT_TRUE(isElement(at, stop->first, stop->second)) << "Shift+Tab reached " << spoken(at) << ", not "
                                                            << stop->second;
    }
    std::vector<std::string> backwards;
    bool round = false;
    for (int step = 0; step < 80 && !round; ++step) {
      const auto next = follow.afterKey(*at, XK_Tab, {XK_Shift_L});
      ASSERT_TRUE(next) << "after " << spoken(at) << " Shift+Tab left no element with the focus";
      at = next;
      round = isElement(at, "list item", page);
      if (!round) {
        EXPECT_TRUE(insideWindow(*at)) << spoken(at) << " was reached outside the window";
        backwards.push_back(spoken(*at));
      }
    }
    EXPECT_TRUE(round) << "Shift+Tab never came back to the page's row: the focus is held on the page";
    order << page << "\n";
    for (auto stop = backwards.rbegin(); stop != backwards.rend(); ++stop) order << "  " << *stop << "\n";
    if (index + 1 < walkPages.size()) at = follow.afterKey(*at, XK_Down);
  }
  testing::ui::expectMatchesFixture(order.str(), "keyboard-walk.txt");
}

// The pages' own controls, the menus, the tour and the alerts, in a session of their own: with the
// walk above in one test it was the suite's longest by far.
TEST_F(KeyboardWalkTest, EveryControlActsFromTheKeyboardAndThroughTheAccessibilityBus) {
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", walkPageColumnLeft)) << dump();
  RealWindows::FocusFollower follow(windows_, pid());

  // The AI page: Press chooses a provider tile; it says so, and the one chosen before no longer.
  ASSERT_TRUE(act("list item", "AI"));
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", walkPageColumnLeft));
  const auto tree = windows_.tree(pid());
  ASSERT_TRUE(tree);
  std::string chosenBefore;
  for (const std::string tile : {"Codex", "Claude Code", "Antigravity", "Gemini", "OpenAI"}) {
    const auto found = RealWindows::find(*tree, "push button", tile);
    ASSERT_TRUE(found) << tile << "\n" << dump();
    if (found->is(AccessibleState::checked)) chosenBefore = tile;
  }
  ASSERT_FALSE(chosenBefore.empty()) << "no provider tile says it is chosen\n" << dump();
  const std::string other = chosenBefore == "Codex" ? "Claude Code" : "Codex";
  ASSERT_TRUE(act("push button", other));
  EXPECT_TRUE(holds("push button", other, AccessibleState::checked, true)) << dump();
  EXPECT_TRUE(holds("push button", chosenBefore, AccessibleState::checked, false)) << dump();
  // The agent is not installed: its setup sheet comes up, and Escape closes it.
  const auto sheet = desktop_->waitForTree([](const AccessibleNode& root) {
    return findNode(root, [](const AccessibleNode& node) { return node.role == "dialog"; }).has_value();
  });
  ASSERT_TRUE(sheet) << "no sheet\n" << dump();
  windows_.press(XK_Escape);
  EXPECT_TRUE(desktop_->waitForTree([](const AccessibleNode& root) {
    return !findNode(root, [](const AccessibleNode& node) { return node.role == "dialog"; }).has_value();
  })) << "Escape left the sheet open\n" << dump();
  ASSERT_TRUE(act("push button", chosenBefore));
  EXPECT_TRUE(holds("push button", chosenBefore, AccessibleState::checked, true));

  // The Recording page: a mode tab is chosen by Press and says so.
  ASSERT_TRUE(act("list item", "Recording"));
  ASSERT_TRUE(windows_.showsHeading(pid(), "Recording", walkPageColumnLeft));
  ASSERT_TRUE(act("page tab", "Local Transcript")) << dump();
  EXPECT_TRUE(holds("page tab", "Local Transcript", AccessibleState::checked, true)) << dump();
  ASSERT_TRUE(act("page tab", "Record Only")) << dump();
  EXPECT_TRUE(holds("page tab", "Record Only", AccessibleState::checked, true)) << dump();
  EXPECT_TRUE(holds("page tab", "Local Transcript", AccessibleState::checked, false)) << dump();

  // The Storage page: a switch flips with Toggle, and back.
  ASSERT_TRUE(act("list item", "Storage"));
  ASSERT_TRUE(windows_.showsHeading(pid(), "Storage", walkPageColumnLeft));
  const auto keepAudio = await("check box", "Keep audio");
  ASSERT_TRUE(keepAudio) << dump();
  const bool wasOn = keepAudio->is(AccessibleState::checked);
  ASSERT_TRUE(windows_.doAction(*keepAudio, "Toggle"));
  EXPECT_TRUE(holds("check box", "Keep audio", AccessibleState::checked, !wasOn)) << dump();
  ASSERT_TRUE(act("check box", "Keep audio", "Toggle"));
  EXPECT_TRUE(holds("check box", "Keep audio", AccessibleState::checked, wasOn)) << dump();

  // The recorder column's microphone menu opens on Press, and Escape closes it.
  ASSERT_TRUE(act("button menu", "Microphone input"));
  EXPECT_TRUE(await("menu item", "System Default")) << "the menu did not open\n" << dump();
  windows_.press(XK_Escape);
  EXPECT_TRUE(gone("menu item", "System Default")) << "Escape left the menu open\n" << dump();
  // Opened again, its entries take the keys: Down moves, Return chooses and closes it.
  ASSERT_TRUE(act("button menu", "Microphone input"));
  EXPECT_TRUE(await("menu item", "System Default")) << "the menu did not open again\n" << dump();
  windows_.press(XK_Down);
  windows_.press(XK_Return);
  EXPECT_TRUE(gone("menu item", "System Default")) << "Return left the menu open\n" << dump();

  // The welcome tour from the Setup page: Press on its button, on Next through its steps, and on
  // Done, which is drawn where it is pressed.
  ASSERT_TRUE(act("list item", "Setup"));
  ASSERT_TRUE(windows_.showsHeading(pid(), "Setup", walkPageColumnLeft));
  ASSERT_TRUE(act("push button", "Welcome tour")) << dump();
  const std::uint32_t welcome = windows_.windowTitled(pid(), "Welcome to Murmelvane");
  ASSERT_NE(welcome, 0u) << "the tour did not open\n" << dump();
  for (int step = 1; step < 6; ++step) {
    ASSERT_TRUE(await("label", "Step " + std::to_string(step) + " of 6")) << dump();
    ASSERT_TRUE(act("push button", "Next")) << "step " << step;
  }
  ASSERT_TRUE(await("label", "Step 6 of 6")) << dump();
  const auto done = await("push button", "Done");
  ASSERT_TRUE(done);
  const auto [welcomeWidth, welcomeHeight] = windows_.size(welcome);
  EXPECT_TRUE(done->width > 0 && done->height > 0 && done->windowX + done->width <= welcomeWidth &&
              done->windowY + done->height <= welcomeHeight)
      << "Done at " << done->windowX << "," << done->windowY << " " << done->width << "x" << done->height;
  EXPECT_TRUE(windows_.shoot(welcome, "KeyboardWalk", "welcome last step", [this](bool dark) {
    return desktop_->announceScheme(dark) && desktop_->pageBackgroundIs(QColor(dark ? "#08080A" : "#F2F2F4"));
  }));
  ASSERT_TRUE(windows_.doAction(*done, "Press"));
  EXPECT_TRUE(windows_.windowGone(pid(), welcome)) << "Done left the tour open";

  // The update check's answer: Escape closes it as its close button does; asked again, Tab and
  // Space press its button.
  for (const bool withEscape : {true, false}) {
    const std::uint32_t alert = askForUpdates();
    ASSERT_NE(alert, 0u) << "no answer to the check\n" << dump();
    if (withEscape) {
      windows_.press(XK_Escape);
    } else {
      windows_.press(XK_Tab);
      const auto ok = follow.focused();
      EXPECT_TRUE(isElement(ok, "push button", "OK")) << spoken(ok);
      EXPECT_TRUE(windows_.shoot(alert, "KeyboardWalk", "alert button focused", [this](bool dark) {
        return desktop_->announceScheme(dark) && desktop_->pageBackgroundIs(QColor(dark ? "#08080A" : "#F2F2F4"));
      }));
      windows_.press(XK_space);
    }
    EXPECT_TRUE(windows_.windowGone(pid(), alert)) << (withEscape ? "Escape" : "Space") << " left the alert open";
  }

  windows_.closeAsWindowManager(desktop_->window());
  EXPECT_TRUE(windows_.windowGone(pid(), desktop_->window(), 60000));
}

// Each sheet and alert opened from the keyboard gives the keys back to what had them when it came,
// once it is closed with Escape or answered: a screen reader is told of that control again, and
// the next Tab goes on from there rather than from the window's first control.
TEST_F(KeyboardWalkTest, EverySheetAndAlertGivesTheFocusBackToWhatOpenedIt) {
  // A meeting, for the Recaps page's confirmation and sheet.
  const auto meeting = desktop_->dataDirectory() / "2025/03/04/10-00 - Weekly sync";
  testing::writeFile(meeting / "recap.md", "# Weekly sync\n");
  testing::writeFile(meeting / "transcript.md", "Transcript of the weekly sync\n");
  testing::writeFile(meeting / "metadata.json", R"({"recordedAt": "2025-03-04T10:00:00Z", "durationSeconds": 1810})");
  ASSERT_EQ(desktop_->open(), "");
  ASSERT_TRUE(windows_.showsHeading(pid(), "AI", walkPageColumnLeft)) << dump();
  RealWindows::FocusFollower follow(windows_, pid());
  const auto isDialog = [](const AccessibleNode& node) { return node.role == "dialog"; };
  const auto sheetShows = [&](bool shows) {
    return desktop_
        ->waitForTree([&](const AccessibleNode& root) { return findNode(root, isDialog).has_value() == shows; })
        .has_value();
  };
  // Gives the control the keys as Tab would, and says whether it has them.
  const auto focus = [&](const std::optional<AccessibleNode>& control) {
    if (!control || !windows_.doAction(*control, "SetFocus")) return false;
    const auto at = follow.focused();
    return at && at->path == control->path;
  };
  const auto focusIsBackOn = [&](const AccessibleNode& opener) {
    const auto at = follow.focused();
    return at && at->path == opener.path;
  };

  // An agent that is not installed: Space on its tile chooses it and brings its setup sheet.
  const auto tree = windows_.tree(pid());
  ASSERT_TRUE(tree);
  const auto codex = RealWindows::find(*tree, "push button", "Codex");
  const auto claude = RealWindows::find(*tree, "push button", "Claude Code");
  ASSERT_TRUE(codex && claude) << dump();
  const auto tile = codex->is(AccessibleState::checked) ? claude : codex;
  ASSERT_TRUE(focus(tile)) << dump();
  windows_.press(XK_space);
  ASSERT_TRUE(sheetShows(true)) << "no setup sheet\n" << dump();
  windows_.press(XK_Escape);
  ASSERT_TRUE(sheetShows(false)) << dump();
  EXPECT_TRUE(focusIsBackOn(*tile)) << "after the sheet: " << spoken(follow.focused());

  // The update check's answer, asked from the tray while the tile has the keys: closed with
  // Escape, then answered with Return.
  for (const bool withEscape : {true, false}) {
    const std::uint32_t alert = askForUpdates();
    ASSERT_NE(alert, 0u) << "no answer to the check\n" << dump();
    EXPECT_TRUE(testing::eventually([&] { return windows_.focusedWindow() == alert; }, 20s))
        << "the alert did not take the keys";
    windows_.press(withEscape ? XK_Escape : XK_Return);
    ASSERT_TRUE(windows_.windowGone(pid(), alert));
    EXPECT_TRUE(focusIsBackOn(*tile)) << "after the alert (" << (withEscape ? "Escape" : "Return")
                                      << "): " << spoken(follow.focused());
  }

  // The Recaps page: Delete on the list asks first, and Escape leaves the meeting and the keys on
  // its row; the people sheet gives them back to its button.
  ASSERT_TRUE(act("list item", "Recaps"));
  ASSERT_TRUE(windows_.showsHeading(pid(), "Recaps", walkPageColumnLeft));
  const auto row = await("list item", "Weekly sync, Mar 4, 10:00");
  ASSERT_TRUE(row) << dump();
  ASSERT_TRUE(desktop_->click("list item", "Weekly sync, Mar 4, 10:00"));
  ASSERT_TRUE(focusIsBackOn(*row)) << "the click gave the list the keys: " << spoken(follow.focused());
  windows_.press(XK_Delete);
  ASSERT_TRUE(sheetShows(true)) << "no confirmation\n" << dump();
  windows_.press(XK_Escape);
  ASSERT_TRUE(sheetShows(false)) << dump();
  EXPECT_TRUE(focusIsBackOn(*row)) << "after the confirmation: " << spoken(follow.focused());

  // The row's own menu (Shift+F10 on the list): its "Move to Trash" asks first, and Escape leaves
  // the keys on the row the menu was opened from.
  windows_.press(XK_F10, {XK_Shift_L});
  ASSERT_TRUE(act("menu item", "Move to Trash")) << "no menu on the row\n" << dump();
  ASSERT_TRUE(sheetShows(true)) << "no confirmation from the row's menu\n" << dump();
  windows_.press(XK_Escape);
  ASSERT_TRUE(sheetShows(false)) << dump();
  EXPECT_TRUE(focusIsBackOn(*row)) << "after the confirmation from the row's menu: " << spoken(follow.focused());

  const auto people = await("push button", "People");
  ASSERT_TRUE(focus(people)) << dump();
  windows_.press(XK_space);
  ASSERT_TRUE(sheetShows(true)) << "no people sheet\n" << dump();
  windows_.press(XK_Escape);
  ASSERT_TRUE(sheetShows(false)) << dump();
  EXPECT_TRUE(focusIsBackOn(*people)) << "after the people sheet: " << spoken(follow.focused());

  // The sheets the "More recap actions" menu opens: the menu and its entry are gone when the sheet
  // closes, and the keys go back to the menu's button, from where Shift+Tab goes on backwards.
  const auto more = await("button menu", "More recap actions");
  ASSERT_TRUE(more) << dump();
  for (const std::string entry : {"Rename meeting…", "Move to Trash"}) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(focus(more)) << dump();
    windows_.press(XK_space);
    ASSERT_TRUE(act("menu item", entry)) << "the menu did not open\n" << dump();
    ASSERT_TRUE(sheetShows(true)) << "no sheet\n" << dump();
    windows_.press(XK_Escape);
    ASSERT_TRUE(sheetShows(false)) << dump();
    EXPECT_TRUE(focusIsBackOn(*more)) << "after the sheet: " << spoken(follow.focused());
  }
  const auto before = follow.afterKey(*more, XK_Tab, {XK_Shift_L});
  EXPECT_TRUE(isElement(before, "push button", "Copy recap")) << "Shift+Tab went to " << spoken(before);
  // Escape on the menu itself gives the keys back to its button too.
  ASSERT_TRUE(focus(more)) << dump();
  windows_.press(XK_space);
  ASSERT_TRUE(await("menu item", "Show in Files")) << dump();
  windows_.press(XK_Escape);
  EXPECT_TRUE(gone("menu item", "Show in Files")) << dump();
  EXPECT_TRUE(focusIsBackOn(*more)) << "after the menu: " << spoken(follow.focused());
}

}  // namespace
}  // namespace murmelvane::app
