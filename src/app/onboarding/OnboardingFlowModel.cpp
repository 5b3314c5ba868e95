// The welcome flow: its steps, its pages' values and their actions.
#include "app/onboarding/OnboardingFlowModel.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GeminiKeyModel.h"
#include "app/onboarding/FirstRun.h"
#include "app/onboarding/RecapProviderCheck.h"
#include "app/permissions/PermissionsManager.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/state/UiContext.h"
#include "app/transcription/RecommendedWhisperModel.h"
#include "app/transcription/WhisperServiceModel.h"
#include "platform/Error.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

QString flowText(const std::string& text) { return QString::fromStdString(text); }

// The end of a sentence on Audio Recap's key: what holds until the stored key can be used.
std::string untilUsable(GeminiKeyStanding standing) {
  switch (standing) {
    case GeminiKeyStanding::passed:
      return ".";
    case GeminiKeyStanding::refused:
      return "; Gemini refused the stored one, so until a working key replaces it, recordings are kept as audio "
             "only.";
    case GeminiKeyStanding::unchecked:
      return "; the stored one has not passed its check yet, so until it does, recordings are kept as audio only.";
    case GeminiKeyStanding::missing:
      break;
  }
  return "; without one, recordings are kept as audio only.";
}

}  // namespace

// MARK: Steps

const char* OnboardingSteps::name(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::welcome:
      return "welcome";
    case OnboardingStep::permissions:
      return "permissions";
    case OnboardingStep::transcription:
      return "transcription";
    case OnboardingStep::recaps:
      return "recaps";
    case OnboardingStep::improve:
      return "improve";
    case OnboardingStep::ready:
      return "ready";
  }
  return "welcome";
}

std::optional<OnboardingStep> OnboardingSteps::fromRawValue(int raw) {
  if (raw < 0 || raw >= count) return std::nullopt;
  return static_cast<OnboardingStep>(raw);
}

std::optional<OnboardingStep> OnboardingSteps::previous(OnboardingStep step) {
  return fromRawValue(static_cast<int>(step) - 1);
}

// MARK: Making

OnboardingFlowModel::Dependencies OnboardingFlowModel::dependencies(UiContext& context) {
  Dependencies dependencies;
  dependencies.permissions = context.permissions();
  dependencies.whisper = context.whisper();
  dependencies.preferences = context.preferencesModel();
  dependencies.recorderChoices = context.recorderChoices();
  if (AppCoordinator* coordinator = context.coordinator()) dependencies.geminiKey = &coordinator->geminiKey();
  dependencies.storedPreferences = &context.preferences();
  dependencies.controller = AIModelSettingsModel::controllerEnvironment(context);
  dependencies.findAgents = [] { return FirstRun::findAgents(); };
  dependencies.tasks = context.tasks();
  return dependencies;
}

OnboardingFlowModel::OnboardingFlowModel(UiContext* context, QObject* parent)
    : OnboardingFlowModel(dependencies(*context), parent) {}

