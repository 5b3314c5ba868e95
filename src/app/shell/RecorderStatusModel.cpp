// The recorder column's rules and its state.
#include "app/shell/RecorderStatusModel.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/RecordingControl.h"
#include "app/kit/FileManagerReveal.h"
#include "app/kit/PanelTimers.h"
#include "app/settings/AISettingsController.h"
#include "app/state/DataLocation.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "app/style/InterfaceHelpers.h"
#include "core/alarms/RecordingAlarmCode.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/SettingsFile.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::optional<std::string> present(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

std::string storedText(platform::Preferences* preferences, const char* key) {
  if (!preferences) return {};
  return preferences->stringValue(key).value_or("");
}

}  // namespace

// --- construction --------------------------------------------------------------------------------

RecorderStatusModel::RecorderStatusModel(UiContext* context, QObject* parent)
    : RecorderStatusModel(
          [context] {
            Sources sources;
            if (!context) return sources;
            sources.coordinator = context->coordinator();
            sources.recorder = context->audioRecorderModel();
            sources.choices = context->recorderChoices();
            sources.alarms = context->alarmCenter();
            sources.preferences = &context->preferences();
            sources.preferencesModel = context->preferencesModel();
            sources.dataLocation = context->dataLocation();
            sources.tasks = context->tasks();
            return sources;
          }(),
          parent) {}

RecorderStatusModel::RecorderStatusModel(Sources sources, QObject* parent)
    : QObject(parent),
      sources_(std::move(sources)),
      timers_(sources_.timers ? *sources_.timers : PanelTimers::system()),
      clock_(sources_.clock ? *sources_.clock : platform::Clock::system()),
      visualizer_(new AudioVisualizerModel(AudioVisualizerStyle::recorderColumn(), std::nullopt, this)),
      folderChoices_(new KeyedListModel({"slug", "name", "checked"}, this)) {
  if (!sources_.tasks) throw std::invalid_argument("RecorderStatusModel needs a task scope");
  processingNow_ = now();
  inputs_ = RecorderStatusModel::readInputs();
  folderChoices_->setRows(RecorderChoices::folderRows(folderOptions(inputs_.categories), inputs_.activeCategorySlug));
  visualizer_->setActive(inputs_.isRecording && !inputs_.isPaused);
  connectSources();
  scheduleTick();
  changes_.settle();
  if (DataLocation* location = sources_.dataLocation) {
    auto follow = [this, location] {
      if (dataDirectoryGiven_ || !location->path()) return;
      const std::string path = location->path()->string();
      if (path == dataDirectoryPath_) return;
      dataDirectoryPath_ = path;
      changes_.publish();
    };
    follow();
    connect(location, &DataLocation::pathChanged, this, follow);
  }
}

RecorderStatusModel::~RecorderStatusModel() {
  lifeline_.end();
  if (sources_.recorder) disconnect(sources_.recorder, nullptr, this, nullptr);
}

