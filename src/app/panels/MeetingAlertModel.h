// What the meeting alert's two views show and do: the texts of the pending meeting alert (a call
// detected, or a calendar meeting starting or under way), which buttons it has, the widths the bar
// gives itself from the anchor screen and the measured texts, and the buttons' answers, each of
// which also closes the alert (Join closes it first, so it is gone before the meeting opens).
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

#include "app/kit/PropertyChanges.h"

namespace murmelvane::app {

class MeetingAlerts;
class PanelScreenSource;

class MeetingAlertModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The meeting alert's model is made by its window manager")

  // "call", "calendar", or empty when no alert is pending.
  Q_PROPERTY(QString kind READ kind NOTIFY kindChanged FINAL)
  // The small orange line above the main one ("Meeting Detected" over a known meeting's title, a
  // calendar alert's context); empty when there is none.
  Q_PROPERTY(QString headline READ headline NOTIFY headlineChanged FINAL)
  // The white line: the meeting's title, or "Meeting Detected" alone.
  Q_PROPERTY(QString mainLine READ mainLine NOTIFY mainLineChanged FINAL)
  Q_PROPERTY(QString symbol READ symbol NOTIFY kindChanged FINAL)
  Q_PROPERTY(QString dismissTitle READ dismissTitle NOTIFY dismissTitleChanged FINAL)
  Q_PROPERTY(QString snoozeTitle READ snoozeTitle NOTIFY snoozeTitleChanged FINAL)
  Q_PROPERTY(bool showsSnooze READ showsSnooze NOTIFY showsSnoozeChanged FINAL)
  Q_PROPERTY(bool showsRecordButton READ showsRecordButton NOTIFY showsRecordButtonChanged FINAL)
  Q_PROPERTY(double panelWidth READ panelWidth NOTIFY panelWidthChanged FINAL)
  Q_PROPERTY(double gapWidth READ gapWidth NOTIFY gapWidthChanged FINAL)
  // The calendar alert around a camera housing: two columns of this width beside the gap; 0 in the
  // flexible arrangement.
  Q_PROPERTY(double sideColumnWidth READ sideColumnWidthForView NOTIFY sideColumnWidthChanged FINAL)

 public:
  explicit MeetingAlertModel(const PanelScreenSource& screens, QObject* parent = nullptr);

  // The pending alert comes from here; the buttons answer it.
  void setAlerts(MeetingAlerts* alerts);
  // The screens changed: the widths are worked out again from them.
  void screensChanged();
  // Closes the alert with a reason for the log.
  std::function<void(const std::string& reason)> close;

  QString kind() const;
  QString headline() const;
  QString mainLine() const;
  QString symbol() const;
  QString dismissTitle() const;
  QString snoozeTitle() const;
  bool showsSnooze() const;
  bool showsRecordButton() const;
  double panelWidth() const;
  double gapWidth() const;
  double sideColumnWidth() const;
  double buttonRowWidth() const;
  double sideColumnWidthForView() const;

  // The width of a text in the interface font of that pixel size and weight, rounded up.
  static double measuredTextWidth(const QString& text, double size, int weight);

  // A new alert is shown: its buttons answer once.
  void alertShown();

  Q_INVOKABLE void ignore();
  Q_INVOKABLE void record();
  Q_INVOKABLE void dismiss();
  Q_INVOKABLE void snooze();
  Q_INVOKABLE void join();
  // The alert's time ran out unanswered.
  void timedOut();

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void kindChanged();  // with its symbol
  void headlineChanged();
  void mainLineChanged();
  void dismissTitleChanged();
  void snoozeTitleChanged();
  void showsSnoozeChanged();
  void showsRecordButtonChanged();
  void panelWidthChanged();
  void gapWidthChanged();
  void sideColumnWidthChanged();

 private:
  // Runs the answer once per shown alert, then closes it (or closes first).
  void answer(void (MeetingAlerts::*action)(), bool closeFirst, const std::string& reason);
  std::optional<double> notchWidth() const;
  bool hasAnchor() const;
  double visibleWidth() const;

  const PanelScreenSource& screens_;
  QPointer<MeetingAlerts> alerts_;
  bool answered_ = false;
  PropertyChanges changes_{*this, MeetingAlertModel::staticMetaObject};
};

}  // namespace murmelvane::app
