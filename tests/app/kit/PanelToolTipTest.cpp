// Where a floating panel's tooltip goes, as a table: under the control just below the panel, above
// it where the screen ends first, held inside the screen from side to side, never over the panel.
#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "app/kit/PanelToolTip.h"

namespace murmelvane::app {
namespace {

TEST(PanelToolTipTest, TheTipGoesBesideThePanelUnderItsControlInsideTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    const char* what;
    QRect panel, control;
    QSize tip;
    QRect area;
    QPoint at;
  };
  const Case cases[] = {
      {"the bar at the top: centred under the button, 4 below the bar", {840, 0, 240, 42}, {1000, 10, 22, 22},
       {120, 20}, screen, {951, 46}},
      {"a button near the screen's right end: the tip ends 4 in from it", {1700, 0, 220, 42}, {1890, 10, 22, 22},
       {200, 20}, screen, {1716, 46}},
      {"a button at the left end: the tip starts 4 in", {0, 0, 240, 42}, {0, 10, 22, 22}, {200, 20}, screen,
       {4, 46}},
      {"a panel dragged to the bottom: above it", {800, 1040, 240, 40}, {900, 1050, 22, 22}, {120, 20}, screen,
       {851, 1016}},
      {"room below down to the margin: still below", {800, 1000, 240, 40}, {900, 1010, 22, 22}, {120, 32}, screen,
       {851, 1044}},
      {"a tip wider than the screen starts at its left margin", {0, 0, 90, 42}, {40, 10, 22, 22}, {300, 20},
       {0, 0, 100, 1080}, {4, 46}},
      {"on a second screen, held inside that screen", {3500, 0, 300, 42}, {3820, 10, 22, 22}, {200, 20},
       {1920, 0, 1920, 1080}, {3636, 46}},
      {"a panel as tall as the screen: below it, as no place is free", {0, 0, 400, 1080}, {100, 10, 22, 22},
       {120, 20}, screen, {51, 1084}},
  };
  for (const Case& row : cases) {
    const QPoint at = PanelToolTip::place(row.panel, row.control, row.tip, row.area);
    EXPECT_EQ(at, row.at) << row.what;
    if (row.panel.height() < row.area.height()) {
      EXPECT_FALSE(QRect(at, row.tip).intersects(row.panel)) << row.what << ": over the panel";
    }
  }
}

}  // namespace
}  // namespace murmelvane::app
