// Meeting detection and the meeting alerts: the detector's calls (camera in use, a calendar
// meeting starting or under way and not joined) become an alert offering to record, join, skip or
// snooze, published as the pending meeting alert that the panel shows and answers. A meeting
// joined from an alert is remembered as the hint of a recording started soon after.
// Threading: a QObject of the main thread; the detector and the panel call in on it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

class CalendarManager;

class MeetingAlerts : public QObject {
  Q_OBJECT
  // The pending alert's fields change together, as one request.
  Q_PROPERTY(bool hasPendingAlert READ hasPendingAlert NOTIFY pendingAlertChanged)
  Q_PROPERTY(QString kind READ kindForView NOTIFY pendingAlertChanged)
  Q_PROPERTY(QString title READ titleForView NOTIFY pendingAlertChanged)
  Q_PROPERTY(QString contextText READ contextTextForView NOTIFY pendingAlertChanged)
  Q_PROPERTY(QString dismissTitle READ dismissTitleForView NOTIFY pendingAlertChanged)
  Q_PROPERTY(QString snoozeTitle READ snoozeTitleForView NOTIFY pendingAlertChanged)
  Q_PROPERTY(bool showsRecordButton READ showsRecordButton NOTIFY pendingAlertChanged)

 public:
  struct Environment {
    platform::Preferences* preferences = nullptr;  // required
    const platform::Clock* clock = &platform::Clock::system();
    MeetingAlertPort* panel = nullptr;
    MeetingDetectionPort* detector = nullptr;
    CalendarManager* calendar = nullptr;
    // Opens a meeting link in the account's browser profile; the calendar manager's when empty.
    std::function<void(const std::string& link, const std::string& accountEmail,
                       std::function<void(bool)> done)>
        openMeetingLink;
    std::function<bool()> isRecordingIdle;  // required
    std::function<void(const std::optional<CalendarEvent>&)> requestStartRecording;  // required
    std::function<void(const std::string& title, const std::string& body)> notify;
  };

  static constexpr double recentJoinSeconds = 900;

  explicit MeetingAlerts(Environment environment, QObject* parent = nullptr);
  ~MeetingAlerts() override;

  // Takes the detector's calls and starts it unless meeting detection was turned off.
  void start();

  void showCallDetectedAlert();
  void showMeetingStartingAlert(const CalendarEvent& event);
  void showMeetingUnderWayAlert(const CalendarEvent& event);
  // A meeting link opened from a meeting alert, remembered for the next start request.
  void openMeetingLink(const CalendarEvent& event);
  // The meeting joined from an alert within the last 900 seconds, used up; none otherwise.
  std::optional<CalendarEvent> takeRecentlyJoinedMeeting();
  // Closes the panel (a recording started) and withdraws its request.
  void close(const std::string& reason);

  const std::optional<MeetingAlertContent>& pendingAlert() const { return content_; }
  bool hasPendingAlert() const { return content_.has_value(); }
  bool showsRecordButton() const { return content_ && content_->showsRecordButton; }
  // The pending alert can be snoozed.
  bool hasSnooze() const { return content_ && static_cast<bool>(actions_.snooze); }

  // The panel's answers to the pending alert; nothing when none is pending or the alert has no such
  // button.
  Q_INVOKABLE void ignore();
  Q_INVOKABLE void dismiss();
  Q_INVOKABLE void snooze();
  Q_INVOKABLE void join();
  Q_INVOKABLE void record();
  // The panel closed itself after its time.
  Q_INVOKABLE void timedOut();

 signals:
  void pendingAlertChanged();

 private:
  struct Actions {
    std::function<void()> ignore, dismiss, snooze, join, record, timeout;
  };
  void showCalendarAlert(const CalendarEvent& event, const std::string& contextText,
                         std::optional<double> busySnooze, std::optional<double> laterSnooze);
  void publish(const std::string& reason, MeetingAlertContent content, Actions actions);
  void run(const std::function<void()> Actions::*which);
  QString kindForView() const;
  QString titleForView() const;
  QString contextTextForView() const;
  QString dismissTitleForView() const;
  QString snoozeTitleForView() const;

  Environment env_;
  std::optional<MeetingAlertContent> content_;
  Actions actions_;
  std::optional<std::pair<CalendarEvent, platform::TimePoint>> lastAlertJoinedCalendarEvent_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