OnboardingFlowModel::OnboardingFlowModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  if (!dependencies_.permissions || !dependencies_.whisper || !dependencies_.preferences ||
      !dependencies_.storedPreferences)
    throw std::invalid_argument("OnboardingFlowModel needs the permissions, the Whisper service and the preferences");
  if (dependencies_.findAgents && !dependencies_.tasks)
    throw std::invalid_argument("OnboardingFlowModel needs a task scope for the agent search");
  controller_ = std::make_unique<AISettingsController>(dependencies_.controller);
  controller_->loadSettings();

  PermissionsManager* permissions = dependencies_.permissions;
  for (auto changed : {&PermissionsManager::microphoneStatusChanged, &PermissionsManager::systemAudioStatusChanged,
                       &PermissionsManager::notificationStatusChanged})
    connect(permissions, changed, this, &OnboardingFlowModel::publishPermissions);
  publishPermissions();

  WhisperServiceModel* whisper = dependencies_.whisper;
  for (auto changed : {&WhisperServiceModel::downloadProgressChanged, &WhisperServiceModel::isDownloadingChanged,
                       &WhisperServiceModel::downloadingModelIdChanged, &WhisperServiceModel::downloadedModelsChanged,
                       &WhisperServiceModel::recommendedModelIdChanged})
    connect(whisper, changed, this, &OnboardingFlowModel::whisperChanged);

  AISettingsController* controller = controller_.get();
  for (auto changed : {&AISettingsController::codexVerificationChanged,
                       &AISettingsController::claudeVerificationChanged,
                       &AISettingsController::antigravityVerificationChanged,
                       &AISettingsController::isVerifyingCodexChanged, &AISettingsController::isVerifyingClaudeChanged,
                       &AISettingsController::isVerifyingAntigravityChanged})
    connect(controller, changed, this, &OnboardingFlowModel::providerChanged);

  connect(dependencies_.preferences, &PreferencesModel::anonymousTelemetryEnabledChanged, this,
          &OnboardingFlowModel::anonymousTelemetryEnabledChanged);
  // Every page speaks of the mode: a change reaches each page's words.
  if (dependencies_.recorderChoices) {
    connect(dependencies_.recorderChoices, &RecorderChoices::processingModeChanged, this, [this] {
      emit modeChanged();
      emit whisperChanged();
      emit providerChanged();
    });
  }
  if (dependencies_.geminiKey) {
    // The key's standing reaches the Audio Recap pages and the recaps page of a Gemini provider.
    connect(dependencies_.geminiKey, &GeminiKeyModel::standingChanged, this, [this] {
      emit modeChanged();
      emit whisperChanged();
      emit providerChanged();
    });
  }

  // The flow presents one provider for its whole life: the stored one, else the agent search's.
  const auto raw = dependencies_.storedPreferences->stringValue(AIProviders::preferenceKey);
  provider_ = raw ? AIProviders::fromRawValue(*raw) : std::nullopt;
  if (dependencies_.findAgents) {
    dependencies_.tasks.run<FirstRun::AgentsFound>(
        lifeline_.ref(), [find = dependencies_.findAgents](std::stop_token) { return find(); },
        [this](FirstRun::AgentsFound found) { setAgents(found); });
  } else if (!provider_) {
    provider_ = AIProvider::codex;
  }
}

OnboardingFlowModel::~OnboardingFlowModel() { lifeline_.end(); }

void OnboardingFlowModel::setAgents(const FirstRun::AgentsFound& agents) {
  agents_ = agents;
  const bool chosenNow = !provider_;
  if (chosenNow) provider_ = AIProviders::fromRawValue(agents.preferred()).value_or(AIProvider::codex);
  emit providerChanged();
  if (chosenNow && std::exchange(checkWhenKnown_, false))
    RecapProviderCheck::verify(*controller_, *provider_, true);
}

ProcessingMode OnboardingFlowModel::mode() const {
  return dependencies_.recorderChoices ? dependencies_.recorderChoices->processingMode()
                                       : ProcessingMode::hybrid;
}

GeminiKeyStanding OnboardingFlowModel::keyStanding() const {
  return dependencies_.geminiKey ? dependencies_.geminiKey->standing() : GeminiKeyStanding::missing;
}

bool OnboardingFlowModel::makesNoRecap() const {
  return mode() == ProcessingMode::whisper || mode() == ProcessingMode::recordOnly;
}

bool OnboardingFlowModel::sendsAudioToGemini() const {
  return mode() == ProcessingMode::gemini && dependencies_.geminiKey &&
         dependencies_.geminiKey->isAPIKeyValid();
}

