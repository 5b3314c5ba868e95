// Signs that a meeting is happening, handed to the meeting alerts: a camera that starts being used
// (by any process), a calendar meeting with a link about to start, and one under way for a while
// that the user neither joined nor dismissed. It polls every 10 s; what the user answered is
// remembered per calendar event until that event has ended, so an alert does not come back.
//
// Threading: main thread (every call, the ticks, the callbacks). Whether a camera is in use and
// whether Google sign-in is configured are read on a worker (/proc and the settings file), never
// on the main thread.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class CalendarManager;
class PanelTimers;

class MeetingDetector : public QObject, public MeetingDetectionPort {
  Q_OBJECT
  Q_PROPERTY(bool isMeetingDetected READ isMeetingDetected NOTIFY meetingDetectedChanged FINAL)

 public:
  // What one look at the machine found.
  struct Probe {
    bool cameraInUse = false;
    bool calendarConfigured = false;  // Google sign-in has a client to use
  };
  // The calendar's side the detector reads.
  struct Calendar {
    std::function<std::vector<CalendarEvent>()> upcomingMeetings;  // by start, earliest first
    std::function<bool()> isLoadingMeetings;
    std::function<std::optional<platform::TimePoint>()> lastMeetingsRefreshAt;
    std::function<void()> refreshUpcomingMeetings;  // not awaited
    static Calendar of(CalendarManager& calendar);
  };
  struct Dependencies {
    // The two switches; both on while there are none.
    platform::Preferences* preferences = nullptr;
    Calendar calendar;
    const platform::Clock* clock = nullptr;  // the system's when null
    PanelTimers* timers = nullptr;           // the application's when null
    // Looks at the machine and answers on the main thread; a worker reading /proc and the settings
    // file when empty.
    std::function<void(std::function<void(Probe)>)> probe;
    // Where the lines go; the application's log when empty.
    std::function<void(const std::string&)> log;
  };

  static constexpr std::chrono::seconds checkInterval{10};
  static constexpr double cooldownDuration = 300;
  static constexpr double postRecordingCooldown = 3;
  static constexpr double meetingStartReminderLeadTime = 120;
  static constexpr double meetingStartReminderGrace = 180;
  static constexpr double missedMeetingDelay = 60;
  static constexpr double missedMeetingMaxAge = 1800;
  static constexpr double missedMeetingSnoozeDuration = 120;
  static constexpr double calendarRefreshRequestInterval = 90;

  explicit MeetingDetector(Dependencies dependencies, QObject* parent = nullptr);
  ~MeetingDetector() override;

  // MeetingDetectionPort.
  void setRecording(bool recording) override;
  void startMonitoring() override;
  void alertDeclined() override;
  void meetingDismissed(const std::string& meetingId) override;
  void meetingSnoozed(const std::string& meetingId, std::optional<double> seconds) override;
  void meetingJoined(const std::string& meetingId) override;
  void meetingRecorded(const std::string& meetingId) override;
  std::optional<std::string> activeAlertMeetingId() const override { return activeAlertMeetingId_; }
  void setActiveAlertMeetingId(std::optional<std::string> meetingId) override;
  void setMeetingDetected(bool detected) override;

  // The preferences and the calendar, once the engine that holds them exists.
  void attach(platform::Preferences& preferences, Calendar calendar);
  void stopMonitoring();
  bool isMonitoring() const { return isMonitoring_; }
  bool isMeetingDetected() const { return isMeetingDetected_; }
  // One poll tick now, as the timer's.
  void checkNow();

  // A calendar event can be alerted and joined only with an absolute https link.
  static bool hasUsableMeetingLink(const CalendarEvent& event);
  // The machine's answer (the camera, the calendar's client), on a worker of the detector's own.
  void lookAtMachine(std::function<void(Probe)> answer);

 signals:
  void meetingDetectedChanged();

 private:
  void tick();
  void checkCamera(const Probe& probe);
  bool promptForCamera(const std::string& reason);
  bool checkMeetingStartReminder(platform::TimePoint now);
  void checkMissedMeeting(platform::TimePoint now);
  bool isSnoozed(const std::string& meetingId, platform::TimePoint now);
  void pruneMeetingState(platform::TimePoint now);
  void requestCalendarRefreshIfNeeded(platform::TimePoint now, bool configured);
  bool isDetectionEnabled() const;
  bool isMissedMeetingAlertsEnabled() const;
  std::vector<CalendarEvent> upcoming() const;
  void remember(const std::string& meetingId);
  void write(const std::string& line) const;
  void probe(std::function<void(Probe)> answer);

  Dependencies deps_;
  const platform::Clock& clock_;
  PanelTimers& timers_;
  platform::Lifeline lifeline_;
  // The looks at the machine: the detector outlives the engine, so it owns and joins them itself.
  platform::TaskRoot tasks_;

  bool isMeetingDetected_ = false;
  bool isMonitoring_ = false;
  std::uint64_t monitorGeneration_ = 0;
  bool probing_ = false;
  bool lastCameraActive_ = false;
  bool isRecording_ = false;
  std::optional<platform::TimePoint> declinedAt_;
  std::optional<platform::TimePoint> postRecordingCooldownUntil_;
  std::set<std::string> dismissedMeetingIds_;
  std::map<std::string, platform::TimePoint> snoozedMeetingIds_;
  std::map<std::string, platform::TimePoint> joinedMeetingIds_;
  std::map<std::string, platform::TimePoint> recordReminderShownAt_;
  std::optional<std::string> activeAlertMeetingId_;
  std::optional<platform::TimePoint> lastCalendarRefreshRequestAt_;
  // When each remembered event ends: its memory is dropped then, not when a refresh leaves the
  // list empty.
  std::map<std::string, platform::TimePoint> eventEnds_;
};

}  // namespace murmelvane::app
