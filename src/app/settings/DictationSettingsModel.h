// The Dictation page: what the dictation engine is doing and the buttons that drive it by hand, the
// Whisper model dictation uses, the shortcut (switched on or off, captured by pressing it, its mode),
// the three requirements, and the paste behaviour. Every setting is a preference that the engine,
// the paster and the shortcut watcher read when they use it; the page holds only the capture.
//
// Threading: a QObject of the main thread. The engine's and the Whisper service's work runs on their
// own workers; the page only asks and redraws on what they publish.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/dictation/DictationShortcutMode.h"
#include "app/dictation/DictationState.h"
#include "app/dictation/KeyboardShortcutConfiguration.h"
#include "app/kit/PropertyChanges.h"
#include "app/settings/ShortcutCaptureModel.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class DictationManager;
class HotkeyManager;
class PermissionsManager;
class PreferencesModel;
class UiContext;
class WhisperServiceModel;

// What the page's texts are worked out from, read afresh at every change.
struct DictationPageFacts {
  DictationState::Kind state = DictationState::Kind::idle;
  std::string engineDetail;             // the engine's own detail line
  std::string preferred;                // the model dictation asks for
  std::string resolved;                 // the model it will use (another downloaded one, maybe)
  std::set<std::string> downloaded;
  std::optional<std::string> loadingModelId;
  std::optional<std::string> loadedModelId;
  bool dictationModelLoaded = false;
  std::string dictationModelSetting;    // as stored: blank follows the Recording model
  std::string recordingModel;
  DictationShortcutMode mode = DictationShortcutMode::hybrid;
  std::string shortcutText;

  bool isDownloaded(const std::string& id) const { return downloaded.contains(id); }
  bool followsRecordingModel() const;
  bool isLoadingResolved() const { return loadingModelId && *loadingModelId == resolved; }
  bool canLoadWhisperNow() const;
};

struct DictationPageTexts {
  static std::string statusDetail(const DictationPageFacts& facts);
  static std::string whisperRequirementDetail(const DictationPageFacts& facts);
  static std::string dictationModelSubtitle(const DictationPageFacts& facts);
  // Shown only while the preferred model is not downloaded.
  static std::string missingModelWarning(const DictationPageFacts& facts);
  // "Needs attention" state symbols and colours by state, for the status card.
  static std::string stateSymbol(DictationState::Kind state);
  static std::string stateColor(DictationState::Kind state);  // "accent", "red" or "orange"
  static std::string primaryButtonTitle(DictationState::Kind state);
  static bool primaryButtonCancels(DictationState::Kind state);
};

class DictationSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // The status card.
  Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusDetailChanged FINAL)
  Q_PROPERTY(QString stateSymbol READ stateSymbol NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString stateColor READ stateColor NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool showsLevel READ showsLevel NOTIFY stateChanged FINAL)
  Q_PROPERTY(double displayLevel READ displayLevel NOTIFY levelChanged FINAL)
  Q_PROPERTY(QString lastText READ lastText NOTIFY lastTextChanged FINAL)
  Q_PROPERTY(bool canLoadWhisperNow READ canLoadWhisperNow NOTIFY canLoadWhisperNowChanged FINAL)
  // The Whisper model card: the picker's entries ({title, value, divider}) and the selected one.
  Q_PROPERTY(QString dictationModel READ dictationModel WRITE setDictationModel NOTIFY dictationModelChanged FINAL)
  Q_PROPERTY(QVariantList modelChoices READ modelChoices NOTIFY modelChoicesChanged FINAL)
  Q_PROPERTY(int modelChoiceIndex READ modelChoiceIndex NOTIFY dictationModelChanged FINAL)
  Q_PROPERTY(QString dictationModelSubtitle READ dictationModelSubtitle NOTIFY dictationModelSubtitleChanged FINAL)
  Q_PROPERTY(bool showsMissingModelWarning READ showsMissingModelWarning NOTIFY showsMissingModelWarningChanged FINAL)
  Q_PROPERTY(QString missingModelWarning READ missingModelWarning NOTIFY missingModelWarningChanged FINAL)
  // The Shortcut card.
  Q_PROPERTY(bool dictationEnabled READ dictationEnabled WRITE setDictationEnabled NOTIFY dictationEnabledChanged FINAL)
  Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY shortcutTextChanged FINAL)
  Q_PROPERTY(bool isDefaultShortcut READ isDefaultShortcut NOTIFY isDefaultShortcutChanged FINAL)
  Q_PROPERTY(QString shortcutMode READ shortcutMode WRITE setShortcutMode NOTIFY shortcutModeChanged FINAL)
  Q_PROPERTY(int shortcutModeIndex READ shortcutModeIndex NOTIFY shortcutModeChanged FINAL)
  Q_PROPERTY(QString usageText READ usageText NOTIFY usageTextChanged FINAL)
  Q_PROPERTY(murmelvane::app::ShortcutCaptureModel* capture READ capture CONSTANT FINAL)
  Q_PROPERTY(bool isCapturingShortcut READ isCapturingShortcut NOTIFY isCapturingShortcutChanged FINAL)
  // The line under the mode's explanation while capturing: the refusal of the last shortcut tried,
  // else the capture hint; empty while not capturing.
  Q_PROPERTY(QString captureLine READ captureLine NOTIFY captureLineChanged FINAL)
  Q_PROPERTY(bool captureLineIsError READ captureLineIsError NOTIFY captureLineIsErrorChanged FINAL)
  // The Requirements card: each row's detail, colour ("green", "orange", "red") and button ("" for
  // none).
  Q_PROPERTY(QString microphoneDetail READ microphoneDetail NOTIFY microphoneStatusChanged FINAL)
  Q_PROPERTY(QString microphoneColor READ microphoneColor NOTIFY microphoneStatusChanged FINAL)
  Q_PROPERTY(bool showsMicrophoneOpen READ showsMicrophoneOpen NOTIFY microphoneStatusChanged FINAL)
  Q_PROPERTY(QString pasteDetail READ pasteDetail CONSTANT FINAL)
  Q_PROPERTY(QString pasteColor READ pasteColor CONSTANT FINAL)
  Q_PROPERTY(QString whisperDetail READ whisperDetail NOTIFY whisperDetailChanged FINAL)
  Q_PROPERTY(QString whisperColor READ whisperColor NOTIFY whisperColorChanged FINAL)
  Q_PROPERTY(QString whisperButton READ whisperButton NOTIFY whisperButtonChanged FINAL)
  // The Paste behavior card.
  Q_PROPERTY(bool pressReturnAfterPaste READ pressReturnAfterPaste WRITE setPressReturnAfterPaste NOTIFY
                 pressReturnAfterPasteChanged FINAL)
  Q_PROPERTY(bool restoreClipboard READ restoreClipboard WRITE setRestoreClipboard NOTIFY restoreClipboardChanged FINAL)
  Q_PROPERTY(double restoreDelay READ restoreDelay WRITE setRestoreDelay NOTIFY restoreDelayChanged FINAL)
  Q_PROPERTY(QString restoreDelayText READ restoreDelayText NOTIFY restoreDelayChanged FINAL)
  Q_PROPERTY(bool stopAfterSilence READ stopAfterSilence WRITE setStopAfterSilence NOTIFY stopAfterSilenceChanged FINAL)
  Q_PROPERTY(double silenceTimeout READ silenceTimeout WRITE setSilenceTimeout NOTIFY silenceTimeoutChanged FINAL)
  Q_PROPERTY(QString silenceTimeoutText READ silenceTimeoutText NOTIFY silenceTimeoutChanged FINAL)
  Q_PROPERTY(bool keepAudio READ keepAudio WRITE setKeepAudio NOTIFY keepAudioChanged FINAL)

 public:
  static constexpr const char* captureHint = "Press the new shortcut now. Escape cancels.";
  static constexpr double restoreDelayMinimum = 0.45;
  static constexpr double restoreDelayMaximum = 2.0;
  static constexpr double silenceTimeoutMinimum = 3.0;
  static constexpr double silenceTimeoutMaximum = 8.0;

  struct Dependencies {
    platform::Preferences* preferences = nullptr;  // required
    PreferencesModel* preferencesModel = nullptr;  // required: changes made elsewhere
    DictationManager* dictation = nullptr;         // required
    WhisperServiceModel* whisper = nullptr;        // required
    PermissionsManager* permissions = nullptr;
    HotkeyManager* hotkeys = nullptr;
    std::function<void()> openRecordingSettings;
    std::function<void()> bell;  // a refused key press (the display's bell when empty)
  };

  // Over the engine's objects.
  Q_INVOKABLE explicit DictationSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit DictationSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  ~DictationSettingsModel() override;

  DictationPageFacts facts() const;
  KeyboardShortcutConfiguration currentShortcut() const;

  QString state() const;
  QString statusTitle() const;
  QString statusDetail() const;
  QString stateSymbol() const;
  QString stateColor() const;
  QString primaryButtonTitle() const;
  bool showsLevel() const;
  double displayLevel() const;
  QString lastText() const;
  bool canLoadWhisperNow() const { return facts().canLoadWhisperNow(); }

  QString dictationModel() const;
  void setDictationModel(const QString& id);
  QVariantList modelChoices() const;
  int modelChoiceIndex() const;
  QString dictationModelSubtitle() const;
  bool showsMissingModelWarning() const;
  QString missingModelWarning() const;

  bool dictationEnabled() const;
  void setDictationEnabled(bool enabled);
  QString shortcutText() const;
  bool isDefaultShortcut() const;
  QString shortcutMode() const;
  void setShortcutMode(const QString& raw);
  int shortcutModeIndex() const;
  QString usageText() const;
  ShortcutCaptureModel* capture() { return &capture_; }
  bool isCapturingShortcut() const { return capture_.capturing(); }
  QString captureLine() const;
  bool captureLineIsError() const { return isCapturingShortcut() && shortcutError_.has_value(); }
  const std::optional<std::string>& shortcutError() const { return shortcutError_; }

  QString microphoneDetail() const;
  QString microphoneColor() const;
  bool showsMicrophoneOpen() const;
  QString pasteDetail() const;
  QString pasteColor() const;
  QString whisperDetail() const;
  QString whisperColor() const;
  QString whisperButton() const;

  bool pressReturnAfterPaste() const;
  void setPressReturnAfterPaste(bool value);
  bool restoreClipboard() const;
  void setRestoreClipboard(bool value);
  // The delay the paster uses, in the slider's range.
  double restoreDelay() const;
  void setRestoreDelay(double seconds);
  QString restoreDelayText() const;
  bool stopAfterSilence() const;
  void setStopAfterSilence(bool value);
  double silenceTimeout() const;
  void setSilenceTimeout(double seconds);
  QString silenceTimeoutText() const;
  bool keepAudio() const;
  void setKeepAudio(bool value);

  // Each time the page comes on screen: the shortcut's migration, the silence timeout raised to the
  // slider's lowest, the model list refreshed and the dictation model loaded ahead.
  Q_INVOKABLE void pageShown();
  Q_INVOKABLE void primaryAction();
  Q_INVOKABLE void loadWhisper();
  Q_INVOKABLE void pasteAgain();
  Q_INVOKABLE void openRecording();
  Q_INVOKABLE void openMicrophoneSettings();
  Q_INVOKABLE void changeShortcut();
  Q_INVOKABLE void cancelCapture();
  Q_INVOKABLE void resetShortcut();
  // The capture's result: refused (its message shown while the capture goes on) or stored.
  void handleCapturedShortcut(const KeyboardShortcutConfiguration& shortcut);

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void stateChanged();  // the state's name, title, symbol, colour, button and whether the level shows
  void statusDetailChanged();
  void levelChanged();  // also at each reading of the meter
  void lastTextChanged();
  void canLoadWhisperNowChanged();
  void dictationModelChanged();  // with its place in the picker
  void modelChoicesChanged();
  void dictationModelSubtitleChanged();
  void showsMissingModelWarningChanged();
  void missingModelWarningChanged();
  void dictationEnabledChanged();
  void shortcutTextChanged();
  void isDefaultShortcutChanged();
  void shortcutModeChanged();  // with its place among the modes
  void usageTextChanged();
  void isCapturingShortcutChanged();
  void captureLineChanged();
  void captureLineIsErrorChanged();
  void microphoneStatusChanged();  // the microphone row's detail, colour and button
  void whisperDetailChanged();
  void whisperColorChanged();
  void whisperButtonChanged();
  void pressReturnAfterPasteChanged();
  void restoreClipboardChanged();
  void restoreDelayChanged();  // with its text
  void stopAfterSilenceChanged();
  void silenceTimeoutChanged();  // with its text
  void keepAudioChanged();

 private:
  template <typename T>
  void store(const char* key, const T& value);
  void applyShortcut(const KeyboardShortcutConfiguration& shortcut);
  void endCapture();
  void refreshAndPreload();
  void preferenceChanged(const QString& key);

  Dependencies dependencies_;
  platform::Preferences& preferences_;
  ShortcutCaptureModel capture_;
  std::optional<std::string> shortcutError_;
  bool shown_ = false;
  std::string recordingModelSeen_;
  PropertyChanges changes_{*this, DictationSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