QString OnboardingFlowModel::welcomeText() const {
  const std::string captures = "It captures your microphone and the meeting audio together";
  switch (mode()) {
    case ProcessingMode::gemini:
      if (!sendsAudioToGemini()) {
        const std::string sends =
            captures + ". In Audio Recap, the mode in force, it sends the recording's audio to Gemini, which "
                       "writes the recap from it";
        switch (keyStanding()) {
          case GeminiKeyStanding::refused:
            return flowText(sends +
                            ", but Gemini refused the stored API key, so recordings are kept as audio only "
                            "until a working key is pasted in Settings > AI.");
          case GeminiKeyStanding::unchecked:
            return flowText(sends +
                            ", but the stored Gemini API key has not passed its check yet, so recordings are "
                            "kept as audio only until it does; Settings > AI checks it again.");
          case GeminiKeyStanding::passed:
          case GeminiKeyStanding::missing:
            break;
        }
        return flowText(sends + ", once a Gemini API key is stored; until then recordings are kept as audio only.");
      }
      return flowText(captures +
                      ". In Audio Recap, the mode in force, it sends the recording's audio to Gemini, which "
                      "writes the recap from it; no transcript is made on this computer.");
    case ProcessingMode::whisper:
      return flowText(captures +
                      " and turns that into a transcript on this computer. In Local Transcript, the mode in "
                      "force, that is where it stops: no AI assistant gets the transcript.");
    case ProcessingMode::recordOnly:
      return flowText(captures +
                      ". In Record Only, the mode in force, it keeps only the audio on this computer: no "
                      "transcript and no recap until you switch Settings > Recording to another mode.");
    case ProcessingMode::hybrid:
      break;
  }
  return flowText(captures +
                  ", turns that into a transcript on this computer, and hands the transcript to an AI "
                  "assistant that writes the recap.");
}

QString OnboardingFlowModel::audioTitle() const {
  if (mode() != ProcessingMode::gemini) return QStringLiteral("The audio stays on your computer");
  if (sendsAudioToGemini()) return QStringLiteral("The audio goes to Gemini");
  switch (keyStanding()) {
    case GeminiKeyStanding::refused:
      return QStringLiteral("The audio goes to Gemini once a working key is stored");
    case GeminiKeyStanding::unchecked:
      return QStringLiteral("The audio goes to Gemini once the key passes its check");
    case GeminiKeyStanding::passed:
    case GeminiKeyStanding::missing:
      break;
  }
  return QStringLiteral("The audio goes to Gemini once a key is stored");
}

QString OnboardingFlowModel::audioText() const {
  switch (mode()) {
    case ProcessingMode::gemini:
      return flowText(
          "Audio Recap uploads each recording's audio to Gemini with your API key" +
          untilUsable(sendsAudioToGemini() ? GeminiKeyStanding::passed : keyStanding()) +
          " To keep the audio on this computer, switch Settings > Recording to Transcript + Recap or "
          "Local Transcript, which transcribe locally with Whisper.");
    case ProcessingMode::whisper:
      return QStringLiteral(
          "Transcription runs locally with Whisper. Nothing is uploaded, the transcript "
          "included.");
    case ProcessingMode::recordOnly:
      return QStringLiteral("Record Only uploads nothing and transcribes nothing.");
    case ProcessingMode::hybrid:
      break;
  }
  return QStringLiteral("Transcription runs locally with Whisper. Nothing is uploaded to transcribe.");
}

QString OnboardingFlowModel::subscriptionTitle() const {
  if (mode() == ProcessingMode::gemini) return QStringLiteral("Recaps from Gemini");
  return makesNoRecap() ? QStringLiteral("No recaps in this mode") : QStringLiteral("No extra subscription");
}