void RecorderStatusModel::connectSources() {
  // Every source's change re-reads them all: the column's sources change rarely (the meter has
  // its own path).
  auto follow = [this](auto* source, auto signal) { connect(source, signal, this, [this] { refresh(); }); };
  if (auto* recorder = sources_.recorder) {
    for (auto signal : {&AudioRecorderModel::isRecordingChanged, &AudioRecorderModel::isPausedChanged,
                        &AudioRecorderModel::isMicrophoneMutedChanged, &AudioRecorderModel::currentMicrophoneNameChanged,
                        &AudioRecorderModel::currentWarningChanged})
      follow(recorder, signal);
    connect(recorder, &AudioRecorderModel::metersChanged, this, [this] { meterUpdated(); });
  }
  if (AppCoordinator* coordinator = sources_.coordinator) {
    follow(&coordinator->recording(), &RecordingControl::recordingStateChanged);
    ProcessingActivities* processing = &coordinator->processing();
    for (auto signal : {&ProcessingActivities::backgroundProcessingCountChanged,
                        &ProcessingActivities::latestProcessingActivityChanged,
                        &ProcessingActivities::processingStatusTextChanged,
                        &ProcessingActivities::processingStartedAtChanged,
                        &ProcessingActivities::processingEstimatedTotalSecondsChanged,
                        &ProcessingActivities::processingEstimateSampleCountChanged,
                        &ProcessingActivities::lastResultChanged})
      follow(processing, signal);
    ProcessingActivityListModel* list = processing->activities();
    follow(list, &QAbstractItemModel::rowsInserted);
    follow(list, &QAbstractItemModel::rowsRemoved);
    follow(list, &QAbstractItemModel::dataChanged);
    follow(list, &QAbstractItemModel::modelReset);
  }
  if (RecorderChoices* choices = sources_.choices) {
    for (auto signal : {&RecorderChoices::microphonesChanged, &RecorderChoices::foldersChanged,
                        &RecorderChoices::activeFolderChanged, &RecorderChoices::folderLimitNoticeChanged,
                        &RecorderChoices::whisperLanguageChanged, &RecorderChoices::processingModeChanged,
                        &RecorderChoices::aiProviderChanged})
      follow(choices, signal);
  }
  if (RecordingAlarmCenter* alarms = sources_.alarms) {
    follow(alarms, &RecordingAlarmCenter::primaryAlarmChanged);
    follow(alarms, &RecordingAlarmCenter::microphoneStatusChanged);
    follow(alarms, &RecordingAlarmCenter::systemAudioStatusChanged);
    follow(alarms->alarmsModel(), &KeyedListModel::countChanged);
  }
  if (sources_.preferencesModel) follow(sources_.preferencesModel, &PreferencesModel::preferenceChanged);
}

void RecorderStatusModel::setAISettings(AISettingsController* settings) {
  if (settings == aiSettings_) return;
  if (aiSettings_) disconnect(aiSettings_, nullptr, this, nullptr);
  aiSettings_ = settings;
  if (aiSettings_) {
    connect(aiSettings_, &QObject::destroyed, this, [this] {
      aiSettings_ = nullptr;
      changes_.publish();
    });
  }
  connectAISettings();
  changes_.publish();
}

void RecorderStatusModel::connectAISettings() {
  if (!aiSettings_) return;
  for (auto signal : {&AISettingsController::codexDefaultsChanged, &AISettingsController::antigravityModelsChanged,
                      &AISettingsController::activeModelIdChanged, &AISettingsController::activeOpenAIModelIdChanged})
    connect(aiSettings_, signal, this, [this] { changes_.publish(); });
}

void RecorderStatusModel::setDataDirectoryPath(const QString& path) {
  dataDirectoryGiven_ = true;
  if (path.toStdString() == dataDirectoryPath_) return;
  dataDirectoryPath_ = path.toStdString();
  changes_.publish();
}

// --- reading -------------------------------------------------------------------------------------

