// The recording alarm engine.
#include "app/alarms/RecordingAlarm.h"

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

const platform::Log& alarmLog() {
  static const platform::Log instance("RecordingAlarm", "RecordingAlarm");
  return instance;
}

std::string name(RecordingAlarmCode code) {
  return std::string(recordingAlarmCodeName(code));
}
std::string name(RecordingAlarmSeverity severity) {
  return std::string(recordingAlarmSeverityName(severity));
}
std::string name(RecordingAlarmOrigin origin) {
  return std::string(recordingAlarmOriginName(origin));
}

std::string codeList(const std::vector<ActiveRecordingAlarm>& alarms) {
  std::vector<std::string> names;
  for (const auto& alarm : alarms) names.push_back(name(alarm.code));
  return platform::Text::join(names, ",");
}

CaptureEventEntry entryFor(const RecordingAlarmEvent& event, RecordingAlarmOrigin origin) {
  CaptureEventEntry entry;
  entry.date = event.date;
  entry.kind = event.kind == RecordingAlarmEvent::Kind::raised ? "raised" : "cleared";
  entry.code = name(event.code);
  if (event.kind == RecordingAlarmEvent::Kind::raised) entry.severity = name(event.severity);
  entry.origin = name(origin);
  entry.detail = event.detail;
  return entry;
}

CaptureEventEntry lifecycleEntry(platform::TimePoint date, std::string kind,
                                 std::map<std::string, std::string> fields = {}) {
  CaptureEventEntry entry;
  entry.date = date;
  entry.kind = std::move(kind);
  entry.fields = std::move(fields);
  return entry;
}

}  // namespace

RecordingAlarm::RecordingAlarm(Dependencies dependencies)
    : clock_(dependencies.clock),
      notifications_(dependencies.notifications),
      hook_(dependencies.hook),
      diagnostics_(dependencies.diagnostics),
      pollInterval_(dependencies.pollInterval) {
  lifetime_->engine = this;
}

RecordingAlarm::~RecordingAlarm() {
  {
    std::lock_guard lock(lifetime_->lock);
    lifetime_->engine = nullptr;
  }
  queue_.sync([this] { stopPolling(); });
}

// --- operations ---------------------------------------------------------------------------------

void RecordingAlarm::report(const RecordingAlarmEvent& event, RecordingAlarmOrigin origin) {
  queue_.async([this, event, origin] { process(event, origin); });
}

void RecordingAlarm::recordingStarted(const std::filesystem::path& sessionFolder,
                                      platform::TimePoint startedAt, bool systemAudioEnabled,
                                      Freshness freshness) {
  queue_.async([this, sessionFolder, startedAt, systemAudioEnabled, freshness = std::move(freshness)] {
    // Conditions of an earlier recording disappear silently; what happened (a dropout, a cut, a
    // stop) stays until the user has seen it.
    book_.removeLiveAlarms();
    lastNotified_.clear();
    ++recordingGeneration_;
    sessionFolder_ = sessionFolder;
    isRecording_ = true;
    indicators_.start(startedAt);
    freshnessProvider_ = freshness;
    const std::string enabled = systemAudioEnabled ? "true" : "false";
    write(lifecycleEntry(startedAt, "recording-started", {{"systemAudioEnabled", enabled}}), sessionFolder);
    diagnostics_.log("recording", "recording_started", "info", {{"systemAudioEnabled", enabled}});
    startPolling();
    publishSnapshot(std::nullopt);
  });
}

void RecordingAlarm::recordingPaused(platform::TimePoint at) {
  queue_.async([this, at] {
    indicators_.pause();
    if (sessionFolder_) write(lifecycleEntry(at, "recording-paused"), *sessionFolder_);
    publishSnapshot(std::nullopt);
  });
}

void RecordingAlarm::recordingResumed(platform::TimePoint at) {
  queue_.async([this, at] {
    indicators_.resume(at);
    if (sessionFolder_) write(lifecycleEntry(at, "recording-resumed"), *sessionFolder_);
    publishSnapshot(std::nullopt);
  });
}