QString OnboardingFlowModel::subscriptionText() const {
  // Audio Recap is Gemini's, paid per use: the agents serve only once the mode is switched.
  if (mode() == ProcessingMode::gemini)
    return QStringLiteral(
        "Audio Recap runs on your Gemini API key, paid per use. In Transcript + Recap, Codex, "
        "Claude Code or Antigravity write the recap from the transcript instead, with no API "
        "key to buy.");
  // A mode without recaps sends nothing to any of them.
  if (makesNoRecap())
    return flowText(app::title(mode()) +
                    ", the mode in force, makes no recap. In Transcript + Recap, Codex, Claude Code or "
                    "Antigravity write it from the transcript, with no API key to buy.");
  // An installed agent that is not signed in is not yet one recaps go through.
  if (provider_ && RecapProviderCheck::isAgent(*provider_) && RecapProviderCheck::isSignedOut(*controller_, *provider_))
    return flowText(AIProviders::displayName(*provider_) +
                    " is installed but not signed in yet; once it is, recaps go through it, so there is no API "
                    "key to buy.");
  // Until the search answered, the words that hold either way.
  return QString::fromLatin1(agents_ && agents_->any() ? subscriptionWithAgent : subscriptionWithoutAgent);
}

QString OnboardingFlowModel::readyText() const {
  const bool tray = !dependencies_.hasTray || dependencies_.hasTray();
  return QString::fromLatin1(tray ? readyWithTray : readyWithoutTray);
}

// MARK: Navigation

void OnboardingFlowModel::setStep(OnboardingStep step, bool forward) {
  // The direction first: the change it belongs to reads it.
  isMovingForward_ = forward;
  step_ = step;
  emit stepChanged();
}

void OnboardingFlowModel::goNext() {
  if (step_ == OnboardingStep::ready) return;
  setStep(static_cast<OnboardingStep>(static_cast<int>(step_) + 1), true);
}

void OnboardingFlowModel::goBack() {
  if (const auto previous = OnboardingSteps::previous(step_)) setStep(*previous, false);
}

void OnboardingFlowModel::finish() {
  if (dependencies_.finish) dependencies_.finish();
}

void OnboardingFlowModel::defaultAction() {
  if (step_ == OnboardingStep::ready) {
    finish();
  } else {
    goNext();
  }
}

void OnboardingFlowModel::handleAppear() {
  dependencies_.permissions->refreshAll();
  if (provider_) {
    RecapProviderCheck::verify(*controller_, *provider_, true);
  } else {
    checkWhenKnown_ = true;
  }
}

void OnboardingFlowModel::openSettings(SettingsTab tab) {
  if (dependencies_.openSettings) dependencies_.openSettings(tab);
}

void OnboardingFlowModel::openSetup() { openSettings(SettingsTab::setup); }

// MARK: Permissions

void OnboardingFlowModel::publishPermissions() {
  struct RowText {
    const char* key;
    const char* title;
    const char* text;
    PermissionStatus status;
  };
  const PermissionsManager& permissions = *dependencies_.permissions;
  const RowText texts[] = {
      {"microphone", "Microphone", "Required to record anything.", permissions.microphone()},
      {"systemAudio", "System audio", "Captures the other participants.", permissions.systemAudio()},
      {"notifications", "Notifications", "Tells you when a recap is ready or a recording needs attention.",
       permissions.notifications()},
  };
  std::vector<KeyedListModel::Row> rows;
  for (const RowText& row : texts) {
    const char* trailing = row.status == PermissionStatus::granted         ? "granted"
                           : row.status == PermissionStatus::notDetermined ? "allow"
                                                                           : "openSettings";
    const QString key = QString::fromLatin1(row.key);
    rows.push_back({key,
                    {key, QString::fromLatin1(row.title), QString::fromLatin1(row.text),
                     QString::fromLatin1(permissionStatusName(row.status)), QString::fromLatin1(trailing)}});
  }
  permissionRows_.setRows(std::move(rows));
}

void OnboardingFlowModel::allow(const QString& row) {
  PermissionsManager& permissions = *dependencies_.permissions;
  if (row == "microphone") permissions.requestMicrophonePermission();
  if (row == "systemAudio") permissions.requestSystemAudioPermission();
  if (row == "notifications") permissions.requestNotificationPermission();
}

