// Recording control: starting (the Whisper model and microphone checks first), pausing, stopping
// and discarding a recording, the recorder's errors and warnings turned into an orderly end or an
// alarm, the floating overlay, the shortcuts, the live transcript, and the checks that warn while a
// recording runs that its recap or upload will fail. A stopped recording is handed to processing.
// Threading: a QObject of the main thread; every member is called there. The one value read off it
// is the live session token, which the recorder's audio-processing queue tests under its lock.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/audio/AudioRecorder.h"
#include "app/coordinator/CoordinatorNotices.h"
#include "app/coordinator/CoordinatorTimer.h"
#include "app/coordinator/InterruptedCaptureRepair.h"
#include "app/coordinator/LiveSessionTokenBox.h"
#include "app/coordinator/RecordingPrerequisiteWarning.h"
#include "app/coordinator/RecordingState.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/transcription/ProcessingMode.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class GlobalHotkeys;
}

namespace murmelvane::app {

class HotkeyManager;
class LiveTranscriptionService;
class PendingAlert;
class ProcessingEstimates;
class RecordingAlarm;
class RecordingAlarmCenter;
class WhisperServiceModel;

class RecordingControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString recordingState READ recordingStateForView NOTIFY recordingStateChanged)
  Q_PROPERTY(QString recordingPrerequisiteWarning READ recordingPrerequisiteWarningForView NOTIFY
                 recordingPrerequisiteWarningChanged)
  // A start or a stop under way: the recorder works on its own queue and the state follows its end.
  Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

 public:
  struct Environment {
    std::shared_ptr<AudioRecorder> recorder;       // required
    platform::Preferences* preferences = nullptr;  // required
    const CoordinatorNotices* settings = nullptr;  // the preference reads; required
    const platform::Clock* clock = &platform::Clock::system();
    RecordingAlarm* alarm = nullptr;
    RecordingAlarmCenter* alarmCenter = nullptr;
    WhisperServiceModel* whisper = nullptr;
    LiveTranscriptionService* liveTranscription = nullptr;
    ProcessingEstimates* estimates = nullptr;
    HotkeyManager* hotkeys = nullptr;
    platform::GlobalHotkeys* globalHotkeys = nullptr;
    CoordinatorPorts ports;
    PendingAlert* alerts = nullptr;  // where the alerts with buttons go
    CoordinatorScheduler scheduler;  // QTimer on this object when empty
    // The coordinator's side: the meeting alerts, processing, discards and recovery.
    std::function<std::optional<CalendarEvent>()> takeRecentlyJoinedMeeting;
    std::function<void()> closeMeetingAlert;
    std::function<void()> clearLastResult;
    std::function<void(const std::filesystem::path&, ProcessingPipeline::RecordingRequest)> handOff;
    std::function<void(const std::filesystem::path&, ProcessingPipeline::AudioOnlyRequest)> handOffAudioOnly;
    std::function<void(const std::filesystem::path&, bool writeMarker)> markDiscardedRecording;
    std::function<void(const std::optional<std::filesystem::path>&)> moveDiscardedSessionToTrash;
    // The recording ended (stopped, failed or discarded).
    std::function<void()> recordingEnded;
    // The data folder, read on the recorder's queue; settings.json's when empty.
    std::function<std::filesystem::path()> dataDirectory;
    // The data folder as last read, without touching the disk, for the words of the main thread's
    // alerts; nullopt while none is known, and always when empty.
    std::function<std::optional<std::filesystem::path>()> knownDataDirectory;
    // Where the data folder is looked at before the Whisper-model alert, so that a disk away is
    // told as such; without a scope the alert comes without that look.
    platform::TaskScope tasks;
  };

  explicit RecordingControl(Environment environment, QObject* parent = nullptr);
  ~RecordingControl() override;

  // The alarm hooks and the shortcuts (the recorder's callbacks are installed at construction).
  void start();

  RecordingState recordingState() const { return recordingState_; }
  // No recording, and none beginning or being saved.
  bool isIdle() const { return recordingState_ == RecordingState::idle && !starting_ && !saving_; }
  bool isStarting() const { return starting_; }
  bool isSaving() const { return saving_; }
  // Runs `settled` on the main thread once no start or stop is under way (at once when none is).
  void whenSettled(std::function<void()> settled);
  const std::optional<RecordingPrerequisiteWarning>& recordingPrerequisiteWarning() const {
    return prerequisiteWarning_;
  }
  const std::optional<std::filesystem::path>& currentAudioURL() const { return currentAudioURL_; }
  AudioRecorder& audioRecorder() { return *recorder_; }
  bool hasLiveTranscriptionSession() const { return liveSessionID_.has_value(); }
  // The folder being recorded, standardised; none while idle.
  std::optional<std::filesystem::path> activeRecordingFolder() const;

  Q_INVOKABLE void handleHotkeyPressed();
  void requestStartRecording(const std::optional<CalendarEvent>& calendarEvent);
  Q_INVOKABLE void requestStartRecording() { requestStartRecording(std::nullopt); }
  void beginRecordingStart();
  // Begins a start on the recorder's queue; true when one was begun. The state becomes "recording"
  // once the recorder runs; a start that fails shows its alert instead.
  bool startRecording(const std::optional<InterruptedRecording>& resuming = std::nullopt);
  // Starts a recording that continues the interrupted one when the microphone is granted (it never
  // prompts); `done` tells on the main thread whether a start was begun.
  void resumeRecordingAutomatically(const InterruptedRecording& interrupted, std::function<void(bool started)> done);
  // Begins the stop; the files are closed on the recorder's queue and the state becomes "idle" once
  // they are final. A stop asked for while the start is under way follows it.
  Q_INVOKABLE void stopRecording();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void toggleOverlay();
  void showOverlay();
  void ensureOverlayVisible(const std::string& reason);
  Q_INVOKABLE void toggleLiveTranscription();
  void startLiveTranscription();
  void stopLiveTranscription();
  Q_INVOKABLE void performPrerequisiteWarningAction();
  // Throws the recording away: marked, never processed, moved to the Trash once the alarm model has
  // written its last event. With an expected folder, only when that folder is still being recorded.
  void discardCurrentRecording(const std::optional<std::filesystem::path>& expectedFolder);
  Q_INVOKABLE void discardCurrentRecording() { discardCurrentRecording(std::nullopt); }
  // A quit or the end of the desktop session while a recording runs: stop it and hand it to
  // processing, so nothing captured is lost. True when a recording is being stopped (whenSettled
  // tells when it is saved).
  bool stopRecordingForQuit();

  // The recorder's callbacks (also called directly by tests).
  void handleRecordingError(const Error& error);
  void handleRecordingWarning(const std::string& text);
  void handleRecordingRecovered(const std::string& text);

  std::optional<std::string> whisperModelMissingMessage(ProcessingMode mode);
  // The lead of the alert that stops a start without a model: what is true before anything was
  // recorded, and where the models were looked for when the data folder is known.
  static std::string whisperModelRequiredBeforeRecording(
      ProcessingMode mode, const std::optional<std::filesystem::path>& modelsFolder);
  std::optional<std::string> liveTranscriptUnavailableNotice();
  // True when the start may go on; otherwise the alert is up (or already was: one alert for one
  // cause) and "Record Only" runs `onRecordOnly`.
  bool showWhisperModelRequiredAlert(ProcessingMode mode, std::function<void()> onRecordOnly);
  static constexpr const char* whisperModelRequiredTitle = "Whisper model required";
  static constexpr const char* whisperModelDownloadingTitle = "Whisper model still downloading";
  // What a start made while the mode's model downloads says.
  static std::string whisperModelDownloadingNotice(ProcessingMode mode);

 signals:
  void recordingStateChanged();
  void recordingPrerequisiteWarningChanged();
  void isStartingChanged();
  void isSavingChanged();

 private:
  enum class EndReason { stop, error };
  void installRecorderCallbacks();
  void setupRecordingAlarmHooks();
  void setupHotkeyCallbacks();
  void scheduleOverlayRecovery();
  void startAlarmSupervision(const std::filesystem::path& recordingURL);
  void checkRecordingPrerequisites(const std::string& generation);
  // Once the active folder's route is known: the Codex check, then the Drive preflight.
  void checkPrerequisites(RecordingPrerequisitesPort* checks, bool checkCodex, std::optional<std::string> slug,
                          std::function<bool()> current);
  void updatePrerequisiteWarning(RecordingPrerequisiteProblem problem);
  void showCodexAttentionAlert(const CodexVerificationResult& result);
  void showDriveAttentionAlert(const DrivePreflightResult& result);
  void recordingStarted(const AudioRecorder::StartOutcome& outcome,
                        const std::optional<InterruptedRecording>& resuming);
  void recordingStartFailed(const std::exception_ptr& failure);
  void presentStartFailure(const Error& error);
  // A start without the mode's model: the data folder is looked at first (off this thread), and a
  // folder that is missing is told instead of the model alert.
  void startWithoutModel(ProcessingMode mode);
  // The model alert, or the start when the model came meanwhile.
  void alertOrStart();
  // A recording of a local mode that ends while its model downloads waits for the download's end
  // before processing, so that it is transcribed in its mode.
  void handOffRecording(const std::filesystem::path& audio, ProcessingPipeline::RecordingRequest request);
  void handOffAwaitingModel();
  void watchModelDownloads();
  // The common end of a capture: stop (a request) or error (the recorder's own failure).
  void endRecording(EndReason reason, const Error* error);
  struct Ending;
  void recordingClosed(const Ending& ending, std::optional<std::filesystem::path> audio);
  void discardClosed(const std::optional<std::filesystem::path>& active, std::optional<std::filesystem::path> audio);
  // Asks the permission port off the GUI thread; "starting" is shown until it answers. `answered`
  // gets a granted microphone while the start may go on (still "starting"); any other answer, or
  // nullopt when a start is no longer possible, once "starting" is over.
  void askMicrophonePermission(std::function<void(std::optional<MicrophonePermissionPort::Status>)> answered);
  // The start itself, once nothing stands in its way.
  void launchRecording(const std::optional<InterruptedRecording>& resuming);
  void setStarting(bool starting);
  void setSaving(bool saving);
  void settle();
  void cancelPrerequisiteCheck();
  void setRecordingState(RecordingState state);
  void setPrerequisiteWarning(std::optional<RecordingPrerequisiteWarning> warning);
  void notify(const std::string& title, const std::string& body);
  std::function<void()> after(std::chrono::milliseconds delay, std::function<void()> work);
  platform::TimePoint now() const { return env_.clock->now(); }
  QString recordingStateForView() const;
  QString recordingPrerequisiteWarningForView() const;

  Environment env_;
  std::shared_ptr<AudioRecorder> recorder_;
  const CoordinatorPorts& ports_;
  RecordingState recordingState_ = RecordingState::idle;
  std::optional<RecordingPrerequisiteWarning> prerequisiteWarning_;
  std::optional<std::filesystem::path> currentAudioURL_;
  std::optional<std::string> liveSessionID_;
  std::shared_ptr<LiveSessionTokenBox> liveSessionBox_ = std::make_shared<LiveSessionTokenBox>();
  std::optional<std::uint64_t> liveConsumer_;
  std::optional<std::string> recordingSessionToken_;
  std::optional<CalendarEvent> recordingHintedCalendarEvent_;
  std::uint64_t prerequisiteCheckGeneration_ = 0;  // a new value cancels the running check
  std::shared_ptr<void> recordingPowerActivity_;
  bool microphonePermissionRequestInProgress_ = false;
  bool checkingMicrophone_ = false;  // the permission port has not answered yet
  std::vector<std::pair<std::filesystem::path, ProcessingPipeline::RecordingRequest>> awaitingModel_;
  std::optional<std::string> verifiedCodexReadinessSignature_;
  bool starting_ = false;
  bool saving_ = false;
  bool stopWhenStarted_ = false;
  std::vector<std::function<void()>> whenSettled_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
