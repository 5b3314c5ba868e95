// The main window's recorder column as its view shows it: the record card (status pill, record
// button, elapsed time and folder, the alarm or warning row, the sources, the level meter and the
// audio controls), what the next recording will do (mode, provider and model, Whisper language,
// folder), the recordings still being processed with their timing and discard question, the last
// result with its buttons, and the footer (key hints, data folder, version). Every rule lives here
// or in RecorderStatusFeed; the view binds to it and forwards clicks.
//
// The model reads the engine's objects it was given (any may be absent, which reads as nothing
// recorded, nothing processed, no alarm, no folders…) and follows their changes. Its clock moves
// once a second while a recording or processing runs, and stands still otherwise.
//
// Threading: main thread. File checks (the reveal's) run on workers.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/AudioVisualizerModel.h"
#include "app/coordinator/ProcessingActivity.h"
#include "app/coordinator/RecordingState.h"
#include "app/kit/PropertyChanges.h"
#include "app/shell/RecorderStatusFeed.h"
#include "app/state/RecorderChoices.h"
#include "app/transcription/ProcessingMode.h"
#include "core/recap/AIProvider.h"
#include "core/session/RecordingCategory.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class AISettingsController;
class AppCoordinator;
class AudioRecorderModel;
class DataLocation;
class PanelTimers;
class PreferencesModel;
class RecordingAlarmCenter;
class UiContext;

class RecorderStatusModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the main window")

  // What the window's root hands over: the AI settings it owns (the model names). Without them the
  // Gemini model reads empty. The data folder's path follows the engine's data location; a path set
  // here wins over it.
  Q_PROPERTY(murmelvane::app::AISettingsController* aiSettings READ aiSettings WRITE setAISettings NOTIFY
                 aiSettingsChanged FINAL)
  Q_PROPERTY(QString dataDirectoryPath READ dataDirectoryPath WRITE setDataDirectoryPath NOTIFY dataDirectoryPathChanged FINAL)

  // The record card.
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningChanged FINAL)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged FINAL)
  // "red", "yellow", "orange" or "secondary"; the tint of the recording state, "red" or "accent".
  Q_PROPERTY(QString statusColorName READ statusColorName NOTIFY statusColorNameChanged FINAL)
  Q_PROPERTY(QString tintName READ tintName NOTIFY runningChanged FINAL)
  Q_PROPERTY(QString recordTitle READ recordTitle NOTIFY runningChanged FINAL)
  Q_PROPERTY(QString recordSubtitle READ recordSubtitle NOTIFY runningChanged FINAL)
  Q_PROPERTY(QString recordSymbol READ recordSymbol NOTIFY runningChanged FINAL)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
  Q_PROPERTY(QString currentFolderName READ currentFolderName NOTIFY currentFolderNameChanged FINAL)
  // "alarm", "warning" or "" (nothing under the elapsed row).
  Q_PROPERTY(QString alarmLine READ alarmLine NOTIFY alarmLineChanged FINAL)
  Q_PROPERTY(QString alarmSeverity READ alarmSeverity NOTIFY alarmSeverityChanged FINAL)
  Q_PROPERTY(QString alarmCode READ alarmCode NOTIFY alarmCodeChanged FINAL)
  Q_PROPERTY(QString alarmTitle READ alarmTitle NOTIFY alarmTitleChanged FINAL)
  Q_PROPERTY(QString alarmDetail READ alarmDetail NOTIFY alarmDetailChanged FINAL)
  Q_PROPERTY(int otherAlarmCount READ otherAlarmCount NOTIFY otherAlarmCountChanged FINAL)
  Q_PROPERTY(QString warningText READ warningText NOTIFY warningTextChanged FINAL)
  Q_PROPERTY(QString microphoneSourceStatus READ microphoneSourceStatus NOTIFY microphoneSourceStatusChanged FINAL)
  Q_PROPERTY(QString systemAudioSourceStatus READ systemAudioSourceStatus NOTIFY systemAudioSourceStatusChanged FINAL)
  Q_PROPERTY(bool isMicrophoneMuted READ isMicrophoneMuted NOTIFY isMicrophoneMutedChanged FINAL)
  Q_PROPERTY(murmelvane::app::AudioVisualizerModel* visualizer READ visualizer CONSTANT FINAL)
  Q_PROPERTY(double meterOpacity READ meterOpacity NOTIFY runningChanged FINAL)

  // The audio controls.
  Q_PROPERTY(bool showsMutedMicrophone READ showsMutedMicrophone NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString microphoneStatusText READ microphoneStatusText NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString microphoneStatusSymbol READ microphoneStatusSymbol NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString microphoneSelectionText READ microphoneSelectionText NOTIFY microphoneSelectionTextChanged FINAL)
  Q_PROPERTY(QString microphoneHelp READ microphoneHelp NOTIFY microphoneHelpChanged FINAL)
  // {value, title, checked, enabled}, in the menu's order.
  Q_PROPERTY(QVariantList microphoneChoices READ microphoneChoices NOTIFY microphoneChoicesChanged FINAL)
  Q_PROPERTY(QString microphoneWarning READ microphoneWarning NOTIFY microphoneWarningChanged FINAL)
  Q_PROPERTY(bool recordingButtonsEnabled READ recordingButtonsEnabled NOTIFY recordingButtonsEnabledChanged FINAL)
  Q_PROPERTY(QString muteTitle READ muteTitle NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString muteHelp READ muteHelp NOTIFY muteHelpChanged FINAL)
  Q_PROPERTY(QString muteAccessibleName READ muteAccessibleName NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString muteAccessibleValue READ muteAccessibleValue NOTIFY showsMutedMicrophoneChanged FINAL)
  Q_PROPERTY(QString pauseTitle READ pauseTitle NOTIFY pausedChanged FINAL)
  Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY pausedChanged FINAL)
  Q_PROPERTY(QString pauseHelp READ pauseHelp NOTIFY pauseHelpChanged FINAL)
  Q_PROPERTY(QString pauseAccessibleName READ pauseAccessibleName NOTIFY pausedChanged FINAL)

  // The next recording.
  Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY modeTitleChanged FINAL)
  Q_PROPERTY(QString modeSubtitle READ modeSubtitle NOTIFY modeSubtitleChanged FINAL)
  Q_PROPERTY(bool modeShowsLock READ modeShowsLock NOTIFY modeShowsLockChanged FINAL)
  Q_PROPERTY(QString providerLogo READ providerLogo NOTIFY providerLogoChanged FINAL)
  Q_PROPERTY(QString sidebarModelName READ sidebarModelName NOTIFY sidebarModelNameChanged FINAL)
  Q_PROPERTY(bool showsLanguageCard READ showsLanguageCard NOTIFY showsLanguageCardChanged FINAL)
  Q_PROPERTY(QString whisperLanguage READ whisperLanguage NOTIFY whisperLanguageChanged FINAL)
  // {label, value, selected}
  Q_PROPERTY(QVariantList languageChoices READ languageChoices NOTIFY languageChoicesChanged FINAL)
  Q_PROPERTY(bool showsFolderCard READ showsFolderCard NOTIFY showsFolderCardChanged FINAL)
  // {slug, name, checked}: the main folder, then each listed folder.
  Q_PROPERTY(murmelvane::app::KeyedListModel* folderChoices READ folderChoices CONSTANT FINAL)
  // Empty, or why some stored folders are not in the menu.
  Q_PROPERTY(QString folderLimitNotice READ folderLimitNotice NOTIFY folderLimitNoticeChanged FINAL)
  Q_PROPERTY(QString folderSubtitle READ folderSubtitle NOTIFY runningChanged FINAL)
  Q_PROPERTY(QString folderMenuHelp READ folderMenuHelp NOTIFY runningChanged FINAL)

  // The processing card.
  Q_PROPERTY(bool showsProcessingCard READ showsProcessingCard NOTIFY showsProcessingCardChanged FINAL)
  Q_PROPERTY(QString processingHeader READ processingHeader NOTIFY processingHeaderChanged FINAL)
  Q_PROPERTY(QString processingDetailText READ processingDetailText NOTIFY processingDetailTextChanged FINAL)
  Q_PROPERTY(QStringList processingTimingLines READ processingTimingLines NOTIFY timingChanged FINAL)
  Q_PROPERTY(bool showsDiscardControl READ showsDiscardControl NOTIFY showsDiscardControlChanged FINAL)
  Q_PROPERTY(bool isConfirmingDiscard READ isConfirmingDiscard NOTIFY isConfirmingDiscardChanged FINAL)
  Q_PROPERTY(QString discardQuestion READ discardQuestion NOTIFY discardQuestionChanged FINAL)

  // The last result.
  Q_PROPERTY(bool hasLastResult READ hasLastResult NOTIFY hasLastResultChanged FINAL)
  Q_PROPERTY(bool lastResultIsError READ lastResultIsError NOTIFY lastResultIsErrorChanged FINAL)
  Q_PROPERTY(QString lastResultTitle READ lastResultTitle NOTIFY lastResultHeadingChanged FINAL)
  Q_PROPERTY(QString lastResultSymbol READ lastResultSymbol NOTIFY lastResultHeadingChanged FINAL)
  Q_PROPERTY(QString lastResultError READ lastResultError NOTIFY lastResultErrorChanged FINAL)
  Q_PROPERTY(QString lastResultWarning READ lastResultWarning NOTIFY lastResultWarningChanged FINAL)
  Q_PROPERTY(bool hasRecap READ hasRecap NOTIFY hasRecapChanged FINAL)

  // The footer.
  Q_PROPERTY(QString recordShortcut READ recordShortcut CONSTANT FINAL)
  Q_PROPERTY(QString overlayShortcut READ overlayShortcut CONSTANT FINAL)
  Q_PROPERTY(QString dataFolderHelp READ dataFolderHelp NOTIFY dataDirectoryPathChanged FINAL)
  Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)

 public:
  static constexpr const char* systemDefaultMicrophone = RecorderChoices::systemDefaultMicrophone;
  static constexpr std::chrono::milliseconds tick{1000};

  // What the column is drawn from, read afresh at every change of a source.
  struct Inputs {
    RecordingState recordingState = RecordingState::idle;
    RecorderStatusFeed::Processing processing;
    std::optional<ProcessingResult> lastResult;
    bool isRecording = false;  // the recorder's, also while paused
    bool isPaused = false;
    bool isMicrophoneMuted = false;
    std::string currentMicrophoneName;
    std::optional<std::string> currentWarning;
    using Device = RecorderChoices::Device;
    std::vector<Device> devices;
    std::string selectionID = systemDefaultMicrophone;
    std::optional<std::string> defaultDeviceName;
    std::optional<std::string> currentDeviceName;
    bool isSelectedDeviceMissing = false;
    ProcessingMode processingMode = ProcessingMode::gemini;
    AIProvider provider = AIProvider::gemini;
    std::string whisperLanguage = "auto";
    std::string codexModel, claudeModel, antigravityModel;
    std::vector<RecordingCategory> categories;
    std::string activeCategorySlug;
    std::string folderLimitNotice;
    // The primary alarm's severity; none without an alarm.
    std::optional<std::string> alarmSeverity;
    std::string alarmCode, alarmTitle, alarmDetail;
    int alarmCount = 0;
    std::string microphoneStatus = "off";
    std::string systemAudioStatus = "off";
    bool operator==(const Inputs&) const = default;
  };

  // How the recording or its folder is shown in the file manager: the file to select in its folder,
  // or the folder alone.
  struct Reveal {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> file;
    bool operator==(const Reveal&) const = default;
  };

  struct Sources {
    AppCoordinator* coordinator = nullptr;
    AudioRecorderModel* recorder = nullptr;
    // The microphones, folders, language and mode the next recording uses.
    RecorderChoices* choices = nullptr;
    RecordingAlarmCenter* alarms = nullptr;
    platform::Preferences* preferences = nullptr;
    PreferencesModel* preferencesModel = nullptr;  // tells preference changes made elsewhere
    PanelTimers* timers = nullptr;                 // the application's when null
    const platform::Clock* clock = nullptr;        // the system's when null
    // Where recordings go; none: unknown until a path is set.
    DataLocation* dataLocation = nullptr;
    // The recorder's elapsed seconds now; the recorder's when empty.
    std::function<double()> elapsedSeconds;
    // Whether a file exists (run on a worker); std::filesystem's when empty.
    std::function<bool(const std::filesystem::path&)> fileExists;
    // The scope that worker runs in (required), whose owner stops and joins it.
    platform::TaskScope tasks;
  };

  // Over the engine's objects of the context (the main window's page tables make it this way).
  Q_INVOKABLE explicit RecorderStatusModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit RecorderStatusModel(Sources sources, QObject* parent = nullptr);
  ~RecorderStatusModel() override;

  // --- the rules, without state ---
  // "00:59", "59:59", "1:00:00", "10:20:30"; negative or not a number gives "00:00".
  static std::string elapsedText(double seconds);
  static std::vector<RecordingCategory> folderOptions(const std::vector<RecordingCategory>& categories);
  static std::string currentFolderName(const Inputs& inputs);
  // "alarm" beats "warning", which shows only while a recording runs.
  static std::string alarmLine(const Inputs& inputs);
  static bool isRunning(const Inputs& inputs) { return inputs.recordingState != RecordingState::idle; }
  static bool showsMutedMicrophone(const Inputs& inputs) { return inputs.isRecording && inputs.isMicrophoneMuted; }
  static std::string microphoneSelectionText(const Inputs& inputs);
  static std::string microphoneHelp(const Inputs& inputs);
  static std::string microphoneWarning(const Inputs& inputs);
  static std::string modeTitle(ProcessingMode mode) { return title(mode); }
  static std::string modeSubtitle(ProcessingMode mode, const std::string& modelName);
  static std::string providerLogo(AIProvider provider);
  static std::string dataFolderHelp(const std::string& dataDirectoryPath);
  static std::string discardQuestion(const std::string& title);
  // The successful result's file to select: the recording, else the recap, else nothing.
  static Reveal revealTarget(const ProcessingResult& result,
                             const std::function<bool(const std::filesystem::path&)>& exists);
  // The failed result's folder, nothing selected.
  static Reveal errorFolder(const ProcessingResult& result);

  // --- state ---
  const Inputs& inputs() const { return inputs_; }
  platform::TimePoint processingNow() const { return processingNow_; }
  // Re-reads every source; called at each change of one.
  void refresh();

  // --- what the view forwards ---
  // The column came on screen: the device list is refreshed.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void toggleRecording();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void selectMicrophone(const QString& value);
  Q_INVOKABLE void selectLanguage(const QString& value);
  // The folder menu's choice: made a slug by the one rule and made active.
  Q_INVOKABLE void selectFolder(const QString& slug);
  Q_INVOKABLE void openDataFolder();
  Q_INVOKABLE void showAlarmDetails();
  Q_INVOKABLE void askDiscard();
  Q_INVOKABLE void keepProcessing();
  Q_INVOKABLE void confirmDiscard();
  Q_INVOKABLE void openRecap();
  // "Show in Files": the recording selected in its folder (successful result), or its folder
  // (failed result).
  Q_INVOKABLE void showInFiles();

  AISettingsController* aiSettings() const { return aiSettings_; }
  void setAISettings(AISettingsController* settings);
  QString dataDirectoryPath() const { return QString::fromStdString(dataDirectoryPath_); }
  void setDataDirectoryPath(const QString& path);

  bool isRunning() const { return isRunning(inputs_); }
  QString statusText() const;
  QString statusColorName() const;
  QString tintName() const { return isRunning() ? QStringLiteral("red") : QStringLiteral("accent"); }
  QString recordTitle() const { return isRunning() ? QStringLiteral("Stop") : QStringLiteral("Record"); }
  QString recordSubtitle() const { return isRunning() ? QStringLiteral("Save session") : QStringLiteral("Mic + system"); }
  QString recordSymbol() const { return isRunning() ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill"); }
  QString elapsedText() const;
  QString currentFolderName() const;
  QString alarmLine() const;
  QString alarmSeverity() const;
  QString alarmCode() const;
  QString alarmTitle() const;
  QString alarmDetail() const;
  int otherAlarmCount() const { return inputs_.alarmCount > 0 ? inputs_.alarmCount - 1 : 0; }
  QString warningText() const;
  QString microphoneSourceStatus() const { return QString::fromStdString(inputs_.microphoneStatus); }
  QString systemAudioSourceStatus() const { return QString::fromStdString(inputs_.systemAudioStatus); }
  bool isMicrophoneMuted() const { return inputs_.isMicrophoneMuted; }
  AudioVisualizerModel* visualizer() const { return visualizer_; }
  double meterOpacity() const { return isRunning() ? 1.0 : 0.32; }

  bool showsMutedMicrophone() const { return showsMutedMicrophone(inputs_); }
  QString microphoneStatusText() const;
  QString microphoneStatusSymbol() const;
  QString microphoneSelectionText() const;
  QString microphoneHelp() const;
  QVariantList microphoneChoices() const;
  QString microphoneWarning() const;
  bool recordingButtonsEnabled() const { return inputs_.isRecording; }
  QString muteTitle() const;
  QString muteSymbol() const;
  QString muteHelp() const;
  QString muteAccessibleName() const;
  QString muteAccessibleValue() const;
  QString pauseTitle() const;
  QString pauseSymbol() const;
  QString pauseHelp() const;
  QString pauseAccessibleName() const;

  QString modeTitle() const;
  QString modeSubtitle() const;
  bool modeShowsLock() const { return inputs_.processingMode == ProcessingMode::whisper; }
  QString providerLogo() const;
  QString sidebarModelName() const;
  bool showsLanguageCard() const;
  QString whisperLanguage() const { return QString::fromStdString(inputs_.whisperLanguage); }
  QVariantList languageChoices() const;
  bool showsFolderCard() const { return folderOptions(inputs_.categories).size() >= 2; }
  KeyedListModel* folderChoices() const { return folderChoices_; }
  QString folderLimitNotice() const { return QString::fromStdString(inputs_.folderLimitNotice); }
  QString folderSubtitle() const;
  QString folderMenuHelp() const;

  bool showsProcessingCard() const { return inputs_.processing.backgroundProcessingCount >= 1; }
  QString processingHeader() const;
  QString processingDetailText() const;
  QStringList processingTimingLines() const;
  bool showsDiscardControl() const { return inputs_.processing.latest.has_value(); }
  bool isConfirmingDiscard() const;
  QString discardQuestion() const;

  bool hasLastResult() const { return inputs_.lastResult.has_value(); }
  bool lastResultIsError() const { return inputs_.lastResult && inputs_.lastResult->error; }
  QString lastResultTitle() const;
  QString lastResultSymbol() const;
  QString lastResultError() const;
  QString lastResultWarning() const;
  bool hasRecap() const { return inputs_.lastResult && inputs_.lastResult->summaryURL; }

  QString recordShortcut() const { return QStringLiteral("Ctrl+Alt+R"); }
  QString overlayShortcut() const { return QStringLiteral("Ctrl+Alt+O"); }
  QString dataFolderHelp() const;
  QString versionText() const;

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void aiSettingsChanged();
  void dataDirectoryPathChanged();  // with the data folder's help
  void runningChanged();            // the record button, the meter's opacity and the folder row's texts
  void statusTextChanged();
  void statusColorNameChanged();
  void elapsedChanged();  // also every second while a recording runs
  void currentFolderNameChanged();
  void alarmLineChanged();
  void alarmSeverityChanged();
  void alarmCodeChanged();
  void alarmTitleChanged();
  void alarmDetailChanged();
  void otherAlarmCountChanged();
  void warningTextChanged();
  void microphoneSourceStatusChanged();
  void systemAudioSourceStatusChanged();
  void isMicrophoneMutedChanged();
  void showsMutedMicrophoneChanged();  // with the microphone's status and the mute button's faces
  void microphoneSelectionTextChanged();
  void microphoneHelpChanged();
  void microphoneChoicesChanged();
  void microphoneWarningChanged();
  void recordingButtonsEnabledChanged();
  void muteHelpChanged();
  void pausedChanged();  // the pause button's title, symbol and accessible name
  void pauseHelpChanged();
  void modeTitleChanged();
  void modeSubtitleChanged();
  void modeShowsLockChanged();
  void providerLogoChanged();
  void sidebarModelNameChanged();
  void showsLanguageCardChanged();
  void whisperLanguageChanged();
  void languageChoicesChanged();
  void showsFolderCardChanged();
  void folderLimitNoticeChanged();
  void showsProcessingCardChanged();
  void processingHeaderChanged();
  void processingDetailTextChanged();
  void timingChanged();  // also every second while a processing runs
  void showsDiscardControlChanged();
  void isConfirmingDiscardChanged();
  void discardQuestionChanged();
  void hasLastResultChanged();
  void lastResultIsErrorChanged();
  void lastResultHeadingChanged();  // the last result's title and symbol
  void lastResultErrorChanged();
  void lastResultWarningChanged();
  void hasRecapChanged();

 protected:
  // Reads the sources; a test's stand-in gives its own.
  virtual Inputs readInputs() const;
  virtual double currentElapsedSeconds() const;
  // Re-reads and announces the meter (a test's stand-in calls it after changing it).
  void meterUpdated();
  // Announces each property whose value changed since the last announcement (a test's stand-in
  // calls it after changing what is no input, as the elapsed seconds).
  void publishChanges() { changes_.publish(); }
  // The meter's current reading.
  virtual AudioMeter currentMeter() const;
  // Every effect on the engine and the desktop goes through here: "start", "stop", "pause",
  // "microphone" (the choice), "mute" ("1" or "0"), "refreshDevices", "language" (the value),
  // "folder" (the slug), "alarmDetails", "discard" (the activity's id), "open" (a path, with the
  // desktop's default application), "reveal" (the file to select), "openFolder" (the folder).
  virtual void forward(const std::string& action, const std::string& argument = {});

 private:
  void connectSources();
  void connectAISettings();
  void step();
  void scheduleTick();
  platform::TimePoint now() const;
  RecorderStatusFeed::ModelNameInputs modelNameInputs() const;

  Sources sources_;
  PanelTimers& timers_;
  const platform::Clock& clock_;
  AudioVisualizerModel* visualizer_;
  KeyedListModel* folderChoices_;
  AISettingsController* aiSettings_ = nullptr;  // cleared when it goes
  std::string dataDirectoryPath_;
  bool dataDirectoryGiven_ = false;
  Inputs inputs_;
  platform::TimePoint processingNow_;
  std::optional<std::string> confirmingDiscardActivityID_;
  bool ticking_ = false;
  PropertyChanges changes_{*this, RecorderStatusModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