void RecordingAlarm::recordingStopped(const std::optional<std::filesystem::path>& sessionFolder,
                                      platform::TimePoint at, std::map<std::string, std::string> fields) {
  queue_.async([this, sessionFolder, at, fields = std::move(fields)]() mutable {
    const auto removed = book_.removeLiveAlarms();
    stopPolling();
    indicators_ = RecordingSourceIndicators{};
    freshnessProvider_ = nullptr;
    if (!removed.empty()) fields["activeAlarms"] = codeList(removed);
    if (const auto folder = sessionFolder ? sessionFolder : sessionFolder_)
      write(lifecycleEntry(at, "recording-stopped", fields), *folder);
    AppDiagnosticsLogger::Fields diagnostics;
    for (const char* key : {"activeAlarms", "durationSeconds", "systemAudioEnabled", "reason"}) {
      if (const auto it = fields.find(key); it != fields.end()) diagnostics[key] = it->second;
    }
    diagnostics_.log("recording", "recording_stopped", "info", diagnostics);
    for (const auto& alarm : removed)
      notifications_.withdraw(RecordingAlarmNotification::identifierFor(alarm.code));
    isRecording_ = false;
    sessionFolder_.reset();
    publishSnapshot(std::nullopt);
  });
}

void RecordingAlarm::recordingDiscarded(const std::optional<std::filesystem::path>& sessionFolder,
                                        platform::TimePoint at, std::function<void()> completion) {
  queue_.async([this, sessionFolder, at, completion = std::move(completion)] {
    const auto removed = book_.removeAllButPreviousInterruption();
    stopPolling();
    indicators_ = RecordingSourceIndicators{};
    freshnessProvider_ = nullptr;
    std::map<std::string, std::string> fields;
    if (!removed.empty()) fields["droppedAlarms"] = codeList(removed);
    if (const auto folder = sessionFolder ? sessionFolder : sessionFolder_) {
      CaptureEventEntry entry = lifecycleEntry(at, "recording-discarded", fields);
      entry.detail = "Discarded by the user: not processed, moved to the Trash.";
      write(entry, *folder);
    }
    for (const auto& alarm : removed)
      notifications_.withdraw(RecordingAlarmNotification::identifierFor(alarm.code));
    isRecording_ = false;
    sessionFolder_.reset();
    publishSnapshot(std::nullopt);
    if (completion) completion();
  });
}

void RecordingAlarm::acknowledge(RecordingAlarmCode code) {
  queue_.async([this, code] {
    const auto change = book_.acknowledge(code);
    const auto* acknowledged = std::get_if<RecordingAlarmBook::Acknowledged>(&change);
    if (acknowledged == nullptr) return;
    if (sessionFolder_) {
      CaptureEventEntry entry = lifecycleEntry(clock_.now(), "acknowledged");
      entry.code = name(code);
      entry.detail = std::string(recordingAlarmTitle(code));
      write(entry, *sessionFolder_);
    }
    if (acknowledged->removed) notifications_.withdraw(RecordingAlarmNotification::identifierFor(code));
    publishSnapshot(change);
  });
}

void RecordingAlarm::setNotificationProblem(const std::optional<std::string>& problem) {
  queue_.async([this, problem] {
    notificationProblem_ = problem;
    if (problem) {
      alarmLog().error("Notifications cannot carry recording alarms: " + *problem);
      if (sessionFolder_) {
        CaptureEventEntry entry =
            lifecycleEntry(clock_.now(), "channel-unavailable", {{"channel", "notification"}});
        entry.detail = *problem;
        write(entry, *sessionFolder_);
      }
    }
    publishSnapshot(std::nullopt);
  });
}

void RecordingAlarm::checkNotificationSettings(std::function<void(std::optional<std::string>)> answered) {
  notifications_.checkSettings(
      [lifetime = lifetime_, answered = std::move(answered)](std::optional<std::string> problem) {
        {
          std::lock_guard lock(lifetime->lock);
          if (lifetime->engine != nullptr) lifetime->engine->setNotificationProblem(problem);
        }
        if (answered) answered(std::move(problem));
      });
}

void RecordingAlarm::appendCaptureEvent(const CaptureEventEntry& entry,
                                        const std::filesystem::path& sessionFolder) {
  queue_.async([this, entry, sessionFolder] { write(entry, sessionFolder); });
}

void RecordingAlarm::writeCaptureEvent(const CaptureEventEntry& entry,
                                       const std::filesystem::path& sessionFolder) {
  // Through the queue, so the line keeps its place after the recorder's own events.
  queue_.sync([&] { write(entry, sessionFolder); });
}