RecorderStatusModel::Inputs RecorderStatusModel::readInputs() const {
  Inputs inputs;
  if (AppCoordinator* coordinator = sources_.coordinator) {
    inputs.recordingState = coordinator->recording().recordingState();
    const ProcessingActivities& processing = coordinator->processing();
    const ProcessingActivityBook& book = processing.book();
    inputs.processing.backgroundProcessingCount = processing.backgroundProcessingCount();
    inputs.processing.activities = book.activities;
    inputs.processing.latest = book.latest();
    inputs.processing.statusText = book.statusText;
    inputs.processing.startedAt = book.startedAt;
    inputs.processing.estimatedTotalSeconds = book.estimatedTotalSeconds;
    inputs.processing.estimateSampleCount = book.estimateSampleCount;
    inputs.lastResult = processing.lastResult();
  }
  if (AudioRecorderModel* recorder = sources_.recorder) {
    inputs.isRecording = recorder->isRecording();
    inputs.isPaused = recorder->isPaused();
    inputs.isMicrophoneMuted = recorder->isMicrophoneMuted();
    inputs.currentMicrophoneName = recorder->currentMicrophoneName().toStdString();
    inputs.currentWarning = present(recorder->currentWarning());
  }
  if (const RecorderChoices* choices = sources_.choices) {
    const RecorderChoices::Microphones& microphones = choices->microphones();
    inputs.devices = microphones.devices;
    inputs.defaultDeviceName = microphones.defaultDeviceName;
    inputs.currentDeviceName = microphones.currentDeviceName;
    inputs.selectionID = microphones.selectionID;
    inputs.isSelectedDeviceMissing = microphones.isSelectedDeviceMissing;
    inputs.processingMode = choices->processingMode();
    inputs.provider = choices->aiProvider();
    inputs.whisperLanguage = choices->whisperLanguage();
    inputs.categories = choices->folders();
    inputs.activeCategorySlug = choices->activeFolderSlug();
    inputs.folderLimitNotice = choices->folderLimitNotice();
  }
  if (platform::Preferences* preferences = sources_.preferences) {
    inputs.codexModel = storedText(preferences, PreferenceKeys::codexModel);
    inputs.claudeModel = storedText(preferences, PreferenceKeys::claudeModel);
    inputs.antigravityModel = storedText(preferences, PreferenceKeys::antigravityModel);
  }
  if (RecordingAlarmCenter* alarms = sources_.alarms) {
    if (const auto primary = alarms->primaryAlarm()) {
      inputs.alarmSeverity = std::string(recordingAlarmSeverityName(primary->severity));
      inputs.alarmCode = std::string(recordingAlarmCodeName(primary->code));
      inputs.alarmTitle = std::string(recordingAlarmTitle(primary->code));
      inputs.alarmDetail = primary->detail;
    }
    inputs.alarmCount = static_cast<int>(alarms->snapshot().alarms.size());
    inputs.microphoneStatus = alarms->microphoneStatus().toStdString();
    inputs.systemAudioStatus = alarms->systemAudioStatus().toStdString();
  }
  return inputs;
}

double RecorderStatusModel::currentElapsedSeconds() const {
  if (sources_.elapsedSeconds) return sources_.elapsedSeconds();
  return sources_.recorder ? sources_.recorder->elapsedRecordingTime() : 0;
}

AudioMeter RecorderStatusModel::currentMeter() const {
  if (!sources_.recorder) return {};
  return {sources_.recorder->mixedLevel(), sources_.recorder->mixedPeak()};
}

void RecorderStatusModel::meterUpdated() { visualizer_->setMeter(currentMeter()); }

platform::TimePoint RecorderStatusModel::now() const { return clock_.now(); }

void RecorderStatusModel::refresh() {
  Inputs next = readInputs();
  const bool same = next == inputs_;
  const bool foldersChanged =
      next.categories != inputs_.categories || next.activeCategorySlug != inputs_.activeCategorySlug;
  inputs_ = std::move(next);
  if (foldersChanged)
    folderChoices_->setRows(RecorderChoices::folderRows(folderOptions(inputs_.categories), inputs_.activeCategorySlug));
  visualizer_->setActive(inputs_.isRecording && !inputs_.isPaused);
  scheduleTick();
  if (!same) changes_.publish();
}

void RecorderStatusModel::scheduleTick() {
  // A still column costs no timer: the clock moves only while a recording or processing runs.
  if (ticking_) return;
  if (!isRunning(inputs_) && !RecorderStatusFeed::isProcessingUnderway(inputs_.processing)) return;
  ticking_ = true;
  timers_.after(tick, [this, ref = lifeline_.ref()] {
    if (!ref.isAlive()) return;
    ticking_ = false;
    step();
  });
}

void RecorderStatusModel::step() {
  if (RecorderStatusFeed::isProcessingUnderway(inputs_.processing)) {
    processingNow_ = now();
    changes_.announce(&RecorderStatusModel::timingChanged);
  }
  if (isRunning(inputs_)) changes_.announce(&RecorderStatusModel::elapsedChanged);
  scheduleTick();
}

// --- rules ---------------------------------------------------------------------------------------

std::string RecorderStatusModel::elapsedText(double seconds) {
  // Far beyond any recording; the bound keeps the conversion to whole seconds defined.
  constexpr double largest = 1e12;
  const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, largest) : 0.0;
  const auto whole = static_cast<std::int64_t>(std::floor(bounded));
  const std::int64_t hours = whole / 3600;
  const std::int64_t minutes = (whole - hours * 3600) / 60;
  const std::int64_t rest = whole % 60;
  char text[64];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(rest));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(rest));
  }
  return text;
}

