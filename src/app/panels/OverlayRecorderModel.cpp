// The recorder bar's rules and its state.
#include "app/panels/OverlayRecorderModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/audio/AudioVisualizerModel.h"
#include "app/calendar/CalendarManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/RecordingControl.h"
#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/panels/OverlayTagsPeopleModel.h"
#include "app/panels/OverlayWindowManager.h"
#include "app/state/DataLocation.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "app/style/InterfaceHelpers.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/alarms/RecordingAlarmCode.h"
#include "core/calendar/CalendarEvent.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString qs(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

std::optional<std::string> present(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

}  // namespace

// --- construction --------------------------------------------------------------------------------

OverlayRecorderModel::OverlayRecorderModel(UiContext& context, OverlayWindowManager* overlay,
                                           DesktopChanges* desktop, QObject* parent)
    : OverlayRecorderModel(
          [&context, overlay, desktop] {
            Sources sources;
            sources.recorder = context.audioRecorderModel();
            sources.live = context.liveTranscription();
            sources.whisper = context.whisper();
            sources.calendar = context.calendar();
            sources.coordinator = context.coordinator();
            sources.choices = context.recorderChoices();
            sources.alarms = context.alarmCenter();
            sources.overlay = overlay;
            sources.desktop = desktop;
            sources.preferences = &context.preferences();
            sources.directory = context.participantDirectory().get();
            sources.dataDirectory = context.dataLocation()->directoryReader();
            sources.openSettings = [&context] { context.openSettings(""); };
            return sources;
          }(),
          parent) {}

OverlayRecorderModel::OverlayRecorderModel(Sources sources, QObject* parent)
    : QObject(parent),
      sources_(std::move(sources)),
      timers_(sources_.timers ? *sources_.timers : PanelTimers::system()),
      screens_(sources_.screens ? *sources_.screens : PanelScreenSource::system()),
      visualizer_(new AudioVisualizerModel(AudioVisualizerStyle::compact(), std::nullopt, this)),
      folderOptions_(new KeyedListModel({"slug", "name", "checked"}, this)) {
  OverlayTagsPeopleModel::Environment environment;
  environment.directory = sources_.directory;
  environment.dataDirectory = sources_.dataDirectory;
  environment.timers = sources_.timers;
  if (CalendarManager* calendar = sources_.calendar) {
    environment.ongoingCalendarContext = [calendar]() -> std::optional<SessionContext> {
      const auto event = CalendarEvent::ongoingEvent(calendar->upcomingMeetings(), platform::Clock::system().now());
      if (!event) return std::nullopt;
      return calendar->linkedEvent(*event, "automatic").sessionContext();
    };
    environment.accountEmail = [calendar]() -> std::optional<std::string> {
      if (calendar->accounts().empty()) return std::nullopt;
      return calendar->accounts().front().email;
    };
  }
  tagsPeople_ = new OverlayTagsPeopleModel(std::move(environment), this);
  connect(tagsPeople_, &OverlayTagsPeopleModel::contentChanged, this, [this] { scheduleSizeReport(); });

  // The pickers start as the stored choice left them.
  if (sources_.preferences) {
    expandedControlsOpacity_ =
        sources_.preferences->boolValue(PreferenceKeys::overlayControlsCompact).value_or(false) ? 0 : 1;
  }
  inputs_ = OverlayRecorderModel::readInputs();
  folderOptions_->setRows(RecorderChoices::folderRows(folderOptions(inputs_.categories), inputs_.activeCategorySlug));
  layout_ = layout(inputs_);
  tagsPeople_->setSessionFolder(inputs_.sessionFolder);
  connectSources();
  updateElapsedTimer();
  changes_.settle();
}

OverlayRecorderModel::~OverlayRecorderModel() {
  lifeline_.end();
  if (sources_.recorder) disconnect(sources_.recorder, nullptr, this, nullptr);
}

