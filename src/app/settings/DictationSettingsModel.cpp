// The Dictation page's model: its texts, the preferences it edits, the capture and its buttons.
#include "app/settings/DictationSettingsModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/dictation/DictationManager.h"
#include "app/dictation/DictationPaster.h"
#include "app/dictation/HotkeyManager.h"
#include "app/permissions/PermissionsManager.h"
#include "app/state/PreferencesModel.h"
#include "app/state/UiContext.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

using Kind = DictationState::Kind;
using Shortcut = KeyboardShortcutConfiguration;

const platform::Log& dictationPageLog() {
  static const platform::Log log("settings", "Dictation");
  return log;
}

std::string modelName(const std::string& id) { return WhisperModelVariant::displayNameFor(id); }

QString dictationText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// MARK: The texts

bool DictationPageFacts::followsRecordingModel() const { return platform::Text::trim(dictationModelSetting).empty(); }

bool DictationPageFacts::canLoadWhisperNow() const {
  return isDownloaded(resolved) && !dictationModelLoaded && !loadingModelId.has_value();
}

std::string DictationPageTexts::statusDetail(const DictationPageFacts& facts) {
  switch (facts.state) {
    case Kind::recording:
      return DictationShortcutModes::stopHint(facts.mode, facts.shortcutText);
    case Kind::idle:
      if (facts.isLoadingResolved())
        return "Loading Whisper in the background. Dictation will paste faster after it finishes.";
      if (facts.isDownloaded(facts.resolved) && !facts.dictationModelLoaded)
        return "Whisper is downloaded but not loaded yet. First paste can wait on model loading; Load Whisper "
               "warms it up now.";
      return DictationShortcutModes::usageText(facts.mode, facts.shortcutText);
    case Kind::loadingModel:
    case Kind::transcribing:
    case Kind::pasting:
    case Kind::error:
      return facts.engineDetail;
  }
  return facts.engineDetail;
}

std::string DictationPageTexts::whisperRequirementDetail(const DictationPageFacts& facts) {
  if (facts.isLoadingResolved()) return "Loading " + modelName(facts.resolved) + " for faster dictation";
  if (facts.dictationModelLoaded) return "Loaded: " + modelName(facts.loadedModelId.value_or(facts.preferred));
  if (facts.isDownloaded(facts.resolved)) return modelName(facts.resolved) + " downloaded, not loaded yet";
  return "Download a Whisper model first";
}

std::string DictationPageTexts::dictationModelSubtitle(const DictationPageFacts& facts) {
  if (facts.followsRecordingModel()) return "Currently follows Recording: " + modelName(facts.recordingModel) + ".";
  if (facts.isDownloaded(facts.preferred))
    return "Dictation uses " + modelName(facts.preferred) + " even if Recording uses another model.";
  if (facts.isDownloaded(facts.resolved) && facts.resolved != facts.preferred)
    return modelName(facts.preferred) + " is not downloaded yet. Dictation can fall back to " + modelName(facts.resolved) + ".";
  return modelName(facts.preferred) + " is selected for dictation but not downloaded yet.";
}

std::string DictationPageTexts::missingModelWarning(const DictationPageFacts& facts) {
  if (facts.isDownloaded(facts.resolved) && facts.resolved != facts.preferred)
    return modelName(facts.preferred) + " is not downloaded. Dictation will use " + modelName(facts.resolved) +
           " until you download it.";
  return modelName(facts.preferred) + " is not downloaded. Download it in Recording before using dictation with this model.";
}

std::string DictationPageTexts::stateSymbol(Kind state) {
  switch (state) {
    case Kind::idle:
      return "mic";
    case Kind::recording:
      return "mic.fill";
    case Kind::loadingModel:
      return "square.stack.3d.up";
    case Kind::transcribing:
      return "waveform.badge.magnifyingglass";
    case Kind::pasting:
      return "text.cursor";
    case Kind::error:
      return "exclamationmark.triangle.fill";
  }
  return "mic";
}

std::string DictationPageTexts::stateColor(Kind state) {
  switch (state) {
    case Kind::idle:
      return "accent";
    case Kind::recording:
    case Kind::error:
      return "red";
    default:
      return "orange";
  }
}

