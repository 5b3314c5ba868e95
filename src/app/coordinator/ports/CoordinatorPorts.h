// The outside pieces the coordinator reaches through small interfaces: the floating panels, alerts
// and notifications, the meeting detector, the microphone permission, the power assertion, the
// call-window tracker, dictation and the recording's prerequisite checks. Each is implemented by the piece
// that owns it; the coordinator keeps the decisions. Threading: every call is made on the main thread;
// completions must come back on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/drive/CloudSyncTypes.h"
#include "core/agents/CodexVerificationResult.h"
#include "core/calendar/CalendarEvent.h"
#include "platform/Error.h"
#include "platform/audio/ChannelActivity.h"

namespace murmelvane::app {

// The recorder's floating panel; its buttons bind to the recording control's actions.
class RecorderOverlayPort {
 public:
  virtual ~RecorderOverlayPort() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void ensureVisible(const std::string& reason) = 0;
  virtual bool isVisible() const = 0;
  virtual bool isRequestedVisible() const = 0;
  // Asked before the panel hides itself; a text keeps it up.
  virtual void setHideBlockedReason(std::function<std::optional<std::string>()> reason) = 0;
};

// What a meeting alert panel shows; its buttons and its timeout answer the meeting alerts' pending
// request.
struct MeetingAlertContent {
  enum class Kind { call, calendar };
  Kind kind = Kind::call;
  std::optional<std::string> title;
  std::string contextText;  // calendar alerts
  std::string dismissTitle;
  std::string snoozeTitle;
  bool showsRecordButton = false;
};

// The meeting alert panel, which binds to the pending meeting alert.
class MeetingAlertPort {
 public:
  virtual ~MeetingAlertPort() = default;
  virtual bool isVisible() const = 0;
  // Shows the pending meeting alert; with `autoDismiss` the panel answers timedOut() when it times out.
  virtual void show(const std::string& reason, bool autoDismiss) = 0;
  virtual void close(const std::string& reason) = 0;
};

// The watcher of camera use and calendar reminders.
class MeetingDetectionPort {
 public:
  virtual ~MeetingDetectionPort() = default;
  virtual void setRecording(bool recording) = 0;
  virtual void startMonitoring() = 0;
  virtual void alertDeclined() = 0;
  virtual void meetingDismissed(const std::string& meetingId) = 0;
  // No interval: the detector's default.
  virtual void meetingSnoozed(const std::string& meetingId, std::optional<double> seconds) = 0;
  virtual void meetingJoined(const std::string& meetingId) = 0;
  virtual void meetingRecorded(const std::string& meetingId) = 0;
  virtual std::optional<std::string> activeAlertMeetingId() const = 0;
  virtual void setActiveAlertMeetingId(std::optional<std::string> meetingId) = 0;
  virtual void setMeetingDetected(bool detected) = 0;

  std::function<void()> onMeetingDetected;
  std::function<void(const CalendarEvent&)> onMeetingStartReminder;
  std::function<void(const CalendarEvent&)> onMissedMeeting;
};

// A non-modal alert with its buttons, in order; published through PendingAlert.
struct CoordinatorAlert {
  std::string title;
  std::string text;
  std::vector<std::pair<std::string, std::function<void()>>> buttons;
};

// Notifications, the error alert, the settings window, the clipboard and the error log.
class CoordinatorNoticesPort {
 public:
  virtual ~CoordinatorNoticesPort() = default;
  virtual void postUserNotification(const std::string& title, const std::string& body) = 0;
  // The error alert with "Copy Error", also posted as a notification and written to error.log.
  virtual void presentErrorAlert(const std::string& title, const Error& error) = 0;
  virtual void appendErrorLog(const std::string& context, const Error& error) = 0;
  virtual void openSettings(const std::string& tab) = 0;
  virtual void copyToClipboard(const std::string& text) = 0;
  // The microphone-permission alert ("Recording Start Failed").
  virtual void presentMicrophonePermissionError(bool restricted) = 0;
};

class MicrophonePermissionPort {
 public:
  enum class Status { authorized, notDetermined, denied, restricted };
  virtual ~MicrophonePermissionPort() = default;
  // May block (a port that asks a server): the coordinator asks through checkStatus.
  virtual Status status() const = 0;
  // The status, answered on the main thread, at once or later; never after the port is gone. A port
  // whose status() blocks asks it off the main thread.
  virtual void checkStatus(std::function<void(Status)> answer) { answer(status()); }
  virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
};

// Keeps the machine from sleeping while the handle lives (logind's inhibitor on Linux).
class PowerAssertionPort {
 public:
  virtual ~PowerAssertionPort() = default;
  virtual std::shared_ptr<void> begin(const std::string& reason) = 0;
};

// The call-window speaker reader of a recording.
class CallSpeakerTrackingPort {
 public:
  virtual ~CallSpeakerTrackingPort() = default;
  virtual void start(const std::filesystem::path& sessionFolder,
                     std::function<platform::LiveAudioChannelActivity()> liveActivity) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Reads and clears the running generation.
  virtual std::optional<std::uint64_t> takeActiveGeneration() = 0;
  virtual void stop(std::uint64_t generation, const std::optional<std::filesystem::path>& destination) = 0;
  // Abandons the running tracking without writing anything (a discarded recording).
  virtual void cancel() = 0;
  // Writes the speakers timeline into the folder and answers with the call's meeting link, if any.
  virtual void stopAndFlush(std::uint64_t generation, const std::filesystem::path& destination,
                            std::function<void(std::optional<std::string> meetingURL)> done) = 0;
};

class DictationPort {
 public:
  virtual ~DictationPort() = default;
  // Recording, loading its model, transcribing or pasting.
  virtual bool isActive() const = 0;
  virtual void cancel() = 0;
  virtual void handleHotkeyPressed() = 0;
  virtual void handleHotkeyHoldStarted() = 0;
  virtual void handleHotkeyReleased() = 0;
};

// The checks that warn while a recording runs that its recap or upload will fail.
class RecordingPrerequisitesPort {
 public:
  virtual ~RecordingPrerequisitesPort() = default;
  virtual std::string codexReadinessSignature() const = 0;
  virtual void verifyCodex(std::function<void(CodexVerificationResult)> done) = 0;
  // The active recording folder's slug when its recordings are uploaded to Drive, else nullopt;
  // answered on the main thread (the active folder is read from settings.json off it).
  virtual void routedActiveFolderSlug(std::function<void(std::optional<std::string>)> done) = 0;
  virtual void preflightDrive(const std::string& folderSlug,
                              std::function<void(DrivePreflightResult)> done) = 0;
  virtual std::string codexRepairPrompt(const CodexVerificationResult& result) const = 0;
  virtual void chooseDriveFolder(const std::string& folderSlug) = 0;
};

struct CoordinatorPorts {
  RecorderOverlayPort* overlay = nullptr;
  MeetingAlertPort* meetingAlerts = nullptr;
  MeetingDetectionPort* meetingDetection = nullptr;
  CoordinatorNoticesPort* notices = nullptr;
  MicrophonePermissionPort* microphonePermission = nullptr;  // authorized when absent
  PowerAssertionPort* power = nullptr;
  CallSpeakerTrackingPort* callSpeakers = nullptr;
  DictationPort* dictation = nullptr;
  RecordingPrerequisitesPort* prerequisites = nullptr;
};

}  // namespace murmelvane::app