void OverlayRecorderModel::connectSources() {
  // Every source's change re-reads them all: the bar is small and its sources change rarely (the
  // meters have their own path).
  if (auto* recorder = sources_.recorder) {
    for (auto signal : {&AudioRecorderModel::isRecordingChanged, &AudioRecorderModel::isPausedChanged,
                        &AudioRecorderModel::isMicrophoneMutedChanged, &AudioRecorderModel::currentMicrophoneNameChanged,
                        &AudioRecorderModel::currentWarningChanged, &AudioRecorderModel::currentSessionURLChanged})
      connect(recorder, signal, this, [this] { refresh(); });
    connect(recorder, &AudioRecorderModel::metersChanged, this, [this] { metersUpdated(); });
  }
  if (sources_.live) connect(sources_.live, &LiveTranscriptionService::stateChanged, this, [this] { refresh(); });
  if (sources_.whisper)
    connect(sources_.whisper, &WhisperServiceModel::downloadedModelsChanged, this, [this] { refresh(); });
  if (sources_.calendar) connect(sources_.calendar, &CalendarManager::meetingsChanged, this, [this] { refresh(); });
  if (sources_.coordinator) {
    connect(&sources_.coordinator->recording(), &RecordingControl::recordingPrerequisiteWarningChanged, this,
            [this] { refresh(); });
  }
  if (RecorderChoices* choices = sources_.choices) {
    for (auto signal : {&RecorderChoices::microphonesChanged, &RecorderChoices::foldersChanged,
                        &RecorderChoices::activeFolderChanged, &RecorderChoices::folderLimitNoticeChanged,
                        &RecorderChoices::whisperLanguageChanged, &RecorderChoices::processingModeChanged})
      connect(choices, signal, this, [this] { refresh(); });
  }
  if (sources_.alarms) {
    connect(sources_.alarms, &RecordingAlarmCenter::primaryAlarmChanged, this, [this] { refresh(); });
    connect(sources_.alarms, &RecordingAlarmCenter::hasLiveRecordingAlarmChanged, this, [this] { refresh(); });
    connect(sources_.alarms, &RecordingAlarmCenter::microphoneStatusChanged, this, [this] { refresh(); });
    connect(sources_.alarms, &RecordingAlarmCenter::systemAudioStatusChanged, this, [this] { refresh(); });
    connect(sources_.alarms->alarmsModel(), &KeyedListModel::countChanged, this, [this] { refresh(); });
  }
  if (sources_.overlay) {
    connect(sources_.overlay, &OverlayWindowManager::visibilityChanged, this, [this] { refresh(); });
    connect(sources_.overlay, &OverlayWindowManager::requestedVisibilityChanged, this, [this] { refresh(); });
  }
  if (sources_.desktop) connect(sources_.desktop, &DesktopChanges::screensChanged, this, [this] { refresh(); });
}

// --- reading -------------------------------------------------------------------------------------

