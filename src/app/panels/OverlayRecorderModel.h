// The recorder bar's content as its view shows it: the state of the capture (pulse dot, level,
// microphone, elapsed time), the recording's controls, the folder and language pickers with their
// compact form, the widths that place the bar around the screen's top, the one notice under the
// bar and the discard confirmation. Every rule lives here; the view binds to it and forwards clicks.
//
// The model reads the engine's objects it was given (any of them may be absent, which reads as
// nothing recorded, no alarm, no folders…) and follows their changes.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio/AudioVisualizerModel.h"
#include "app/kit/PropertyChanges.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "app/panels/OverlayTagsPeopleModel.h"
#include "app/people/ParticipantDirectoryLoader.h"
#include "app/state/RecorderChoices.h"
#include "app/transcription/ProcessingMode.h"
#include "core/session/RecordingCategory.h"
#include "platform/Lifeline.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class AppCoordinator;
class AudioRecorderModel;
class CalendarManager;
class DesktopChanges;
class LiveTranscriptionService;
class OverlayWindowManager;
class PanelTimers;
class RecordingAlarmCenter;
class UiContext;
class WhisperServiceModel;

class OverlayRecorderModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made with the recorder bar's window")

  // The capture.
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged FINAL)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)
  Q_PROPERTY(bool isMicrophoneMuted READ isMicrophoneMuted NOTIFY isMicrophoneMutedChanged FINAL)
  Q_PROPERTY(bool isPulseAnimating READ isPulseAnimating NOTIFY isPulseAnimatingChanged FINAL)
  Q_PROPERTY(murmelvane::app::AudioVisualizerModel* visualizer READ visualizer CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::OverlayTagsPeopleModel* tagsPeople READ tagsPeople CONSTANT FINAL)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged FINAL)
  Q_PROPERTY(bool isElapsedTicking READ isElapsedTicking NOTIFY isElapsedTickingChanged FINAL)

  // The microphone picker.
  Q_PROPERTY(QString microphoneLabel READ microphoneLabel NOTIFY microphoneLabelChanged FINAL)
  Q_PROPERTY(QString microphoneSymbol READ microphoneSymbol NOTIFY isMicrophoneMutedChanged FINAL)
  Q_PROPERTY(QString microphoneHelp READ microphoneHelp NOTIFY microphoneHelpChanged FINAL)
  Q_PROPERTY(QString microphoneAccessibleName READ microphoneAccessibleName NOTIFY microphoneAccessibleNameChanged FINAL)
  // {value, title, checked}: the system default first, then the devices in the manager's order.
  Q_PROPERTY(QVariantList microphoneChoices READ microphoneChoices NOTIFY microphoneChoicesChanged FINAL)
  // The same split in two for the menu, which puts a separator between them.
  Q_PROPERTY(QVariantList microphoneDefaultChoice READ microphoneDefaultChoice NOTIFY microphoneChoicesChanged FINAL)
  Q_PROPERTY(QVariantList microphoneDeviceChoices READ microphoneDeviceChoices NOTIFY microphoneChoicesChanged FINAL)
  Q_PROPERTY(QString muteTitle READ muteTitle NOTIFY isMicrophoneMutedChanged FINAL)
  Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY isMicrophoneMutedChanged FINAL)
  // How many of the picker's three level bars are lit.
  Q_PROPERTY(int microphoneLitBars READ microphoneLitBars NOTIFY metersChanged FINAL)

  // The folder and language controls.
  Q_PROPERTY(bool showsFolderPicker READ showsFolderPicker NOTIFY showsFolderPickerChanged FINAL)
  Q_PROPERTY(bool showsLanguagePicker READ showsLanguagePicker NOTIFY showsLanguagePickerChanged FINAL)
  Q_PROPERTY(bool showsCompactForm READ showsCompactForm NOTIFY showsCompactFormChanged FINAL)
  // {slug, name, checked}: none without folders, else the main folder and each listed folder.
  Q_PROPERTY(murmelvane::app::KeyedListModel* folderOptions READ folderOptionsForView CONSTANT FINAL)
  // Empty, or why some stored folders are not in the picker.
  Q_PROPERTY(QString folderLimitNotice READ folderLimitNotice NOTIFY folderLimitNoticeChanged FINAL)
  Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY folderLabelChanged FINAL)
  // {label, value, selected, separatorAfter}
  Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY languageOptionsChanged FINAL)
  Q_PROPERTY(bool isControlsCompact READ isControlsCompact NOTIFY isControlsCompactChanged FINAL)
  Q_PROPERTY(bool isScreenNarrow READ isScreenNarrow NOTIFY isScreenNarrowChanged FINAL)
  Q_PROPERTY(double expandedPickersWidth READ expandedPickersWidth NOTIFY expandedPickersWidthChanged FINAL)
  Q_PROPERTY(double compactChipWidth READ compactChipWidth NOTIFY compactChipWidthChanged FINAL)
  // The pickers' opacity as the compact choice animates it, and how long that animation lasts (ms).
  Q_PROPERTY(double expandedControlsOpacity READ expandedControlsOpacity NOTIFY expandedControlsOpacityChanged FINAL)
  Q_PROPERTY(int controlsAnimationDuration READ controlsAnimationDuration NOTIFY controlsAnimationDurationChanged FINAL)
  Q_PROPERTY(double chipOpacity READ chipOpacity NOTIFY controlsOpacityChanged FINAL)
  Q_PROPERTY(double pickersOpacity READ pickersOpacity NOTIFY controlsOpacityChanged FINAL)
  Q_PROPERTY(QString compactFolderLabel READ compactFolderLabelForView NOTIFY compactFolderLabelChanged FINAL)
  Q_PROPERTY(QString compactLanguageLabel READ compactLanguageLabelForView NOTIFY compactLanguageLabelChanged FINAL)
  Q_PROPERTY(QString compactControlsHelp READ compactControlsHelpForView NOTIFY compactControlsHelpChanged FINAL)
  Q_PROPERTY(QString compactToggleSymbol READ compactToggleSymbol NOTIFY isControlsCompactChanged FINAL)
  Q_PROPERTY(QString compactToggleHelp READ compactToggleHelp NOTIFY compactToggleHelpChanged FINAL)

  // The widths.
  Q_PROPERTY(double leadingWidth READ leadingWidth NOTIFY leadingWidthChanged FINAL)
  Q_PROPERTY(double trailingWidth READ trailingWidth NOTIFY trailingWidthChanged FINAL)
  Q_PROPERTY(double notchGap READ notchGap NOTIFY notchGapChanged FINAL)
  Q_PROPERTY(double overlayWidth READ overlayWidth NOTIFY overlayWidthChanged FINAL)

  // The buttons.
  Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY isPausedChanged FINAL)
  Q_PROPERTY(QString pauseHelp READ pauseHelp NOTIFY isPausedChanged FINAL)
  Q_PROPERTY(bool showsDiscard READ showsDiscard NOTIFY showsDiscardChanged FINAL)
  Q_PROPERTY(bool isConfirmingDiscard READ isConfirmingDiscard NOTIFY isConfirmingDiscardChanged FINAL)
  Q_PROPERTY(bool showsLiveButton READ showsLiveButton NOTIFY showsLiveButtonChanged FINAL)
  Q_PROPERTY(bool isLiveStreaming READ isLiveStreaming NOTIFY isLiveStreamingChanged FINAL)
  Q_PROPERTY(bool isTagsExpanded READ isTagsExpanded NOTIFY isTagsExpandedChanged FINAL)
  Q_PROPERTY(bool isHideEnabled READ isHideEnabled NOTIFY isHideEnabledChanged FINAL)
  Q_PROPERTY(QString hideHelp READ hideHelp NOTIFY isHideEnabledChanged FINAL)

  // The alarm: "critical", "warning" or "" (no primary alarm), the primary alarm's code, title and
  // detail (empty without one), and how many more there are.
  Q_PROPERTY(QString alarmSeverity READ alarmSeverity NOTIFY alarmSeverityChanged FINAL)
  Q_PROPERTY(QString alarmCode READ alarmCode NOTIFY alarmCodeChanged FINAL)
  Q_PROPERTY(QString alarmTitle READ alarmTitle NOTIFY alarmTitleChanged FINAL)
  Q_PROPERTY(QString alarmDetail READ alarmDetail NOTIFY alarmDetailChanged FINAL)
  Q_PROPERTY(int otherAlarmCount READ otherAlarmCount NOTIFY otherAlarmCountChanged FINAL)
  // The capture sources' indicators as the alarm centre sees them ("off" without one).
  Q_PROPERTY(QString microphoneStatus READ microphoneStatus NOTIFY microphoneStatusChanged FINAL)
  Q_PROPERTY(QString systemAudioStatus READ systemAudioStatus NOTIFY systemAudioStatusChanged FINAL)

  // The notice under the bar.
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY hasNoticeChanged FINAL)
  Q_PROPERTY(QString noticeId READ noticeId NOTIFY noticeIdChanged FINAL)
  Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeMessageChanged FINAL)
  Q_PROPERTY(QString noticeIcon READ noticeIcon NOTIFY noticeIconChanged FINAL)
  Q_PROPERTY(QString noticeActionSymbol READ noticeActionSymbol NOTIFY noticeActionSymbolChanged FINAL)
  Q_PROPERTY(QString noticeActionHelp READ noticeActionHelp NOTIFY noticeActionHelpChanged FINAL)

 public:
  static constexpr const char* systemDefaultMicrophone = RecorderChoices::systemDefaultMicrophone;
  static constexpr double sidePadding = 16;
  static constexpr double compactButtonSize = 22;
  static constexpr double compactControlSpacing = 7;
  static constexpr double tenHourTimerWidth = 66;
  static constexpr double microphonePickerWidth = 124;
  static constexpr double folderPickerWidth = 112;
  static constexpr double languagePickerWidth = 104;
  static constexpr double compactToggleSize = 22;
  static constexpr std::chrono::milliseconds elapsedTick{500};

  // What the bar is drawn from, read afresh at every change of a source.
  struct Inputs {
    bool isRecording = false;
    bool isPaused = false;
    bool isMicrophoneMuted = false;
    std::string microphoneName = "System Default";
    std::optional<std::string> recorderWarning;
    std::optional<std::filesystem::path> sessionFolder;
    using Device = RecorderChoices::Device;
    std::vector<Device> devices;
    std::string selectionID = systemDefaultMicrophone;
    std::optional<std::string> defaultDeviceName;
    bool isLiveStreaming = false;
    std::optional<std::string> liveError;
    bool hasDownloadedModels = false;
    ProcessingMode processingMode = ProcessingMode::gemini;
    std::optional<std::string> prerequisiteWarning;
    std::optional<std::string> calendarMessage;
    std::vector<RecordingCategory> categories;
    std::string activeCategorySlug;
    std::string folderLimitNotice;
    std::string whisperLanguage = "auto";
    bool compactPreference = false;
    // The primary alarm's severity; none without an alarm.
    std::optional<std::string> alarmSeverity;
    std::string alarmCode, alarmTitle, alarmDetail;
    int alarmCount = 0;
    std::string microphoneStatus = "off";
    std::string systemAudioStatus = "off";
    bool hasLiveRecordingAlarm = false;
    // The window manager's isVisible or isRequestedVisible.
    bool isOverlayActive = false;
    bool hasDiscardAction = true;
    std::optional<PanelScreen> anchor;
    bool operator==(const Inputs&) const = default;
  };

  // The widths of the bar (see leadingWidth and the others below).
  struct Layout {
    double leadingWidth = 0;  // for the form shown (compact or not)
    double expandedLeadingWidth = 0;
    double trailingWidth = 0;
    double notchGap = 0;
    double maximumOverlayWidth = 0;
    bool isScreenNarrow = false;
    bool isControlsCompact = false;
    double overlayWidth = 0;
  };

  struct Notice {
    enum class Action { none, prerequisite, calendarSettings };
    std::string id;
    std::string message;
    std::optional<std::string> iconName;
    Action action = Action::none;
    std::optional<std::string> actionSymbol;
    std::optional<std::string> actionHelp;
  };

  struct Sources {
    AudioRecorderModel* recorder = nullptr;
    LiveTranscriptionService* live = nullptr;
    WhisperServiceModel* whisper = nullptr;
    CalendarManager* calendar = nullptr;
    AppCoordinator* coordinator = nullptr;
    // The microphones, folders, language and mode the next recording uses.
    RecorderChoices* choices = nullptr;
    RecordingAlarmCenter* alarms = nullptr;
    OverlayWindowManager* overlay = nullptr;
    // The desktop's changes: the bar's measures follow the screens.
    DesktopChanges* desktop = nullptr;
    platform::Preferences* preferences = nullptr;
    ParticipantDirectoryLoader::Cache* directory = nullptr;
    // The data folder (read on workers); settings.json's when empty.
    std::function<std::filesystem::path()> dataDirectory;
    const PanelScreenSource* screens = nullptr;  // the application's when null
    PanelTimers* timers = nullptr;               // the application's when null
    // Opens the settings window (the calendar notice's action); none does nothing.
    std::function<void()> openSettings;
    // The recorder's elapsed seconds now; the recorder's when empty.
    std::function<double()> elapsedSeconds;
  };

  // Over the engine's objects of the context, for the given window manager (may be null).
  OverlayRecorderModel(UiContext& context, OverlayWindowManager* overlay, DesktopChanges* desktop = nullptr,
                       QObject* parent = nullptr);
  explicit OverlayRecorderModel(Sources sources, QObject* parent = nullptr);
  ~OverlayRecorderModel() override;

  // --- the rules, without state ---
  static double compactChipWidth(bool folders, bool live);
  static double expandedPickersWidth(bool folders, bool live);
  static double leadingWidth(bool folders, bool live, bool compact);
  static double trailingWidth(bool liveButton, bool discard);
  static double notchGap(const std::optional<PanelScreen>& anchor);
  static double maximumOverlayWidth(const std::optional<PanelScreen>& anchor);
  static bool usesLiveControls(const Inputs& inputs);
  static Layout layout(const Inputs& inputs);
  // The folders offered: none without folders, else the main folder and then each folder.
  static std::vector<RecordingCategory> folderOptions(const std::vector<RecordingCategory>& categories);
  static std::optional<std::string> activeFolderName(const Inputs& inputs);
  static std::optional<Notice> currentNotice(const Inputs& inputs);
  // "0:00", "59:59", "1:00:00"; negative or not a number gives "0:00".
  static std::string elapsedText(double seconds);
  // "MacBook Pro Microphone" → "MacBook Pro"
  static std::string compactMicrophoneName(std::string_view name);
  // Bars at indices 0, 1, 2 light when index × 0.28 is below the level.
  static int litBars(double level);
  static std::optional<std::string> compactFolderLabel(const std::optional<std::string>& name);
  static std::optional<std::string> compactLanguageLabel(const std::optional<std::string>& value);
  static std::string compactControlsHelp(const std::optional<std::string>& folderName,
                                         const std::optional<std::string>& language);

  // --- state ---
  const Inputs& inputs() const { return inputs_; }
  const Layout& currentLayout() const { return layout_; }
  std::optional<Notice> visibleNotice() const;
  // The leading width reported last to the window manager (the notch leading offset).
  std::optional<double> reportedLeadingWidth() const { return reportedLeadingWidth_; }
  // Re-reads every source; called at each change of one.
  void refresh();

  // --- what the view forwards ---
  // The bar came on screen: the device list is refreshed and the tags and people are read.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void toggleDiscardConfirmation();
  Q_INVOKABLE void keepRecording();
  Q_INVOKABLE void confirmDiscard();
  Q_INVOKABLE void toggleLiveTranscript();
  Q_INVOKABLE void toggleTags();
  Q_INVOKABLE void hide();
  Q_INVOKABLE void snapBack();
  Q_INVOKABLE void dismissNotice(const QString& id);
  Q_INVOKABLE void performNoticeAction();
  // The alarm banner's details button.
  Q_INVOKABLE void showAlarmDetails();
  Q_INVOKABLE void selectMicrophone(const QString& value);
  Q_INVOKABLE void toggleMute();
  // The folder picker's choice: made a slug by the one rule and made active.
  Q_INVOKABLE void selectFolder(const QString& text);
  Q_INVOKABLE void selectLanguage(const QString& value);
  Q_INVOKABLE void setControlsCompact(bool compact);
  Q_INVOKABLE void toggleControlsCompact();
  Q_INVOKABLE void expandCompactControls();

  bool isRecording() const { return inputs_.isRecording; }
  bool isPaused() const { return inputs_.isPaused; }
  bool isMicrophoneMuted() const { return inputs_.isMicrophoneMuted; }
  bool isPulseAnimating() const { return !inputs_.isPaused && inputs_.isOverlayActive; }
  AudioVisualizerModel* visualizer() const { return visualizer_; }
  OverlayTagsPeopleModel* tagsPeople() const { return tagsPeople_; }
  QString elapsedText() const;
  bool isElapsedTicking() const;
  QString microphoneLabel() const;
  QString microphoneSymbol() const;
  QString microphoneHelp() const;
  QString microphoneAccessibleName() const;
  QVariantList microphoneChoices() const;
  QVariantList microphoneDefaultChoice() const { return microphoneChoices().mid(0, 1); }
  QVariantList microphoneDeviceChoices() const { return microphoneChoices().mid(1); }
  QString muteTitle() const;
  QString muteSymbol() const;
  int microphoneLitBars() const;
  bool showsFolderPicker() const;
  bool showsLanguagePicker() const;
  bool showsCompactForm() const { return showsFolderPicker() && showsLanguagePicker(); }
  KeyedListModel* folderOptionsForView() const { return folderOptions_; }
  QString folderLimitNotice() const { return QString::fromStdString(inputs_.folderLimitNotice); }
  QString folderLabel() const;
  QVariantList languageOptions() const;
  bool isControlsCompact() const { return layout_.isControlsCompact; }
  bool isScreenNarrow() const { return layout_.isScreenNarrow; }
  double expandedPickersWidth() const;
  double compactChipWidth() const;
  double expandedControlsOpacity() const { return expandedControlsOpacity_; }
  int controlsAnimationDuration() const { return controlsAnimationDuration_; }
  double chipOpacity() const;
  double pickersOpacity() const;
  QString compactFolderLabelForView() const;
  QString compactLanguageLabelForView() const;
  QString compactControlsHelpForView() const;
  QString compactToggleSymbol() const;
  QString compactToggleHelp() const;
  double leadingWidth() const { return layout_.leadingWidth; }
  double trailingWidth() const { return layout_.trailingWidth; }
  double notchGap() const { return layout_.notchGap; }
  double overlayWidth() const { return layout_.overlayWidth; }
  QString pauseSymbol() const;
  QString pauseHelp() const;
  bool showsDiscard() const { return inputs_.hasDiscardAction; }
  bool isConfirmingDiscard() const { return isConfirmingDiscard_ && inputs_.hasDiscardAction; }
  bool showsLiveButton() const { return inputs_.hasDownloadedModels; }
  bool isLiveStreaming() const { return inputs_.isLiveStreaming; }
  bool isTagsExpanded() const { return isTagsExpanded_; }
  bool isHideEnabled() const { return !inputs_.hasLiveRecordingAlarm; }
  QString hideHelp() const;
  QString alarmSeverity() const;
  QString alarmCode() const { return inputs_.alarmSeverity ? QString::fromStdString(inputs_.alarmCode) : QString(); }
  QString alarmTitle() const { return inputs_.alarmSeverity ? QString::fromStdString(inputs_.alarmTitle) : QString(); }
  QString alarmDetail() const { return inputs_.alarmSeverity ? QString::fromStdString(inputs_.alarmDetail) : QString(); }
  int otherAlarmCount() const { return inputs_.alarmCount > 0 ? inputs_.alarmCount - 1 : 0; }
  QString microphoneStatus() const { return QString::fromStdString(inputs_.microphoneStatus); }
  QString systemAudioStatus() const { return QString::fromStdString(inputs_.systemAudioStatus); }
  bool hasNotice() const { return visibleNotice().has_value(); }
  QString noticeId() const;
  QString noticeMessage() const;
  QString noticeIcon() const;
  QString noticeActionSymbol() const;
  QString noticeActionHelp() const;

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void isRecordingChanged();
  void isPausedChanged();           // with the pause button's symbol and help
  void isMicrophoneMutedChanged();  // with the microphone's symbol and the mute item's faces
  void isPulseAnimatingChanged();
  void elapsedChanged();  // also every half second while the time runs
  void isElapsedTickingChanged();
  void microphoneLabelChanged();
  void microphoneHelpChanged();
  void microphoneAccessibleNameChanged();
  void microphoneChoicesChanged();  // the menu's list, whole and in its two parts
  void metersChanged();             // the lit bars, also at each new meter
  void showsFolderPickerChanged();
  void showsLanguagePickerChanged();
  void showsCompactFormChanged();
  void folderLimitNoticeChanged();
  void folderLabelChanged();
  void languageOptionsChanged();
  void isControlsCompactChanged();  // with the compact toggle's symbol
  void isScreenNarrowChanged();
  void expandedPickersWidthChanged();
  void compactChipWidthChanged();
  void expandedControlsOpacityChanged();
  void controlsAnimationDurationChanged();
  void controlsOpacityChanged();  // the chip's and the pickers' opacities, which add up to one
  void compactFolderLabelChanged();
  void compactLanguageLabelChanged();
  void compactControlsHelpChanged();
  void compactToggleHelpChanged();
  void leadingWidthChanged();
  void trailingWidthChanged();
  void notchGapChanged();
  void overlayWidthChanged();
  void showsDiscardChanged();
  void isConfirmingDiscardChanged();
  void showsLiveButtonChanged();
  void isLiveStreamingChanged();
  void isTagsExpandedChanged();
  void isHideEnabledChanged();  // with the hide button's help
  void alarmSeverityChanged();
  void alarmCodeChanged();
  void alarmTitleChanged();
  void alarmDetailChanged();
  void otherAlarmCountChanged();
  void microphoneStatusChanged();
  void systemAudioStatusChanged();
  void hasNoticeChanged();
  void noticeIdChanged();
  void noticeMessageChanged();
  void noticeIconChanged();
  void noticeActionSymbolChanged();
  void noticeActionHelpChanged();
  // The leading width went to the window manager (each size report, queued on the main thread).
  void leadingWidthReported(double width);

 protected:
  // Reads the sources; a test's stand-in gives its own.
  virtual Inputs readInputs() const;
  virtual double currentElapsedSeconds() const;
  // The microphone meter's peak the picker shows.
  virtual double microphonePeak() const;
  // Re-reads and announces the meters (a test's stand-in calls it after changing them).
  void metersUpdated();
  // Announces each property whose value changed since the last announcement (a test's stand-in
  // calls it after changing what is no input, as the elapsed seconds).
  void publishChanges() { changes_.publish(); }
  // Every effect on the engine goes through here: "pause", "stop", "discard" (the session's folder),
  // "live", "hide", "snapBack", "prerequisite", "settings", "alarmDetails", "refreshDevices",
  // "microphone" (the choice), "mute" ("1" or "0"), "folder" (the slug), "language" (the value),
  // "compact" ("1" or "0").
  virtual void forward(const std::string& action, const std::string& argument = {});

 private:
  void connectSources();
  void scheduleSizeReport();
  void updateElapsedTimer();
  void setConfirmingDiscard(bool confirming);
  void animateControls(double opacity, int duration);

  Sources sources_;
  PanelTimers& timers_;
  const PanelScreenSource& screens_;
  AudioVisualizerModel* visualizer_;
  KeyedListModel* folderOptions_;
  OverlayTagsPeopleModel* tagsPeople_;
  Inputs inputs_;
  Layout layout_;
  bool isTagsExpanded_ = false;
  bool isConfirmingDiscard_ = false;
  std::optional<std::string> dismissedNoticeID_;
  double expandedControlsOpacity_ = 1;
  int controlsAnimationDuration_ = 0;
  std::optional<double> reportedLeadingWidth_;
  std::uint64_t elapsedGeneration_ = 0;
  std::shared_ptr<std::function<void()>> elapsedStep_;
  bool elapsedTicking_ = false;
  PropertyChanges changes_{*this, OverlayRecorderModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
