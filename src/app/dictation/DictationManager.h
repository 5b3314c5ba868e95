// The dictation engine: what the dictation shortcut means in each state, the microphone capture
// with its silence stop, and the road from the stopped recording through the on-device Whisper
// model to the text pasted into the focused application.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "app/dictation/DictationAudioRecorder.h"
#include "app/dictation/DictationPaster.h"
#include "app/dictation/DictationState.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/input/SyntheticKeys.h"

namespace murmelvane::app {

class WhisperServiceModel;

// Threading: main thread only; every callback of the dependencies is expected there.
class DictationManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
  Q_PROPERTY(QString statusTitle READ statusTitleForView NOTIFY stateChanged)
  Q_PROPERTY(QString statusDetail READ statusDetailForView NOTIFY stateChanged)
  Q_PROPERTY(QDateTime recordingStartedAt READ recordingStartedAtForView NOTIFY stateChanged)
  Q_PROPERTY(double averagePower READ averagePower NOTIFY audioMeterChanged)
  Q_PROPERTY(double peakPower READ peakPower NOTIFY audioMeterChanged)
  Q_PROPERTY(double displayLevel READ displayLevel NOTIFY audioMeterChanged)
  Q_PROPERTY(QString lastText READ lastTextForView NOTIFY lastTextChanged)
  Q_PROPERTY(QString lastError READ lastErrorForView NOTIFY lastErrorChanged)
  Q_PROPERTY(QString unavailableFeatures READ unavailableFeaturesForView CONSTANT)

 public:
  static constexpr const char* enabledKey = PreferenceKeys::dictationEnabled;
  static constexpr const char* shortcutModeKey = PreferenceKeys::dictationShortcutMode;
  static constexpr const char* restoreClipboardKey = PreferenceKeys::dictationRestoreClipboard;
  static constexpr const char* pressReturnKey = PreferenceKeys::dictationPressReturnAfterPaste;
  static constexpr const char* keepAudioKey = PreferenceKeys::dictationKeepAudio;
  static constexpr const char* restoreDelayKey = PreferenceKeys::dictationClipboardRestoreDelay;
  static constexpr const char* stopAfterSilenceKey = PreferenceKeys::dictationStopAfterSilence;
  static constexpr const char* silenceTimeoutKey = PreferenceKeys::dictationSilenceTimeoutSeconds;
  static constexpr const char* silenceMigratedKey = PreferenceKeys::dictationSilenceTimeoutDefaultMigrated;
  static constexpr const char* modelKey = PreferenceKeys::dictationWhisperModel;
  static constexpr const char* recordingModelKey = PreferenceKeys::whisperModel;
  static constexpr const char* languageKey = PreferenceKeys::whisperLanguage;
  static constexpr const char* defaultModelId = "openai_whisper-large-v3-v20240930";

  static constexpr std::chrono::milliseconds minimumRecording{350};
  static constexpr std::uintmax_t minimumAudioBytes = 8000;

  struct Dependencies {
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    WhisperServiceModel* whisper = nullptr;             // required
    DictationAudioRecorder::Dependencies recorder;
    // Null where keys cannot be sent for the user (no X display): text is left on the clipboard.
    platform::SyntheticKeys* keys = nullptr;
    // Whether the global shortcuts could be watched (false without an X display).
    bool globalShortcutsAvailable = true;
    // Whether no meeting recording runs or is paused; dictation and meetings exclude each other.
    std::function<bool()> isMeetingRecordingIdle;
    // Whether the microphone may be used, answered once on the main thread. Linux grants every
    // program the microphone, so the default answers true.
    std::function<void(std::function<void(bool)>)> requestMicrophoneAccess;
    std::function<void(const std::string& title, const std::string& body)> postUserNotification;
    std::function<void()> openMicrophoneSettings;
    // The settings page where Whisper models are downloaded.
    std::function<void()> openRecordingSettings;
    const platform::Clock* clock = &platform::Clock::system();
    // The scope the file work and the audio's preparation run in (required), whose owner stops and
    // joins them.
    platform::TaskScope tasks;
  };

  explicit DictationManager(Dependencies dependencies, QObject* parent = nullptr);
  ~DictationManager() override;