OverlayRecorderModel::Inputs OverlayRecorderModel::readInputs() const {
  Inputs inputs;
  if (AudioRecorderModel* recorder = sources_.recorder) {
    inputs.isRecording = recorder->isRecording();
    inputs.isPaused = recorder->isPaused();
    inputs.isMicrophoneMuted = recorder->isMicrophoneMuted();
    inputs.microphoneName = recorder->currentMicrophoneName().toStdString();
    inputs.recorderWarning = present(recorder->currentWarning());
    if (const QString folder = recorder->currentSessionURL(); !folder.isEmpty())
      inputs.sessionFolder = std::filesystem::path(folder.toStdString());
  }
  if (const RecorderChoices* choices = sources_.choices) {
    inputs.devices = choices->microphones().devices;
    inputs.defaultDeviceName = choices->microphones().defaultDeviceName;
    inputs.selectionID = choices->microphones().selectionID;
    inputs.processingMode = choices->processingMode();
    inputs.categories = choices->folders();
    inputs.activeCategorySlug = choices->activeFolderSlug();
    inputs.folderLimitNotice = choices->folderLimitNotice();
    inputs.whisperLanguage = choices->whisperLanguage();
  }
  if (LiveTranscriptionService* live = sources_.live) {
    inputs.isLiveStreaming = live->isStreaming();
    inputs.liveError = live->lastError();
  }
  if (sources_.whisper) inputs.hasDownloadedModels = !sources_.whisper->downloadedModels().empty();
  if (AppCoordinator* coordinator = sources_.coordinator) {
    if (const auto& warning = coordinator->recording().recordingPrerequisiteWarning())
      inputs.prerequisiteWarning = warning->message();
  } else {
    inputs.hasDiscardAction = false;
  }
  if (sources_.calendar) inputs.calendarMessage = sources_.calendar->syncStatusMessage();
  if (platform::Preferences* preferences = sources_.preferences)
    inputs.compactPreference = preferences->boolValue(PreferenceKeys::overlayControlsCompact).value_or(false);
  if (RecordingAlarmCenter* alarms = sources_.alarms) {
    if (const auto primary = alarms->primaryAlarm()) {
      inputs.alarmSeverity = std::string(recordingAlarmSeverityName(primary->severity));
      inputs.alarmCode = std::string(recordingAlarmCodeName(primary->code));
      inputs.alarmTitle = std::string(recordingAlarmTitle(primary->code));
      inputs.alarmDetail = primary->detail;
    }
    inputs.microphoneStatus = alarms->microphoneStatus().toStdString();
    inputs.systemAudioStatus = alarms->systemAudioStatus().toStdString();
    inputs.alarmCount = static_cast<int>(alarms->snapshot().alarms.size());
    inputs.hasLiveRecordingAlarm = alarms->hasLiveRecordingAlarm();
  }
  if (sources_.overlay) inputs.isOverlayActive = sources_.overlay->isVisible() || sources_.overlay->isRequestedVisible();
  inputs.anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  return inputs;
}

double OverlayRecorderModel::currentElapsedSeconds() const {
  if (sources_.elapsedSeconds) return sources_.elapsedSeconds();
  return sources_.recorder ? sources_.recorder->elapsedRecordingTime() : 0;
}

double OverlayRecorderModel::microphonePeak() const {
  return sources_.recorder ? sources_.recorder->microphonePeak() : 0;
}

void OverlayRecorderModel::refresh() {
  Inputs next = readInputs();
  const bool sessionChanged = next.sessionFolder != inputs_.sessionFolder;
  const bool same = next == inputs_;
  const bool foldersChanged =
      next.categories != inputs_.categories || next.activeCategorySlug != inputs_.activeCategorySlug;
  inputs_ = std::move(next);
  if (foldersChanged)
    folderOptions_->setRows(RecorderChoices::folderRows(folderOptions(inputs_.categories), inputs_.activeCategorySlug));
  layout_ = layout(inputs_);
  if (sessionChanged) {
    // Another session: its own tags and people, and no confirmation meant for the last one.
    isConfirmingDiscard_ = false;
    tagsPeople_->setSessionFolder(inputs_.sessionFolder);
  }
  // A dismissed notice may come back once no notice is raised at all (or when its text changes,
  // which gives it another id).
  if (!currentNotice(inputs_)) dismissedNoticeID_.reset();
  visualizer_->setActive(inputs_.isRecording && !inputs_.isPaused);
  updateElapsedTimer();
  if (same) return;
  // The elapsed text ("Paused") and the picker's bars (dark with a mute) are among what is
  // compared, not only what their own clock and meters announce.
  changes_.publish();
  scheduleSizeReport();
}

void OverlayRecorderModel::metersUpdated() {
  if (sources_.recorder) {
    visualizer_->setMeter({sources_.recorder->mixedLevel(), sources_.recorder->mixedPeak()});
  }
  changes_.announce(&OverlayRecorderModel::metersChanged);
}

// --- rules ---------------------------------------------------------------------------------------

double OverlayRecorderModel::compactChipWidth(bool folders, bool live) {
  if (folders && live) return 84;
  if (folders) return 66;
  return 44;
}

double OverlayRecorderModel::expandedPickersWidth(bool folders, bool live) {
  double width = 0;
  if (folders) width += folderPickerWidth;
  if (live) width += languagePickerWidth;
  if (folders && live) width += 8;
  return std::max(width, compactChipWidth(folders, live));
}

