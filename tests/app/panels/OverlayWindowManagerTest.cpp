// The recorder bar's manager on a desktop of stand-ins (screens, a panel that records what is
// asked of it, a clock moved by hand): show and hide with their checks, the toggle, the retries
// and the one rebuild, the watchdog's recovery of a covered bar with its diagnostics events, the
// size that follows the content with its animation, and drags told apart from the program's moves.
#include <gtest/gtest.h>

#include <cmath>

#include <QSignalSpy>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/panels/OverlayWindowManager.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

class FakeOverlayPanel : public OverlayPanel {
 public:
  void configure(const FloatingPanelConfig& wanted) override { configured = wanted; }
  bool isVisible() const override { return visible; }
  bool isCovered() const override { return visible && covered; }
  QRectF frame() const override { return rect; }
  void orderFront() override {
    visible = true;
    ++fronts;
  }
  void orderOut() override {
    visible = false;
    ++outs;
  }
  void setFrame(const QRectF& frame) override {
    rect = frame;
    frames.push_back(frame);
    // The desktop tells of every move, the program's own included.
    if (onMoved) onMoved();
  }
  QSizeF contentSize() const override { return content; }

  // The person drags the bar.
  void dragTo(QPointF origin) {
    rect.moveTopLeft(origin);
    if (onMoved) onMoved();
  }

  std::optional<FloatingPanelConfig> configured;
  bool visible = false;
  bool covered = false;
  QRectF rect{0, 0, 240, 32};
  QSizeF content{520, 40};
  int fronts = 0, outs = 0;
  std::vector<QRectF> frames;
};

class OverlayWindowManagerTest : public ::testing::Test {
 protected:
  OverlayWindowManagerTest() {
    OverlayWindowManager::Options options;
    options.makePanel = [this]() -> std::shared_ptr<OverlayPanel> {
      if (!canMakePanel) return nullptr;
      auto made = std::make_shared<FakeOverlayPanel>();
      made->content = content;
      panels.push_back(made);
      return made;
    };
    options.timers = &timers;
    options.screens = &screens;
    options.diagnostics = [this](const std::string& event, const std::string& level,
                                 const std::map<std::string, std::string>& fields) {
      events.push_back({event, level, fields});
    };
    manager = std::make_unique<OverlayWindowManager>(std::move(options));
  }
  FakeOverlayPanel& panel() { return *panels.back(); }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event.name);
    return names;
  }

  struct Event {
    std::string name, level;
    std::map<std::string, std::string> fields;
  };
  fakes::ManualPanelTimers timers;
  fakes::FakeScreens screens = fakes::FakeScreens::single({0, 0, 1920, 1080});
  std::vector<std::shared_ptr<FakeOverlayPanel>> panels;
  std::vector<Event> events;
  bool canMakePanel = true;
  QSizeF content{520, 40};
  std::unique_ptr<OverlayWindowManager> manager;
};

TEST_F(OverlayWindowManagerTest, AShownBarHangsCentredAtTheTopTakesKeysAndIsPublishedOnce) {
  QSignalSpy visibility(manager.get(), &OverlayWindowManager::visibilityChanged);
  manager->show();
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panel().rect, QRectF(700, 0, 520, 40));
  EXPECT_TRUE(panel().configured && panel().configured->takesKeys);
  EXPECT_TRUE(panel().configured->keysOnlyInFields) << "a click on the bar leaves the keyboard where it was";
  EXPECT_TRUE(manager->isVisible());
  EXPECT_TRUE(manager->isRequestedVisible());
  EXPECT_TRUE(manager->isTopAnchored());
  timers.advance(3s);
  EXPECT_EQ(visibility.size(), 1) << "one signal per change";

  manager->hide();
  EXPECT_FALSE(panel().visible);
  EXPECT_FALSE(manager->isVisible());
  EXPECT_FALSE(manager->isRequestedVisible());
  EXPECT_EQ(visibility.size(), 2);
  const int fronts = panel().fronts;
  timers.advance(10s);
  EXPECT_EQ(panel().fronts, fronts) << "no check, retry or watchdog after a hide";
  manager->show();
  EXPECT_EQ(panels.size(), 1u) << "the panel is kept for the next show";
}

