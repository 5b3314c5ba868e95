// label: ui
// shares: desktop-windows
// The recorder bar of the real application during a real recording on a private sound server (its
// microphone plays a 440 Hz tone), on a private X server with the accessibility bus, used as a
// person would: the record shortcut brings the bar; its time ticks and its level bars stand above
// rest with the tone; a click opens the microphone menu and mutes; a typed tag and a typed person
// reach tags.txt and metadata.json; pausing shows "Paused". Its accessibility tree while paused is
// diffed against tests/fixtures/ui/recorder-bar-paused.a11y.txt; screenshots while recording and
// paused are kept. A person who rests the pointer on a button to read its tooltip, which shows
// beside the bar, and then clicks gets what the button says: pause, resume, the discard question,
// keep, discard to the Trash, and in a second recording stop.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/people/SessionPeopleService.h"
#include "core/session/SessionTags.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "support/BackgroundApp.h"
#include "support/FakeHttpServer.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/ui/RealWindows.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::testing::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<fs::path> findSession(const fs::path& root) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == "recording.wav") return it->path().parent_path();
  }
  return std::nullopt;
}

// The first showing element whose name starts with `prefix`, depth first.
std::optional<AccessibleNode> findStarting(const AccessibleNode& node, const std::string& prefix) {
  if (node.showing && node.name.rfind(prefix, 0) == 0) return node;
  for (const auto& child : node.children) {
    if (auto found = findStarting(child, prefix)) return found;
  }
  return std::nullopt;
}

// Whether a showing element with that role is in the tree.
bool showsRole(const AccessibleNode& node, const std::string& role) {
  if (node.role == role && node.showing) return true;
  for (const auto& child : node.children) {
    if (showsRole(child, role)) return true;
  }
  return false;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + patience(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// How many bright pixels the rectangle (in the window) holds.
int brightPixels(const QImage& image, const AccessibleNode& node) {
  int count = 0;
  for (int y = node.windowY; y < node.windowY + node.height && y < image.height(); ++y) {
    for (int x = node.windowX; x < node.windowX + node.width && x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) > 160) ++count;
    }
  }
  return count;
}

class OverlayRecorderViewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_DESKTOP(windows_.desktop());
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    home_.writeFile(".config/murmelvane-app/settings.json", platform::Json{{"dataDirectory", data_.string()}}.dump());
    // A mode that needs no Whisper model, so the shortcut records at once.
    home_.writeFile(".config/murmelvane-app/preferences/murmelvane.murmelvane.json",
                    platform::Json{{"processing_mode", "record-only"}}.dump());
    for (const auto& entry : windows_.environment({"MURMELVANE_ALLOW_MULTIPLE_INSTANCES=1"})) {
      const auto equals = entry.find('=');
      environment_.push_back(std::make_unique<ScopedEnvironment>(entry.substr(0, equals), entry.substr(equals + 1)));
    }
  }

  // Types text through XTest, as a person at the keyboard would.
  void type(const std::string& text) const {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      const unsigned long symbol = c == ' ' ? XK_space : static_cast<unsigned long>(c);
      if (upper) windows_.desktop().x().key(XK_Shift_L, true);
      windows_.desktop().x().key(symbol, true);
      windows_.desktop().x().key(symbol, false);
      if (upper) windows_.desktop().x().key(XK_Shift_L, false);
    }
  }
  void pressReturn() const {
    windows_.desktop().x().key(XK_Return, true);
    windows_.desktop().x().key(XK_Return, false);
  }
  std::optional<AccessibleNode> tree(pid_t pid) const { return windows_.tree(pid, 5000); }
  // Clicks the element once the whole of it lies inside the window: the bar's window grows (over a
  // short animation) to hold an open menu or panel, and a person clicks what can be seen.
  bool clickWhereSeen(pid_t pid, std::uint32_t window, const std::string& role, const std::string& name) const {
    const auto root = tree(pid);
    const auto element = root ? RealWindows::find(*root, role, name) : std::nullopt;
    if (!element || element->width <= 0 || element->height <= 0) return false;
    const auto [left, top] = windows_.position(window);
    const auto [width, height] = windows_.size(window);
    if (element->x < left || element->y < top || element->x + element->width > left + width ||
        element->y + element->height > top + height)
      return false;
    windows_.desktop().x().click(element->x + element->width / 2, element->y + element->height / 2);
    return true;
  }

  // The first showing element with this role and name in the process's windows.
  std::optional<AccessibleNode> showing(pid_t pid, const std::string& role, const std::string& name) const {
    const auto root = tree(pid);
    return root ? RealWindows::find(*root, role, name) : std::nullopt;
  }
  std::string dumpOf(pid_t pid) const {
    const auto root = tree(pid);
    return root ? RealWindows::dump(*root) : std::string("no tree");
  }
  // The record shortcut, Control+Option+R (Option is Alt on this desktop), as typed, until the bar
  // shows the recording's time.
  bool record(const BackgroundApp& app) const {
    return eventually([&] {
      for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_r}) windows_.desktop().x().key(key, true);
      for (unsigned long key : {XK_r, XK_Alt_L, XK_Control_L}) windows_.desktop().x().key(key, false);
      return eventually([&] {
        const auto root = tree(app.pid());
        return root && findStarting(*root, "Elapsed time ");
      }, 10s);
    }, 60s);
  }
  // A person who reads a button's tooltip before clicking: the pointer comes from below the bar,
  // rests on the button until its tooltip `tip` shows (read from the bus while the pointer stays),
  // then clicks where it rests. The tooltip covers nothing of the bar's window. With `shot`, the
  // tooltip's window and the bar beside it are photographed as that state.
  void restThenClick(pid_t pid, std::uint32_t bar, const std::string& name, const std::string& tip,
                     const char* shot = nullptr) const {
    const auto [left, top] = windows_.position(bar);
    const auto [width, height] = windows_.size(bar);
    windows_.desktop().x().movePointer(left + width / 2, top + height + 300);
    std::optional<AccessibleNode> button;
    ASSERT_TRUE(eventually([&] { return (button = showing(pid, "push button", name)).has_value(); }))
        << "no button \"" << name << "\"\n" << dumpOf(pid);
    const int x = button->x + button->width / 2, y = button->y + button->height / 2;
    windows_.desktop().x().movePointer(x, y);
    std::optional<AccessibleNode> shown;
    ASSERT_TRUE(eventually([&] { return (shown = showing(pid, "tool tip", tip)).has_value(); }))
        << "no tooltip \"" << tip << "\" over \"" << name << "\"\n" << dumpOf(pid);
    const auto [barLeft, barTop] = windows_.position(bar);
    const auto [barWidth, barHeight] = windows_.size(bar);
    EXPECT_FALSE(QRect(shown->x, shown->y, shown->width, shown->height)
                     .intersects(QRect(barLeft, barTop, barWidth, barHeight)))
        << "the tooltip \"" << tip << "\" at " << shown->x << "," << shown->y << " " << shown->width << "x"
        << shown->height << " lies over the bar at " << barLeft << "," << barTop << " " << barWidth << "x" << barHeight;
    if (shot != nullptr) {
      const std::uint32_t window = windows_.windowTitled(pid, tip, 5000);
      EXPECT_NE(window, 0u) << "no window of the tooltip \"" << tip << "\"";
      if (window != 0) {
        EXPECT_FALSE(saveScreenshot(windows_.grab(window), "RecorderBar", shot, false).empty());
      }
      EXPECT_FALSE(saveScreenshot(windows_.grab(bar), "RecorderBar", QString(shot) + "-bar", false).empty());
    }
    windows_.desktop().x().click(x, y);
  }

  // The bar's tag field opened and clicked, which takes the keyboard to the bar, and "Client" typed
  // there and entered, which reaches the recording's tags.
  void tagThroughTheField() const {
    const pid_t pid = app_->pid();
    ASSERT_TRUE(windows_.click(pid, "push button", "Tags and people"));
    ASSERT_TRUE(eventually([&] { return clickWhereSeen(pid, bar_, "text", "Add tag"); })) << dumpOf(pid);
    ASSERT_TRUE(eventually([&] { return windows_.focusedWindow() == bar_; }, 10s))
        << "the tag field did not get the keys";
    type("Client");
    pressReturn();
    const auto session = findSession(data_);
    ASSERT_TRUE(session);
    EXPECT_TRUE(eventually([&] {
      return SessionTags::read(*session / "tags.txt").tags == std::vector<std::string>{"client"};
    })) << app_->standardError();
  }

  // A tray host's registry (so the application stays in the tray), the application, and a
  // recording started with the record shortcut: the application in `app_`, the bar's window in
  // `bar_`.
  void startRecording() {
    watcher_ = std::make_unique<LineProcess>(MURMELVANE_FAKE_TRAY_WATCHER_PATH, std::vector<std::string>{},
                                             std::vector<std::string>{});
    ASSERT_EQ(watcher_->readLine(), "ready");
    app_ = std::make_unique<BackgroundApp>();
    ASSERT_TRUE(app_->waitFor("started")) << app_->standardError();
    ASSERT_TRUE(record(*app_)) << app_->standardError();
    bar_ = windows_.windowTitled(app_->pid(), "Recording");
    ASSERT_NE(bar_, 0u);
  }
  // Whether the bar's window, once its short resize is over, holds its card whole and no more
  // (within a pixel): with no menu open the card is all the window shows. `when` names the step.
  ::testing::AssertionResult windowFollowsCard(pid_t pid, std::uint32_t bar, const std::string& when,
                                               int* cardHeight = nullptr) const {
    std::string seen;
    int height = 0;
    const bool follows = eventually(
        [&] {
          const auto root = tree(pid);
          const auto card = root ? RealWindows::find(*root, "panel", "Recorder") : std::nullopt;
          if (!card) {
            seen = "no card";
            return false;
          }
          const auto [windowWidth, windowHeight] = windows_.size(bar);
          seen = "window " + std::to_string(windowWidth) + "x" + std::to_string(windowHeight) + ", card " +
                 std::to_string(card->width) + "x" + std::to_string(card->height);
          height = card->height;
          return std::abs(windowHeight - card->height) <= 1 && std::abs(windowWidth - card->width) <= 1;
        },
        5s);
    if (cardHeight != nullptr) *cardHeight = height;
    if (follows) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << when << ": the window does not follow its card (" << seen << ")\n"
                                         << dumpOf(pid);
  }
  // The bar's own hide button, then the shortcut that shows it again (Control+Option+O), as typed.
  void hideAndShow(const BackgroundApp& app, std::uint32_t bar) const {
    ASSERT_TRUE(windows_.click(app.pid(), "push button", "Hide overlay (Ctrl+Alt+O to show again)"));
    ASSERT_TRUE(eventually([&] { return !windows_.isViewable(bar); })) << "the bar did not hide";
    ASSERT_TRUE(eventually([&] {
      for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_o}) windows_.desktop().x().key(key, true);
      for (unsigned long key : {XK_o, XK_Alt_L, XK_Control_L}) windows_.desktop().x().key(key, false);
      return eventually([&] { return windows_.isViewable(bar); }, 5s);
    })) << "the bar did not come back\n"
        << app.standardError();
  }

  // A session bus of its own: the tray registry this test starts must not be found by applications
  // other tests start at the same time.
  RealWindows windows_{testing::AccessibleDesktopOptions{}};
  PrivatePulseAudio pulse_;
  TemporaryHome home_;
  fs::path data_ = home_.path() / "Recordings";
  ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", home_.path().string()};
  FakeHttpServer updates_;
  ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  std::unique_ptr<LineProcess> watcher_;
  std::unique_ptr<BackgroundApp> app_;
  std::uint32_t bar_ = 0;
};