void OnboardingFlowModel::openPermissionSettings(const QString& row) {
  PermissionsManager& permissions = *dependencies_.permissions;
  if (row == "microphone") permissions.openMicrophoneSettings();
  if (row == "systemAudio") permissions.openScreenCaptureSettings();
  if (row == "notifications") permissions.openNotificationSettings();
}

// MARK: Transcription

RecommendedWhisperModel OnboardingFlowModel::recommended() const {
  return RecommendedWhisperModel::recommended(*dependencies_.whisper);
}

std::string OnboardingFlowModel::sizeText(const std::string& detail) {
  // Empty pieces do not count: a detail that is only separators has no size.
  for (const std::string& piece : platform::Text::split(detail, " - "))
    if (!piece.empty()) return platform::Text::trim(piece, platform::Text::Set::whitespace);
  return fallbackSizeText;
}

int OnboardingFlowModel::percent(double progress) {
  // The service publishes 0...1; anything else shows as the nearest end.
  if (!std::isfinite(progress) || progress < 0) return 0;
  if (progress > 1) return 100;
  return static_cast<int>(progress * 100);
}

QString OnboardingFlowModel::recommendedModelName() const { return flowText(recommended().name); }

QString OnboardingFlowModel::recommendedModelSizeText() const { return flowText(sizeText(recommended().detail)); }

bool OnboardingFlowModel::isRecommendedModelDownloaded() const {
  return dependencies_.whisper->downloadedModels().contains(recommended().id);
}

bool OnboardingFlowModel::isDownloadingRecommendedModel() const {
  const WhisperServiceModel& whisper = *dependencies_.whisper;
  return whisper.isDownloading() && whisper.downloadingModelId() == recommended().id;
}

double OnboardingFlowModel::downloadProgress() const { return dependencies_.whisper->downloadProgress(); }

QString OnboardingFlowModel::downloadStatusText() const {
  return flowText("Downloading " + recommended().name + " — " + std::to_string(percent(downloadProgress())) + "%");
}

QString OnboardingFlowModel::transcriptionTitle() const {
  return isRecommendedModelDownloaded() ? QStringLiteral("Transcription runs on this computer")
                                        : QStringLiteral("Download the transcription model");
}

QString OnboardingFlowModel::transcriptionText() const {
  const RecommendedWhisperModel model = recommended();
  const bool downloaded = isRecommendedModelDownloaded();
  const ProcessingMode inForce = mode();
  // Audio Recap and Record Only do not use the model: the page says so, and what would.
  if (inForce == ProcessingMode::gemini || inForce == ProcessingMode::recordOnly) {
    const std::string about =
        downloaded ? model.name + " is installed and runs on this computer"
                   : model.name + " runs on this computer, a one-time download of " + sizeText(model.detail);
    const std::string use =
        inForce == ProcessingMode::gemini
            ? ". Audio Recap, the mode in force, does not use it: recordings go to Gemini as audio. Switch "
              "Settings > Recording to Transcript + Recap or Local Transcript to transcribe here and keep "
              "the "
              "audio on this computer."
            : ". Record Only, the mode in force, does not use it: recordings are kept as audio. Switch "
              "Settings > "
              "Recording to Local Transcript or Transcript + Recap to transcribe them here.";
    return flowText(about + use);
  }
  if (downloaded)
    return flowText(
        model.name +
        " is installed and runs on this computer, which is what keeps your audio private — it never leaves "
        "the machine to be transcribed.");
  return flowText(model.name + " runs on this computer. It is a one-time download of " +
                  sizeText(model.detail) + ", and it is what keeps your audio private.");
}

