// The Setup page's four steps and their actions.
#include "app/onboarding/SetupModel.h"

#include <stdexcept>
#include <utility>

#include "app/calendar/CalendarManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GeminiKeyModel.h"
#include "app/onboarding/OnboardingFlowModel.h"
#include "app/onboarding/RecapProviderCheck.h"
#include "app/permissions/PermissionsManager.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/settings/AISettingsController.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/state/SettingsNavigationState.h"
#include "app/state/UiContext.h"
#include "app/transcription/ProcessingMode.h"
#include "app/transcription/RecommendedWhisperModel.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/google/GoogleOAuthClientSettings.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

namespace {

const platform::Log& setupLog() {
  static const platform::Log log("settings", "Setup");
  return log;
}

QString setupText(const std::string& text) { return QString::fromStdString(text); }

std::string joinedNames(const std::vector<std::string>& names, const std::string& separator) {
  std::string result;
  for (const std::string& name : names) result += (result.empty() ? "" : separator) + name;
  return result;
}

}  // namespace

SetupModel::Dependencies SetupModel::dependencies(UiContext& context, AISettingsController& aiSettings) {
  Dependencies dependencies;
  dependencies.permissions = context.permissions();
  dependencies.calendar = context.calendar();
  dependencies.whisper = context.whisper();
  dependencies.preferences = context.preferencesModel();
  dependencies.choices = context.recorderChoices();
  dependencies.geminiKey = &context.coordinator()->geminiKey();
  dependencies.aiSettings = &aiSettings;
  dependencies.openAIKey = context.openAIKey();
  dependencies.tasks = context.tasks();
  dependencies.hasGoogleClient = [] { return GoogleOAuthClientSettings::current().isConfigured(); };
  SettingsNavigationState* navigation = context.settingsNavigation();
  dependencies.openOnboarding = [navigation] { navigation->openOnboarding(); };
  return dependencies;
}

SetupModel::SetupModel(UiContext* context, QObject* parent)
    : QObject(parent),
      ownController_(std::make_unique<AISettingsController>(AIModelSettingsModel::controllerEnvironment(*context))),
      dependencies_(dependencies(*context, *ownController_)) {
  connectSources();
}

SetupModel::SetupModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  connectSources();
}

void SetupModel::connectSources() {
  if (!dependencies_.permissions || !dependencies_.calendar || !dependencies_.whisper || !dependencies_.preferences ||
      !dependencies_.choices || !dependencies_.geminiKey || !dependencies_.aiSettings)
    throw std::invalid_argument("SetupModel needs the engine's objects and the window's AI settings");
  if (dependencies_.hasGoogleClient && !dependencies_.tasks)
    throw std::invalid_argument("SetupModel needs a task scope for its reads");
  auto follow = [this](auto* source, auto... changes) {
    (connect(source, changes, this, [this] { changes_.publish(); }), ...);
  };
  follow(dependencies_.permissions, &PermissionsManager::accessibilityStatusChanged,
         &PermissionsManager::microphoneStatusChanged, &PermissionsManager::systemAudioStatusChanged,
         &PermissionsManager::notificationStatusChanged);
  follow(dependencies_.calendar, &CalendarManager::accountsChanged, &CalendarManager::authorizationChanged,
         &CalendarManager::meetingsChanged);
  follow(dependencies_.whisper, &WhisperServiceModel::downloadProgressChanged,
         &WhisperServiceModel::isDownloadingChanged, &WhisperServiceModel::downloadingModelIdChanged,
         &WhisperServiceModel::downloadedModelsChanged, &WhisperServiceModel::recommendedModelIdChanged,
         &WhisperServiceModel::loadedModelIdChanged);
  follow(dependencies_.preferences, &PreferencesModel::whisperModelChanged, &PreferencesModel::aiProviderChanged,
         &PreferencesModel::anonymousTelemetryEnabledChanged);
  follow(dependencies_.choices, &RecorderChoices::processingModeChanged);
  follow(dependencies_.geminiKey, &GeminiKeyModel::isAPIKeyValidChanged);
  follow(dependencies_.geminiKey, &GeminiKeyModel::standingChanged);
  if (dependencies_.openAIKey) follow(dependencies_.openAIKey, &OpenAIKeyModel::hasStoredKeyChanged);
  follow(dependencies_.aiSettings, &AISettingsController::codexVerificationChanged,
         &AISettingsController::claudeVerificationChanged, &AISettingsController::antigravityVerificationChanged,
         &AISettingsController::isVerifyingCodexChanged, &AISettingsController::isVerifyingClaudeChanged,
         &AISettingsController::isVerifyingAntigravityChanged);
  changes_.settle();
}