TEST_F(OverlayRecorderViewWindowTest, ARealRecordingTicksMovesTheBarsMutesAndTagsThroughTheBar) {
  // A tray host's registry, so the application stays in the tray instead of opening its window.
  LineProcess watcher(MURMELVANE_FAKE_TRAY_WATCHER_PATH, {}, {});
  ASSERT_EQ(watcher.readLine(), "ready");
  BackgroundApp app;
  ASSERT_TRUE(app.waitFor("started")) << app.standardError();
  ASSERT_TRUE(eventually([&] {
    // Control+Option+R, the record shortcut; Option is Alt on this desktop.
    for (unsigned long key : {XK_Control_L, XK_Alt_L, XK_r}) windows_.desktop().x().key(key, true);
    for (unsigned long key : {XK_r, XK_Alt_L, XK_Control_L}) windows_.desktop().x().key(key, false);
    return eventually([&] { return !windows_.desktop().windowsOf(app.pid()).empty(); }, 5s);
  }, 60s)) << app.standardError();
  const auto bar = windows_.desktop().windowsOf(app.pid()).front();

  // The time ticks.
  std::optional<AccessibleNode> elapsed;
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    elapsed = root ? findStarting(*root, "Elapsed time ") : std::nullopt;
    return elapsed && elapsed->name != "Elapsed time 0:00" && elapsed->name != "Elapsed time 0:01";
  })) << app.standardError();

  // The bars stand above rest with the tone: 7 bars of 3 × 4 pixels at rest.
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    const auto level = root ? RealWindows::find(*root, "progress bar", "Audio level") : std::nullopt;
    return level && brightPixels(windows_.grab(bar), *level) > 7 * 3 * 4 + 20;
  })) << app.standardError();
  EXPECT_FALSE(saveScreenshot(windows_.grab(bar), "RecorderBar", "recording", false).empty());

  // Mute through the microphone menu. The bar's window grows to hold the open menu; a person clicks
  // the item once the whole of it can be seen in the window.
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    const auto picker = root ? findStarting(*root, "Microphone: ") : std::nullopt;
    if (!picker) return false;
    windows_.desktop().x().click(picker->x + picker->width / 2, picker->y + picker->height / 2);
    return eventually([&] { return clickWhereSeen(app.pid(), bar, "menu item", "Mute microphone"); }, 5s);
  })) << RealWindows::dump(*tree(app.pid()));
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && findStarting(*root, "Microphone muted");
  })) << app.standardError();

  // A typed tag and a typed person reach the session's files.
  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Tags and people"));
  ASSERT_TRUE(eventually([&] { return clickWhereSeen(app.pid(), bar, "text", "Add tag"); }));
  type("Client Call");
  pressReturn();
  const auto session = findSession(data_);
  ASSERT_TRUE(session);
  ASSERT_TRUE(eventually([&] {
    const auto tags = SessionTags::read(*session / "tags.txt").tags;
    return tags == std::vector<std::string>{"client call"};
  })) << app.standardError();
  // The tag's chip comes in above the person field, which moves down.
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && RealWindows::find(*root, "push button", "Remove client call");
  }));
  ASSERT_TRUE(eventually([&] { return clickWhereSeen(app.pid(), bar, "text", "Add person"); }));
  type("Ana Lima");
  pressReturn();
  ASSERT_TRUE(eventually([&] {
    const auto people = app::SessionPeopleService::people(*session);
    return people.size() == 1 && people.front().display.find("Ana Lima") != std::string::npos;
  })) << app.standardError();
  // The person's chip comes in under the field and stays; the "Added to this meeting" line beside it
  // lasts under two seconds, less than one reading of the tree takes on a busy machine (the model's
  // test holds that line).
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && findStarting(*root, "Remove Ana Lima");
  })) << (tree(app.pid()) ? RealWindows::dump(*tree(app.pid())) : std::string("no tree"));
  // Close the panel again for the rest.
  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Tags and people"));

  // Paused: the time gives way to "Paused".
  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Pause"));
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && RealWindows::find(*root, "label", "Paused");
  })) << app.standardError();
  // The hand leaves the bar, and the button's help goes with it.
  const auto [barLeft, barTop] = windows_.position(bar);
  const auto [barWidth, barHeight] = windows_.size(bar);
  windows_.desktop().x().movePointer(barLeft + barWidth / 2, barTop + barHeight + 200);
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && !showsRole(*root, "tool tip");
  }));
  // The window has shrunk back around the bar since the panel closed.
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    const auto card = root ? RealWindows::find(*root, "panel", "Recorder") : std::nullopt;
    return card && windows_.size(bar).second <= card->height + 1;
  }));
  EXPECT_FALSE(saveScreenshot(windows_.grab(bar), "RecorderBar", "paused", false).empty());
  expectMatchesFixture(windows_.settledDump(app.pid()), "recorder-bar-paused.a11y.txt");

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Stop recording"));
  EXPECT_TRUE(eventually([&] { return windows_.desktop().windowsOf(app.pid()).empty() ||
                                      !tree(app.pid()) || !findStarting(*tree(app.pid()), "Elapsed time") ; }));
  app.stop();
}