void RecordingAlarm::runTest() {
  queue_.async([this] {
    notifications_.post(RecordingAlarmNotification::test(), nullptr);
    const auto command = hook_.configuredCommand();
    if (!command) {
      platform::MainThread::post([this] {
        if (presenter_ != nullptr) presenter_->presentTestResult(std::nullopt);
      });
      return;
    }
    RecordingAlarmHook::Invocation invocation{"test",
                                              "test",
                                              "warning",
                                              "Murmelvane alarm test",
                                              "This is a test of the recording alarm hook.",
                                              clock_.now(),
                                              ""};
    hook_.run(*command, invocation, [lifetime = lifetime_](const RecordingAlarmHook::Result& result) {
      // Only the status: the output may carry a message service's token, and the panel's text can be
      // seen and copied by anyone at the screen.
      std::string message = result.failed() ? "Command failed: " + result.summary() : std::string("Command ran (exit 0).");
      std::lock_guard lock(lifetime->lock);
      if (lifetime->engine == nullptr) return;
      RecordingAlarm* engine = lifetime->engine;
      platform::MainThread::post([engine, lifetime, message] {
        std::lock_guard still(lifetime->lock);
        if (lifetime->engine != nullptr && engine->presenter_ != nullptr)
          engine->presenter_->presentTestResult(message);
      });
    });
  });
}

void RecordingAlarm::setPresenter(RecordingAlarmPresenting* presenter) {
  presenter_ = presenter;
}

RecordingAlarmPresenting* RecordingAlarm::presenter() const {
  return presenter_;
}

void RecordingAlarm::pollSources() {
  queue_.async([this] { tick(); });
}

void RecordingAlarm::waitUntilIdle() {
  queue_.sync([] {});
}

// --- on the queue -------------------------------------------------------------------------------

void RecordingAlarm::process(const RecordingAlarmEvent& event, RecordingAlarmOrigin origin) {
  const auto change = book_.apply(event, origin);
  if (const auto* ignored = std::get_if<RecordingAlarmBook::Ignored>(&change)) {
    alarmLog().debug("Ignored " + name(origin) + " alarm event: " + ignored->reason);
    return;
  }
  // The cut found at launch is written by the detection into the cut session's own alarmLog.
  if (sessionFolder_ && event.code != RecordingAlarmCode::previousRecordingInterrupted)
    write(entryFor(event, origin), *sessionFolder_);

  const ActiveRecordingAlarm* raised = nullptr;
  if (const auto* fresh = std::get_if<RecordingAlarmBook::Raised>(&change)) raised = &fresh->alarm;
  if (const auto* worse = std::get_if<RecordingAlarmBook::Escalated>(&change)) raised = &worse->alarm;
  if (raised != nullptr) {
    const ActiveRecordingAlarm& alarm = *raised;
    alarmLog().error("Recording alarm " + name(alarm.code) + " (" + name(alarm.severity) + ", " +
                name(alarm.origin) + "): " + alarm.detail);
    diagnostics_.log(
        "audio", "recording_alarm_raised",
        alarm.severity == RecordingAlarmSeverity::critical ? "error" : "warn",
        {{"code", name(alarm.code)}, {"severity", name(alarm.severity)}, {"origin", name(alarm.origin)}});
    notify(alarm);
    runHook(alarm, "raised", name(alarm.severity), alarm.detail, alarm.updatedAt);
  } else if (const auto* cleared = std::get_if<RecordingAlarmBook::Cleared>(&change)) {
    alarmLog().info("Recording alarm " + name(cleared->alarm.code) + " cleared: " + cleared->detail);
    diagnostics_.log("audio", "recording_alarm_cleared", "info",
                     {{"code", name(cleared->alarm.code)}, {"origin", name(cleared->alarm.origin)}});
    notifications_.withdraw(RecordingAlarmNotification::identifierFor(cleared->alarm.code));
    runHook(cleared->alarm, "cleared", "", cleared->detail, cleared->at);
  }
  publishSnapshot(change);
}