bool DictationPageTexts::primaryButtonCancels(Kind state) {
  return state == Kind::loadingModel || state == Kind::transcribing || state == Kind::pasting;
}

std::string DictationPageTexts::primaryButtonTitle(Kind state) {
  if (primaryButtonCancels(state)) return "Cancel";
  return state == Kind::recording ? "Stop and Paste" : "Start Dictation";
}

// MARK: Making

DictationSettingsModel::DictationSettingsModel(UiContext* context, QObject* parent)
    : DictationSettingsModel(
          [context] {
            Dependencies dependencies;
            dependencies.preferences = &context->preferences();
            dependencies.preferencesModel = context->preferencesModel();
            dependencies.dictation = context->dictation();
            dependencies.whisper = context->whisper();
            dependencies.permissions = context->permissions();
            dependencies.hotkeys = &context->hotkeys();
            dependencies.openRecordingSettings = [context] { context->openSettings("recording"); };
            return dependencies;
          }(),
          parent) {}

DictationSettingsModel::DictationSettingsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      preferences_(*dependencies_.preferences),
      capture_(dependencies_.hotkeys, dependencies_.bell) {
  connect(&capture_, &ShortcutCaptureModel::captured, this, &DictationSettingsModel::handleCapturedShortcut);
  connect(&capture_, &ShortcutCaptureModel::cancelled, this, &DictationSettingsModel::cancelCapture);
  const auto publish = [this] { changes_.publish(); };
  connect(&capture_, &ShortcutCaptureModel::capturingChanged, this, publish);
  DictationManager* dictation = dependencies_.dictation;
  connect(dictation, &DictationManager::stateChanged, this, publish);
  connect(dictation, &DictationManager::lastTextChanged, this, publish);
  connect(dictation, &DictationManager::audioMeterChanged, this,
          [this] { changes_.announce(&DictationSettingsModel::levelChanged); });
  WhisperServiceModel* whisper = dependencies_.whisper;
  connect(whisper, &WhisperServiceModel::downloadedModelsChanged, this, publish);
  connect(whisper, &WhisperServiceModel::loadedModelIdChanged, this, publish);
  connect(whisper, &WhisperServiceModel::loadingModelIdChanged, this, publish);
  if (dependencies_.permissions)
    connect(dependencies_.permissions, &PermissionsManager::microphoneStatusChanged, this, publish);
  if (dependencies_.preferencesModel)
    connect(dependencies_.preferencesModel, &PreferencesModel::preferenceChanged, this,
            &DictationSettingsModel::preferenceChanged);
  changes_.settle();
}

DictationSettingsModel::~DictationSettingsModel() = default;

template <typename T>
void DictationSettingsModel::store(const char* key, const T& value) {
  try {
    preferences_.set(key, value);
  } catch (const std::exception& error) {
    dictationPageLog().error(std::string("Could not store ") + key + ": " + error.what());
  }
  changes_.publish();
}

// MARK: Reading

KeyboardShortcutConfiguration DictationSettingsModel::currentShortcut() const { return Shortcut::stored(preferences_); }

DictationPageFacts DictationSettingsModel::facts() const {
  const DictationManager& dictation = *dependencies_.dictation;
  const WhisperServiceModel& whisper = *dependencies_.whisper;
  DictationPageFacts facts;
  facts.state = dictation.state().kind;
  facts.engineDetail = dictation.statusDetail();
  facts.preferred = dictation.preferredModelId();
  facts.resolved = whisper.resolvedModelId(facts.preferred);
  facts.downloaded = whisper.downloadedModels();
  facts.loadingModelId = whisper.loadingModelId();
  facts.loadedModelId = whisper.loadedModelId();
  facts.dictationModelLoaded = dictation.isDictationModelLoaded();
  facts.dictationModelSetting = preferences_.stringValue(DictationManager::modelKey).value_or("");
  facts.recordingModel =
      preferences_.stringValue(DictationManager::recordingModelKey).value_or(DictationManager::defaultModelId);
  facts.mode = DictationShortcutModes::current(preferences_);
  facts.shortcutText = currentShortcut().displayText();
  return facts;
}