// The bar's buttons each do what they say when clicked after the pointer rested on them long
// enough to read their tooltips, which show beside the bar, never over it: Pause pauses and Resume
// resumes, Discard asks, "Keep Recording" keeps, "Discard" moves the recording to the Trash; in a
// second recording Stop stops and keeps it.
TEST_F(OverlayRecorderViewWindowTest, AClickAfterThePointerRestedOnAButtonDoesWhatTheButtonSays) {
  ASSERT_NO_FATAL_FAILURE(startRecording());
  BackgroundApp& app = *app_;
  const std::uint32_t bar = bar_;

  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, "Pause", "Pause"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "label", "Paused").has_value(); })) << dumpOf(app.pid());
  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, "Resume", "Resume", "tooltip"));
  ASSERT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && findStarting(*root, "Elapsed time ");
  })) << dumpOf(app.pid());

  const std::string discardHelp = "Discard recording (asks first; nothing is processed)";
  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, discardHelp, discardHelp));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "push button", "Keep Recording").has_value(); }))
      << dumpOf(app.pid());
  EXPECT_FALSE(showing(app.pid(), "tool tip", discardHelp)) << "the press put the tooltip away";
  EXPECT_FALSE(saveScreenshot(windows_.grab(bar), "RecorderBar", "discard-question", false).empty());
  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, "Keep Recording", "Keep recording"));
  ASSERT_TRUE(eventually([&] { return !showing(app.pid(), "push button", "Keep Recording"); })) << dumpOf(app.pid());
  EXPECT_TRUE(findStarting(*tree(app.pid()), "Elapsed time ")) << "still recording";

  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, discardHelp, discardHelp));
  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, "Discard", "Stop and move this recording to the Trash"));
  const fs::path trash = home_.path() / ".local/share/Trash/files";
  EXPECT_TRUE(eventually([&] { return !findSession(data_) && findSession(trash); }, 60s))
      << "the discarded recording is not in the Trash\n" << app.standardError();

  // A second recording, stopped after a rest on Stop: kept where recordings go.
  ASSERT_TRUE(record(app)) << app.standardError();
  const std::uint32_t again = windows_.windowTitled(app.pid(), "Recording");
  ASSERT_NE(again, 0u);
  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), again, "Stop recording", "Stop recording"));
  EXPECT_TRUE(eventually([&] {
    const auto root = tree(app.pid());
    return root && !findStarting(*root, "Elapsed time");
  })) << dumpOf(app.pid());
  EXPECT_TRUE(eventually([&] { return findSession(data_).has_value(); }, 60s)) << app.standardError();
  app.stop();
}