SetupModel::~SetupModel() { lifeline_.end(); }

// MARK: Showing

void SetupModel::pageShown() {
  refreshPermissions();
  // Asking may move a key an older version kept in the preferences into the keyring.
  if (dependencies_.openAIKey) dependencies_.openAIKey->reload();
  if (!dependencies_.hasGoogleClient) return;
  ++runningTasks_;
  dependencies_.tasks.run<bool>(
      lifeline_.ref(), [read = dependencies_.hasGoogleClient](std::stop_token) {
        try {
          return read();
        } catch (const std::exception& error) {
          setupLog().warning(std::string("Could not read the Google client's settings: ") + error.what());
          return false;
        }
      },
      [this](bool configured) {
        --runningTasks_;
        hasGoogleClient_ = configured;
        changes_.publish();
      });
}

void SetupModel::refreshPermissions() { dependencies_.permissions->refreshAll(); }

void SetupModel::openTab(const QString& identifier) {
  const auto tab = SettingsTabs::fromIdentifier(identifier.toStdString());
  if (tab && dependencies_.openTab) dependencies_.openTab(*tab);
}

void SetupModel::openWelcomeTour() {
  if (dependencies_.openOnboarding) dependencies_.openOnboarding();
}

// MARK: Summary

int SetupModel::completedStepCount() const {
  return int(isPermissionsStepReady()) + int(isCalendarStepReady()) + int(isWhisperStepReady()) +
         int(isRecapStepReady());
}

QString SetupModel::summaryText() const { return QString::number(completedStepCount()) + " of 4 complete"; }

// MARK: Permissions

std::vector<std::string> SetupModel::missingPermissionNames() const {
  const PermissionsManager& permissions = *dependencies_.permissions;
  std::vector<std::string> names;
  if (permissions.accessibility() != PermissionStatus::granted) names.push_back("Accessibility");
  if (permissions.microphone() != PermissionStatus::granted) names.push_back("Microphone");
  if (permissions.systemAudio() != PermissionStatus::granted) names.push_back("System Audio");
  if (permissions.notifications() != PermissionStatus::granted) names.push_back("Notifications");
  return names;
}

QString SetupModel::permissionsStepDetail() const {
  const auto missing = missingPermissionNames();
  if (missing.empty()) return QStringLiteral("Microphone, system audio, notifications and hotkeys are ready.");
  return setupText("Needs: " + joinedNames(missing, ", "));
}

// MARK: Calendar

bool SetupModel::isCalendarStepReady() const {
  if (!hasGoogleClient_) return false;
  const auto& accounts = dependencies_.calendar->accounts();
  if (accounts.empty()) return false;
  bool anyEnabled = false;
  for (const auto& account : accounts) anyEnabled = anyEnabled || !account.enabledCalendarIds.empty();
  return anyEnabled && !dependencies_.calendar->syncStatusMessage();
}

std::string SetupModel::credentialsMissingText() {
  return "Google Calendar credentials are not configured: put your OAuth client's clientId and clientSecret "
         "under " +
         std::string(GoogleOAuthClientSettings::settingsKey) + " in " +
         platform::Paths::abbreviated(platform::Paths::settingsFile()) +
         ", as the README's section \"Google Calendar and Drive: your own OAuth client\" shows.";
}

QString SetupModel::calendarStepDetail() const {
  if (!hasGoogleClient_) return setupText(credentialsMissingText());
  const auto& accounts = dependencies_.calendar->accounts();
  if (accounts.empty()) return QStringLiteral("Connect Google Calendar to match recordings with meetings.");
  bool anyEnabled = false;
  for (const auto& account : accounts) anyEnabled = anyEnabled || !account.enabledCalendarIds.empty();
  if (!anyEnabled) return QStringLiteral("Connected, but no calendars are enabled.");
  if (const auto problem = dependencies_.calendar->syncStatusMessage()) return setupText(*problem);
  const std::size_t count = accounts.size();
  return setupText(std::to_string(count) + " Google account" + (count == 1 ? "" : "s") + " connected.");
}

