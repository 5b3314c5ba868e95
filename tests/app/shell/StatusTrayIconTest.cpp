// label: ui
// The tray's icon for each state the icon rule tells apart: every state draws differently from
// every other, an untinted icon carries the name it has in the desktop's theme (our own artwork
// the one it is installed under among the theme's symbolic icons), so that a panel can draw it in
// its own colours, and its pixels read on a dark and on a light panel in the scheme's text colour;
// the tinted alarm carries its pixels only, red for a critical alarm and orange for a warning,
// with the blink's dark phase back to the untinted triangle.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/StatusTray.h"
#include "app/support/QtTestLoop.h"
#include "support/ui/UiArtifacts.h"

namespace murmelvane::app {
namespace {

struct TrayIconCase {
  std::string state;
  StatusItemInputs inputs;
  bool blinkOn = true;
  QString iconName;  // empty: pixels only (a tint)
};

StatusItemInputs withAlarm(RecordingAlarmSeverity severity, bool unacknowledgedCritical) {
  StatusItemInputs inputs;
  inputs.recordingState = RecordingState::recording;
  inputs.alarmSeverity = severity;
  inputs.alarmTitle = "Microphone stalled";
  inputs.unacknowledgedCriticalAlarm = unacknowledgedCritical;
  return inputs;
}

std::vector<TrayIconCase> trayIconCases() {
  using Kind = DictationState::Kind;
  std::vector<TrayIconCase> cases;
  cases.push_back({"idle", {}, true, "murmelvane-waveform-symbolic"});
  StatusItemInputs recording;
  recording.recordingState = RecordingState::recording;
  cases.push_back({"recording", recording, true, "murmelvane-waveform-circle-fill-symbolic"});
  StatusItemInputs paused;
  paused.recordingState = RecordingState::paused;
  cases.push_back({"paused", paused, true, "media-playback-pause-symbolic"});
  StatusItemInputs dictating;
  dictating.dictation = Kind::recording;
  cases.push_back({"dictating", dictating, true, "audio-input-microphone-symbolic"});
  StatusItemInputs transcribing;
  transcribing.dictation = Kind::transcribing;
  cases.push_back({"dictation busy", transcribing, true, "insert-text-symbolic"});
  StatusItemInputs processing;
  processing.backgroundProcessingCount = 2;
  cases.push_back({"processing", processing, true, "view-refresh-symbolic"});
  StatusItemInputs calendar;
  calendar.calendarProblem = true;
  cases.push_back({"calendar problem", calendar, true, "appointment-missed-symbolic"});
  cases.push_back({"warning alarm", withAlarm(RecordingAlarmSeverity::warning, false), true, ""});
  cases.push_back({"critical alarm, blink lit", withAlarm(RecordingAlarmSeverity::critical, true), true, ""});
  cases.push_back({"critical alarm, blink dark", withAlarm(RecordingAlarmSeverity::critical, true), false,
                   "dialog-warning-symbolic"});
  return cases;
}

QImage drawn(const QIcon& icon) { return icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32); }

// The colour of the icon's most opaque pixel.
QColor inkOf(const QImage& image) {
  QColor ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > ink.alpha() || !ink.isValid()) ink = pixel;
  return ink;
}

class StatusTrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApplication(); }
};

TEST_F(StatusTrayIconTest, EachStateHasAnIconOfItsOwnNamedAfterTheThemeWhereTheThemeDrawsIt) {
  const auto cases = trayIconCases();
  std::vector<QImage> images;
  for (const auto& state : cases) {
    SCOPED_TRACE(state.state);
    const QIcon icon = StatusTray::trayIcon(statusItemLook(state.inputs, state.blinkOn), false);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.name(), state.iconName);
    EXPECT_FALSE(icon.availableSizes().isEmpty()) << "a panel that does not know the name draws the pixels";
    images.push_back(drawn(icon));
    EXPECT_GT(inkOf(images.back()).alpha(), 0) << "something is drawn";
  }
  for (std::size_t a = 0; a < cases.size(); ++a)
    for (std::size_t b = a + 1; b < cases.size(); ++b)
      EXPECT_NE(images[a], images[b]) << cases[a].state << " looks like " << cases[b].state;
}

TEST_F(StatusTrayIconTest, TheAlarmsTintIsInItsPixels) {
  const struct {
    const char* state;
    StatusItemInputs inputs;
    QColor tint;
  } alarms[] = {
      {"critical", withAlarm(RecordingAlarmSeverity::critical, true), QColor("#ff3b30")},
      {"critical, acknowledged", withAlarm(RecordingAlarmSeverity::critical, false), QColor("#ff3b30")},
      {"warning", withAlarm(RecordingAlarmSeverity::warning, false), QColor("#ff9500")},
  };
  for (const auto& alarm : alarms) {
    SCOPED_TRACE(alarm.state);
    const QColor ink = inkOf(drawn(StatusTray::trayIcon(statusItemLook(alarm.inputs), false)));
    EXPECT_EQ(ink.rgb(), alarm.tint.rgb()) << ink.name().toStdString();
  }
  // The blink's dark phase is the triangle in the desktop's text colour.
  const QColor dark = inkOf(drawn(StatusTray::trayIcon(statusItemLook(alarms[0].inputs, false), false)));
  EXPECT_NE(dark.rgb(), alarms[0].tint.rgb());
}

// The contrast of the icon's ink with the panel it is drawn on: its strongest pixel laid over the
// panel's colour.
double contrastOnPanel(const QImage& image, const QColor& panel) {
  double best = 1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) best = std::max(best, testing::ui::contrastRatio(image.pixelColor(x, y), panel));
  return best;
}

// A panel that draws the pixels rather than the named icon gets them in its scheme's text colour:
// the idle and recording artwork was black whatever the panel, 1.35:1 on a dark one.
TEST_F(StatusTrayIconTest, TheUntintedArtworkReadsOnADarkAndOnALightPanel) {
  const struct {
    const char* scheme;
    bool dark;
    QColor panel;
  } panels[] = {{"dark", true, QColor("#242424")}, {"light", false, QColor("#F6F5F4")}};
  for (const auto& state : trayIconCases()) {
    if (state.iconName.isEmpty()) continue;
    for (const auto& panel : panels) {
      SCOPED_TRACE(state.state + " on a " + panel.scheme + " panel");
      const QIcon icon = StatusTray::trayIcon(statusItemLook(state.inputs, state.blinkOn), panel.dark);
      EXPECT_GE(contrastOnPanel(drawn(icon), panel.panel), 3.0);
      // As the panel shows it, to look at.
      QImage shot(48, 48, QImage::Format_RGB32);
      shot.fill(panel.panel);
      QPainter painter(&shot);
      painter.drawPixmap(8, 8, icon.pixmap(QSize(32, 32)));
      painter.end();
      testing::ui::saveScreenshot(shot, "TrayIcon", QString::fromStdString(state.state), panel.dark);
    }
  }
}

}  // namespace
}  // namespace murmelvane::app
