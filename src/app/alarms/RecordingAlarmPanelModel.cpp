// The alarm views' shared rules and the alarm panel's content.
#include "app/alarms/RecordingAlarmPanelModel.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <map>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/kit/DesktopLaunch.h"
#include "app/kit/NonModalAlert.h"
#include "core/alarms/RecordingAlarmCode.h"

namespace murmelvane::app {

namespace {

QString panelText(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

const RecordingAlarmViews& rules() {
  static const RecordingAlarmViews views;
  return views;
}

QDateTime panelDateTime(platform::TimePoint time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

// --- the views' shared rules -------------------------------------------------------------------

QString RecordingAlarmViews::statusText(const QString& status) const {
  static const std::map<QString, QString> texts{{"off", "not recorded"},
                                                {"waiting", "starting"},
                                                {"live", "receiving audio"},
                                                {"late", "no audio for over 2 seconds"},
                                                {"lost", "no audio for over 5 seconds"},
                                                {"paused", "paused"}};
  const auto found = texts.find(status);
  return found != texts.end() ? found->second : QStringLiteral("not recorded");
}

QString RecordingAlarmViews::statusColorName(const QString& status) const {
  if (status == "live") return "green";
  if (status == "late") return "orange";
  if (status == "lost") return "red";
  return "gray";
}

bool RecordingAlarmViews::isProblemStatus(const QString& status) const { return status == "late" || status == "lost"; }

bool RecordingAlarmViews::isStruckThrough(const QString& status, bool muted) const {
  return muted && !isProblemStatus(status);
}

QString RecordingAlarmViews::capsuleTooltip(const QString& label, const QString& status, bool muted) const {
  const QString name = label == "SYS" ? QStringLiteral("SYSTEM") : label;
  return name + ": " + (isStruckThrough(status, muted) ? QStringLiteral("muted") : statusText(status));
}

QString RecordingAlarmViews::capsuleSpokenLabel(const QString& label, const QString& status) const {
  QString name = label;
  if (label == "SYS") name = "System audio";
  if (label == "MIC") name = "Microphone";
  return name + " " + statusText(status);
}

QString RecordingAlarmViews::bannerTitle(const QString& title, int otherCount) const {
  return otherCount >= 1 ? title + "  +" + QString::number(otherCount) : title;
}

QString RecordingAlarmViews::cardTitle(const QString& title, int otherCount) const {
  return otherCount >= 1 ? title + " (+" + QString::number(otherCount) + " more)" : title;
}

QString RecordingAlarmViews::oneLine(const QString& detail) const {
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\x{000B}\\x{000C}]"));
  QString result = detail;
  return result.replace(lineBreak, QStringLiteral(" "));
}

QString RecordingAlarmViews::spokenAlarm(const QString& title, const QString& detail) const {
  // No alarm, nothing to say: a row kept for a later alarm is no problem to announce.
  if (title.trimmed().isEmpty() && detail.trimmed().isEmpty()) return {};
  return "Recording problem: " + title + ". " + detail;
}

QString RecordingAlarmViews::symbolName(const QString& code) const {
  static const std::map<QString, QString> symbols{
      {"fileWriteStalled", "waveform.badge.exclamationmark"},
      {"microphoneStalled", "mic.slash.fill"},
      {"microphoneZeros", "mic.slash.fill"},
      {"microphoneFallback", "mic.badge.xmark"},
      {"microphoneUnrecoverable", "mic.slash.fill"},
      {"systemAudioStalled", "speaker.slash.fill"},
      {"audioDropped", "waveform.badge.exclamationmark"},
      {"diskProblem", "externaldrive.badge.exclamationmark"},
      {"appUnresponsive", "hourglass"},
      {"previousRecordingInterrupted", "stop.circle.fill"},
      {"recordingStopped", "stop.circle.fill"}};
  const auto found = symbols.find(code);
  return found != symbols.end() ? found->second : QStringLiteral("exclamationmark.triangle.fill");
}

QString RecordingAlarmViews::severityColorName(const QString& severity) const {
  return severity == "critical" ? QStringLiteral("red") : QStringLiteral("orange");
}

QString RecordingAlarmViews::clockTime(const QDateTime& time) const {
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("HH:mm:ss")) : QString();
}

// --- the other alarms --------------------------------------------------------------------------

int RecordingAlarmOtherAlarmsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RecordingAlarmOtherAlarmsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case titleRole: return row.title;
    case sinceRole: return row.since;
    case colorNameRole: return row.colorName;
    default: return {};
  }
}

QHash<int, QByteArray> RecordingAlarmOtherAlarmsModel::roleNames() const {
  return {{titleRole, "title"}, {sinceRole, "since"}, {colorNameRole, "colorName"}};
}

