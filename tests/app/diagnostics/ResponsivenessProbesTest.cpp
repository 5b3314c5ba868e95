// label: ui
// shares: desktop-windows
// The responsiveness probes: the saturation report of an instrumented window on a fake clock (the
// share and seconds it shows, exactly half, the five-second edge, the 300 s cooldown, a window
// that ends in a resize), a stalled main thread between frames as its heartbeat finds it, a real
// window's frames and heartbeat, the screens line, one observer per process however often it is
// installed, and the resident memory read from statm.
#include "app/diagnostics/ResponsivenessProbes.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <unistd.h>

#include <string>
#include <vector>

#include "app/support/QtTestLoop.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

class InstrumentedHostingViewTest : public ::testing::Test {
 protected:
  InstrumentedHostingView::Dependencies dependencies() {
    InstrumentedHostingView::Dependencies deps;
    deps.clock = &clock_;
    deps.report = [this](const std::string& line) { reports_.push_back(line); };
    deps.screenCount = [] { return 2; };
    deps.residentMegabytes = [] { return 187L; };
    return deps;
  }
  // `count` passes of `each` seconds, one every `every` seconds from `from` (relative to the start).
  void passes(InstrumentedHostingView& view, double from, double each, double every, int count) {
    for (int index = 0; index < count; ++index) view.recordLayoutPass(each, base_ + from + index * every);
  }

  platform::FakeClock clock_;
  double base_ = std::chrono::duration<double>(clock_.monotonicNow().time_since_epoch()).count();
  std::vector<std::string> reports_;
};

TEST_F(InstrumentedHostingViewTest, ASaturatedWindowReportsItsShareSecondsAndFigures) {
  InstrumentedHostingView view(nullptr, dependencies());
  // Passes of 0.8 s, 0.8 s, 0.8 s and 0.8 s (3.2 s in all); the last ends 5.5 s after the first began.
  passes(view, 0.0, 0.8, 1.0, 3);
  view.recordLayoutPass(0.8, base_ + 4.7);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_.front(),
            "Layout is saturating the main thread: 58.2% of the last 5.5s across 4 passes (worst pass 800ms). "
            "Window 0x0, 2 screen(s), resident 187MB");
  // The window closed: the next pass opens a new one.
  EXPECT_FALSE(view.windowStartedAt());
  EXPECT_EQ(view.passes(), 0);
}

TEST_F(InstrumentedHostingViewTest, TheEdgesOfTheRatioAndOfTheWindow) {
  struct Case {
    const char* name;
    double busy;     // total pass time
    double elapsed;  // from the first pass's start to the last one's end
    bool closes;
    bool reports;
  };
  const Case cases[] = {
      {"exactly half is reported", 2.5, 5.0, true, true},
      {"just under half is not", 2.49, 5.0, true, false},
      {"exactly five seconds closes the window", 4.0, 5.0, true, true},
      {"under five seconds keeps it open", 4.0, 4.99, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    InstrumentedHostingView view(nullptr, dependencies());
    // Two passes: the first at 0, the second ending at `elapsed`.
    view.recordLayoutPass(c.busy / 2, base_);
    view.recordLayoutPass(c.busy / 2, base_ + c.elapsed - c.busy / 2);
    EXPECT_EQ(!view.windowStartedAt(), c.closes);
    EXPECT_EQ(reports_.size(), c.reports ? 1u : 0u);
  }
}

TEST_F(InstrumentedHostingViewTest, OneReportPerCooldown) {
  InstrumentedHostingView view(nullptr, dependencies());
  auto saturatedWindowAt = [&](double start) {
    view.recordLayoutPass(3.0, base_ + start);
    view.recordLayoutPass(2.0, base_ + start + 3.0);
  };
  saturatedWindowAt(0);
  saturatedWindowAt(100);
  EXPECT_EQ(reports_.size(), 1u);
  saturatedWindowAt(301);  // 301 s after the first
  EXPECT_EQ(reports_.size(), 2u);
}

TEST_F(InstrumentedHostingViewTest, AWindowEndingInAResizeIsNotReportedAndTheNextStartsAfresh) {
  InstrumentedHostingView view(nullptr, dependencies());
  view.recordLayoutPass(3.0, base_);
  clock_.advance(std::chrono::milliseconds(5800));
  view.noteResize();
  view.recordLayoutPass(2.9, base_ + 3.0);  // ends at 5.9 s, 0.1 s after the resize
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(view.windowStartedAt());
  // Once the size has settled, a saturated window is reported again.
  view.recordLayoutPass(3.0, base_ + 10.0);
  view.recordLayoutPass(2.0, base_ + 13.0);
  EXPECT_EQ(reports_.size(), 1u);
}

// The main thread held between frames (a long handler, a blocking binding) draws no frame: the
// heartbeat comes late by that much, and that is a pass.
TEST_F(InstrumentedHostingViewTest, AStalledMainThreadBetweenFramesIsAPass) {
  InstrumentedHostingView view(nullptr, dependencies());
  // Ten seconds of beats on time, one a little late: nothing is a pass.
  for (int beat = 0; beat <= 40; ++beat) view.heartbeat(base_ + beat * 0.25 + (beat == 20 ? 0.04 : 0));
  EXPECT_EQ(view.passes(), 0);
  // A frame, then 7 s in a handler: the beat due at 10.25 s comes at 17.25 s.
  view.recordLayoutPass(0.01, base_ + 10.05);
  view.heartbeat(base_ + 17.25);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_.front(),
            "Layout is saturating the main thread: 97.2% of the last 7.2s across 2 passes (worst pass 6990ms). "
            "Window 0x0, 2 screen(s), resident 187MB");
}