std::vector<RecordingCategory> RecorderStatusModel::folderOptions(const std::vector<RecordingCategory>& categories) {
  return RecorderChoices::folderOptions(categories);
}

std::string RecorderStatusModel::currentFolderName(const Inputs& inputs) {
  for (const auto& option : folderOptions(inputs.categories)) {
    if (option.slug == inputs.activeCategorySlug) return option.name;
  }
  return "Main Folder";
}

std::string RecorderStatusModel::alarmLine(const Inputs& inputs) {
  if (inputs.alarmSeverity) return "alarm";
  if (isRunning(inputs) && inputs.currentWarning) return "warning";
  return "";
}

std::string RecorderStatusModel::microphoneSelectionText(const Inputs& inputs) {
  if (inputs.isSelectedDeviceMissing) return "Disconnected microphone";
  if (inputs.isRecording) return inputs.currentMicrophoneName;
  return inputs.currentDeviceName.value_or("No microphone");
}

std::string RecorderStatusModel::microphoneHelp(const Inputs& inputs) {
  if (inputs.isSelectedDeviceMissing) return "The selected microphone is disconnected. Choose an available input.";
  const std::string name =
      inputs.isRecording ? inputs.currentMicrophoneName : inputs.currentDeviceName.value_or("No microphone connected");
  return name + ". You can change the microphone before or during a recording.";
}

std::string RecorderStatusModel::microphoneWarning(const Inputs& inputs) {
  if (inputs.devices.empty()) return "No microphone connected";
  if (inputs.isSelectedDeviceMissing) return "Choose a connected microphone";
  return "";
}

std::string RecorderStatusModel::modeSubtitle(ProcessingMode mode, const std::string& modelName) {
  switch (mode) {
    case ProcessingMode::whisper:
      return "Local transcription";
    case ProcessingMode::recordOnly:
      return "Manual processing";
    case ProcessingMode::gemini:
    case ProcessingMode::hybrid:
      break;
  }
  return modelName;
}

std::string RecorderStatusModel::providerLogo(AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      return "ProviderCodex";
    case AIProvider::claude:
      return "ProviderClaude";
    case AIProvider::antigravity:
      return "ProviderAntigravity";
    case AIProvider::openai:
      return "ProviderOpenAI";
    case AIProvider::gemini:
      break;
  }
  return "ProviderGemini";
}

std::string RecorderStatusModel::dataFolderHelp(const std::string& dataDirectoryPath) {
  return dataDirectoryPath + "/YYYY/MM/DD/HH-mm-ss/";
}

std::string RecorderStatusModel::discardQuestion(const std::string& title) {
  return "Discard \u201C" + title + "\u201D? Processing stops and it goes to the Trash.";
}

RecorderStatusModel::Reveal RecorderStatusModel::revealTarget(
    const ProcessingResult& result, const std::function<bool(const std::filesystem::path&)>& exists) {
  Reveal reveal = errorFolder(result);
  if (exists(result.audioURL)) {
    reveal.file = result.audioURL;
  } else if (result.summaryURL && exists(*result.summaryURL)) {
    reveal.file = *result.summaryURL;
  }
  return reveal;
}

RecorderStatusModel::Reveal RecorderStatusModel::errorFolder(const ProcessingResult& result) {
  Reveal reveal;
  reveal.folder = result.audioURL.parent_path();
  return reveal;
}

// --- the record card -----------------------------------------------------------------------------

QString RecorderStatusModel::statusText() const {
  return qs(RecorderStatusFeed::statusText(inputs_.recordingState, inputs_.processing.backgroundProcessingCount));
}

QString RecorderStatusModel::statusColorName() const {
  switch (RecorderStatusFeed::statusColor(inputs_.recordingState, inputs_.processing.backgroundProcessingCount)) {
    case RecorderStatusFeed::StatusColor::red:
      return QStringLiteral("red");
    case RecorderStatusFeed::StatusColor::yellow:
      return QStringLiteral("yellow");
    case RecorderStatusFeed::StatusColor::orange:
      return QStringLiteral("orange");
    case RecorderStatusFeed::StatusColor::secondary:
      break;
  }
  return QStringLiteral("secondary");
}