TEST_F(OverlayWindowManagerTest, TheFrontChecksRunAt50_250_750And1500UntilAHide) {
  manager->show();
  // A covered bar makes each verification visible: after the grace period it is re-ordered hard.
  timers.advance(300ms);
  panel().covered = true;
  const int outs = panel().outs;
  manager->hide();
  timers.advance(2s);
  EXPECT_EQ(panel().outs, outs + 1) << "only the hide's own order-out";
  panel().covered = false;

  // A second show cancels the first's steps: only its own four checks and its watchdog run.
  manager->show();
  timers.advance(100ms);
  manager->show();
  timers.advance(1600ms);
  panel().covered = true;
  EXPECT_EQ(manager->consecutiveOcclusionRecoveries(), 0);
  timers.advance(1s);  // the second show's watchdog at 2 s
  EXPECT_EQ(manager->consecutiveOcclusionRecoveries(), 1);
}

TEST_F(OverlayWindowManagerTest, ACoveredBarIsReorderedHardRebuiltAtTheThirdAndWarnedAtTheFifth) {
  manager->show();
  timers.advance(1600ms);  // the front checks are done
  panel().covered = true;
  const auto firstPanel = panels.back();
  std::vector<int> recoveries;
  for (int watchdog = 1; watchdog <= 6; ++watchdog) {
    timers.advance(2s);
    recoveries.push_back(manager->consecutiveOcclusionRecoveries());
    panels.back()->covered = true;  // the rebuilt one too
  }
  EXPECT_EQ(recoveries, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(eventNames(),
            (std::vector<std::string>{"overlay_occluded", "overlay_occluded_rebuild", "overlay_occluded_persistent"}));
  EXPECT_EQ(events[0].level, "warn");
  EXPECT_EQ(events[0].fields.at("reason"), "watchdog");
  EXPECT_EQ(events[0].fields.at("recoveries"), "1");
  EXPECT_EQ(events[0].fields.at("screens"), "1");
  EXPECT_EQ(events[2].level, "error");
  EXPECT_EQ(events[2].fields.at("recoveries"), "5");
  EXPECT_EQ(panels.size(), 2u) << "rebuilt once";
  EXPECT_FALSE(firstPanel->visible);
  EXPECT_EQ(manager->rebuildCount(), 1);
  EXPECT_TRUE(manager->isRequestedVisible());

  // Seen again: the count starts over.
  panels.back()->covered = false;
  timers.advance(2s);
  EXPECT_EQ(manager->consecutiveOcclusionRecoveries(), 0);
}

TEST_F(OverlayWindowManagerTest, WithinTheGraceAfterAnOrderInACoveredBarIsOnlyFrontedSoftly) {
  manager->show();
  panel().covered = true;
  manager->verifyVisibility("test");
  EXPECT_EQ(manager->consecutiveOcclusionRecoveries(), 0);
  EXPECT_EQ(panel().outs, 0);
  timers.advance(601ms);
  manager->verifyVisibility("test");
  EXPECT_EQ(manager->consecutiveOcclusionRecoveries(), 1);
  EXPECT_EQ(panel().outs, 1) << "re-ordered hard";
}

TEST_F(OverlayWindowManagerTest, AnUnpresentableBarIsRetriedFourTimesThenRebuiltOnceThenLeftToTheWatchdog) {
  // No screen: nothing can be seen.
  screens.list.clear();
  manager->show();
  EXPECT_FALSE(manager->isVisible());
  EXPECT_TRUE(manager->needsRepositioning());
  timers.advance(2650ms);
  ASSERT_EQ(eventNames(), std::vector<std::string>{"overlay_not_presentable"});
  EXPECT_EQ(events[0].level, "error");
  EXPECT_EQ(events[0].fields.at("retries"), "4");
  EXPECT_EQ(events[0].fields.at("screens"), "0");
  EXPECT_EQ(events[0].fields.at("frameW"), "520");
  EXPECT_EQ(events[0].fields.at("frameH"), "40");
  EXPECT_EQ(events[0].fields.at("rebuildCount"), "0");
  EXPECT_EQ(panels.size(), 2u);
  timers.advance(3s);
  EXPECT_EQ(panels.size(), 2u) << "one rebuild per show";
  EXPECT_EQ(events.size(), 2u) << "the rebuilt panel's own retries ended in another report";

  // The screen comes back: the next check places the bar at the anchor.
  screens = fakes::FakeScreens::single({0, 0, 1920, 1080});
  timers.advance(2s);
  EXPECT_TRUE(manager->isVisible());
  EXPECT_FALSE(manager->needsRepositioning());
  EXPECT_EQ(panels.back()->rect.topLeft(), QPointF(700, 0));
}

TEST_F(OverlayWindowManagerTest, ThePanelThatCannotBeMadeLeavesTheBarUnwanted) {
  canMakePanel = false;
  manager->show();
  EXPECT_FALSE(manager->isRequestedVisible());
  EXPECT_FALSE(manager->isVisible());
  manager->toggleVisibility();
  EXPECT_FALSE(manager->isRequestedVisible()) << "no panel to show";
}

TEST_F(OverlayWindowManagerTest, TheToggleHidesUnlessRefusedAndShowsAgainAnchored) {
  manager->show();
  std::optional<std::string> refusal = "The overlay stays up while a recording problem lasts.";
  manager->setHideBlockedReason([&] { return refusal; });
  manager->toggleVisibility();
  EXPECT_TRUE(manager->isVisible()) << "refused";
  refusal.reset();
  manager->toggleVisibility();
  EXPECT_FALSE(manager->isVisible());

  panel().dragTo({100, 500});
  manager->toggleVisibility();
  EXPECT_TRUE(manager->isVisible());
  EXPECT_EQ(panel().rect.topLeft(), QPointF(700, 0)) << "re-anchored";

  // During a hard re-order the bar counts as shown: the toggle hides it.
  timers.advance(1s);
  panel().covered = true;
  manager->verifyVisibility("test");
  ASSERT_FALSE(panel().visible) << "ordered out for the re-order";
  manager->toggleVisibility();
  timers.advance(100ms);
  EXPECT_FALSE(panel().visible);
  EXPECT_FALSE(manager->isRequestedVisible());
}

TEST_F(OverlayWindowManagerTest, ADragDetachesOnlyOutsideTheProgramsOwnMoves) {
  manager->show();
  timers.advance(200ms);
  panel().dragTo({300, 300});
  EXPECT_TRUE(manager->isTopAnchored()) << "0.2 s after the program's last move";
  manager->snapBackToAnchor();
  timers.advance(400ms);
  panel().dragTo({300, 300});
  EXPECT_FALSE(manager->isTopAnchored()) << "0.4 s after it";

  // Detached: environment changes leave it where the person put it; a double click brings it back.
  manager->handleEnvironmentChange("screen-parameters", {150ms, 600ms}, true);
  timers.advance(1s);
  EXPECT_EQ(panel().rect.topLeft(), QPointF(300, 300));
  manager->snapBackToAnchor();
  EXPECT_TRUE(manager->isTopAnchored());
  EXPECT_EQ(panel().rect.topLeft(), QPointF(700, 0));

  // A drag the window reports as the person's detaches at once, even right after the program moved
  // the bar, and the activation that the press brought does not put it back.
  panel().onDragStarted();
  panel().dragTo({200, 400});
  manager->handleEnvironmentChange("app-became-active", {100ms}, false);
  timers.advance(200ms);
  EXPECT_FALSE(manager->isTopAnchored());
  EXPECT_EQ(panel().rect.topLeft(), QPointF(200, 400));
}

TEST_F(OverlayWindowManagerTest, TheSizeFollowsTheContentAnchoredWithACosineAndDetachedShrinksFaster) {
  manager->show();
  timers.advance(1s);
  panel().frames.clear();
  // Anchored: 0.78 s, centred all along.
  panel().content = QSizeF(720, 40);
  panel().onContentSizeChanged();
  timers.advance(390ms);
  EXPECT_NEAR(panel().rect.width(), 620, 5) << "about half way, cosine";
  EXPECT_TRUE(manager->isTopAnchored()) << "the animation's moves are the program's";
  timers.advance(400ms);
  EXPECT_EQ(panel().rect, QRectF(600, 0, 720, 40));

  // Detached: shrinking by 40 takes 0.42 s, smootherstep, centre and top kept.
  timers.advance(1s);
  panel().dragTo({400, 300});
  ASSERT_FALSE(manager->isTopAnchored());
  panel().content = QSizeF(680, 40);
  panel().onContentSizeChanged();
  timers.advance(200ms);
  EXPECT_GT(panel().rect.width(), 680);
  timers.advance(230ms);
  EXPECT_EQ(panel().rect, QRectF(420, 300, 680, 40));

  // Wider than its screen allows: cut to the visible width less 24, 8 inside it.
  panel().content = QSizeF(4000, 40);
  panel().onContentSizeChanged();
  timers.advance(1s);
  EXPECT_EQ(panel().rect, QRectF(8, 300, 1896, 40));
}

// A row opened by a click that also makes the application active: the activation re-places the
// bar while its window grows, and the window still ends at the content's size (it kept the size
// it had reached when the placement came). A drag that starts while the window grows takes it to
// the content's size at once where the person holds it.
TEST_F(OverlayWindowManagerTest, AResizeReachesTheContentsSizeThroughAPlacementAndADrag) {
  manager->show();
  timers.advance(1s);
  ASSERT_EQ(panel().rect, QRectF(700, 0, 520, 40));
  panel().content = QSizeF(520, 80);
  panel().onContentSizeChanged();
  timers.advance(16ms);
  manager->handleEnvironmentChange("app-became-active", {100ms}, false);
  timers.advance(200ms);
  EXPECT_LT(panel().rect.height(), 80) << "still growing";
  timers.advance(1s);
  EXPECT_EQ(panel().rect, QRectF(700, 0, 520, 80)) << "placed anew and grown to the content";
  EXPECT_TRUE(manager->isTopAnchored());

  panel().content = QSizeF(520, 120);
  panel().onContentSizeChanged();
  timers.advance(100ms);
  const QPointF held = panel().rect.topLeft();
  panel().onDragStarted();
  EXPECT_EQ(panel().rect, QRectF(held, QSizeF(520, 120)));
  timers.advance(1s);
  EXPECT_EQ(panel().rect, QRectF(held, QSizeF(520, 120))) << "nothing moves it afterwards";
  EXPECT_FALSE(manager->isTopAnchored());
}

TEST_F(OverlayWindowManagerTest, ContentSizesAreSanitizedAndTheEasingsAreThePlannedCurves) {
  EXPECT_EQ(OverlayWindowManager::sanitizedContentSize(QSizeF(100, 20)), QSizeF(240, 32));
  EXPECT_EQ(OverlayWindowManager::sanitizedContentSize(QSizeF(NAN, INFINITY)), QSizeF(240, 32));
  EXPECT_EQ(OverlayWindowManager::sanitizedContentSize(QSizeF(300, 40)), QSizeF(300, 40));
  struct Row {
    double progress;
    bool cosine;
    double eased;
  };
  for (const Row row : {Row{-1, true, 0}, Row{0.5, true, 0.5}, Row{2, true, 1}, Row{0.25, true, 0.146447},
                        Row{0.5, false, 0.5}, Row{0.25, false, 0.103516}, Row{1, false, 1}, Row{0, false, 0}})
    EXPECT_NEAR(OverlayWindowManager::easedProgress(row.progress, row.cosine), row.eased, 1e-6)
        << row.progress << (row.cosine ? " cosine" : " smootherstep");
}

TEST_F(OverlayWindowManagerTest, EnsureVisibleOnlyVerifiesAPresentableBarAndRetriesAnother) {
  manager->ensureVisible("alarm-mic");
  EXPECT_TRUE(panels.empty()) << "nothing before a show";
  manager->show();
  timers.advance(2s);
  const int fronts = panel().fronts;
  manager->ensureVisible("alarm-mic");
  EXPECT_EQ(panel().fronts, fronts + 1);

  panel().visible = false;  // ordered out behind our back
  manager->ensureVisible("alarm-mic");
  EXPECT_TRUE(panel().visible);
  EXPECT_TRUE(manager->isVisible());
}

}  // namespace
}  // namespace murmelvane::app
