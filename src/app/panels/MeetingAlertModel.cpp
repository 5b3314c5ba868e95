// The meeting alert's texts, buttons, widths and answers.
#include "app/panels/MeetingAlertModel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "app/coordinator/MeetingAlerts.h"
#include "app/kit/TopOverlayScreenGeometry.h"

namespace murmelvane::app {

namespace {

const QString meetingDetectedText = QStringLiteral("Meeting Detected");

}  // namespace

MeetingAlertModel::MeetingAlertModel(const PanelScreenSource& screens, QObject* parent)
    : QObject(parent), screens_(screens) {
  changes_.settle();
}

void MeetingAlertModel::setAlerts(MeetingAlerts* alerts) {
  if (alerts_) disconnect(alerts_, nullptr, this, nullptr);
  alerts_ = alerts;
  if (alerts_) connect(alerts_, &MeetingAlerts::pendingAlertChanged, this, [this] { changes_.publish(); });
  changes_.publish();
}

void MeetingAlertModel::screensChanged() { changes_.publish(); }

double MeetingAlertModel::measuredTextWidth(const QString& text, double size, int weight) {
  QFont font;
  font.setPixelSize(static_cast<int>(std::lround(size)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

QString MeetingAlertModel::kind() const { return alerts_ ? alerts_->property("kind").toString() : QString(); }

QString MeetingAlertModel::headline() const {
  if (!alerts_ || !alerts_->hasPendingAlert()) return {};
  const auto& content = *alerts_->pendingAlert();
  if (content.kind == MeetingAlertContent::Kind::call) return content.title ? meetingDetectedText : QString();
  return QString::fromStdString(content.contextText);
}

QString MeetingAlertModel::mainLine() const {
  if (!alerts_ || !alerts_->hasPendingAlert()) return {};
  const auto& content = *alerts_->pendingAlert();
  if (content.kind == MeetingAlertContent::Kind::call && !content.title) return meetingDetectedText;
  return QString::fromStdString(content.title.value_or(""));
}

QString MeetingAlertModel::symbol() const {
  return kind() == "calendar" ? QStringLiteral("calendar.badge.clock") : QStringLiteral("video.fill");
}

QString MeetingAlertModel::dismissTitle() const {
  return alerts_ && alerts_->hasPendingAlert() ? QString::fromStdString(alerts_->pendingAlert()->dismissTitle)
                                               : QString();
}

QString MeetingAlertModel::snoozeTitle() const {
  return alerts_ && alerts_->hasPendingAlert() ? QString::fromStdString(alerts_->pendingAlert()->snoozeTitle)
                                               : QString();
}

bool MeetingAlertModel::showsSnooze() const {
  return kind() == "calendar" && !snoozeTitle().isEmpty() && alerts_->hasSnooze();
}

bool MeetingAlertModel::showsRecordButton() const {
  if (kind() == "call") return true;
  return alerts_ && alerts_->showsRecordButton();
}

// --- widths ----------------------------------------------------------------------------------

bool MeetingAlertModel::hasAnchor() const { return TopOverlayScreenGeometry::anchorScreen(screens_).has_value(); }

double MeetingAlertModel::visibleWidth() const {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  return anchor ? TopOverlayScreenGeometry(*anchor).visibleFrame.width() : 0;
}

std::optional<double> MeetingAlertModel::notchWidth() const {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!anchor) return std::nullopt;
  const auto notch = TopOverlayScreenGeometry(*anchor).notchRect;
  if (!notch) return std::nullopt;
  return notch->width();
}

double MeetingAlertModel::buttonRowWidth() const {
  std::vector<double> entries{measuredTextWidth(dismissTitle(), 11, QFont::DemiBold) + 12 + 20,
                              measuredTextWidth("Join", 11, QFont::DemiBold) + 13 + 20};
  if (!snoozeTitle().isEmpty())
    entries.insert(entries.begin() + 1, measuredTextWidth(snoozeTitle(), 11, QFont::Medium) + 16);
  if (showsRecordButton()) entries.insert(entries.end() - 1, measuredTextWidth("Record", 11, QFont::DemiBold) + 10 + 20);
  double sum = 0;
  for (const double entry : entries) sum += entry;
  return sum + 8 * static_cast<double>(entries.size() - 1);
}

double MeetingAlertModel::panelWidth() const {
  if (kind() == "calendar") {
    if (!hasAnchor()) return 760;
    const double visible = std::max(visibleWidth() - 32, 620.0);
    if (const auto notch = notchWidth())
      return std::min(visible, std::max(2 * (buttonRowWidth() + 14 + 12) + *notch, 620.0));
    return std::min(visible, 760.0);
  }
  if (!hasAnchor()) return 620;
  // No alert, no bar: the least width, and no text measured. Measuring loads the fonts, which an
  // application that waits in the tray and never shows an alert has no use for.
  if (!alerts_ || !alerts_->hasPendingAlert()) return 440;
  double text = measuredTextWidth(meetingDetectedText, 12, QFont::DemiBold);
  if (alerts_ && alerts_->hasPendingAlert() && alerts_->pendingAlert()->title)
    text = std::min(std::max(text, measuredTextWidth(QString::fromStdString(*alerts_->pendingAlert()->title), 12,
                                                     QFont::DemiBold)),
                    260.0);
  const double buttons = (measuredTextWidth("Ignore", 11, QFont::Medium) + 12 + 20) + 8 +
                         (measuredTextWidth("Record", 11, QFont::DemiBold) + 10 + 20);
  const double largest = std::max(visibleWidth() - 32, 440.0);
  if (const auto notch = notchWidth()) {
    const double side = std::max(text + 20, buttons) + 14 + 12;
    return std::min(std::max(2 * side + *notch, 440.0), largest);
  }
  return std::min(std::max(text + 20 + buttons + 28 + 16, 440.0), largest);
}

double MeetingAlertModel::gapWidth() const {
  if (const auto notch = notchWidth()) return *notch + 24;
  return hasAnchor() ? 24 : 150;
}

double MeetingAlertModel::sideColumnWidth() const {
  return std::max((panelWidth() - notchWidth().value_or(0)) / 2 - 12, 0.0);
}

double MeetingAlertModel::sideColumnWidthForView() const {
  return kind() == "calendar" && notchWidth() ? sideColumnWidth() : 0;
}

// --- answers ---------------------------------------------------------------------------------

void MeetingAlertModel::alertShown() { answered_ = false; }

void MeetingAlertModel::answer(void (MeetingAlerts::*action)(), bool closeFirst, const std::string& reason) {
  if (answered_ || !alerts_ || !alerts_->hasPendingAlert()) return;
  answered_ = true;
  MeetingAlerts* alerts = alerts_;
  if (closeFirst && close) close(reason);
  (alerts->*action)();
  if (!closeFirst && close) close(reason);
}

void MeetingAlertModel::ignore() { answer(&MeetingAlerts::ignore, false, "dismissed"); }
void MeetingAlertModel::record() { answer(&MeetingAlerts::record, false, "dismissed"); }
void MeetingAlertModel::dismiss() { answer(&MeetingAlerts::dismiss, false, "dismissed"); }
void MeetingAlertModel::snooze() {
  if (!showsSnooze()) return;
  answer(&MeetingAlerts::snooze, false, "dismissed");
}
void MeetingAlertModel::join() { answer(&MeetingAlerts::join, true, "dismissed"); }
void MeetingAlertModel::timedOut() { answer(&MeetingAlerts::timedOut, false, "no answer before the timeout"); }

}  // namespace murmelvane::app
