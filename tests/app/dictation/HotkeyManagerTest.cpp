// label: unit
// The shortcut recogniser: the debounced record and overlay shortcuts, and the dictation press in
// toggle, hold and hybrid mode, with an injected clock and the pumpable main-thread queue.
#include <gtest/gtest.h>

#include <QVariant>

#include <chrono>
#include <string>
#include <vector>

#include "app/dictation/DictationShortcutMode.h"
#include "app/dictation/HotkeyManager.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using Shortcut = KeyboardShortcutConfiguration;
using Type = HotkeyKeyEvent::Type;
constexpr std::uint64_t shiftDown = Shortcut::shiftFlag;
constexpr std::uint64_t controlDown = Shortcut::controlFlag;
constexpr std::uint64_t optionDown = Shortcut::optionFlag;
constexpr std::uint64_t commandDown = Shortcut::commandFlag;
constexpr std::uint64_t capsLockOn = 1ULL << 16;
constexpr std::uint16_t keyD = 2;
constexpr std::uint16_t keyR = 15;
constexpr std::uint16_t keyO = 31;

class HotkeyManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    manager_.onHotkeyPressed = [this] { fired_.push_back("record"); };
    manager_.onToggleOverlay = [this] { fired_.push_back("overlay"); };
    manager_.onDictationHotkeyPressed = [this] { fired_.push_back("pressed"); };
    manager_.onDictationHotkeyHoldStarted = [this] { fired_.push_back("holdStarted"); };
    manager_.onDictationHotkeyReleased = [this] { fired_.push_back("released"); };
  }
  void TearDown() override { platform::MainThread::resetForTesting(); }

  void setMode(DictationShortcutMode mode) {
    preferences_.set(DictationShortcutModes::preferenceKey, DictationShortcutModes::rawValue(mode));
  }
  bool send(Type type, std::uint16_t keyCode, std::uint64_t modifiers, bool repeat = false) {
    return manager_.handleEvent({type, keyCode, modifiers, repeat});
  }
  // The callbacks that ran since the last call; none runs before the queue is pumped.
  std::vector<std::string> fired() {
    platform::MainThread::pump();
    return std::exchange(fired_, {});
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  platform::FakeClock clock_;
  HotkeyManager manager_{preferences_, clock_};
  std::vector<std::string> fired_;
};

using Fired = std::vector<std::string>;

TEST_F(HotkeyManagerTest, FixedShortcutsFireOnceWithinTheDebounceAndNeverFromTheHandler) {
  EXPECT_TRUE(send(Type::keyDown, keyR, controlDown | optionDown));
  EXPECT_TRUE(fired_.empty());  // posted, not run inside the handler
  EXPECT_EQ(fired(), Fired{"record"});
  clock_.advance(600ms);
  EXPECT_TRUE(send(Type::keyDown, keyR, controlDown | optionDown));  // swallowed, fires nothing
  EXPECT_EQ(fired(), Fired{});
  // The debounce counts from the press that fired, not the swallowed one.
  clock_.advance(100ms);
  EXPECT_TRUE(send(Type::keyDown, keyR, controlDown | optionDown | capsLockOn));
  EXPECT_EQ(fired(), Fired{"record"});
  // The overlay has its own debounce.
  EXPECT_TRUE(send(Type::keyDown, keyO, controlDown | optionDown));
  EXPECT_EQ(fired(), Fired{"overlay"});
  // Extra modifiers make another shortcut; repeats fire nothing and are not swallowed.
  clock_.advance(1s);
  EXPECT_FALSE(send(Type::keyDown, keyR, controlDown | optionDown | shiftDown));
  EXPECT_FALSE(send(Type::keyDown, keyR, controlDown | optionDown | commandDown));
  EXPECT_FALSE(send(Type::keyDown, keyR, controlDown | optionDown, true));
  EXPECT_EQ(fired(), Fired{});
}

TEST_F(HotkeyManagerTest, HybridTapKeepsDictatingAndALongHoldReleases) {
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown, true));  // repeats of the press are swallowed
  clock_.advance(300ms);
  EXPECT_TRUE(send(Type::keyUp, keyD, optionDown));
  EXPECT_EQ(fired(), Fired{"pressed"});

  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  clock_.advance(500ms);
  EXPECT_TRUE(send(Type::keyUp, keyD, optionDown));
  EXPECT_EQ(fired(), (Fired{"pressed", "released"}));
  EXPECT_FALSE(send(Type::keyUp, keyD, optionDown));  // no press any more
}

TEST_F(HotkeyManagerTest, HoldModeReleasesOnTheFirstModifierLetGoAndSurvivesALostKeyUp) {
  setMode(DictationShortcutMode::hold);
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  EXPECT_FALSE(send(Type::flagsChanged, 0, optionDown | shiftDown));  // more modifiers change nothing
  EXPECT_TRUE(send(Type::flagsChanged, 0, 0));
  EXPECT_FALSE(send(Type::keyUp, keyD, 0));
  EXPECT_EQ(fired(), (Fired{"holdStarted", "released"}));

  // A lost key up: presses are ignored until the stale press is 30 s old.
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  clock_.advance(30s);
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  EXPECT_EQ(fired(), Fired{"holdStarted"});
  clock_.advance(1ms);
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  EXPECT_EQ(fired(), Fired{"holdStarted"});
}