  // Published state.
  const DictationState& state() const { return state_; }
  const DictationAudioMeter& audioMeter() const { return audioMeter_; }
  const std::optional<std::string>& lastText() const { return lastText_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  std::string statusTitle() const;
  std::string statusDetail() const;
  double displayLevel() const { return displayLevel(audioMeter_); }
  // What does not work on this desktop, in one sentence per feature; empty when everything does.
  const std::string& unavailableFeatures() const { return unavailableFeatures_; }

  // The shortcut's callbacks and the overlay's button.
  Q_INVOKABLE void handleHotkeyPressed();
  void handleHotkeyHoldStarted();
  void handleHotkeyReleased();
  // Aborts whatever is in progress and returns to idle; a late result of the aborted work is dropped.
  Q_INVOKABLE void cancel();
  // Pastes the last dictated text again (never pressing Return).
  Q_INVOKABLE void pasteLastText();
  // Makes the dictation model ready ahead of the first dictation; a failure is only logged.
  Q_INVOKABLE void preloadModel();

  bool isDictationModelLoaded() const;
  // The dictation's own model, else the recording model, else the default id.
  std::string preferredModelId() const;

  // Rules, public for their tests.
  static double displayLevel(const DictationAudioMeter& meter);
  // One line of words separated by single spaces.
  static std::string cleanedText(const std::string& text);
  // 0 or less, missing or not finite: 4 s; otherwise between 3 s and 8 s.
  static double silenceTimeoutSeconds(std::optional<double> stored);
  bool keepsAudio() const;
  void discardAudioUnlessKept(const std::filesystem::path& file) const;
  static bool hasUsableAudio(std::chrono::steady_clock::duration elapsed, std::uintmax_t bytes);

  // Accessors for views.
  QString stateName() const { return QString::fromStdString(state_.name()); }
  QString statusTitleForView() const { return QString::fromStdString(statusTitle()); }
  QString statusDetailForView() const { return QString::fromStdString(statusDetail()); }
  QDateTime recordingStartedAtForView() const;
  double averagePower() const { return audioMeter_.averagePower; }
  double peakPower() const { return audioMeter_.peakPower; }
  QString lastTextForView() const { return QString::fromStdString(lastText_.value_or("")); }
  QString lastErrorForView() const { return QString::fromStdString(lastError_.value_or("")); }
  QString unavailableFeaturesForView() const { return QString::fromStdString(unavailableFeatures_); }

 signals:
  void stateChanged();
  void audioMeterChanged();
  void lastTextChanged();
  void lastErrorChanged();

 private:
  using Token = std::uint64_t;
  using ErrorPointer = std::shared_ptr<const Error>;

  void startDictation();
  void continueStart(Token token, bool granted);
  // The capture's stream is open (or failed to open).
  void recordingOpened(Token token, std::optional<std::filesystem::path> file, std::exception_ptr failure);
  void finishDictation();
  // The stopped recording's file is finished (none when nothing was written).
  void recordingFinished(Token token, std::chrono::steady_clock::duration elapsed,
                         const std::optional<std::filesystem::path>& file, std::uintmax_t bytes);
  void transcribe(Token token, const std::filesystem::path& file);
  void deliver(Token token, const std::filesystem::path& file, const std::string& rawText);
  void failFinish(Token token, const std::filesystem::path& file, const Error& error);
  void ensureModelLoaded(bool openSettingsIfMissing, std::function<void(ErrorPointer)> done);
  void fail(const std::string& message);
  void notify(const std::string& title, const std::string& body) const;
  void notifyBusy() const;
  void setState(DictationState state);
  void setLastError(std::optional<std::string> message);
  void handleMeterUpdate(const DictationAudioMeter& meter);
  void stopAfterSilence();
  void resetSpeechTracking();
  Token beginOperation();
  bool isCurrentOperation(Token token) const { return activeOperation_ == token; }
  void clearOperation(Token token);
  void registerDefaults();
  void migrateSilenceTimeoutDefault();

  Dependencies dependencies_;
  platform::Preferences& preferences_;
  WhisperServiceModel& whisper_;
  DictationAudioRecorder recorder_;
  DictationPaster paster_;
  std::string unavailableFeatures_;

  DictationState state_;
  DictationAudioMeter audioMeter_;
  std::optional<std::string> lastText_;
  std::optional<std::string> lastError_;
  std::optional<Token> activeOperation_;
  Token nextToken_ = 1;
  bool isStartingDictation_ = false;
  bool pendingReleaseDuringStart_ = false;
  bool detectedSpeechDuringRecording_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastSpeechDetectedAt_;
  bool isStoppingAfterSilence_ = false;
  bool isFinishingDictation_ = false;
  double recentSpeechActivityLevel_ = 0;
  std::chrono::steady_clock::time_point recordingStartedMonotonic_{};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
