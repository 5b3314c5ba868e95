// What the view tests of the floating panels drive: the alarm panel's model over the engine's real
// alarm centre, fed through the real alarm engine; the meeting alert's model over meeting alerts of
// its own (whose panel only counts what is asked of it); and the dictation strip's model given the
// dictation's states one by one.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

#include "app/state/UiContext.h"
#include "platform/Clock.h"

namespace murmelvane::app {
class RecordingAlarmPanelModel;
class MeetingAlertModel;
class MeetingAlerts;
class DictationOverlayModel;
}  // namespace murmelvane::app

namespace murmelvane::testing {

class PanelViewsPreview : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by UiTest.create")
  // The meeting alerts' answers that reached the coordinator's side, and the dictation's "Done"s.
  Q_PROPERTY(QStringList answers READ answers NOTIFY answered)

 public:
  Q_INVOKABLE explicit PanelViewsPreview(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  ~PanelViewsPreview() override;

  Q_INVOKABLE QObject* alarmPanelModel();
  // An alarm through the engine: its code ("microphoneStalled"), "critical" or "warning", detail.
  Q_INVOKABLE void raiseAlarm(const QString& code, const QString& severity, const QString& detail);
  Q_INVOKABLE void clearAlarm(const QString& code, const QString& detail);
  Q_INVOKABLE void startRecording();
  Q_INVOKABLE void stopRecording();
  Q_INVOKABLE void showTestResult(const QString& message);
  Q_INVOKABLE void setNotificationProblem(const QString& problem);

  Q_INVOKABLE QObject* meetingAlertModel();
  Q_INVOKABLE void showCallAlert();
  Q_INVOKABLE void showCalendarAlert(const QString& title, bool underWay);

  Q_INVOKABLE QObject* dictationModel();
  // A dictation state by name ("recording", "loadingModel", …), with the error's message, whether
  // a model loads, and the last load's seconds (below 0: none).
  Q_INVOKABLE void setDictation(const QString& state, const QString& message, bool modelLoading,
                                double lastLoadSeconds);
  // A meter reading while recording.
  Q_INVOKABLE void meter(double average, double peak);

  QStringList answers() const { return answers_; }

 signals:
  void answered();

 private:
  struct Meeting;
  void note(const std::string& answer);
  murmelvane::app::UiContext& context_;
  std::unique_ptr<murmelvane::app::RecordingAlarmPanelModel> alarmPanel_;
  std::unique_ptr<Meeting> meeting_;
  // The dictation strip's time: it moves only when a test says so, so the elapsed time a view test
  // reads does not depend on how long the machine took to get there.
  murmelvane::platform::FakeClock dictationClock_;
  std::unique_ptr<murmelvane::app::DictationOverlayModel> dictation_;
  QStringList answers_;
  bool recording_ = false;
};

}  // namespace murmelvane::testing