QString RecorderStatusModel::elapsedText() const { return qs(elapsedText(currentElapsedSeconds())); }

QString RecorderStatusModel::currentFolderName() const { return qs(currentFolderName(inputs_)); }

QString RecorderStatusModel::alarmLine() const { return qs(alarmLine(inputs_)); }

QString RecorderStatusModel::alarmSeverity() const {
  return inputs_.alarmSeverity ? qs(*inputs_.alarmSeverity) : QString();
}
QString RecorderStatusModel::alarmCode() const { return inputs_.alarmSeverity ? qs(inputs_.alarmCode) : QString(); }
QString RecorderStatusModel::alarmTitle() const { return inputs_.alarmSeverity ? qs(inputs_.alarmTitle) : QString(); }
QString RecorderStatusModel::alarmDetail() const { return inputs_.alarmSeverity ? qs(inputs_.alarmDetail) : QString(); }

QString RecorderStatusModel::warningText() const {
  return alarmLine(inputs_) == "warning" ? qs(*inputs_.currentWarning) : QString();
}

// --- the audio controls --------------------------------------------------------------------------

QString RecorderStatusModel::microphoneStatusText() const {
  return showsMutedMicrophone() ? QStringLiteral("Microphone muted") : QStringLiteral("Microphone");
}

QString RecorderStatusModel::microphoneStatusSymbol() const {
  return showsMutedMicrophone() ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill");
}

QString RecorderStatusModel::microphoneSelectionText() const { return qs(microphoneSelectionText(inputs_)); }

QString RecorderStatusModel::microphoneHelp() const { return qs(microphoneHelp(inputs_)); }

QVariantList RecorderStatusModel::microphoneChoices() const {
  // The column keeps showing a disconnected choice as the chosen one.
  return RecorderChoices::microphoneEntries(RecorderChoices::microphoneChoices(
      inputs_.devices, inputs_.selectionID, inputs_.defaultDeviceName, inputs_.isSelectedDeviceMissing));
}

QString RecorderStatusModel::microphoneWarning() const { return qs(microphoneWarning(inputs_)); }

QString RecorderStatusModel::muteTitle() const {
  return showsMutedMicrophone() ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}

QString RecorderStatusModel::muteSymbol() const {
  return showsMutedMicrophone() ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill");
}

QString RecorderStatusModel::muteHelp() const {
  if (!inputs_.isRecording) return QStringLiteral("Start a recording to mute the microphone.");
  return muteTitle() + QStringLiteral(" the microphone in Murmelvane. System audio is unaffected.");
}

QString RecorderStatusModel::muteAccessibleName() const {
  return showsMutedMicrophone() ? QStringLiteral("Unmute microphone") : QStringLiteral("Mute microphone");
}

QString RecorderStatusModel::muteAccessibleValue() const {
  return showsMutedMicrophone() ? QStringLiteral("Muted") : QStringLiteral("Not muted");
}