// The bar's window takes the size of what the bar shows, every time: after pauses and resumes by
// a click (one after the pointer rested on the button) and after the bar was hidden and shown
// again, the discard question and the tags and people panel each grow the window to hold them
// whole, and closing them shrinks it back around the bar.
TEST_F(OverlayRecorderViewWindowTest, TheWindowFollowsEveryRowTheBarOpensAlsoAfterAHideAndAShow) {
  ASSERT_NO_FATAL_FAILURE(startRecording());
  BackgroundApp& app = *app_;
  const std::uint32_t bar = bar_;
  int base = 0;
  ASSERT_TRUE(windowFollowsCard(app.pid(), bar, "recording", &base));

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Pause"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "label", "Paused").has_value(); }))
      << dumpOf(app.pid());
  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Resume"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "push button", "Pause").has_value(); }))
      << dumpOf(app.pid());
  ASSERT_NO_FATAL_FAILURE(restThenClick(app.pid(), bar, "Pause", "Pause"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "label", "Paused").has_value(); }))
      << dumpOf(app.pid());
  ASSERT_TRUE(windowFollowsCard(app.pid(), bar, "paused", &base));

  const std::string discardHelp = "Discard recording (asks first; nothing is processed)";
  for (const std::string round : {"after a hide and a show", "after a second hide and show"}) {
    ASSERT_NO_FATAL_FAILURE(hideAndShow(app, bar)) << round;
    EXPECT_TRUE(windowFollowsCard(app.pid(), bar, round + ", shown again"));

    ASSERT_TRUE(windows_.click(app.pid(), "push button", discardHelp)) << round;
    ASSERT_TRUE(eventually([&] { return showing(app.pid(), "push button", "Keep Recording").has_value(); }))
        << round << "\n"
        << dumpOf(app.pid());
    int asking = 0;
    EXPECT_TRUE(windowFollowsCard(app.pid(), bar, round + ", asking whether to discard", &asking));
    EXPECT_GT(asking, base + 10) << round << ": the question's row adds to the bar";
    // The question's buttons can be clicked where they show.
    EXPECT_TRUE(
        eventually([&] { return clickWhereSeen(app.pid(), bar, "push button", "Keep Recording"); }, 5s))
        << round << "\n"
        << dumpOf(app.pid());
    ASSERT_TRUE(eventually([&] { return !showing(app.pid(), "push button", "Keep Recording"); }))
        << dumpOf(app.pid());
    EXPECT_TRUE(windowFollowsCard(app.pid(), bar, round + ", kept"));

    ASSERT_TRUE(windows_.click(app.pid(), "push button", "Tags and people")) << round;
    ASSERT_TRUE(eventually([&] { return showing(app.pid(), "text", "Add tag").has_value(); }))
        << dumpOf(app.pid());
    int tagging = 0;
    EXPECT_TRUE(windowFollowsCard(app.pid(), bar, round + ", tags and people open", &tagging));
    EXPECT_GT(tagging, base + 10) << round << ": the panel adds to the bar";
    ASSERT_TRUE(windows_.click(app.pid(), "push button", "Tags and people")) << round;
    ASSERT_TRUE(eventually([&] { return !showing(app.pid(), "text", "Add tag"); })) << dumpOf(app.pid());
    int closed = 0;
    EXPECT_TRUE(windowFollowsCard(app.pid(), bar, round + ", tags and people closed", &closed));
    EXPECT_EQ(closed, base) << round;
  }
  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Stop recording"));
  EXPECT_TRUE(eventually([&] { return findSession(data_).has_value(); }, 60s)) << app.standardError();
  app.stop();
}