double OverlayRecorderModel::leadingWidth(bool folders, bool live, bool compact) {
  // The leading padding, the pulse dot, the indicators, the visualizer and the microphone picker
  // with their spacing.
  double width = sidePadding + 8 + 42 + 68 + microphonePickerWidth + 8;
  if (folders || live) {
    if (compact) {
      width += folders && live ? 92 : folders ? 74 : 52;
    } else {
      width += expandedPickersWidth(folders, live) + 8;
    }
  }
  if (folders && live) width += compactToggleSize + 8;
  return width;
}

double OverlayRecorderModel::trailingWidth(bool liveButton, bool discard) {
  const int buttons = 4 + (liveButton ? 1 : 0) + (discard ? 1 : 0);
  return sidePadding + tenHourTimerWidth + buttons * compactButtonSize + buttons * compactControlSpacing;
}

double OverlayRecorderModel::notchGap(const std::optional<PanelScreen>& anchor) {
  if (!anchor) return 24;
  const TopOverlayScreenGeometry geometry(*anchor);
  return geometry.notchRect ? geometry.notchRect->width() + 16 : 24;
}

double OverlayRecorderModel::maximumOverlayWidth(const std::optional<PanelScreen>& anchor) {
  if (!anchor) return 620;
  return TopOverlayScreenGeometry(*anchor).anchoredMaximumWidth();
}

bool OverlayRecorderModel::usesLiveControls(const Inputs& inputs) {
  return inputs.processingMode == ProcessingMode::whisper || inputs.processingMode == ProcessingMode::hybrid ||
         inputs.isLiveStreaming;
}

OverlayRecorderModel::Layout OverlayRecorderModel::layout(const Inputs& inputs) {
  const bool folders = !inputs.categories.empty();
  const bool live = usesLiveControls(inputs);
  Layout result;
  result.expandedLeadingWidth = leadingWidth(folders, live, false);
  result.trailingWidth = trailingWidth(inputs.hasDownloadedModels, inputs.hasDiscardAction);
  result.notchGap = notchGap(inputs.anchor);
  result.maximumOverlayWidth = maximumOverlayWidth(inputs.anchor);
  if (folders && live) {
    result.isScreenNarrow =
        result.maximumOverlayWidth < result.expandedLeadingWidth + result.trailingWidth + result.notchGap;
    result.isControlsCompact = inputs.compactPreference || result.isScreenNarrow;
  }
  result.leadingWidth = leadingWidth(folders, live, result.isControlsCompact);
  result.overlayWidth =
      std::min(result.maximumOverlayWidth, result.leadingWidth + result.trailingWidth + result.notchGap);
  return result;
}

std::vector<RecordingCategory> OverlayRecorderModel::folderOptions(const std::vector<RecordingCategory>& categories) {
  if (categories.empty()) return {};
  return RecorderChoices::folderOptions(categories);
}

std::optional<std::string> OverlayRecorderModel::activeFolderName(const Inputs& inputs) {
  const auto options = folderOptions(inputs.categories);
  if (options.empty()) return std::nullopt;
  for (const auto& option : options) {
    if (option.slug == inputs.activeCategorySlug) return option.name;
  }
  return std::string("Main Folder");
}

