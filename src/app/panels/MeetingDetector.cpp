// Meeting detection: the camera's edge, the calendar's reminders and missed meetings, and the
// per-event memory of the user's answers.
#include "app/panels/MeetingDetector.h"

#include <cmath>
#include <mutex>

#include "app/calendar/BrowserLauncher.h"
#include "app/calendar/CalendarManager.h"
#include "app/kit/PanelTimers.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/RunningProcesses.h"

namespace murmelvane::app {

namespace {

double detectorSecondsBetween(platform::TimePoint from, platform::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

platform::TimePoint detectorPlusSeconds(platform::TimePoint at, double seconds) {
  return at + std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::duration<double>(seconds));
}

// Only an explicit false turns a switch off.
bool detectorSwitchOn(const platform::Preferences* preferences, const char* key) {
  if (!preferences) return true;
  const auto value = preferences->rawValue(key);
  return !(value && value->is_boolean() && !value->get<bool>());
}

}  // namespace

MeetingDetector::Calendar MeetingDetector::Calendar::of(CalendarManager& calendar) {
  Calendar result;
  result.upcomingMeetings = [&calendar] { return calendar.upcomingMeetings(); };
  result.isLoadingMeetings = [&calendar] { return calendar.isLoadingMeetings(); };
  result.lastMeetingsRefreshAt = [&calendar] { return calendar.lastMeetingsRefreshAt(); };
  result.refreshUpcomingMeetings = [&calendar] { calendar.refreshUpcomingMeetings(); };
  return result;
}

MeetingDetector::MeetingDetector(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      clock_(deps_.clock ? *deps_.clock : platform::Clock::system()),
      timers_(deps_.timers ? *deps_.timers : PanelTimers::system()) {}

void MeetingDetector::attach(platform::Preferences& preferences, Calendar calendar) {
  deps_.preferences = &preferences;
  deps_.calendar = std::move(calendar);
}

MeetingDetector::~MeetingDetector() { lifeline_.end(); }

void MeetingDetector::write(const std::string& line) const {
  if (deps_.log) return deps_.log(line);
  static const platform::Log detectorLog("panels", "MeetingDetector");
  // The line carries its own tag.
  detectorLog.info(line.substr(line.find(' ') + 1));
}

bool MeetingDetector::hasUsableMeetingLink(const CalendarEvent& event) {
  return event.meetingLink && BrowserLauncher::safeLink(*event.meetingLink).has_value();
}

void MeetingDetector::lookAtMachine(std::function<void(Probe)> answer) {
  tasks_.run<Probe>(
      [](std::stop_token) {
        // One watch for the process: it reads every process's open files again only after a video
        // device was opened or closed.
        static std::mutex lock;
        static platform::CameraUseWatch watch{platform::RunningProcesses()};
        Probe probe;
        try {
          std::lock_guard guard(lock);
          probe.cameraInUse = watch.cameraInUse();
        } catch (const std::exception&) {
          probe.cameraInUse = false;  // an unreadable /proc counts as no camera in use
        }
        try {
          probe.calendarConfigured = GoogleOAuthClientSettings::current().isConfigured();
        } catch (const std::exception&) {
          probe.calendarConfigured = false;
        }
        return probe;
      },
      std::move(answer));
}

void MeetingDetector::probe(std::function<void(Probe)> answer) {
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto guarded = [alive, answer = std::move(answer)](Probe found) {
    if (alive.isAlive()) answer(found);
  };
  if (deps_.probe)
    deps_.probe(std::move(guarded));
  else
    lookAtMachine(std::move(guarded));
}

bool MeetingDetector::isDetectionEnabled() const { return detectorSwitchOn(deps_.preferences, PreferenceKeys::meetingDetectionEnabled); }

bool MeetingDetector::isMissedMeetingAlertsEnabled() const {
  return detectorSwitchOn(deps_.preferences, PreferenceKeys::missedMeetingAlertsEnabled);
}

std::vector<CalendarEvent> MeetingDetector::upcoming() const {
  return deps_.calendar.upcomingMeetings ? deps_.calendar.upcomingMeetings() : std::vector<CalendarEvent>{};
}

// --- monitoring ------------------------------------------------------------------------------

void MeetingDetector::startMonitoring() {
  if (isMonitoring_) return;
  isMonitoring_ = true;
  write("[MeetingDetector] Started monitoring; camera polled every " + std::to_string(checkInterval.count()) + "s");
  if (deps_.calendar.refreshUpcomingMeetings) deps_.calendar.refreshUpcomingMeetings();
  const std::uint64_t generation = ++monitorGeneration_;
  probing_ = true;
  probe([this, generation](Probe found) {
    probing_ = false;
    if (!isMonitoring_ || generation != monitorGeneration_) return;
    if (found.cameraInUse && !isRecording_) {
      write("[MeetingDetector] Camera already active at startup");
      promptForCamera("startup");
    } else if (!found.cameraInUse) {
      checkMeetingStartReminder(clock_.now());
    }
    lastCameraActive_ = found.cameraInUse;
  });
  // The poll: every 10 s while monitoring, each tick handing over to the main thread's queue.
  auto schedule = std::make_shared<std::function<void()>>();
  const platform::Lifeline::Ref alive = lifeline_.ref();
  *schedule = [this, alive, generation, weakSchedule = std::weak_ptr<std::function<void()>>(schedule)] {
    auto again = weakSchedule.lock();
    timers_.after(checkInterval, [this, alive, generation, again] {
      if (!alive.isAlive()) return;
      if (!isMonitoring_ || generation != monitorGeneration_) return;
      tick();
      if (again) (*again)();
    });
  };
  (*schedule)();
}

void MeetingDetector::stopMonitoring() {
  ++monitorGeneration_;
  isMonitoring_ = false;
  write("[MeetingDetector] Stopped monitoring");
}

void MeetingDetector::checkNow() { tick(); }

void MeetingDetector::tick() {
  // A look still running (a slow /proc) is not asked again.
  if (probing_) return;
  probing_ = true;
  probe([this](Probe found) {
    probing_ = false;
    checkCamera(found);
  });
}

void MeetingDetector::checkCamera(const Probe& found) {
  const platform::TimePoint now = clock_.now();
  pruneMeetingState(now);
  requestCalendarRefreshIfNeeded(now, found.calendarConfigured);
  if (isRecording_) return;
  if (postRecordingCooldownUntil_ && clock_.now() < *postRecordingCooldownUntil_) return;
  if (!found.cameraInUse) {
    lastCameraActive_ = false;
    checkMeetingStartReminder(now);
    checkMissedMeeting(now);
    return;
  }
  if (lastCameraActive_) return;
  if (!isDetectionEnabled()) write("[MeetingDetector] Camera became active but meeting detection is turned off");
  promptForCamera("camera transition");
  lastCameraActive_ = true;
}

bool MeetingDetector::promptForCamera(const std::string& reason) {
  if (!isDetectionEnabled()) return false;
  if (declinedAt_) {
    const double since = detectorSecondsBetween(*declinedAt_, clock_.now());
    if (since < cooldownDuration) {
      write("[MeetingDetector] Camera active but suppressed: declined " +
            std::to_string(static_cast<long>(std::trunc(since))) + "s ago, " +
            std::to_string(static_cast<long>(cooldownDuration)) + "s cooldown");
      return false;
    }
  }
  activeAlertMeetingId_.reset();
  write("[MeetingDetector] Camera became active (" + reason + "); prompting to record");
  setMeetingDetected(true);
  if (onMeetingDetected) onMeetingDetected();
  return true;
}

bool MeetingDetector::checkMeetingStartReminder(platform::TimePoint now) {
  if (activeAlertMeetingId_) return false;
  if (!isDetectionEnabled()) return false;
  for (const auto& event : upcoming()) {
    if (event.isDeclined()) continue;
    if (!hasUsableMeetingLink(event)) continue;
    if (event.endDate <= now) continue;
    if (detectorSecondsBetween(now, event.startDate) > meetingStartReminderLeadTime ||
        detectorSecondsBetween(event.startDate, now) > meetingStartReminderGrace)
      continue;
    if (recordReminderShownAt_.count(event.id) || dismissedMeetingIds_.count(event.id) || isSnoozed(event.id, now))
      continue;
    write("[MeetingDetector] Calendar meeting about to start; prompting (" + event.id + ")");
    activeAlertMeetingId_ = event.id;
    eventEnds_[event.id] = event.endDate;
    recordReminderShownAt_[event.id] = now;
    if (onMeetingStartReminder) onMeetingStartReminder(event);
    return true;
  }
  return false;
}

void MeetingDetector::checkMissedMeeting(platform::TimePoint now) {
  if (!isMissedMeetingAlertsEnabled()) return;
  if (activeAlertMeetingId_) return;
  for (const auto& event : upcoming()) {
    if (event.isDeclined()) continue;
    const double age = detectorSecondsBetween(event.startDate, now);
    if (age < missedMeetingDelay || age > missedMeetingMaxAge) continue;
    if (event.endDate <= now) continue;
    if (!hasUsableMeetingLink(event)) continue;
    if (dismissedMeetingIds_.count(event.id) || joinedMeetingIds_.count(event.id) || isSnoozed(event.id, now))
      continue;
    write("[MeetingDetector] Meeting already under way and not being recorded; prompting (" + event.id + ")");
    activeAlertMeetingId_ = event.id;
    eventEnds_[event.id] = event.endDate;
    if (onMissedMeeting) onMissedMeeting(event);
    return;
  }
}

bool MeetingDetector::isSnoozed(const std::string& meetingId, platform::TimePoint now) {
  const auto found = snoozedMeetingIds_.find(meetingId);
  if (found == snoozedMeetingIds_.end()) return false;
  if (found->second > now) return true;
  snoozedMeetingIds_.erase(found);
  return false;
}

void MeetingDetector::pruneMeetingState(platform::TimePoint now) {
  const auto list = upcoming();
  std::set<std::string> listed;
  for (const auto& event : list) {
    listed.insert(event.id);
    eventEnds_[event.id] = event.endDate;
  }
  // An event's memory lasts until the event has ended; an event that left the list (or a refresh
  // that published nothing) keeps it, so a dismissed meeting never alerts again.
  auto ended = [this, now](const std::string& id) {
    const auto end = eventEnds_.find(id);
    return end != eventEnds_.end() && end->second <= now;
  };
  std::erase_if(dismissedMeetingIds_, ended);
  std::erase_if(joinedMeetingIds_, [&](const auto& entry) { return ended(entry.first); });
  std::erase_if(recordReminderShownAt_, [&](const auto& entry) { return ended(entry.first); });
  std::erase_if(snoozedMeetingIds_, [&](const auto& entry) { return ended(entry.first) || entry.second <= now; });
  if (activeAlertMeetingId_ && (ended(*activeAlertMeetingId_) || !listed.count(*activeAlertMeetingId_)))
    activeAlertMeetingId_.reset();
  std::erase_if(eventEnds_, [&](const auto& entry) { return entry.second <= now && !listed.count(entry.first); });
}

void MeetingDetector::requestCalendarRefreshIfNeeded(platform::TimePoint now, bool configured) {
  if (!configured) return;
  if (deps_.calendar.isLoadingMeetings && deps_.calendar.isLoadingMeetings()) return;
  if (lastCalendarRefreshRequestAt_ && detectorSecondsBetween(*lastCalendarRefreshRequestAt_, now) < calendarRefreshRequestInterval)
    return;
  if (deps_.calendar.lastMeetingsRefreshAt) {
    if (const auto last = deps_.calendar.lastMeetingsRefreshAt();
        last && detectorSecondsBetween(*last, now) < calendarRefreshRequestInterval)
      return;
  }
  lastCalendarRefreshRequestAt_ = now;
  if (deps_.calendar.refreshUpcomingMeetings) deps_.calendar.refreshUpcomingMeetings();
}

// --- the coordinator's notices ----------------------------------------------------------------

void MeetingDetector::setRecording(bool recording) {
  if (recording) {
    isRecording_ = true;
    write("[MeetingDetector] Recording started; detection paused");
    activeAlertMeetingId_.reset();
    postRecordingCooldownUntil_.reset();
    return;
  }
  isRecording_ = false;
  write("[MeetingDetector] Recording stopped; ignoring the camera for " +
        std::to_string(static_cast<long>(postRecordingCooldown)) + "s");
  const platform::TimePoint stoppedAt = clock_.now();
  postRecordingCooldownUntil_ = detectorPlusSeconds(stoppedAt, postRecordingCooldown);
  // A camera still in use after the recording raises no prompt: its state now is the last seen.
  // Until the look answers, a camera that was in use counts as still in use.
  lastCameraActive_ = true;
  probe([this](Probe found) {
    if (!isRecording_) lastCameraActive_ = found.cameraInUse;
  });
}

void MeetingDetector::alertDeclined() {
  declinedAt_ = clock_.now();
  setMeetingDetected(false);
  write("[MeetingDetector] Alert declined; no further camera alerts for " +
        std::to_string(static_cast<long>(cooldownDuration / 60)) + " minutes");
}

void MeetingDetector::remember(const std::string& meetingId) {
  if (activeAlertMeetingId_ == meetingId) activeAlertMeetingId_.reset();
}

void MeetingDetector::meetingDismissed(const std::string& meetingId) {
  dismissedMeetingIds_.insert(meetingId);
  remember(meetingId);
  write("[MeetingDetector] Meeting dismissed; it will not alert again this session (" + meetingId + ")");
}

void MeetingDetector::meetingSnoozed(const std::string& meetingId, std::optional<double> seconds) {
  double duration = seconds.value_or(missedMeetingSnoozeDuration);
  if (!std::isfinite(duration) || duration < 0) duration = missedMeetingSnoozeDuration;
  snoozedMeetingIds_[meetingId] = detectorPlusSeconds(clock_.now(), duration);
  recordReminderShownAt_.erase(meetingId);
  remember(meetingId);
  write("[MeetingDetector] Meeting snoozed for " + std::to_string(static_cast<long>(std::trunc(duration))) + "s (" +
        meetingId + ")");
}

void MeetingDetector::meetingJoined(const std::string& meetingId) {
  joinedMeetingIds_[meetingId] = clock_.now();
  dismissedMeetingIds_.insert(meetingId);
  remember(meetingId);
  write("[MeetingDetector] Meeting joined; it will not alert again this session (" + meetingId + ")");
}

void MeetingDetector::meetingRecorded(const std::string& meetingId) {
  recordReminderShownAt_[meetingId] = clock_.now();
  remember(meetingId);
}

void MeetingDetector::setActiveAlertMeetingId(std::optional<std::string> meetingId) {
  activeAlertMeetingId_ = std::move(meetingId);
}

void MeetingDetector::setMeetingDetected(bool detected) {
  if (isMeetingDetected_ == detected) return;
  isMeetingDetected_ = detected;
  emit meetingDetectedChanged();
}

}  // namespace murmelvane::app