QString RecorderStatusModel::pauseTitle() const {
  return inputs_.isPaused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

QString RecorderStatusModel::pauseSymbol() const {
  return inputs_.isPaused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString RecorderStatusModel::pauseHelp() const {
  if (!inputs_.isRecording) return QStringLiteral("Start a recording to pause it.");
  return pauseTitle() + QStringLiteral(" the entire recording.");
}

QString RecorderStatusModel::pauseAccessibleName() const {
  return inputs_.isPaused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording");
}

// --- the next recording --------------------------------------------------------------------------

RecorderStatusFeed::ModelNameInputs RecorderStatusModel::modelNameInputs() const {
  RecorderStatusFeed::ModelNameInputs names;
  names.codexModel = inputs_.codexModel;
  names.claudeModel = inputs_.claudeModel;
  names.antigravityModel = inputs_.antigravityModel;
  if (aiSettings_) {
    names.codexDefaultModelSummary = aiSettings_->codexDefaultModelSummary();
    names.antigravityModels = aiSettings_->antigravityModels();
    names.openaiModel = aiSettings_->activeOpenAIModel();
    names.activeModelId = aiSettings_->activeModel();
  }
  return names;
}

QString RecorderStatusModel::sidebarModelName() const {
  return qs(RecorderStatusFeed::sidebarModelName(inputs_.provider, modelNameInputs()));
}

QString RecorderStatusModel::modeTitle() const { return qs(modeTitle(inputs_.processingMode)); }

QString RecorderStatusModel::modeSubtitle() const {
  return qs(modeSubtitle(inputs_.processingMode, sidebarModelName().toStdString()));
}

QString RecorderStatusModel::providerLogo() const { return qs(providerLogo(inputs_.provider)); }

bool RecorderStatusModel::showsLanguageCard() const {
  return inputs_.processingMode == ProcessingMode::whisper || inputs_.processingMode == ProcessingMode::hybrid;
}

QVariantList RecorderStatusModel::languageChoices() const {
  return RecorderChoices::languageEntries(inputs_.whisperLanguage);
}

QString RecorderStatusModel::folderSubtitle() const {
  return isRunning() ? QStringLiteral("This recording") : QStringLiteral("Next recording");
}

QString RecorderStatusModel::folderMenuHelp() const {
  return isRunning() ? QStringLiteral("Change where this recording will be saved")
                     : QStringLiteral("Choose where the next recording will be saved");
}

// --- processing ----------------------------------------------------------------------------------

QString RecorderStatusModel::processingHeader() const {
  const int count = inputs_.processing.backgroundProcessingCount;
  if (count < 2) return {};
  return QStringLiteral("Processing %1 recordings").arg(count);
}

QString RecorderStatusModel::processingDetailText() const {
  return qs(RecorderStatusFeed::processingDetailText(inputs_.processing));
}

QStringList RecorderStatusModel::processingTimingLines() const {
  QStringList lines;
  for (const auto& line : RecorderStatusFeed::processingTimingLines(inputs_.processing, processingNow_))
    lines.push_back(qs(line));
  return lines;
}

bool RecorderStatusModel::isConfirmingDiscard() const {
  // Compared with the latest activity each time: the question belongs to one recording and shows
  // again if that recording becomes the latest again.
  return inputs_.processing.latest && confirmingDiscardActivityID_ &&
         *confirmingDiscardActivityID_ == inputs_.processing.latest->id;
}

QString RecorderStatusModel::discardQuestion() const {
  if (!inputs_.processing.latest) return {};
  return qs(discardQuestion(inputs_.processing.latest->title));
}

// --- the last result -----------------------------------------------------------------------------

QString RecorderStatusModel::lastResultTitle() const {
  if (!hasLastResult()) return {};
  return lastResultIsError() ? QStringLiteral("Last error") : QStringLiteral("Last recording");
}

QString RecorderStatusModel::lastResultSymbol() const {
  if (!hasLastResult()) return {};
  return lastResultIsError() ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
}

QString RecorderStatusModel::lastResultError() const {
  return lastResultIsError() ? qs(*inputs_.lastResult->error) : QString();
}

QString RecorderStatusModel::lastResultWarning() const {
  return inputs_.lastResult && inputs_.lastResult->warning ? qs(*inputs_.lastResult->warning) : QString();
}

// --- the footer ----------------------------------------------------------------------------------

QString RecorderStatusModel::dataFolderHelp() const { return qs(dataFolderHelp(dataDirectoryPath_)); }

QString RecorderStatusModel::versionText() const { return qs("Murmelvane v" + Bundle::appVersion()); }

// --- actions -------------------------------------------------------------------------------------

void RecorderStatusModel::appear() { forward("refreshDevices"); }

void RecorderStatusModel::toggleRecording() {
  switch (RecorderStatusFeed::recordAction(inputs_.recordingState)) {
    case RecorderStatusFeed::RecordAction::stop:
      forward("stop");
      break;
    case RecorderStatusFeed::RecordAction::start:
      forward("start");
      break;
  }
}

void RecorderStatusModel::togglePause() { forward("pause"); }

void RecorderStatusModel::toggleMute() {
  // The opposite of the recorder's own state, whatever the controls show outside a recording.
  forward("mute", inputs_.isMicrophoneMuted ? "0" : "1");
}

void RecorderStatusModel::selectMicrophone(const QString& value) { forward("microphone", value.toStdString()); }

void RecorderStatusModel::selectLanguage(const QString& value) { forward("language", value.toStdString()); }

void RecorderStatusModel::selectFolder(const QString& slug) {
  // The one slug rule of both programs, the same in every locale; the main folder stays "".
  forward("folder", RecordingCategory::normalizedSlug(slug.toStdString()));
}

void RecorderStatusModel::openDataFolder() {
  if (dataDirectoryPath_.empty()) return;
  forward("open", dataDirectoryPath_);
}

void RecorderStatusModel::showAlarmDetails() { forward("alarmDetails"); }

void RecorderStatusModel::askDiscard() {
  if (!inputs_.processing.latest) return;
  confirmingDiscardActivityID_ = inputs_.processing.latest->id;
  changes_.publish();
}

void RecorderStatusModel::keepProcessing() {
  if (!confirmingDiscardActivityID_) return;
  confirmingDiscardActivityID_.reset();
  changes_.publish();
}

void RecorderStatusModel::confirmDiscard() {
  if (!isConfirmingDiscard()) return;
  const std::string id = *confirmingDiscardActivityID_;
  // The question closes before the discard has finished.
  confirmingDiscardActivityID_.reset();
  changes_.publish();
  forward("discard", id);
}

void RecorderStatusModel::openRecap() {
  if (!hasRecap()) return;
  forward("open", inputs_.lastResult->summaryURL->string());
}

void RecorderStatusModel::showInFiles() {
  if (!inputs_.lastResult) return;
  const ProcessingResult result = *inputs_.lastResult;
  if (result.error) {
    forward("openFolder", errorFolder(result).folder.string());
    return;
  }
  // Which file still exists is a question for the disk, asked off the main thread.
  auto exists = sources_.fileExists ? sources_.fileExists : [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
  };
  sources_.tasks.run<Reveal>(
      lifeline_.ref(), [result, exists](std::stop_token) { return revealTarget(result, exists); },
      [this](Reveal reveal) {
        if (reveal.file) {
          forward("reveal", reveal.file->string());
        } else {
          forward("openFolder", reveal.folder.string());
        }
      });
}

void RecorderStatusModel::forward(const std::string& action, const std::string& argument) {
  AppCoordinator* coordinator = sources_.coordinator;
  if (action == "start") {
    if (coordinator) coordinator->recording().requestStartRecording(std::nullopt);
  } else if (action == "stop") {
    if (coordinator) coordinator->recording().stopRecording();
  } else if (action == "pause") {
    if (coordinator) coordinator->recording().togglePause();
  } else if (action == "discard") {
    if (!coordinator) return;
    std::string title = argument;
    if (inputs_.processing.latest && inputs_.processing.latest->id == argument) title = inputs_.processing.latest->title;
    coordinator->discardProcessingActivity(argument, [title](std::optional<SessionDiscarding::Outcome> outcome) {
      // Nothing is shown: the list keeps showing what the coordinator publishes.
      if (outcome && outcome->error) std::printf("\u26A0\uFE0F Could not discard %s: %s\n", title.c_str(), outcome->error->c_str());
    });
  } else if (action == "refreshDevices") {
    if (sources_.choices) sources_.choices->refreshDevices();
  } else if (action == "microphone") {
    if (sources_.choices) sources_.choices->selectMicrophone(qs(argument));
  } else if (action == "mute") {
    if (sources_.recorder) sources_.recorder->setMicrophoneMuted(argument == "1");
  } else if (action == "language") {
    if (sources_.choices) sources_.choices->selectLanguage(qs(argument));
    refresh();
  } else if (action == "folder") {
    if (sources_.choices) sources_.choices->selectFolder(qs(argument));
  } else if (action == "alarmDetails") {
    if (sources_.alarms) sources_.alarms->showDetails();
  } else if (action == "open" || action == "openFolder") {
    FileManagerReveal::open(argument);
  } else if (action == "reveal") {
    FileManagerReveal::show(argument);
  }
}

}  // namespace murmelvane::app