std::optional<OverlayRecorderModel::Notice> OverlayRecorderModel::currentNotice(const Inputs& inputs) {
  // While an alarm is shown, the recorder's warning is the alarm banner's business.
  if (inputs.recorderWarning && !inputs.alarmSeverity) {
    Notice notice;
    notice.message = condensedLine(*inputs.recorderWarning, 95);
    notice.id = "recording:" + notice.message;
    return notice;
  }
  if (inputs.liveError && inputs.isLiveStreaming) {
    Notice notice;
    notice.message = condensedLine("Live transcript backup issue: " + *inputs.liveError, 95);
    notice.id = "live:" + notice.message;
    return notice;
  }
  if (inputs.prerequisiteWarning) {
    Notice notice;
    notice.id = "prerequisite:" + *inputs.prerequisiteWarning;
    notice.message = condensedLine(*inputs.prerequisiteWarning, 95);
    notice.iconName = "exclamationmark.triangle.fill";
    notice.action = Notice::Action::prerequisite;
    notice.actionSymbol = "wrench.and.screwdriver.fill";
    notice.actionHelp = "Fix this, keep recording, or stop";
    return notice;
  }
  if (inputs.calendarMessage) {
    Notice notice;
    notice.message = condensedLine(*inputs.calendarMessage, 90);
    notice.id = "calendar:" + notice.message;
    notice.iconName = "calendar.badge.exclamationmark";
    notice.action = Notice::Action::calendarSettings;
    notice.actionSymbol = "gearshape.fill";
    notice.actionHelp = "Open Calendar settings";
    return notice;
  }
  return std::nullopt;
}

std::string OverlayRecorderModel::elapsedText(double seconds) {
  // Not a number, or too large for a whole number of seconds, reads as the start.
  const double truncated = std::trunc(seconds);
  long long whole = 0;
  if (std::isfinite(truncated) && truncated > 0 &&
      truncated < static_cast<double>(std::numeric_limits<long long>::max() / 2))
    whole = static_cast<long long>(truncated);
  const long long hours = whole / 3600, minutes = (whole % 3600) / 60, rest = whole % 60;
  char text[48];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  }
  return text;
}

std::string OverlayRecorderModel::compactMicrophoneName(std::string_view name) {
  const std::string trimmed = Text::trim(name, Text::Set::whitespace);
  for (std::string_view word : {"Microphone", "microphone", "Micrófono", "micrófono", "Mic", "mic"}) {
    const std::string suffix = " " + std::string(word);
    if (trimmed.size() > suffix.size() && trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0)
      return Text::trim(std::string_view(trimmed).substr(0, trimmed.size() - suffix.size()), Text::Set::whitespace);
  }
  return trimmed;
}

int OverlayRecorderModel::litBars(double level) {
  int lit = 0;
  for (int index = 0; index < 3; ++index) {
    if (index * 0.28 < level) ++lit;
  }
  return lit;
}

std::optional<std::string> OverlayRecorderModel::compactFolderLabel(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const std::string trimmed = Text::trim(*name);
  if (trimmed.empty()) return std::nullopt;
  return Text::graphemePrefix(trimmed, 4);
}

std::optional<std::string> OverlayRecorderModel::compactLanguageLabel(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string trimmed = Text::trim(*value);
  const std::string lowered = Text::lowercased(trimmed);
  if (lowered.empty() || lowered == "auto") return std::string("Auto");
  if (lowered == "en") return std::string("EN");
  if (lowered == "es") return std::string("ES");
  return Text::graphemePrefix(Text::uppercased(trimmed), 3);
}

std::string OverlayRecorderModel::compactControlsHelp(const std::optional<std::string>& folderName,
                                                      const std::optional<std::string>& language) {
  std::vector<std::string> parts;
  if (folderName) parts.push_back("Folder: " + *folderName);
  if (const auto label = compactLanguageLabel(language)) parts.push_back("Whisper language: " + *label);
  return Text::join(parts, ". ");
}

// --- state ---------------------------------------------------------------------------------------

std::optional<OverlayRecorderModel::Notice> OverlayRecorderModel::visibleNotice() const {
  auto notice = currentNotice(inputs_);
  if (notice && dismissedNoticeID_ && *dismissedNoticeID_ == notice->id) return std::nullopt;
  return notice;
}

void OverlayRecorderModel::scheduleSizeReport() {
  // Never synchronously: the window manager re-places the bar from it.
  timers_.after(std::chrono::milliseconds(0), [this, ref = lifeline_.ref()] {
    if (!ref.isAlive()) return;
    reportedLeadingWidth_ = layout_.leadingWidth;
    emit leadingWidthReported(layout_.leadingWidth);
  });
}

bool OverlayRecorderModel::isElapsedTicking() const {
  return !inputs_.isPaused && inputs_.isOverlayActive && inputs_.isRecording;
}