// A click on the bar's buttons leaves the keyboard where the person was typing, another program's
// window here: the letters and spaces typed next reach that window, and none presses the bar's
// buttons. A click in the bar's tag field takes the keyboard to it (the keys then reach the tag);
// a click on a button of the bar from there gives the keyboard back.
TEST_F(OverlayRecorderViewWindowTest, AClickOnTheBarsButtonsLeavesTheKeyboardWhereItWas) {
  auto typing = windows_.launch(MURMELVANE_PASTE_TARGET_PATH, {});
  ASSERT_EQ(typing->readLine(30000), "ready");
  const std::uint32_t field = windows_.windowTitled(typing->pid(), "Paste target");
  ASSERT_NE(field, 0u);
  ASSERT_EQ(windows_.focusedWindow(), field);
  // What the other window's field holds once it holds `expected` (each change is a line).
  std::string held;
  const auto fieldHolds = [&](const std::string& expected) {
    while (held != expected) {
      const auto line = typing->readLine(5000);
      if (!line) return false;
      if (line->rfind("text:", 0) == 0) held = line->substr(5);
    }
    return true;
  };

  ASSERT_NO_FATAL_FAILURE(startRecording());
  BackgroundApp& app = *app_;
  EXPECT_EQ(windows_.focusedWindow(), field) << "shown without the keyboard";

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Pause"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "label", "Paused").has_value(); }))
      << dumpOf(app.pid());
  type("ab c");
  EXPECT_TRUE(fieldHolds("ab c")) << "the other window's field holds \"" << held << "\"";
  EXPECT_EQ(windows_.focusedWindow(), field);
  EXPECT_TRUE(showing(app.pid(), "label", "Paused")) << "a space pressed the bar's button";

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Resume"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "push button", "Pause").has_value(); }))
      << dumpOf(app.pid());
  // The control: a click in the bar's field takes the keyboard there.
  ASSERT_NO_FATAL_FAILURE(tagThroughTheField());
  EXPECT_EQ(held, "ab c") << "the other window got none of the tag";

  // A button of the bar clicked from the field gives the keyboard back.
  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Pause"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "label", "Paused").has_value(); }))
      << dumpOf(app.pid());
  ASSERT_TRUE(eventually([&] { return windows_.focusedWindow() == field; }, 10s))
      << "the keyboard did not go back";
  type(" d");
  EXPECT_TRUE(fieldHolds("ab c d")) << "the other window's field holds \"" << held << "\"";
  EXPECT_TRUE(showing(app.pid(), "label", "Paused")) << "a space pressed the bar's button";

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Stop recording"));
  EXPECT_TRUE(eventually([&] { return !showing(app.pid(), "label", "Paused"); }));
  app.stop();
}