void RecordingAlarmOtherAlarmsModel::setRows(std::vector<Row> rows) {
  if (rows == rows_) return;
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// --- the panel ---------------------------------------------------------------------------------

RecordingAlarmPanelModel::RecordingAlarmPanelModel(RecordingAlarmCenter& center, QObject* parent)
    : QObject(parent), center_(center) {
  for (auto signal : {&RecordingAlarmCenter::primaryAlarmChanged, &RecordingAlarmCenter::isRecordingChanged,
                      &RecordingAlarmCenter::notificationProblemChanged, &RecordingAlarmCenter::microphoneStatusChanged,
                      &RecordingAlarmCenter::systemAudioStatusChanged, &RecordingAlarmCenter::testMessageChanged,
                      &RecordingAlarmCenter::recentlyRecoveredChanged})
    connect(&center_, signal, this, &RecordingAlarmPanelModel::refresh);
  // Another alarm may come or go behind the same primary one.
  connect(center_.alarmsModel(), &QAbstractItemModel::modelReset, this, &RecordingAlarmPanelModel::refresh);
  connect(center_.alarmsModel(), &QAbstractItemModel::rowsInserted, this, &RecordingAlarmPanelModel::refresh);
  connect(center_.alarmsModel(), &QAbstractItemModel::rowsRemoved, this, &RecordingAlarmPanelModel::refresh);
  connect(center_.alarmsModel(), &QAbstractItemModel::dataChanged, this, &RecordingAlarmPanelModel::refresh);
  refresh();
  changes_.settle();
}

void RecordingAlarmPanelModel::refresh() {
  std::vector<RecordingAlarmOtherAlarmsModel::Row> rows;
  const auto& alarms = center_.snapshot().alarms;
  for (std::size_t index = 1; index < alarms.size(); ++index) {
    const auto& alarm = alarms[index];
    rows.push_back({panelText(recordingAlarmTitle(alarm.code)), "since " + rules().clockTime(panelDateTime(alarm.raisedAt)),
                    rules().severityColorName(panelText(recordingAlarmSeverityName(alarm.severity)))});
  }
  otherAlarms_.setRows(std::move(rows));
  changes_.publish();
}

QString RecordingAlarmPanelModel::state() const {
  if (center_.primaryAlarm()) return "active";
  if (center_.recentlyRecovered()) return "recovered";
  if (!center_.testMessage().isNull() && !center_.testMessage().isEmpty()) return "test";
  return "empty";
}

QString RecordingAlarmPanelModel::borderColorName() const {
  if (const auto alarm = center_.primaryAlarm())
    return rules().severityColorName(panelText(recordingAlarmSeverityName(alarm->severity)));
  if (center_.recentlyRecovered()) return "green";
  return "neutral";
}

QString RecordingAlarmPanelModel::iconSymbol() const {
  const QString shown = state();
  if (shown == "active") return rules().symbolName(panelText(recordingAlarmCodeName(center_.primaryAlarm()->code)));
  if (shown == "recovered") return "checkmark.circle.fill";
  if (shown == "test") return "bell.badge.fill";
  return {};
}

QString RecordingAlarmPanelModel::iconColorName() const {
  const QString shown = state();
  if (shown == "active") return borderColorName();
  if (shown == "recovered") return "green";
  if (shown == "test") return "blue";
  return {};
}

QString RecordingAlarmPanelModel::title() const {
  const QString shown = state();
  if (shown == "active") return panelText(recordingAlarmTitle(center_.primaryAlarm()->code));
  if (shown == "recovered") return "Recording recovered";
  if (shown == "test") return "Alarm test";
  return {};
}

QString RecordingAlarmPanelModel::subtitle() const {
  const QString shown = state();
  if (shown == "active") return "Since " + rules().clockTime(panelDateTime(center_.primaryAlarm()->raisedAt));
  if (shown == "recovered") {
    const auto& recovered = *center_.recentlyRecovered();
    return panelText(recordingAlarmTitle(recovered.alarm.code)) + QString::fromUtf8(" · ") +
           rules().clockTime(panelDateTime(recovered.alarm.raisedAt)) + QString::fromUtf8("–") +
           rules().clockTime(panelDateTime(recovered.at));
  }
  if (shown == "test") return "Nothing is wrong with any recording";
  return {};
}

QString RecordingAlarmPanelModel::detail() const {
  const QString shown = state();
  if (shown == "active") return panelText(center_.primaryAlarm()->detail);
  if (shown == "recovered") return panelText(center_.recentlyRecovered()->detail);
  if (shown == "test") return center_.testMessage();
  return {};
}

bool RecordingAlarmPanelModel::showsDetail() const {
  const QString shown = state();
  // An active alarm shows its detail even when empty; the notice only a detail it has.
  return shown == "active" || shown == "test" || (shown == "recovered" && !detail().isEmpty());
}

bool RecordingAlarmPanelModel::showsIndicators() const { return state() == "active" && center_.isRecording(); }

QString RecordingAlarmPanelModel::microphoneStatus() const { return center_.microphoneStatus(); }

QString RecordingAlarmPanelModel::systemAudioStatus() const { return center_.systemAudioStatus(); }

QString RecordingAlarmPanelModel::notificationProblem() const {
  const QString shown = state();
  return shown == "active" || shown == "test" ? center_.notificationProblem() : QString();
}

bool RecordingAlarmPanelModel::showsRecorderButton() const { return state() == "active" && center_.isRecording(); }

void RecordingAlarmPanelModel::acknowledge() { center_.acknowledgeAll(); }

void RecordingAlarmPanelModel::showRecorder() { center_.requestShowRecorder(); }

void RecordingAlarmPanelModel::dismissTest() { center_.dismissTestMessage(); }

void RecordingAlarmPanelModel::pressDefault() {
  const QString shown = state();
  if (shown == "active") acknowledge();
  if (shown == "test") dismissTest();
}

void RecordingAlarmPanelModel::dismiss() {
  const QString shown = state();
  if (shown == "test") dismissTest();
  if (shown == "active" || shown == "recovered") acknowledge();
}

void RecordingAlarmPanelModel::openNotificationSettings() {
  const QString settings = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
  if (!settings.isEmpty() && DesktopLaunch::start(settings, {QStringLiteral("notifications")})) return;
  NonModalAlert::show("Notification settings",
                      "Murmelvane's alarms reach you as desktop notifications. Open your desktop's settings, "
                      "choose Notifications, and make sure notifications are on and Do Not Disturb is off. "
                      "Without a notification service, alarms still show in this panel and on the recorder.",
                      NonModalAlert::Style::informational, {{"OK", {}}});
}

}  // namespace murmelvane::app