void OverlayRecorderModel::updateElapsedTimer() {
  // A hidden bar costs no timer: the time only advances while it is shown and a recording runs.
  const bool ticking = isElapsedTicking();
  if (ticking == elapsedTicking_) return;
  elapsedTicking_ = ticking;
  const auto generation = ++elapsedGeneration_;
  if (!ticking) return;
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, generation, ref = lifeline_.ref(), weakStep = std::weak_ptr<std::function<void()>>(step)] {
    if (!ref.isAlive() || generation != elapsedGeneration_) return;
    changes_.announce(&OverlayRecorderModel::elapsedChanged);
    if (auto next = weakStep.lock()) timers_.after(elapsedTick, *next);
  };
  elapsedStep_ = step;
  timers_.after(elapsedTick, *step);
}

QString OverlayRecorderModel::elapsedText() const {
  if (inputs_.isPaused) return QStringLiteral("Paused");
  return qs(elapsedText(currentElapsedSeconds()));
}

// --- the microphone picker -----------------------------------------------------------------------

QString OverlayRecorderModel::microphoneLabel() const {
  return inputs_.isMicrophoneMuted ? QStringLiteral("Muted") : qs(compactMicrophoneName(inputs_.microphoneName));
}

QString OverlayRecorderModel::microphoneSymbol() const {
  return inputs_.isMicrophoneMuted ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill");
}

QString OverlayRecorderModel::microphoneHelp() const {
  if (inputs_.isMicrophoneMuted) return QStringLiteral("Microphone muted. System audio is still being recorded.");
  return qs("Recording from " + inputs_.microphoneName + ". Click to change or mute.");
}

QString OverlayRecorderModel::microphoneAccessibleName() const {
  if (inputs_.isMicrophoneMuted) return QStringLiteral("Microphone muted");
  return qs("Microphone: " + inputs_.microphoneName);
}

QVariantList OverlayRecorderModel::microphoneChoices() const {
  // The bar shows a disconnected choice as no check mark at all.
  return RecorderChoices::microphoneEntries(
      RecorderChoices::microphoneChoices(inputs_.devices, inputs_.selectionID, inputs_.defaultDeviceName, false));
}

QString OverlayRecorderModel::muteTitle() const {
  return inputs_.isMicrophoneMuted ? QStringLiteral("Unmute microphone") : QStringLiteral("Mute microphone");
}

QString OverlayRecorderModel::muteSymbol() const {
  return inputs_.isMicrophoneMuted ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill");
}

int OverlayRecorderModel::microphoneLitBars() const {
  return inputs_.isMicrophoneMuted ? 0 : litBars(microphonePeak());
}

// --- folder and language -------------------------------------------------------------------------

bool OverlayRecorderModel::showsFolderPicker() const { return !inputs_.categories.empty(); }

bool OverlayRecorderModel::showsLanguagePicker() const { return usesLiveControls(inputs_); }

QString OverlayRecorderModel::folderLabel() const {
  const auto options = folderOptions(inputs_.categories);
  if (options.empty()) return QStringLiteral("Folder");
  for (const auto& option : options) {
    if (option.slug == inputs_.activeCategorySlug) return qs(option.name);
  }
  return qs(options.front().name);
}

QVariantList OverlayRecorderModel::languageOptions() const {
  return RecorderChoices::languageEntries(inputs_.whisperLanguage);
}

double OverlayRecorderModel::expandedPickersWidth() const {
  return expandedPickersWidth(showsFolderPicker(), showsLanguagePicker());
}

double OverlayRecorderModel::compactChipWidth() const {
  return compactChipWidth(showsFolderPicker(), showsLanguagePicker());
}

double OverlayRecorderModel::chipOpacity() const {
  return layout_.isScreenNarrow ? 1 : 1 - expandedControlsOpacity_;
}

double OverlayRecorderModel::pickersOpacity() const {
  return layout_.isScreenNarrow ? 0 : expandedControlsOpacity_;
}