QString DictationSettingsModel::state() const { return dictationText(dependencies_.dictation->state().name()); }
QString DictationSettingsModel::statusTitle() const { return dictationText(dependencies_.dictation->statusTitle()); }
QString DictationSettingsModel::statusDetail() const { return dictationText(DictationPageTexts::statusDetail(facts())); }
QString DictationSettingsModel::stateSymbol() const {
  return dictationText(DictationPageTexts::stateSymbol(dependencies_.dictation->state().kind));
}
QString DictationSettingsModel::stateColor() const {
  return dictationText(DictationPageTexts::stateColor(dependencies_.dictation->state().kind));
}
QString DictationSettingsModel::primaryButtonTitle() const {
  return dictationText(DictationPageTexts::primaryButtonTitle(dependencies_.dictation->state().kind));
}
bool DictationSettingsModel::showsLevel() const { return dependencies_.dictation->state().is(Kind::recording); }
double DictationSettingsModel::displayLevel() const { return dependencies_.dictation->displayLevel(); }
QString DictationSettingsModel::lastText() const { return dictationText(dependencies_.dictation->lastText().value_or("")); }

QString DictationSettingsModel::dictationModel() const {
  return dictationText(preferences_.stringValue(DictationManager::modelKey).value_or(""));
}

QVariantList DictationSettingsModel::modelChoices() const {
  const DictationPageFacts now = facts();
  QVariantList choices;
  choices.append(QVariantMap{{"title", dictationText("Use Recording model (" + modelName(now.recordingModel) + ")")},
                             {"value", QString()},
                             {"divider", false}});
  choices.append(QVariantMap{{"title", QString()}, {"value", QString()}, {"divider", true}});
  for (const auto& variant : WhisperModelVariant::catalogue()) {
    const std::string state = now.isDownloaded(variant.id) ? "downloaded" : "not downloaded";
    choices.append(
        QVariantMap{{"title", dictationText(variant.displayName + " - " + state)}, {"value", dictationText(variant.id)}, {"divider", false}});
  }
  return choices;
}

int DictationSettingsModel::modelChoiceIndex() const {
  const std::string stored = platform::Text::trim(dictationModel().toStdString());
  if (stored.empty()) return 0;
  const auto& catalogue = WhisperModelVariant::catalogue();
  for (std::size_t index = 0; index < catalogue.size(); ++index) {
    if (catalogue[index].id == stored) return static_cast<int>(index) + 2;
  }
  return -1;
}

QString DictationSettingsModel::dictationModelSubtitle() const {
  return dictationText(DictationPageTexts::dictationModelSubtitle(facts()));
}

bool DictationSettingsModel::showsMissingModelWarning() const {
  const DictationPageFacts now = facts();
  return !now.isDownloaded(now.preferred);
}

QString DictationSettingsModel::missingModelWarning() const {
  return dictationText(DictationPageTexts::missingModelWarning(facts()));
}

bool DictationSettingsModel::dictationEnabled() const { return HotkeyManager::isDictationEnabled(preferences_); }

QString DictationSettingsModel::shortcutText() const { return dictationText(currentShortcut().displayText()); }

bool DictationSettingsModel::isDefaultShortcut() const { return currentShortcut() == Shortcut::defaultShortcut(); }

QString DictationSettingsModel::shortcutMode() const {
  return dictationText(DictationShortcutModes::rawValue(DictationShortcutModes::current(preferences_)));
}

int DictationSettingsModel::shortcutModeIndex() const {
  const auto mode = DictationShortcutModes::current(preferences_);
  const auto& all = DictationShortcutModes::all;
  return static_cast<int>(std::find(all.begin(), all.end(), mode) - all.begin());
}

QString DictationSettingsModel::usageText() const {
  return dictationText(DictationShortcutModes::usageText(DictationShortcutModes::current(preferences_),
                                              currentShortcut().displayText()));
}

QString DictationSettingsModel::captureLine() const {
  if (!isCapturingShortcut()) return {};
  return shortcutError_ ? dictationText(*shortcutError_) : QString::fromLatin1(captureHint);
}

QString DictationSettingsModel::microphoneDetail() const {
  const auto status = dependencies_.permissions ? dependencies_.permissions->microphone() : PermissionStatus::notDetermined;
  switch (status) {
    case PermissionStatus::granted:
      return "Granted";
    case PermissionStatus::denied:
      return "Denied";
    case PermissionStatus::notDetermined:
      return "Not Set";
    case PermissionStatus::restricted:
      return "Restricted";
  }
  return "Not Set";
}