// The beats close a window whose five seconds are up, so that a long quiet time before a stall
// cannot dilute it; frames that held a beat back are not counted a second time as a stall.
TEST_F(InstrumentedHostingViewTest, QuietTimeNeitherHidesAStallNorDoFramesCountTwice) {
  InstrumentedHostingView view(nullptr, dependencies());
  view.recordLayoutPass(0.02, base_);
  for (int beat = 1; beat <= 120; ++beat) view.heartbeat(base_ + beat * 0.25);  // 30 s of quiet
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(view.windowStartedAt()) << "closed by a beat once its five seconds were up";
  view.heartbeat(base_ + 30.25 + 6.0);  // 6 s held
  EXPECT_EQ(reports_.size(), 1u);

  InstrumentedHostingView frames(nullptr, dependencies());
  frames.heartbeat(base_);
  // Three frames of 0.1 s hold the next beat back by their 0.3 s: no stall.
  for (int frame = 0; frame < 3; ++frame) frames.recordLayoutPass(0.1, base_ + 0.2 + frame * 0.1);
  frames.heartbeat(base_ + 0.55);
  EXPECT_EQ(frames.passes(), 3);
}

TEST_F(InstrumentedHostingViewTest, ARealWindowsFramesArePasses) {
  testing::qtApplication();
  QQuickWindow window;
  window.resize(200, 100);
  window.show();
  InstrumentedHostingView view(&window);
  window.requestUpdate();
  EXPECT_TRUE(testing::runUntil([&] {
    window.update();
    return view.passes() > 0;
  }, 20000));
}

// A shown window's heartbeat runs on its own; once the main thread is held (here: the fake clock
// moved on under a beat), the next beat reports it. A hidden window has none.
TEST_F(InstrumentedHostingViewTest, AShownWindowsHeartbeatFindsAHeldMainThread) {
  testing::qtApplication();
  QQuickWindow window;
  window.resize(200, 100);
  InstrumentedHostingView view(&window, dependencies());
  window.show();
  // Shown and drawn: the heartbeat counts from the show.
  ASSERT_TRUE(testing::runUntil([&] { return view.passes() > 0 && view.lastHeartbeat().has_value(); }, 20000));
  clock_.advance(std::chrono::seconds(7));
  EXPECT_TRUE(testing::runUntil([&] { return !reports_.empty(); }, 20000));
  window.hide();
  EXPECT_FALSE(view.lastHeartbeat());
}

TEST(ScreenParametersTest, TheLineNamesEveryScreenInOrder) {
  EXPECT_EQ(screenParametersLine({screenDescription(1512, 982, 2), screenDescription(1920, 1080, 1)}),
            "Screen parameters changed: 2 screen(s) [1512x982@2x, 1920x1080@1x]");
  // Each figure is cut to a whole number.
  EXPECT_EQ(screenDescription(1512.9, 982.5, 1.5), "1512x982@1x");
  EXPECT_EQ(screenParametersLine({}), "Screen parameters changed: 0 screen(s) []");
}

TEST(ScreenParametersTest, ASecondInstallAddsNothing) {
  auto& application = testing::qtApplication();
  std::vector<std::string> first;
  std::vector<std::string> second;
  EXPECT_TRUE(installScreenParametersObserver([&](const std::string& line) { first.push_back(line); }));
  EXPECT_FALSE(installScreenParametersObserver([&](const std::string& line) { second.push_back(line); }));
  emit application.primaryScreenChanged(QGuiApplication::primaryScreen());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(second.empty());
  const QRect frame = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(first.front(), "Screen parameters changed: 1 screen(s) [" + std::to_string(frame.width()) + "x" +
                               std::to_string(frame.height()) + "@1x]");
}

TEST(ResidentMemoryTest, ReadsStatmAndAnswersMinusOneOnAnythingElse) {
  EXPECT_GT(residentMemoryMegabytes(), 0);
  platform::TempDir folder;
  const auto statm = folder.path() / "statm";
  auto write = [&](const std::string& text) { testing::writeFile(statm, text); };
  write("100000 512 30 1 0 40 0\n");
  EXPECT_EQ(residentMemoryMegabytes(statm), (512L * sysconf(_SC_PAGESIZE)) >> 20);
  write("garbage\n");
  EXPECT_EQ(residentMemoryMegabytes(statm), -1);
  EXPECT_EQ(residentMemoryMegabytes(folder.path() / "missing"), -1);
}

}  // namespace
}  // namespace murmelvane::app
