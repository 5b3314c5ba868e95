// Meeting detection and the meeting alerts.
#include "app/coordinator/MeetingAlerts.h"

#include <stdexcept>

#include "app/calendar/CalendarManager.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

MeetingAlerts::MeetingAlerts(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {
  if (!env_.preferences || !env_.isRecordingIdle || !env_.requestStartRecording)
    throw std::invalid_argument("MeetingAlerts needs preferences and the recording control");
  if (!env_.clock) env_.clock = &platform::Clock::system();
}

MeetingAlerts::~MeetingAlerts() {
  lifeline_.end();
  if (auto* detector = env_.detector) {
    detector->onMeetingDetected = nullptr;
    detector->onMeetingStartReminder = nullptr;
    detector->onMissedMeeting = nullptr;
  }
}

void MeetingAlerts::start() {
  platform::ThreadChecks::assertMainThread("MeetingAlerts::start");
  auto* detector = env_.detector;
  if (!detector) return;
  detector->onMeetingDetected = [this] { showCallDetectedAlert(); };
  detector->onMeetingStartReminder = [this](const CalendarEvent& event) { showMeetingStartingAlert(event); };
  detector->onMissedMeeting = [this](const CalendarEvent& event) { showMeetingUnderWayAlert(event); };
  // Only an explicit false turns detection off.
  const auto enabled = env_.preferences->rawValue(PreferenceKeys::meetingDetectionEnabled);
  if (enabled && enabled->is_boolean() && !enabled->get<bool>()) return;
  detector->startMonitoring();
}

void MeetingAlerts::publish(const std::string& reason, MeetingAlertContent content, Actions actions) {
  platform::ThreadChecks::assertMainThread("MeetingAlerts::publish");
  content_ = std::move(content);
  actions_ = std::move(actions);
  emit pendingAlertChanged();
  env_.panel->show(reason, true);
}

void MeetingAlerts::close(const std::string& reason) {
  platform::ThreadChecks::assertMainThread("MeetingAlerts::close");
  if (env_.panel) env_.panel->close(reason);
  if (!content_) return;
  content_.reset();
  actions_ = {};
  emit pendingAlertChanged();
}

void MeetingAlerts::run(const std::function<void()> Actions::*which) {
  platform::ThreadChecks::assertMainThread("MeetingAlerts::run");
  if (!content_) return;
  // A copy: the action may publish the next alert.
  const auto action = actions_.*which;
  if (action) action();
}

void MeetingAlerts::ignore() {
  run(&Actions::ignore);
}
void MeetingAlerts::dismiss() {
  run(&Actions::dismiss);
}
void MeetingAlerts::snooze() {
  run(&Actions::snooze);
}
void MeetingAlerts::join() {
  run(&Actions::join);
}
void MeetingAlerts::record() {
  run(&Actions::record);
}
void MeetingAlerts::timedOut() {
  run(&Actions::timeout);
}

void MeetingAlerts::showCallDetectedAlert() {
  platform::ThreadChecks::assertMainThread("MeetingAlerts::showCallDetectedAlert");
  if (!env_.isRecordingIdle() || !env_.panel) return;
  std::optional<CalendarEvent> meeting;
  if (env_.calendar)
    meeting = CalendarEvent::ongoingAcceptedEvent(env_.calendar->upcomingMeetings(), env_.clock->now());
  auto* detector = env_.detector;
  MeetingAlertContent content;
  content.kind = MeetingAlertContent::Kind::call;
  if (meeting) content.title = meeting->title;
  Actions actions;
  actions.ignore = [detector] {
    if (detector) detector->alertDeclined();
  };
  actions.record = [this, detector, meeting] {
    if (detector) detector->setMeetingDetected(false);
    env_.requestStartRecording(meeting);
  };
  actions.timeout = actions.ignore;
  publish("[MeetingAlert] Shown: call detected, offering to record", std::move(content), std::move(actions));
}

void MeetingAlerts::showMeetingStartingAlert(const CalendarEvent& event) {
  showCalendarAlert(event, "Meeting starting", 45, 60);
}

void MeetingAlerts::showMeetingUnderWayAlert(const CalendarEvent& event) {
  showCalendarAlert(event, "Started. Not joined?", std::nullopt, std::nullopt);
}

void MeetingAlerts::showCalendarAlert(const CalendarEvent& event, const std::string& contextText,
                                      std::optional<double> busySnooze, std::optional<double> laterSnooze) {
  auto* detector = env_.detector;
  if (!env_.isRecordingIdle()) {
    if (detector && detector->activeAlertMeetingId() == event.id)
      detector->setActiveAlertMeetingId(std::nullopt);
    return;
  }
  if (!env_.panel) return;
  if (env_.panel->isVisible()) {
    if (detector) detector->meetingSnoozed(event.id, busySnooze);
    return;
  }
  MeetingAlertContent content;
  content.kind = MeetingAlertContent::Kind::calendar;
  content.title = event.title;
  content.contextText = contextText;
  content.dismissTitle = "Skip meeting";
  content.snoozeTitle = "Later";
  content.showsRecordButton = false;
  const std::string id = event.id;
  Actions actions;
  actions.dismiss = [detector, id] {
    if (detector) detector->meetingDismissed(id);
  };
  actions.snooze = [detector, id, laterSnooze] {
    if (detector) detector->meetingSnoozed(id, laterSnooze);
  };
  actions.timeout = actions.snooze;
  actions.record = [this, detector, event] {
    if (detector) detector->meetingRecorded(event.id);
    env_.requestStartRecording(event);
  };
  actions.join = [this, event] { openMeetingLink(event); };
  publish("[MeetingAlert] Shown: meeting under way and not being recorded", std::move(content),
          std::move(actions));
}

void MeetingAlerts::openMeetingLink(const CalendarEvent& event) {
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto* detector = env_.detector;
  auto completion = [this, alive, detector, event](bool opened) {
    const bool here = alive.isAlive();
    if (opened) {
      if (here) lastAlertJoinedCalendarEvent_ = std::make_pair(event, env_.clock->now());
      if (detector) detector->meetingJoined(event.id);
      return;
    }
    if (detector) detector->meetingSnoozed(event.id, 30);
    if (here && env_.notify) {
      env_.notify("Could Not Open Meeting",
                  "Murmelvane could not open " + event.title + ". The reminder will come back shortly.");
    }
  };
  if (event.meetingLink && env_.openMeetingLink) {
    env_.openMeetingLink(*event.meetingLink, event.accountEmail, completion);
  } else if (event.meetingLink && env_.calendar) {
    env_.calendar->openMeetingLink(*event.meetingLink, event.accountEmail, completion);
  } else {
    completion(false);
  }
}

std::optional<CalendarEvent> MeetingAlerts::takeRecentlyJoinedMeeting() {
  platform::ThreadChecks::assertMainThread("MeetingAlerts::takeRecentlyJoinedMeeting");
  if (!lastAlertJoinedCalendarEvent_) return std::nullopt;
  if (std::chrono::duration<double>(env_.clock->now() - lastAlertJoinedCalendarEvent_->second).count() >
      recentJoinSeconds)
    return std::nullopt;
  auto event = std::move(lastAlertJoinedCalendarEvent_->first);
  lastAlertJoinedCalendarEvent_.reset();
  return event;
}

QString MeetingAlerts::kindForView() const {
  if (!content_) return {};
  return content_->kind == MeetingAlertContent::Kind::call ? QStringLiteral("call") : QStringLiteral("calendar");
}

QString MeetingAlerts::titleForView() const {
  return content_ && content_->title ? QString::fromStdString(*content_->title) : QString();
}

QString MeetingAlerts::contextTextForView() const {
  return content_ ? QString::fromStdString(content_->contextText) : QString();
}

QString MeetingAlerts::dismissTitleForView() const {
  return content_ ? QString::fromStdString(content_->dismissTitle) : QString();
}

QString MeetingAlerts::snoozeTitleForView() const {
  return content_ ? QString::fromStdString(content_->snoozeTitle) : QString();
}

}  // namespace murmelvane::app