QString OverlayRecorderModel::compactFolderLabelForView() const {
  return qs(compactFolderLabel(activeFolderName(inputs_)));
}

QString OverlayRecorderModel::compactLanguageLabelForView() const {
  return qs(compactLanguageLabel(usesLiveControls(inputs_) ? std::optional(inputs_.whisperLanguage) : std::nullopt));
}

QString OverlayRecorderModel::compactControlsHelpForView() const {
  return qs(compactControlsHelp(activeFolderName(inputs_),
                                usesLiveControls(inputs_) ? std::optional(inputs_.whisperLanguage) : std::nullopt));
}

QString OverlayRecorderModel::compactToggleSymbol() const {
  return layout_.isControlsCompact ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left");
}

QString OverlayRecorderModel::compactToggleHelp() const {
  if (layout_.isScreenNarrow) return QStringLiteral("Controls are compact because this screen is narrow");
  return inputs_.compactPreference ? QStringLiteral("Show folder and language controls")
                                   : QStringLiteral("Compact folder and language controls");
}

void OverlayRecorderModel::selectFolder(const QString& text) {
  // The one slug rule of both programs, the same in every locale.
  const std::string slug = RecordingCategory::normalizedSlug(text.toStdString());
  forward("folder", slug);
}

void OverlayRecorderModel::selectLanguage(const QString& value) {
  // Written again even when it is already the choice.
  forward("language", value.toStdString());
  refresh();
}

void OverlayRecorderModel::animateControls(double opacity, int duration) {
  expandedControlsOpacity_ = opacity;
  controlsAnimationDuration_ = duration;
  refresh();
  changes_.publish();
}

void OverlayRecorderModel::setControlsCompact(bool compact) {
  if (compact == inputs_.compactPreference) return;
  forward("compact", compact ? "1" : "0");
  animateControls(compact ? 0 : 1, compact ? 360 : 680);
}

void OverlayRecorderModel::toggleControlsCompact() {
  if (layout_.isScreenNarrow) return;
  setControlsCompact(!inputs_.compactPreference);
}

void OverlayRecorderModel::expandCompactControls() {
  // Compact only because the screen is narrow: nothing to expand.
  if (!inputs_.compactPreference) return;
  forward("compact", "0");
  animateControls(1, 680);
}

// --- buttons -------------------------------------------------------------------------------------