QString OnboardingFlowModel::transcriptionNote() const {
  if (isRecommendedModelDownloaded())
    return QStringLiteral(
        "Settings > Recording is where you can pick a different model or pin the language "
        "instead of letting Whisper detect it.");
  const bool failed = whisperError_ && !isDownloadingRecommendedModel();
  const ProcessingMode inForce = mode();
  if (inForce == ProcessingMode::gemini || inForce == ProcessingMode::recordOnly)
    return flowText(
        std::string(failed ? "You can keep going without it" : "You can keep going while it downloads") +
        ": " + app::title(inForce) + " does not need it.");
  // Once the download failed nothing is downloading: the note says what a start does until a model
  // is there, which is to ask for one.
  if (failed)
    return flowText("You can keep going without it. Until a model is on this computer, a recording in " +
                    std::string(app::title(inForce)) +
                    " asks for one first; Record Only saves the meeting as audio instead.");
  return flowText("You can keep going while it downloads. A recording made before it finishes keeps its "
                  "audio, and " + std::string(app::title(inForce)) +
                  " processes it once the download is done.");
}

void OnboardingFlowModel::downloadRecommendedModel() {
  // The old error goes before the new download starts.
  if (whisperError_) {
    whisperError_.reset();
    emit whisperErrorChanged();
    emit whisperChanged();  // the note
  }
  const std::string id = recommended().id;
  dependencies_.whisper->downloadModel(
      id, lifeline_.ref().guard([this, id](std::shared_ptr<const Error> error) {
        if (!error) {
          dependencies_.preferences->setWhisperModel(flowText(id));
          return;
        }
        // The service's own words when it has them: the host, the file and where to put it by hand.
        whisperError_ =
            "Could not download the model: " + dependencies_.whisper->downloadFailure(id).value_or(error->description());
        emit whisperErrorChanged();
        emit whisperChanged();  // the note
      }));
}

// MARK: Recaps

QString OnboardingFlowModel::recapsTitle() const {
  return makesNoRecap() ? QStringLiteral("Who would write your recaps") : QStringLiteral("Who writes your recaps");
}

QString OnboardingFlowModel::selectedProvider() const {
  return provider_ ? flowText(AIProviders::rawValue(*provider_)) : QString();
}

QString OnboardingFlowModel::providerDisplayName() const {
  return provider_ ? flowText(AIProviders::displayName(*provider_)) : QString();
}

QString OnboardingFlowModel::providerIntroText() const {
  const QString intro = providerIntro();
  // A mode without recaps: the provider serves only once the mode is switched.
  if (intro.isEmpty() || !makesNoRecap()) return intro;
  return flowText(app::title(mode()) + ", the mode in force, makes no recap, so nothing goes to " +
                  AIProviders::displayName(*provider_) + ". In Transcript + Recap: ") +
         intro;
}

QString OnboardingFlowModel::providerIntro() const {
  if (!provider_) return {};
  const std::string name = AIProviders::displayName(*provider_);
  // Whether an agent is installed is known once the search answered; until then nothing is said of it.
  if (RecapProviderCheck::isAgent(*provider_)) {
    if (!agents_) return {};
    if (!agents_->has(*provider_)) {
      return flowText(
          name +
          " is not installed on this computer, so it cannot write recaps yet. Install Codex, Claude Code "
          "or Antigravity and sign in to it, or use \"Choose a different one\" for Gemini or OpenAI "
          "with an API key.");
    }
    // Present but its sign-in failed the check: no word of a subscription it does not run on yet.
    if (RecapProviderCheck::isSignedOut(*controller_, *provider_)) {
      return flowText(name +
                      " is installed on this computer, but its sign-in is not ready, so it cannot write "
                      "recaps yet. To sign in, " +
                      RecapProviderCheck::signInStep(*provider_) + ", then press Check " + name + ".");
    }
  }
  switch (*provider_) {
    case AIProvider::codex:
    case AIProvider::claude:
      return flowText(name +
                " is installed on this computer and runs on the subscription you already have, so recaps cost "
                "nothing extra.");
    case AIProvider::antigravity:
      return QStringLiteral(
          "Antigravity is installed on this computer and runs on the Google account you signed in with, so there "
          "is no API key to pay for.");
    case AIProvider::gemini:
    case AIProvider::openai:
      // The agents write recaps from a transcript, which Audio Recap does not make.
      if (mode() == ProcessingMode::gemini)
        return flowText(name +
                        " needs an API key you pay for per use. Codex, Claude Code and Antigravity need none, but "
                        "they write recaps from a transcript, in Transcript + Recap, not from the audio.");
      return flowText(name +
                " needs an API key you pay for per use. Codex, Claude Code or Antigravity can do this without one "
                "if you already use ChatGPT, Claude or Antigravity.");
  }
  return {};
}