QString DictationSettingsModel::microphoneColor() const {
  const auto status = dependencies_.permissions ? dependencies_.permissions->microphone() : PermissionStatus::notDetermined;
  if (status == PermissionStatus::granted) return "green";
  return status == PermissionStatus::notDetermined ? "orange" : "red";
}

bool DictationSettingsModel::showsMicrophoneOpen() const { return microphoneColor() != "green"; }

// Automatic paste is what the row stands for here: keys can be sent for the user on an X display.
QString DictationSettingsModel::pasteDetail() const {
  const std::string& missing = dependencies_.dictation->unavailableFeatures();
  return missing.empty() ? QStringLiteral("Auto-paste ready") : dictationText(missing);
}

QString DictationSettingsModel::pasteColor() const {
  return dependencies_.dictation->unavailableFeatures().empty() ? "green" : "red";
}

QString DictationSettingsModel::whisperDetail() const {
  return dictationText(DictationPageTexts::whisperRequirementDetail(facts()));
}

QString DictationSettingsModel::whisperColor() const {
  const DictationPageFacts now = facts();
  return now.isDownloaded(now.resolved) ? "green" : "red";
}

QString DictationSettingsModel::whisperButton() const {
  const DictationPageFacts now = facts();
  if (now.canLoadWhisperNow()) return "Load now";
  return now.isDownloaded(now.resolved) ? QString() : QStringLiteral("Open Recording");
}

bool DictationSettingsModel::pressReturnAfterPaste() const {
  return preferences_.boolValue(DictationManager::pressReturnKey).value_or(false);
}
void DictationSettingsModel::setPressReturnAfterPaste(bool value) { store(DictationManager::pressReturnKey, value); }
bool DictationSettingsModel::restoreClipboard() const {
  return preferences_.boolValue(DictationManager::restoreClipboardKey).value_or(true);
}
void DictationSettingsModel::setRestoreClipboard(bool value) { store(DictationManager::restoreClipboardKey, value); }
bool DictationSettingsModel::stopAfterSilence() const {
  return preferences_.boolValue(DictationManager::stopAfterSilenceKey).value_or(true);
}
void DictationSettingsModel::setStopAfterSilence(bool value) { store(DictationManager::stopAfterSilenceKey, value); }
bool DictationSettingsModel::keepAudio() const {
  return preferences_.boolValue(DictationManager::keepAudioKey).value_or(false);
}
void DictationSettingsModel::setKeepAudio(bool value) { store(DictationManager::keepAudioKey, value); }

// A hand-edited value that is no number of seconds shows as what the paster makes of it.
double DictationSettingsModel::restoreDelay() const {
  const auto stored = preferences_.doubleValue(DictationManager::restoreDelayKey).value_or(0.6);
  return static_cast<double>(DictationPaster::restoreDelay(stored).count()) / 1000.0;
}

void DictationSettingsModel::setRestoreDelay(double seconds) {
  if (!std::isfinite(seconds)) return;
  store(DictationManager::restoreDelayKey, std::clamp(seconds, restoreDelayMinimum, restoreDelayMaximum));
}

QString DictationSettingsModel::restoreDelayText() const { return QString::number(restoreDelay(), 'f', 2) + "s"; }

double DictationSettingsModel::silenceTimeout() const {
  return DictationManager::silenceTimeoutSeconds(preferences_.doubleValue(DictationManager::silenceTimeoutKey).value_or(4.0));
}

void DictationSettingsModel::setSilenceTimeout(double seconds) {
  if (!std::isfinite(seconds)) return;
  store(DictationManager::silenceTimeoutKey, std::clamp(seconds, silenceTimeoutMinimum, silenceTimeoutMaximum));
}

QString DictationSettingsModel::silenceTimeoutText() const { return QString::number(silenceTimeout(), 'f', 1) + "s"; }

// MARK: Changing

void DictationSettingsModel::setDictationModel(const QString& id) {
  if (id == dictationModel()) return;
  store(DictationManager::modelKey, id.toStdString());
  if (shown_) refreshAndPreload();
}

