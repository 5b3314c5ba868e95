// label: integration
// shares: desktop-windows
// Global shortcuts on a private X server: a grabbed combination typed through XTest arrives in the
// stored key encoding with its release and modifier changes; a combination another
// program holds is reported; no display means no backend; grabbing leaves the protocol errors of
// other connections to the handler the process had installed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/MainThread.h"
#include "platform/input/X11GlobalHotkeys.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using Type = GlobalKeyEvent::Type;
constexpr std::uint64_t control = 1ULL << 18;
constexpr std::uint64_t alt = 1ULL << 19;

class X11GlobalHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::resetForTesting();
    MURMELVANE_NEEDS_SESSION_SERVICE(server_.isRunning(), "Xvfb");
  }
  void TearDown() override { MainThread::resetForTesting(); }

  testing::PrivateXServer server_;
};

TEST_F(X11GlobalHotkeysTest, AGrabbedCombinationArrivesWithItsReleaseAndModifierChanges) {
  auto hotkeys = X11GlobalHotkeys::open(server_.displayName());
  ASSERT_TRUE(hotkeys);
  std::vector<GlobalKeyEvent> events;
  hotkeys->setHandler([&](const GlobalKeyEvent& event) { events.push_back(event); });
  EXPECT_TRUE(hotkeys->setCombinations({{2, alt}, {15, control | alt}}).empty());

  server_.key(XK_k, true);  // not watched: never seen
  server_.key(XK_k, false);
  server_.key(XK_Alt_L, true);
  server_.key(XK_d, true);
  server_.key(XK_Alt_L, false);
  server_.key(XK_d, false);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return events.size() >= 3; }));
  MainThread::pump();

  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, Type::keyDown);
  EXPECT_EQ(events[0].keyCode, 2);
  EXPECT_EQ(events[0].modifierFlags, alt);
  EXPECT_FALSE(events[0].isRepeat);
  // Letting go of Alt first ends the combination before its key comes up.
  EXPECT_EQ(events[1].type, Type::flagsChanged);
  EXPECT_EQ(events[1].modifierFlags, 0u);
  EXPECT_EQ(events[2].type, Type::keyUp);
  EXPECT_EQ(events[2].keyCode, 2);

  // Caps Lock on does not hide the shortcut.
  events.clear();
  server_.key(XK_Caps_Lock, true);
  server_.key(XK_Caps_Lock, false);
  server_.key(XK_Control_L, true);
  server_.key(XK_Alt_L, true);
  server_.key(XK_r, true);
  server_.key(XK_r, false);
  server_.key(XK_Alt_L, false);
  server_.key(XK_Control_L, false);
  server_.key(XK_Caps_Lock, true);
  server_.key(XK_Caps_Lock, false);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].type, Type::keyDown);
  EXPECT_EQ(events[0].keyCode, 15);
  EXPECT_EQ(events[0].modifierFlags, control | alt);
}

TEST_F(X11GlobalHotkeysTest, ACombinationHeldElsewhereOrWithoutAKeyIsReported) {
  auto first = X11GlobalHotkeys::open(server_.displayName());
  auto second = X11GlobalHotkeys::open(server_.displayName());
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->setCombinations({{2, alt}}).empty());
  const std::vector<GlobalKeyCombination> refused = second->setCombinations({{2, alt}, {40, alt}, {53, alt}});
  // Escape has no place in the stored encoding's table.
  EXPECT_EQ(refused, (std::vector<GlobalKeyCombination>{{2, alt}, {53, alt}}));
  // Released by the first, it can be taken.
  EXPECT_TRUE(first->setCombinations({}).empty());
  EXPECT_TRUE(second->setCombinations({{2, alt}}).empty());
}

TEST(X11GlobalHotkeysTranslationTest, KeysAndModifiersTranslateBothWays) {
  EXPECT_EQ(X11GlobalHotkeys::keySymbolFor(2), XK_d);
  EXPECT_EQ(X11GlobalHotkeys::keySymbolFor(49), XK_space);
  EXPECT_EQ(X11GlobalHotkeys::keySymbolFor(111), XK_F12);
  EXPECT_EQ(X11GlobalHotkeys::keySymbolFor(53), 0u);
  EXPECT_EQ(X11GlobalHotkeys::keyCodeFor(XK_Return), 36);
  EXPECT_EQ(X11GlobalHotkeys::keyCodeFor(XK_Escape), std::nullopt);
  for (std::uint64_t flags : std::vector<std::uint64_t>{0, 1ULL << 17, control | alt,
                                                        (1ULL << 17) | control | alt | (1ULL << 20)}) {
    EXPECT_EQ(X11GlobalHotkeys::storedModifiers(X11GlobalHotkeys::x11Modifiers(flags)), flags);
  }
  EXPECT_EQ(X11GlobalHotkeys::storedModifiers(0x2 | 0x10), 0u);  // Lock and NumLock
}

TEST(X11GlobalHotkeysOpenTest, NoDisplayMeansNoBackend) {
  EXPECT_EQ(X11GlobalHotkeys::open(":4711"), nullptr);
}

std::atomic<int> foreignErrors{0};
int countForeignError(Display*, XErrorEvent*) {
  ++foreignErrors;
  return 0;
}

TEST_F(X11GlobalHotkeysTest, ErrorsOfAnotherConnectionDuringGrabsReachTheProcesssHandler) {
  auto hotkeys = X11GlobalHotkeys::open(server_.displayName());
  ASSERT_TRUE(hotkeys);
  XErrorHandler original = XSetErrorHandler(countForeignError);
  foreignErrors = 0;

  // Another thread of the process uses Xlib on its own connection while shortcuts are grabbed
  // again and again: every error it causes (mapping a window that does not exist) must reach the
  // handler it installed, none may be taken for a refused grab.
  constexpr int requests = 200;
  std::atomic<bool> finished = false;
  std::thread other([&] {
    Display* display = XOpenDisplay(server_.displayName().c_str());
    if (!display) {
      finished = true;
      return;
    }
    for (int i = 0; i < requests; ++i) {
      XMapWindow(display, static_cast<Window>(0x1fffff0));
      XSync(display, False);
    }
    XCloseDisplay(display);
    finished = true;
  });
  int rounds = 0;
  while (!finished || rounds == 0) {
    EXPECT_TRUE(hotkeys->setCombinations({{2, alt}, {15, control | alt}}).empty());
    ++rounds;
  }
  other.join();

  EXPECT_EQ(foreignErrors.load(), requests);
  // The handler in place before the grabs is in place after them.
  EXPECT_EQ(XSetErrorHandler(original), countForeignError);
}

}  // namespace
}  // namespace murmelvane::platform