QString SetupModel::connectButtonTitle() const {
  return dependencies_.calendar->accounts().empty() ? QStringLiteral("Connect") : QStringLiteral("Add Account");
}

bool SetupModel::isConnecting() const { return dependencies_.calendar->isLoading(); }

void SetupModel::connectCalendarAccount() {
  // The manager itself ignores a second connection while one runs.
  if (!hasGoogleClient_) return;
  dependencies_.calendar->connectAccount();
}

// MARK: Whisper + Hybrid

RecommendedWhisperModel SetupModel::recommended() const {
  return RecommendedWhisperModel::recommended(*dependencies_.whisper);
}

bool SetupModel::isWhisperStepReady() const {
  const RecommendedWhisperModel model = recommended();
  return dependencies_.choices->processingMode() == ProcessingMode::hybrid &&
         dependencies_.preferences->whisperModel().toStdString() == model.id &&
         dependencies_.whisper->downloadedModels().contains(model.id);
}

QString SetupModel::whisperStepDetail() const {
  const RecommendedWhisperModel model = recommended();
  const bool downloaded = dependencies_.whisper->downloadedModels().contains(model.id);
  const bool hybrid = dependencies_.choices->processingMode() == ProcessingMode::hybrid;
  if (isWhisperStepReady()) return setupText(model.name + " is ready and Recording uses Transcript + Recap.");
  if (downloaded && hybrid) return setupText("Use " + model.name + " as the selected local model.");
  if (downloaded) return setupText(model.name + " is downloaded. Switch to Transcript + Recap.");
  // Recording already on Transcript + Recap needs only the model.
  if (hybrid) return setupText("Download " + model.name + ".");
  return setupText("Download " + model.name + " and switch Recording to Transcript + Recap.");
}

bool SetupModel::showsWhisperProgress() const {
  const WhisperServiceModel& whisper = *dependencies_.whisper;
  return whisper.isDownloading() && whisper.downloadingModelId() == recommended().id;
}

double SetupModel::whisperProgress() const { return dependencies_.whisper->downloadProgress(); }

QString SetupModel::whisperPercentText() const {
  return QString::number(OnboardingFlowModel::percent(whisperProgress())) + "%";
}

bool SetupModel::canSetUpWhisper() const { return !isSettingUpWhisper_ && !dependencies_.whisper->isDownloading(); }

void SetupModel::setUpRecommendedWhisper() {
  if (!canSetUpWhisper()) return;
  whisperSetupError_.reset();
  isSettingUpWhisper_ = true;
  changes_.publish();
  const RecommendedWhisperModel model = recommended();
  if (dependencies_.whisper->downloadedModels().contains(model.id)) {
    useRecommendedModel();
    return;
  }
  dependencies_.whisper->downloadModel(
      model.id, lifeline_.ref().guard([this, id = model.id](std::shared_ptr<const Error> error) {
        if (error) {
          // The service's own words when it has them: the host, the file and where to put it by hand.
          return finishWhisperSetup("Could not finish Whisper setup: " +
                                    dependencies_.whisper->downloadFailure(id).value_or(error->description()));
        }
        useRecommendedModel();
      }));
}

void SetupModel::useRecommendedModel() {
  // Worked out again: the recommendation may have come meanwhile.
  const RecommendedWhisperModel model = recommended();
  dependencies_.choices->selectProcessingMode(QString::fromStdString(rawValue(ProcessingMode::hybrid)));
  dependencies_.preferences->setWhisperModel(setupText(model.id));
  if (dependencies_.whisper->loadedModelId() == model.id) return finishWhisperSetup(std::nullopt);
  dependencies_.whisper->loadModel(model.id, lifeline_.ref().guard([this](std::shared_ptr<const Error> error) {
    if (error) return finishWhisperSetup("Downloaded Whisper, but could not load it yet: " + error->description());
    finishWhisperSetup(std::nullopt);
  }));
}

void SetupModel::finishWhisperSetup(std::optional<std::string> error) {
  whisperSetupError_ = std::move(error);
  isSettingUpWhisper_ = false;
  changes_.publish();
}

