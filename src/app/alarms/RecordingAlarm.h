// The recording alarm engine: the single owner of the alarm book. Every alarm event of the
// capture layer, the legacy warning path and the application goes through it, in order, on its own
// serial queue; each change is written to the session's capture-event log, logged, notified (when
// the notification rule allows), handed to the user's hook and published as a snapshot to the main
// thread. Once a second it also reads how fresh the two audio sources are.
//
// Threading: every public operation returns at once; it submits its work to the engine's queue,
// so operations take effect in the order they were called, from whatever threads. Snapshots and
// test results reach the presenter on the main thread (platform::MainThread). acknowledge() is
// submitted the same way.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/alarms/RecordingAlarmBook.h"
#include "app/alarms/RecordingAlarmHook.h"
#include "app/alarms/RecordingAlarmNotification.h"
#include "app/alarms/RecordingAlarmNotificationPolicy.h"
#include "app/alarms/RecordingAlarmSnapshot.h"
#include "core/session/CaptureEventEntry.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class AppDiagnosticsLogger;

// The main-thread receiver of the engine's snapshots (the alarm centre).
class RecordingAlarmPresenting {
 public:
  virtual ~RecordingAlarmPresenting() = default;
  // `change` is absent for lifecycle steps, source-indicator ticks and notification-problem updates.
  virtual void present(const RecordingAlarmSnapshot& snapshot,
                       const std::optional<RecordingAlarmBook::Change>& change) = 0;
  virtual void presentTestResult(const std::optional<std::string>& message) = 0;
};

class RecordingAlarm {
 public:
  using Freshness = std::function<RecordingSourceFreshness()>;
  static constexpr const char* queueName = "murmelvane.recording-alarm";

  struct Dependencies {
    platform::Clock& clock;
    RecordingAlarmNotifications& notifications;
    RecordingAlarmHook& hook;
    AppDiagnosticsLogger& diagnostics;
    std::chrono::milliseconds pollInterval{1000};
  };

  explicit RecordingAlarm(Dependencies dependencies);
  // Stops the poll and waits for the work already submitted.
  ~RecordingAlarm();
  RecordingAlarm(const RecordingAlarm&) = delete;
  RecordingAlarm& operator=(const RecordingAlarm&) = delete;

  void report(const RecordingAlarmEvent& event, RecordingAlarmOrigin origin);
  void recordingStarted(const std::filesystem::path& sessionFolder, platform::TimePoint startedAt,
                        bool systemAudioEnabled, Freshness freshness);
  void recordingPaused(platform::TimePoint at);
  void recordingResumed(platform::TimePoint at);
  // An absent folder means the one given at the start.
  void recordingStopped(const std::optional<std::filesystem::path>& sessionFolder, platform::TimePoint at,
                        std::map<std::string, std::string> fields);
  // The completion runs on the engine's queue after the snapshot was published.
  void recordingDiscarded(const std::optional<std::filesystem::path>& sessionFolder, platform::TimePoint at,
                          std::function<void()> completion = nullptr);
  void acknowledge(RecordingAlarmCode code);
  void setNotificationProblem(const std::optional<std::string>& problem);
  // Asks the notification service whether it can carry alarms and stores the answer as with
  // setNotificationProblem(); the coordinator calls it at every recording start. `answered` (optional)
  // then gets the same answer, on any thread.
  void checkNotificationSettings(std::function<void(std::optional<std::string>)> answered = nullptr);
  void appendCaptureEvent(const CaptureEventEntry& entry, const std::filesystem::path& sessionFolder);
  // The same, returning once the line is on disk: for the processing runs, which rename the session
  // folder right after some of their events and would otherwise lose them. Workers only.
  void writeCaptureEvent(const CaptureEventEntry& entry, const std::filesystem::path& sessionFolder);
  void runTest();

  // Main thread only; the presenter must unset itself before it goes away.
  void setPresenter(RecordingAlarmPresenting* presenter);
  RecordingAlarmPresenting* presenter() const;

  // One source poll now, as the timer's tick does.
  void pollSources();
  // Waits until the work submitted so far has run (for tests and shutdown).
  void waitUntilIdle();

 private:
  // Lets work that arrives late (hook and notification answers) reach the engine only while it exists.
  struct Lifetime {
    std::mutex lock;
    RecordingAlarm* engine = nullptr;
  };

  void process(const RecordingAlarmEvent& event, RecordingAlarmOrigin origin);
  void publishSnapshot(const std::optional<RecordingAlarmBook::Change>& change);
  void runHook(const ActiveRecordingAlarm& alarm, const std::string& kind, const std::string& severity,
               const std::string& detail, platform::TimePoint date);
  void notify(const ActiveRecordingAlarm& alarm);
  void write(const CaptureEventEntry& entry, const std::filesystem::path& sessionFolder);
  void startPolling();
  void armPoll();
  void stopPolling();
  void tick();

  platform::Clock& clock_;
  RecordingAlarmNotifications& notifications_;
  RecordingAlarmHook& hook_;
  AppDiagnosticsLogger& diagnostics_;
  const std::chrono::milliseconds pollInterval_;

  // Touched only on queue_.
  RecordingAlarmBook book_;
  RecordingSourceIndicators indicators_;
  std::optional<std::filesystem::path> sessionFolder_;
  bool isRecording_ = false;
  Freshness freshnessProvider_;
  std::optional<platform::SerialQueue::Cancellable> pollTimer_;
  std::map<RecordingAlarmCode, RecordingAlarmNotificationPolicy::Sent> lastNotified_;
  std::uint64_t recordingGeneration_ = 0;  // tells answers of an earlier recording's notifications
  std::optional<std::string> notificationProblem_;

  RecordingAlarmPresenting* presenter_ = nullptr;  // main thread only

  std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
  // Last, so that it is destroyed first and its work still finds every other member.
  platform::SerialQueue queue_{queueName};
};

}  // namespace murmelvane::app
