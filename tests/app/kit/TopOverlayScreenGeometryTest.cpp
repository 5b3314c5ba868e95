// The anchor screen and the placement rules of the floating panels, as tables: which screen is the
// anchor, the housing between the top areas, the top-anchored origin, the mostly-on-screen test,
// the diagnostics text, and the screen monitor's revision.
#include <gtest/gtest.h>

#include <cmath>

#include <QSignalSpy>

#include <optional>
#include <string>

#include "app/kit/PanelFakes.h"
#include "app/kit/TopOverlayScreenGeometry.h"

namespace murmelvane::app {
namespace {

PanelScreen screenAt(const char* name, std::optional<std::uint32_t> number, QRectF frame) {
  return {name, number, frame, frame, 1, std::nullopt, std::nullopt};
}

TEST(TopOverlayScreenGeometryTest, TheAnchorIsTheMainDisplayElseTheScreenAtTheOriginElseTheFirst) {
  fakes::FakeScreens screens;
  EXPECT_FALSE(TopOverlayScreenGeometry::anchorScreen(screens)) << "no screen";

  // The main display listed second.
  screens.list = {screenAt("Left", 7u, {-1280, 0, 1280, 1024}), screenAt("Main", 3u, {0, 0, 1920, 1080})};
  screens.mainDisplay = 3u;
  EXPECT_EQ(TopOverlayScreenGeometry::anchorScreen(screens)->name, "Main");

  // No screen has the main display's number: the one at the origin.
  screens.mainDisplay = 9u;
  EXPECT_EQ(TopOverlayScreenGeometry::anchorScreen(screens)->name, "Main");
  screens.list[1].frame = QRectF(0.4, -0.4, 1920, 1080);
  EXPECT_EQ(TopOverlayScreenGeometry::anchorScreen(screens)->name, "Main") << "within half a unit";
  screens.list[1].frame = QRectF(0.5, 0, 1920, 1080);
  EXPECT_EQ(TopOverlayScreenGeometry::anchorScreen(screens)->name, "Left") << "none there: the first";

  // Screens without numbers are numbered by their place, from 1.
  screens.list = {screenAt("One", std::nullopt, {0, 0, 1920, 1080}), screenAt("Two", std::nullopt, {1920, 0, 800, 600})};
  screens.mainDisplay = 2u;
  EXPECT_EQ(TopOverlayScreenGeometry::anchorScreen(screens)->name, "Two");

  EXPECT_FALSE(TopOverlayScreenGeometry::preferredCandidate({}, 1u));
}

TEST(TopOverlayScreenGeometryTest, TheHousingLiesBetweenTheTopAreasWhenTheyLeaveAGap) {
  const auto notch = TopOverlayScreenGeometry::notchBetween(QRectF(0, 0, 660, 32), QRectF(850, 0, 662, 33));
  ASSERT_TRUE(notch);
  EXPECT_EQ(*notch, QRectF(660, 0, 190, 33));
  EXPECT_FALSE(TopOverlayScreenGeometry::notchBetween(QRectF(0, 0, 660, 32), QRectF(660, 0, 662, 32)))
      << "the right area begins where the left one ends";
  EXPECT_FALSE(TopOverlayScreenGeometry::notchBetween(QRectF(0, 0, 660, 32), std::nullopt));
  EXPECT_FALSE(TopOverlayScreenGeometry::notchBetween(QRectF(0, 0, 0, 32), QRectF(850, 0, 662, 33))) << "empty";
}

TEST(TopOverlayScreenGeometryTest, TheTopAnchoredOriginCentresAndStaysEightInsideTheSpan) {
  PanelScreen plain = screenAt("Plain", 1u, {0, 0, 1920, 1080});
  plain.visibleFrame = QRectF(0, 32, 1920, 1048);  // a top bar of the desktop
  const TopOverlayScreenGeometry geometry(plain);
  // Centred, hanging from the screen's top edge over the desktop's bar; an offset is ignored.
  EXPECT_EQ(geometry.topAnchoredOrigin(QSizeF(500, 40)), QPointF(710, 0));
  EXPECT_EQ(geometry.topAnchoredOrigin(QSizeF(500, 40), 120), QPointF(710, 0));
  // Wider than the span less 16: 8 in from its left edge.
  EXPECT_EQ(geometry.topAnchoredOrigin(QSizeF(1910, 40)), QPointF(8, 0));
  EXPECT_EQ(geometry.anchoredMaximumWidth(), 1904);

  PanelScreen notched = screenAt("Notched", 1u, {0, 0, 1512, 982});
  notched.topLeftArea = QRectF(0, 0, 660, 32);
  notched.topRightArea = QRectF(850, 0, 662, 32);
  const TopOverlayScreenGeometry aroundNotch(notched);
  EXPECT_EQ(aroundNotch.topAnchoredOrigin(QSizeF(500, 40), 120), QPointF(532, 0)) << "leading part ends 8 before it";
  EXPECT_EQ(aroundNotch.topAnchoredOrigin(QSizeF(500, 40)), QPointF(505, 0)) << "centred on the housing";
  EXPECT_EQ(aroundNotch.topAnchoredOrigin(QSizeF(500, 40), 700), QPointF(8, 0)) << "kept inside the span";

  // A visible frame apart from the screen: the span is the screen frame.
  PanelScreen apart = screenAt("Apart", 1u, {1920, 0, 1280, 1024});
  apart.visibleFrame = QRectF(0, 0, 100, 100);
  const TopOverlayScreenGeometry apartGeometry(apart);
  EXPECT_EQ(apartGeometry.topAnchoredOrigin(QSizeF(240, 32)), QPointF(2440, 0));
  EXPECT_EQ(apartGeometry.anchoredMaximumWidth(), 1264);
  PanelScreen narrow = screenAt("Narrow", 1u, {0, 0, 300, 200});
  EXPECT_EQ(TopOverlayScreenGeometry(narrow).anchoredMaximumWidth(), 320) << "never below 320";
}

TEST(TopOverlayScreenGeometryTest, MostlyOnScreenNeedsAQuarterOrTwelveHundredSquareUnits) {
  const QRectF screen(0, 0, 1920, 1080);
  struct Row {
    const char* what;
    QRectF frame;
    QSizeF expected;
    bool onScreen;
  };
  const Row rows[] = {
      {"239.5 x 32 for 240 x 32", {10, 0, 239.5, 32}, {240, 32}, true},
      {"238.9 x 32 for 240 x 32", {10, 0, 238.9, 32}, {240, 32}, false},
      {"600 x 40 with 1200 visible", {1890, 0, 600, 40}, {240, 32}, true},
      {"600 x 40 with 1160 visible", {1891, 0, 600, 40}, {240, 32}, false},
      {"100 x 20 with 500 visible", {1895, 0, 100, 20}, {100, 20}, true},
      {"100 x 20 with 480 visible", {1896, 0, 100, 20}, {100, 20}, false},
      {"touching the edge", {1920, 0, 240, 32}, {240, 32}, false},
      {"NaN height", {0, 0, 240, NAN}, {240, 32}, false},
      {"infinite x", {INFINITY, 0, 240, 32}, {240, 32}, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(TopOverlayScreenGeometry::isMostlyOnScreen(row.frame, screen, row.expected), row.onScreen) << row.what;
}

TEST(TopOverlayScreenGeometryTest, TheDiagnosticsTextGivesPointsAndPixels) {
  PanelScreen screen = screenAt("HDMI-1", 1u, {0, 0, 1512, 982});
  screen.visibleFrame = QRectF(0, 32.5, 1512, 949.5);
  screen.scale = 2;
  EXPECT_EQ(TopOverlayScreenGeometry(screen).diagnosticsDescription(),
            "screen: HDMI-1\nbackingScaleFactor: 2.0\nframePoints: (0.0, 0.0, 1512.0, 982.0)\n"
            "framePixels: (0.0, 0.0, 3024.0, 1964.0)\nvisibleFramePoints: (0.0, 32.5, 1512.0, 949.5)\n"
            "safeAreaInsets: EdgeInsets(top: 0.0, left: 0.0, bottom: 0.0, right: 0.0)\n"
            "notchRectPoints: none\nnotchRectPixels: none");
  screen.topLeftArea = QRectF(0, 0, 660, 32);
  screen.topRightArea = QRectF(845.5, 0, 666.5, 32);
  const std::string notched = TopOverlayScreenGeometry(screen).diagnosticsDescription();
  EXPECT_NE(notched.find("\nnotchRectPoints: (660.0, 0.0, 185.5, 32.0)\nnotchRectPixels: (1320.0, 0.0, 371.0, 64.0)"),
            std::string::npos)
      << notched;
}

TEST(TopOverlayScreenGeometryTest, TheMonitorCountsEachChange) {
  TopOverlayScreenMonitor monitor;
  QSignalSpy changed(&monitor, &TopOverlayScreenMonitor::screenRevisionChanged);
  EXPECT_EQ(monitor.screenRevision(), 0);
  monitor.screensChanged();
  monitor.screensChanged();
  EXPECT_EQ(monitor.screenRevision(), 2);
  EXPECT_EQ(changed.size(), 2);
}

}  // namespace
}  // namespace murmelvane::app