void RecordingAlarm::notify(const ActiveRecordingAlarm& alarm) {
  const auto now = clock_.now();
  const auto previous = lastNotified_.find(alarm.code);
  const std::optional<RecordingAlarmNotificationPolicy::Sent> sent =
      previous == lastNotified_.end() ? std::nullopt : std::optional(previous->second);
  if (!RecordingAlarmNotificationPolicy::shouldNotify(alarm.severity, sent, now)) {
    alarmLog().info("Recording alarm " + name(alarm.code) +
               " is back within the quiet period: screens only, no notification");
    return;
  }
  // The quiet period counts from a notification the service took: one lost while the service
  // restarts must not silence the alarm for ten minutes. The record is kept while the answer is on
  // its way (so an alarm that comes back at once is not notified twice) and taken back when the
  // service refuses.
  const RecordingAlarmNotificationPolicy::Sent record{now, alarm.severity};
  lastNotified_[alarm.code] = record;
  const auto generation = recordingGeneration_;
  const RecordingAlarmCode code = alarm.code;
  notifications_.post(
      RecordingAlarmNotification::forAlarm(alarm),
      [lifetime = lifetime_, code, record, sent, generation](bool delivered, const std::string&) {
        if (delivered) return;
        std::lock_guard lock(lifetime->lock);
        if (lifetime->engine == nullptr) return;
        RecordingAlarm* engine = lifetime->engine;
        engine->queue_.async([engine, code, record, sent, generation] {
          if (engine->recordingGeneration_ != generation) return;
          const auto current = engine->lastNotified_.find(code);
          if (current == engine->lastNotified_.end() || !(current->second == record)) return;
          if (sent) {
            current->second = *sent;
          } else {
            engine->lastNotified_.erase(current);
          }
        });
      });
}

void RecordingAlarm::runHook(const ActiveRecordingAlarm& alarm, const std::string& kind,
                             const std::string& severity, const std::string& detail,
                             platform::TimePoint date) {
  const auto command = hook_.configuredCommand();
  if (!command) return;
  RecordingAlarmHook::Invocation invocation{kind,
                                            name(alarm.code),
                                            severity,
                                            std::string(recordingAlarmTitle(alarm.code)),
                                            detail,
                                            date,
                                            sessionFolder_ ? sessionFolder_->string() : ""};
  hook_.run(*command, invocation,
            [lifetime = lifetime_, folder = sessionFolder_,
             code = alarm.code](const RecordingAlarmHook::Result& result) {
              if (!result.failed() || !folder) return;
              std::lock_guard lock(lifetime->lock);
              if (lifetime->engine == nullptr) return;
              // The exit status or "timed out" only: the output may carry what the command printed.
              CaptureEventEntry entry =
                  lifecycleEntry(lifetime->engine->clock_.now(), "hook-failed", {{"channel", "hook"}});
              entry.code = name(code);
              entry.detail = result.summary();
              lifetime->engine->appendCaptureEvent(entry, *folder);
            });
}

void RecordingAlarm::write(const CaptureEventEntry& entry, const std::filesystem::path& sessionFolder) {
  try {
    CaptureEventEntry::append(entry, sessionFolder);
  } catch (const Error& error) {
    alarmLog().error(std::string("Could not write ") + CaptureEventEntry::fileName + " in " +
                sessionFolder.filename().string() + ": " + error.description());
  }
}

void RecordingAlarm::publishSnapshot(const std::optional<RecordingAlarmBook::Change>& change) {
  RecordingAlarmSnapshot snapshot{book_.orderedAlarms(), book_.needsPanel(), indicators_, isRecording_,
                                  notificationProblem_};
  platform::MainThread::post([this, lifetime = lifetime_, snapshot = std::move(snapshot), change] {
    {
      std::lock_guard lock(lifetime->lock);
      if (lifetime->engine == nullptr) return;
    }
    if (presenter_ != nullptr) presenter_->present(snapshot, change);
  });
}

void RecordingAlarm::startPolling() {
  stopPolling();
  armPoll();
}

void RecordingAlarm::armPoll() {
  pollTimer_ = queue_.after(pollInterval_, [this] {
    armPoll();
    tick();
  });
}

void RecordingAlarm::stopPolling() {
  if (pollTimer_) pollTimer_->cancel();
  pollTimer_.reset();
}

void RecordingAlarm::tick() {
  if (!freshnessProvider_) return;
  if (indicators_.update(freshnessProvider_(), clock_.now())) publishSnapshot(std::nullopt);
}

}  // namespace murmelvane::app