void DictationSettingsModel::setDictationEnabled(bool enabled) {
  if (enabled == dictationEnabled()) return;
  store(DictationManager::enabledKey, enabled);
  // A press of the shortcut under way must not finish into a dictation that was just switched off.
  if (!HotkeyManager::isDictationEnabled(preferences_) && dependencies_.hotkeys)
    dependencies_.hotkeys->clearDictationPress();
}

void DictationSettingsModel::setShortcutMode(const QString& raw) {
  if (!DictationShortcutModes::fromRawValue(raw.toStdString())) return;
  store(DictationManager::shortcutModeKey, raw.toStdString());
}

void DictationSettingsModel::refreshAndPreload() {
  DictationManager* dictation = dependencies_.dictation;
  dependencies_.whisper->refreshDownloadedModels(true);
  dictation->preloadModel();
}

void DictationSettingsModel::preferenceChanged(const QString& key) {
  if (!key.startsWith(QLatin1String("dictation_")) && key != QLatin1String(DictationManager::recordingModelKey))
    return;
  changes_.publish();
  if (key != QLatin1String(DictationManager::recordingModelKey) || !shown_) return;
  const std::string recording =
      preferences_.stringValue(DictationManager::recordingModelKey).value_or(DictationManager::defaultModelId);
  if (recording == recordingModelSeen_) return;
  recordingModelSeen_ = recording;
  // A separate dictation model does not care which model Recording uses.
  if (facts().followsRecordingModel()) refreshAndPreload();
}

void DictationSettingsModel::pageShown() {
  try {
    Shortcut::migrateLegacyShortcutIfNeeded(preferences_);
  } catch (const std::exception& error) {
    dictationPageLog().error(std::string("Could not migrate the dictation shortcut: ") + error.what());
  }
  // Below the slider's lowest value the slider could not show it.
  const auto timeout = preferences_.doubleValue(DictationManager::silenceTimeoutKey);
  if (timeout && *timeout < silenceTimeoutMinimum) store(DictationManager::silenceTimeoutKey, silenceTimeoutMinimum);
  recordingModelSeen_ =
      preferences_.stringValue(DictationManager::recordingModelKey).value_or(DictationManager::defaultModelId);
  shown_ = true;
  refreshAndPreload();
  changes_.publish();
}

void DictationSettingsModel::primaryAction() {
  DictationManager& dictation = *dependencies_.dictation;
  if (DictationPageTexts::primaryButtonCancels(dictation.state().kind)) {
    dictation.cancel();
  } else {
    dictation.handleHotkeyPressed();
  }
}

void DictationSettingsModel::loadWhisper() { dependencies_.dictation->preloadModel(); }
void DictationSettingsModel::pasteAgain() { dependencies_.dictation->pasteLastText(); }

void DictationSettingsModel::openRecording() {
  if (dependencies_.openRecordingSettings) dependencies_.openRecordingSettings();
}

void DictationSettingsModel::openMicrophoneSettings() {
  if (dependencies_.permissions) dependencies_.permissions->openMicrophoneSettings();
}

void DictationSettingsModel::changeShortcut() {
  if (!dictationEnabled()) return;
  shortcutError_.reset();
  capture_.setCapturing(true);
  changes_.publish();
}

void DictationSettingsModel::endCapture() {
  shortcutError_.reset();
  capture_.setCapturing(false);
  changes_.publish();
}

void DictationSettingsModel::cancelCapture() { endCapture(); }

void DictationSettingsModel::handleCapturedShortcut(const KeyboardShortcutConfiguration& shortcut) {
  if (const auto error = shortcut.validationError()) {
    // Refused: the message takes the hint's place and the person can try another combination.
    shortcutError_ = *error;
    changes_.publish();
    return;
  }
  try {
    applyShortcut(shortcut);
  } catch (const std::exception& error) {
    shortcutError_ = std::string("The shortcut could not be stored: ") + error.what();
    changes_.publish();
    return;
  }
  endCapture();
}

void DictationSettingsModel::applyShortcut(const KeyboardShortcutConfiguration& shortcut) {
  shortcut.save(preferences_);
  changes_.publish();
}

void DictationSettingsModel::resetShortcut() {
  try {
    applyShortcut(Shortcut::defaultShortcut());
  } catch (const std::exception& error) {
    dictationPageLog().error(std::string("Could not reset the dictation shortcut: ") + error.what());
  }
  endCapture();
}

}  // namespace murmelvane::app