// MARK: Recap provider

bool SetupModel::hasOpenAIKey() const {
  return dependencies_.openAIKey != nullptr && dependencies_.openAIKey->hasStoredKey();
}

AIProvider SetupModel::selectedProvider() const {
  return AIProviders::fromRawValue(dependencies_.preferences->aiProvider().toStdString()).value_or(AIProvider::gemini);
}

bool SetupModel::isRecapStepReady() const {
  const AIProvider provider = selectedProvider();
  if (provider == AIProvider::gemini) return dependencies_.geminiKey->isAPIKeyValid();
  if (provider == AIProvider::openai) return hasOpenAIKey();
  return RecapProviderCheck::isReady(*dependencies_.aiSettings, provider);
}

QString SetupModel::recapStepTitle() const {
  const AIProvider provider = selectedProvider();
  const std::string name = AIProviders::displayName(provider);
  return setupText(RecapProviderCheck::isAgent(provider) ? name + " for recaps" : name + " API key");
}

bool SetupModel::isVerifyingRecapProvider() const {
  return RecapProviderCheck::isChecking(*dependencies_.aiSettings, selectedProvider());
}

QString SetupModel::recapStepDetail() const {
  const AIProvider provider = selectedProvider();
  const std::string name = AIProviders::displayName(provider);
  const std::string agentsWithoutKey =
      " Codex, Claude Code and Antigravity work without one if you already use ChatGPT, Claude or Antigravity.";
  if (provider == AIProvider::gemini) {
    if (isRecapStepReady()) return QStringLiteral("Gemini key is valid and will write your recaps.");
    // A stored key is not a missing one: what became of it, and what to do.
    switch (dependencies_.geminiKey->standing()) {
      case GeminiKeyStanding::refused:
        return setupText("Gemini refused the stored API key: paste a working key in Settings > AI." + agentsWithoutKey);
      case GeminiKeyStanding::unchecked:
        return setupText(
            "The stored Gemini API key has not passed its check yet: check it again in Settings > AI once this "
            "computer is online." +
            agentsWithoutKey);
      case GeminiKeyStanding::passed:
      case GeminiKeyStanding::missing:
        break;
    }
    return setupText("Gemini needs a valid API key." + agentsWithoutKey);
  }
  if (provider == AIProvider::openai)
    return isRecapStepReady() ? QStringLiteral("OpenAI key is configured and will write your recaps.")
                              : setupText("OpenAI needs an API key." + agentsWithoutKey);
  if (isRecapStepReady()) return setupText(name + " is ready and will write your recaps.");
  const std::string switching = " You can also switch to " + RecapProviderCheck::otherAgents(provider) +
                                ", or to Gemini or OpenAI with an API key in Settings > AI.";
  // An agent the check found missing runs on no account yet: the check's words, and what to do.
  if (RecapProviderCheck::isMissing(*dependencies_.aiSettings, provider)) {
    return setupText(
        RecapProviderCheck::message(*dependencies_.aiSettings, provider).value_or(name + " is missing.") +
        " Install it and sign in to it." + switching);
  }
  // Installed, but the check found no sign-in it can run on: what signs it in.
  if (RecapProviderCheck::isSignedOut(*dependencies_.aiSettings, provider)) {
    return setupText(name + " is installed, but its sign-in is not ready. To sign in, " +
                     RecapProviderCheck::signInStep(provider) + ", then press Verify." + switching);
  }
  return setupText(name + ": not checked. It runs on an account you already have, so no API key is needed." +
                   switching);
}

void SetupModel::verifyRecapProvider() {
  const AIProvider provider = selectedProvider();
  if (RecapProviderCheck::isAgent(provider)) {
    RecapProviderCheck::verify(*dependencies_.aiSettings, provider, false);
  } else if (dependencies_.openTab) {
    // The keys are entered on the AI page.
    dependencies_.openTab(SettingsTab::aiModel);
  }
}

// MARK: Usage data

bool SetupModel::anonymousTelemetryEnabled() const { return dependencies_.preferences->anonymousTelemetryEnabled(); }

void SetupModel::setAnonymousTelemetryEnabled(bool enabled) {
  dependencies_.preferences->setAnonymousTelemetryEnabled(enabled);
}

}  // namespace murmelvane::app