TEST_F(HotkeyManagerTest, ReleaseIsJudgedByTheModeThePressBeganIn) {
  setMode(DictationShortcutMode::hold);
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  setMode(DictationShortcutMode::toggle);
  EXPECT_TRUE(send(Type::keyUp, keyD, optionDown));
  EXPECT_EQ(fired(), (Fired{"holdStarted", "released"}));

  // Toggle: every press fires, releases fire nothing.
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  EXPECT_TRUE(send(Type::keyDown, keyD, optionDown));
  EXPECT_TRUE(send(Type::keyUp, keyD, optionDown));
  EXPECT_EQ(fired(), (Fired{"pressed", "pressed"}));
}

TEST_F(HotkeyManagerTest, DisabledDictationOrCaptureLetsKeysThrough) {
  preferences_.set(HotkeyManager::dictationEnabledKey, false);
  EXPECT_FALSE(send(Type::keyDown, keyD, optionDown));
  EXPECT_TRUE(send(Type::keyDown, keyR, controlDown | optionDown));
  EXPECT_EQ(fired(), Fired{"record"});
  preferences_.set(HotkeyManager::dictationEnabledKey, "yes");  // not a Boolean: enabled

  // A saved shortcut applies from the next key press on.
  Shortcut{40, controlDown | optionDown, "K"}.save(preferences_);
  EXPECT_FALSE(send(Type::keyDown, keyD, optionDown));
  EXPECT_TRUE(send(Type::keyDown, 40, controlDown | optionDown));
  // Capturing a shortcut: nothing fires, nothing is swallowed, the press is forgotten; observers
  // of the published switch hear each change once.
  int changes = 0;
  QObject::connect(&manager_, &HotkeyManager::hotkeyEnabledChanged, [&] { ++changes; });
  manager_.setHotkeyEnabled(false);
  manager_.setHotkeyEnabled(false);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(manager_.property("isHotkeyEnabled").toBool());
  EXPECT_FALSE(manager_.hasDictationPress());
  clock_.advance(1s);
  EXPECT_FALSE(send(Type::keyUp, 40, 0));
  EXPECT_FALSE(send(Type::keyDown, keyO, controlDown | optionDown));
  EXPECT_EQ(fired(), Fired{"pressed"});
}

TEST_F(HotkeyManagerTest, ACallbackUnsetOrAManagerGoneBeforeItsTurnIsSkipped) {
  EXPECT_TRUE(send(Type::keyDown, keyR, controlDown | optionDown));
  manager_.onHotkeyPressed = nullptr;
  EXPECT_EQ(fired(), Fired{});
  std::vector<std::string> late;
  {
    HotkeyManager other(preferences_, clock_);
    other.onToggleOverlay = [&] { late.push_back("overlay"); };
    EXPECT_TRUE(other.handleEvent({Type::keyDown, keyO, controlDown | optionDown, false}));
  }
  platform::MainThread::pump();
  EXPECT_TRUE(late.empty());
}

TEST_F(HotkeyManagerTest, MonitoringWatchesTheThreeShortcutsAndStoppingForgetsThePress) {
  platform::FakeGlobalHotkeys hotkeys;
  EXPECT_TRUE(manager_.startMonitoring(hotkeys).empty());
  EXPECT_EQ(hotkeys.combinations(), (std::vector<platform::GlobalKeyCombination>{
                                        {keyR, controlDown | optionDown}, {keyO, controlDown | optionDown}, {keyD, optionDown}}));
  hotkeys.deliver({Type::keyDown, keyD, optionDown, false});
  EXPECT_TRUE(manager_.hasDictationPress());
  EXPECT_EQ(fired(), Fired{"pressed"});

  manager_.stopMonitoring();
  EXPECT_FALSE(manager_.hasDictationPress());
  EXPECT_TRUE(hotkeys.combinations().empty());
  hotkeys.deliver({Type::keyDown, keyR, controlDown | optionDown, false});
  EXPECT_EQ(fired(), Fired{});

  // Dictation switched off: only the fixed shortcuts are watched.
  preferences_.set(HotkeyManager::dictationEnabledKey, false);
  manager_.startMonitoring(hotkeys);
  EXPECT_EQ(hotkeys.combinations().size(), 2u);
  // The watch ends before the shortcuts it watches go.
  manager_.stopMonitoring();
}

TEST(DictationShortcutModeTest, StoredModeAndItsSentences) {
  testing::TemporaryHome home;
  platform::Preferences preferences{platform::Preferences::appDomain, home.path() / "prefs"};
  EXPECT_EQ(DictationShortcutModes::current(preferences), DictationShortcutMode::hybrid);
  preferences.set(DictationShortcutModes::preferenceKey, "HOLD");
  EXPECT_EQ(DictationShortcutModes::current(preferences), DictationShortcutMode::hybrid);
  preferences.set(DictationShortcutModes::preferenceKey, "toggle");
  EXPECT_EQ(DictationShortcutModes::current(preferences), DictationShortcutMode::toggle);
  for (DictationShortcutMode mode : DictationShortcutModes::all) {
    EXPECT_EQ(DictationShortcutModes::fromRawValue(DictationShortcutModes::rawValue(mode)), mode);
  }
  EXPECT_EQ(DictationShortcutModes::title(DictationShortcutMode::hold), "Hold");
  EXPECT_EQ(DictationShortcutModes::usageText(DictationShortcutMode::hybrid, "Alt+D"),
            "Tap Alt+D to start or stop, or hold it while speaking and release to paste.");
  EXPECT_EQ(DictationShortcutModes::stopHint(DictationShortcutMode::toggle, "Alt+D"),
            "Press Alt+D again to stop and paste.");
  EXPECT_EQ(DictationShortcutModes::stopHint(DictationShortcutMode::hold, "Alt+D"),
            "Release Alt+D to transcribe locally and paste.");
}

}  // namespace
}  // namespace murmelvane::app