QString OverlayRecorderModel::pauseSymbol() const {
  return inputs_.isPaused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString OverlayRecorderModel::pauseHelp() const {
  return inputs_.isPaused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

QString OverlayRecorderModel::hideHelp() const {
  return inputs_.hasLiveRecordingAlarm ? QStringLiteral("The overlay stays up while a recording problem lasts")
                                       : QStringLiteral("Hide overlay (Ctrl+Alt+O to show again)");
}

QString OverlayRecorderModel::alarmSeverity() const { return qs(inputs_.alarmSeverity); }

QString OverlayRecorderModel::noticeId() const {
  const auto notice = visibleNotice();
  return notice ? qs(notice->id) : QString();
}

QString OverlayRecorderModel::noticeMessage() const {
  const auto notice = visibleNotice();
  return notice ? qs(notice->message) : QString();
}

QString OverlayRecorderModel::noticeIcon() const {
  const auto notice = visibleNotice();
  return notice ? qs(notice->iconName) : QString();
}

QString OverlayRecorderModel::noticeActionSymbol() const {
  const auto notice = visibleNotice();
  return notice ? qs(notice->actionSymbol) : QString();
}

QString OverlayRecorderModel::noticeActionHelp() const {
  const auto notice = visibleNotice();
  return notice ? qs(notice->actionHelp) : QString();
}

void OverlayRecorderModel::appear() {
  forward("refreshDevices");
  tagsPeople_->appear();
  scheduleSizeReport();
}

void OverlayRecorderModel::togglePause() {
  forward("pause");
}

void OverlayRecorderModel::stop() {
  forward("stop");
}

void OverlayRecorderModel::setConfirmingDiscard(bool confirming) {
  if (confirming == isConfirmingDiscard_) return;
  isConfirmingDiscard_ = confirming;
  changes_.publish();
  scheduleSizeReport();
}

void OverlayRecorderModel::toggleDiscardConfirmation() {
  if (!inputs_.hasDiscardAction) return;
  // Only opens and closes the question: nothing is discarded before its own button.
  setConfirmingDiscard(!isConfirmingDiscard_);
}

void OverlayRecorderModel::keepRecording() { setConfirmingDiscard(false); }

void OverlayRecorderModel::confirmDiscard() {
  if (!isConfirmingDiscard_) return;
  setConfirmingDiscard(false);
  // Only the session the question was asked about (a new session closes the question): a stop and a
  // new start may have come between the question and the answer.
  forward("discard", inputs_.sessionFolder ? inputs_.sessionFolder->string() : std::string());
}

void OverlayRecorderModel::toggleLiveTranscript() {
  forward("live");
}

void OverlayRecorderModel::toggleTags() {
  isTagsExpanded_ = !isTagsExpanded_;
  changes_.publish();
  scheduleSizeReport();
}

void OverlayRecorderModel::hide() {
  if (!isHideEnabled()) return;
  forward("hide");
}

void OverlayRecorderModel::snapBack() {
  forward("snapBack");
}

void OverlayRecorderModel::dismissNotice(const QString& id) {
  dismissedNoticeID_ = id.toStdString();
  changes_.publish();
  scheduleSizeReport();
}

void OverlayRecorderModel::performNoticeAction() {
  const auto notice = visibleNotice();
  if (!notice) return;
  switch (notice->action) {
    case Notice::Action::prerequisite:
      forward("prerequisite");
      break;
    case Notice::Action::calendarSettings:
      forward("settings");
      break;
    case Notice::Action::none:
      break;
  }
}

void OverlayRecorderModel::showAlarmDetails() {
  forward("alarmDetails");
}

void OverlayRecorderModel::selectMicrophone(const QString& value) {
  forward("microphone", value.toStdString());
}

void OverlayRecorderModel::toggleMute() {
  // The negation of the state at the moment of the click.
  forward("mute", inputs_.isMicrophoneMuted ? "0" : "1");
}

void OverlayRecorderModel::forward(const std::string& action, const std::string& argument) {
  RecordingControl* recording = sources_.coordinator ? &sources_.coordinator->recording() : nullptr;
  if (action == "pause") {
    if (recording) recording->togglePause();
  } else if (action == "stop") {
    if (recording) recording->stopRecording();
  } else if (action == "discard") {
    if (recording)
      recording->discardCurrentRecording(argument.empty() ? std::nullopt
                                                          : std::optional<std::filesystem::path>(argument));
  } else if (action == "live") {
    if (recording) recording->toggleLiveTranscription();
  } else if (action == "prerequisite") {
    if (recording) recording->performPrerequisiteWarningAction();
  } else if (action == "hide") {
    if (sources_.overlay) sources_.overlay->toggleVisibility();
  } else if (action == "snapBack") {
    if (sources_.overlay) sources_.overlay->snapBackToAnchor();
  } else if (action == "alarmDetails") {
    if (sources_.alarms) sources_.alarms->showDetails();
  } else if (action == "settings") {
    if (sources_.openSettings) sources_.openSettings();
  } else if (action == "refreshDevices") {
    if (sources_.choices) sources_.choices->refreshDevices();
  } else if (action == "microphone") {
    if (sources_.choices) sources_.choices->selectMicrophone(qs(argument));
  } else if (action == "mute") {
    if (sources_.recorder) sources_.recorder->setMicrophoneMuted(argument == "1");
  } else if (action == "folder") {
    if (sources_.choices) sources_.choices->selectFolder(qs(argument));
  } else if (action == "language") {
    if (sources_.choices) sources_.choices->selectLanguage(qs(argument));
  } else if (action == "compact") {
    if (sources_.preferences) sources_.preferences->set(PreferenceKeys::overlayControlsCompact, argument == "1");
  }
}

}  // namespace murmelvane::app