bool OnboardingFlowModel::isSelectedProviderReady() const {
  // Gemini is ready once its stored key passed the check.
  if (provider_ == AIProvider::gemini) return keyStanding() == GeminiKeyStanding::passed;
  return provider_ && RecapProviderCheck::isReady(*controller_, *provider_);
}

bool OnboardingFlowModel::isCheckingSelectedProvider() const {
  return provider_ && RecapProviderCheck::isChecking(*controller_, *provider_);
}

QString OnboardingFlowModel::checkButtonTitle() const {
  if (isCheckingSelectedProvider()) return QStringLiteral("Checking...");
  return QStringLiteral("Check ") + providerDisplayName();
}

QString OnboardingFlowModel::selectedProviderMessage() const {
  if (!provider_) return {};
  if (!RecapProviderCheck::isAgent(*provider_)) {
    if (isSelectedProviderReady()) return {};
    const std::string rest = mode() == ProcessingMode::gemini
                                 ? " Codex, Claude Code or Antigravity write recaps from a transcript instead, once "
                                   "Settings > Recording is on Transcript + Recap."
                                 : " You can also switch to Codex, Claude Code or Antigravity.";
    if (provider_ == AIProvider::gemini && keyStanding() == GeminiKeyStanding::refused)
      return flowText("Gemini refused the stored API key. Paste a working key in Settings > AI." + rest);
    if (provider_ == AIProvider::gemini && keyStanding() == GeminiKeyStanding::unchecked)
      return flowText(
          "The stored Gemini API key has not passed its check yet. Check it again in Settings > AI once this "
          "computer is online." +
          rest);
    if (mode() == ProcessingMode::gemini) return flowText("Paste a key in Settings > AI." + rest);
    return QString::fromLatin1(keyProviderMessage);
  }
  return flowText(RecapProviderCheck::message(*controller_, *provider_).value_or(""));
}

QString OnboardingFlowModel::recapsPrivacyNote() const {
  const std::string rest =
      "when Drive sync uploads the files you choose, and usage data only if you turn it on.";
  if (mode() == ProcessingMode::gemini)
    return flowText(
        std::string(sendsAudioToGemini()
                        ? "Audio Recap, the mode in force, sends each recording's audio to Gemini, which writes the "
                          "recap from it."
                        : "Audio Recap, the mode in force, sends each recording's audio to Gemini, which writes the "
                          "recap from it, once a working Gemini API key is stored; until then nothing is sent.") +
        " Other audio leaves this computer only " + rest);
  return flowText(
      "Recaps send the transcript as text. Audio leaves this computer only with Gemini's audio recap or " +
      rest);
}

void OnboardingFlowModel::checkSelectedProvider() {
  if (!provider_) return;
  if (RecapProviderCheck::isAgent(*provider_)) {
    RecapProviderCheck::verify(*controller_, *provider_, false);
  } else {
    openSettings(SettingsTab::aiModel);
  }
}

void OnboardingFlowModel::chooseDifferentProvider() { openSettings(SettingsTab::aiModel); }

// MARK: Improve

bool OnboardingFlowModel::anonymousTelemetryEnabled() const {
  return dependencies_.preferences->anonymousTelemetryEnabled();
}

void OnboardingFlowModel::setAnonymousTelemetryEnabled(bool enabled) {
  dependencies_.preferences->setAnonymousTelemetryEnabled(enabled);
}

}  // namespace murmelvane::app
