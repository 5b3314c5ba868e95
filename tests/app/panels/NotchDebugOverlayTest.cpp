// label: ui
// The Advanced page's screen-geometry diagnostic over the notch strip: the anchor screen's report
// goes to the clipboard first, then the strip shows for 20 seconds on the panels' clock (a second
// use starts the time again), and without a screen nothing is copied or shown.
#include "app/panels/NotchDebugOverlay.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include "app/kit/PanelFakes.h"
#include "app/support/QtTestLoop.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

TEST(NotchDebugOverlayTest, TheGeometryReportIsCopiedThenTheStripShowsForTwentySeconds) {
  testing::qtApplication();
  QQuickStyle::setStyle("Basic");
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
  fakes::ManualPanelTimers timers;
  const fakes::FakeScreens screens = fakes::FakeScreens::single(QRectF(0, 0, 1920, 1080));
  NotchDebugOverlayWindowManager notch(qml, timers, screens);

  std::vector<std::string> copied;
  bool shownWhenCopied = true;
  const auto report = notch.copyGeometryAndShow([&](const std::string& text) {
    copied.push_back(text);
    shownWhenCopied = notch.window() != nullptr && notch.window()->isVisible();
  });
  ASSERT_TRUE(report);
  ASSERT_EQ(copied, std::vector<std::string>{*report});
  EXPECT_FALSE(shownWhenCopied) << "the report is on the clipboard before the strip shows";
  EXPECT_TRUE(report->starts_with("screen: Screen 1\n")) << *report;
  EXPECT_NE(report->find("\nframePoints: "), std::string::npos) << *report;
  EXPECT_NE(report->find("\nnotchRectPoints: none"), std::string::npos) << *report;
  ASSERT_NE(notch.window(), nullptr);
  EXPECT_TRUE(notch.window()->isVisible());
  EXPECT_EQ(notch.window()->geometry(), QRect(0, 0, 1920, 100));

  // Used again after 10 s: the strip stays until 20 s after that.
  timers.advance(10s);
  notch.copyGeometryAndShow([&](const std::string& text) { copied.push_back(text); });
  EXPECT_EQ(copied.size(), 2u);
  timers.advance(19'900ms);
  EXPECT_TRUE(notch.window()->isVisible()) << "the first use's end hides nothing";
  timers.advance(100ms);
  EXPECT_FALSE(notch.window()->isVisible());

  // No screen: nothing copied, nothing shown.
  const fakes::FakeScreens none;
  NotchDebugOverlayWindowManager unplaced(qml, timers, none);
  EXPECT_EQ(unplaced.copyGeometryAndShow([&](const std::string& text) { copied.push_back(text); }), std::nullopt);
  EXPECT_EQ(copied.size(), 2u);
  EXPECT_EQ(unplaced.window(), nullptr);
}

}  // namespace
}  // namespace murmelvane::app