// Where the keys follow the pointer (a display without a window manager, or one whose focus
// follows the pointer), the bar gives them back to the pointer once the person leaves its tag
// field for one of its buttons: back over the other program's window, the letters and the space
// typed next reach it, and none presses the bar's buttons.
TEST_F(OverlayRecorderViewWindowTest, WhereTheKeysFollowThePointerTheBarGivesThemBackToIt) {
  auto typing = windows_.launch(MURMELVANE_PASTE_TARGET_PATH, {});
  ASSERT_EQ(typing->readLine(30000), "ready");
  const std::uint32_t field = windows_.windowTitled(typing->pid(), "Paste target");
  ASSERT_NE(field, 0u);
  const auto& x = windows_.desktop().x();
  x.letKeysFollowPointer();
  ASSERT_TRUE(x.keysFollowPointer());

  ASSERT_NO_FATAL_FAILURE(startRecording());
  BackgroundApp& app = *app_;
  EXPECT_TRUE(x.keysFollowPointer()) << "shown without the keyboard";
  ASSERT_NO_FATAL_FAILURE(tagThroughTheField());

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Pause"));
  ASSERT_TRUE(eventually([&] { return showing(app.pid(), "label", "Paused").has_value(); }))
      << dumpOf(app.pid());
  ASSERT_TRUE(eventually([&] { return x.keysFollowPointer(); }, 10s))
      << "the keys did not go back to the pointer: window " << windows_.focusedWindow() << " has them (the bar is "
      << bar_ << ")";
  const auto [left, top] = windows_.position(field);
  const auto [width, height] = windows_.size(field);
  x.movePointer(left + width / 2, top + height / 2);
  type("ab c");
  std::string held;
  const bool reached = eventually([&] {
    while (const auto line = typing->readLine(500)) {
      if (line->rfind("text:", 0) == 0) held = line->substr(5);
    }
    return held == "ab c";
  }, 10s);
  EXPECT_TRUE(reached) << "the other window's field holds \"" << held << "\"";
  EXPECT_TRUE(showing(app.pid(), "label", "Paused")) << "a space pressed the bar's button";

  ASSERT_TRUE(windows_.click(app.pid(), "push button", "Stop recording"));
  EXPECT_TRUE(eventually([&] { return !showing(app.pid(), "label", "Paused"); }));
  app.stop();
}

}  // namespace
}  // namespace murmelvane::testing::ui
