// The welcome flow of a new installation: six steps walked with Next and Back (Return and the left
// arrow), left early with Skip or at the end with Done, and what each step's page shows and does:
// the three permissions with their actions, the recommended Whisper model's download with its error
// line, the recap provider's check, the anonymous-usage switch, and the way to the settings. The
// provider is the stored one, else the first command-line agent found; what the pages say of an agent
// follows whether it is installed and signed in, what they say of the audio and the transcript follows
// the processing mode in force, and the last page whether a tray icon holds the application. The
// flow keeps its step and error for as long as it lives, so a reopened window shows where the user
// left it; finishing records nothing.
//
// Threading: a QObject of the main thread. The agent search runs on a pool worker, the download on
// the Whisper service's; results are applied on the main thread while the model lives.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/GeminiKeyStatus.h"
#include "app/kit/KeyedListModel.h"
#include "app/onboarding/FirstRun.h"
#include "app/settings/AISettingsController.h"
#include "app/state/SettingsTab.h"
#include "app/state/UiContext.h"
#include "app/transcription/ProcessingMode.h"
#include "core/recap/AIProvider.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class GeminiKeyModel;
class PermissionsManager;
class PreferencesModel;
class RecorderChoices;
class UiContext;
class WhisperServiceModel;
struct RecommendedWhisperModel;

enum class OnboardingStep { welcome, permissions, transcription, recaps, improve, ready };

struct OnboardingSteps {
  static constexpr int count = 6;
  // "welcome", "permissions", "transcription", "recaps", "improve", "ready".
  static const char* name(OnboardingStep step);
  // None outside 0...5.
  static std::optional<OnboardingStep> fromRawValue(int raw);
  // None for `welcome`.
  static std::optional<OnboardingStep> previous(OnboardingStep step);
};

class OnboardingFlowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the application shell for the welcome window")
  // The flow.
  Q_PROPERTY(int step READ stepIndex NOTIFY stepChanged FINAL)
  Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged FINAL)
  Q_PROPERTY(int stepCount READ stepCount CONSTANT FINAL)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stepChanged FINAL)
  Q_PROPERTY(bool isLastStep READ isLastStep NOTIFY stepChanged FINAL)
  Q_PROPERTY(bool isMovingForward READ isMovingForward NOTIFY stepChanged FINAL)
  // The welcome page: what the mode in force does with the audio and the transcript, the line on the
  // agents, and the last page's on how to start and end.
  Q_PROPERTY(QString welcomeText READ welcomeText NOTIFY modeChanged FINAL)
  Q_PROPERTY(QString audioTitle READ audioTitle NOTIFY modeChanged FINAL)
  Q_PROPERTY(QString audioText READ audioText NOTIFY modeChanged FINAL)
  Q_PROPERTY(QString subscriptionTitle READ subscriptionTitle NOTIFY modeChanged FINAL)
  Q_PROPERTY(QString subscriptionText READ subscriptionText NOTIFY providerChanged FINAL)
  Q_PROPERTY(QString readyText READ readyText NOTIFY stepChanged FINAL)
  Q_PROPERTY(murmelvane::app::AISettingsController* aiSettings READ aiSettings CONSTANT FINAL)
  // The permissions page: rows keyed "microphone", "systemAudio", "notifications"; roles "key", "title",
  // "text", "status" and "trailing" ("granted", "allow" or "openSettings").
  Q_PROPERTY(murmelvane::app::KeyedListModel* permissionRows READ permissionRows CONSTANT FINAL)
  // The transcription page.
  Q_PROPERTY(QString recommendedModelName READ recommendedModelName NOTIFY whisperChanged FINAL)
  Q_PROPERTY(QString recommendedModelSizeText READ recommendedModelSizeText NOTIFY whisperChanged FINAL)
  Q_PROPERTY(bool isRecommendedModelDownloaded READ isRecommendedModelDownloaded NOTIFY whisperChanged FINAL)
  Q_PROPERTY(bool isDownloadingRecommendedModel READ isDownloadingRecommendedModel NOTIFY whisperChanged FINAL)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY whisperChanged FINAL)
  Q_PROPERTY(QString downloadStatusText READ downloadStatusText NOTIFY whisperChanged FINAL)
  Q_PROPERTY(QString transcriptionTitle READ transcriptionTitle NOTIFY whisperChanged FINAL)
  Q_PROPERTY(QString transcriptionText READ transcriptionText NOTIFY whisperChanged FINAL)
  Q_PROPERTY(QString transcriptionNote READ transcriptionNote NOTIFY whisperChanged FINAL)
  Q_PROPERTY(QString whisperError READ whisperError NOTIFY whisperErrorChanged FINAL)
  // The recaps page; the provider is "" until the agent search answered, and so is the intro of an
  // agent, which says whether it is installed.
  Q_PROPERTY(QString recapsTitle READ recapsTitle NOTIFY modeChanged FINAL)
  Q_PROPERTY(QString selectedProvider READ selectedProvider NOTIFY providerChanged FINAL)
  Q_PROPERTY(QString providerDisplayName READ providerDisplayName NOTIFY providerChanged FINAL)
  Q_PROPERTY(QString providerIntroText READ providerIntroText NOTIFY providerChanged FINAL)
  Q_PROPERTY(bool isSelectedProviderReady READ isSelectedProviderReady NOTIFY providerChanged FINAL)
  Q_PROPERTY(bool isCheckingSelectedProvider READ isCheckingSelectedProvider NOTIFY providerChanged FINAL)
  Q_PROPERTY(QString checkButtonTitle READ checkButtonTitle NOTIFY providerChanged FINAL)
  Q_PROPERTY(QString selectedProviderMessage READ selectedProviderMessage NOTIFY providerChanged FINAL)
  Q_PROPERTY(QString recapsPrivacyNote READ recapsPrivacyNote NOTIFY modeChanged FINAL)
  // The improve page: the stored consent, written at once.
  Q_PROPERTY(bool anonymousTelemetryEnabled READ anonymousTelemetryEnabled WRITE setAnonymousTelemetryEnabled NOTIFY
                 anonymousTelemetryEnabledChanged FINAL)

 public:
  static constexpr const char* keyProviderMessage =
      "Paste a key in Settings > AI, or switch to Codex, Claude Code or Antigravity.";
  static constexpr const char* fallbackSizeText = "about 1.5 GB";
  static constexpr const char* subscriptionWithAgent =
      "Recaps go through the Codex, Claude Code or Antigravity you already use, so there is no API key to "
      "buy.";
  static constexpr const char* subscriptionWithoutAgent =
      "Recaps can go through Codex, Claude Code or Antigravity if you use one of them, so there is no API "
      "key "
      "to buy.";
  static constexpr const char* readyWithTray =
      "Start from the tray icon or with the shortcut. Murmelvane keeps running in the background and stops "
      "when you tell it to.";
  static constexpr const char* readyWithoutTray =
      "Start with Record in the main window or with the shortcut. There is no tray icon here, so that window "
      "is the application: closing it quits Murmelvane.";

  struct Dependencies {
    // Required: the engine's objects.
    PermissionsManager* permissions = nullptr;
    WhisperServiceModel* whisper = nullptr;
    PreferencesModel* preferences = nullptr;
    // The processing mode the next recording uses, which the pages describe.
    RecorderChoices* recorderChoices = nullptr;
    // Whether Audio Recap has the checked key it sends the audio with (none: no key).
    GeminiKeyModel* geminiKey = nullptr;
    // Where "ai_provider" is read as stored (the views' model reads an absent one as Gemini).
    platform::Preferences* storedPreferences = nullptr;
    // The flow's own AI settings controller is made over this.
    AISettingsController::Environment controller;
    // Blocks (run on a worker): the agents installed here, which give the provider when none is
    // stored (the first found, Codex when none).
    std::function<FirstRun::AgentsFound()> findAgents;
    // The scope the agent search runs in (required with it), whose owner stops and joins it.
    platform::TaskScope tasks;
    // Whether a tray icon holds the application (a tray when empty).
    std::function<bool()> hasTray;
    // The settings window on a page; the end of the flow (the window closes). Nothing when empty.
    std::function<void(SettingsTab)> openSettings;
    std::function<void()> finish;
  };
  static Dependencies dependencies(UiContext& context);

  // Over the engine of the context, without a window's closures (the view tests).
  Q_INVOKABLE explicit OnboardingFlowModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit OnboardingFlowModel(Dependencies dependencies, QObject* parent = nullptr);
  ~OnboardingFlowModel() override;

  OnboardingStep step() const { return step_; }
  int stepIndex() const { return static_cast<int>(step_); }
  QString stepName() const { return QString::fromLatin1(OnboardingSteps::name(step_)); }
  int stepCount() const { return OnboardingSteps::count; }
  bool canGoBack() const { return OnboardingSteps::previous(step_).has_value(); }
  bool isLastStep() const { return step_ == OnboardingStep::ready; }
  bool isMovingForward() const { return isMovingForward_; }
  // The mode the pages describe (Transcript + Recap without the recorder's choices).
  ProcessingMode mode() const;
  // Audio Recap is in force and has a checked Gemini key: recordings' audio goes to Gemini.
  bool sendsAudioToGemini() const;
  QString welcomeText() const;
  QString audioTitle() const;
  QString audioText() const;
  QString subscriptionTitle() const;
  QString subscriptionText() const;
  QString readyText() const;
  AISettingsController* aiSettings() { return controller_.get(); }
  KeyedListModel* permissionRows() { return &permissionRows_; }

  QString recommendedModelName() const;
  QString recommendedModelSizeText() const;
  bool isRecommendedModelDownloaded() const;
  bool isDownloadingRecommendedModel() const;
  double downloadProgress() const;
  QString downloadStatusText() const;
  QString transcriptionTitle() const;
  QString transcriptionText() const;
  QString transcriptionNote() const;
  QString whisperError() const { return QString::fromStdString(whisperError_.value_or("")); }

  std::optional<AIProvider> provider() const { return provider_; }
  // "Who writes your recaps", or in a mode that makes none, where they would come from.
  QString recapsTitle() const;
  QString selectedProvider() const;
  QString providerDisplayName() const;
  QString providerIntroText() const;
  bool isSelectedProviderReady() const;
  bool isCheckingSelectedProvider() const;
  QString checkButtonTitle() const;
  QString selectedProviderMessage() const;
  QString recapsPrivacyNote() const;

  bool anonymousTelemetryEnabled() const;
  void setAnonymousTelemetryEnabled(bool enabled);

  // The size part of a model's detail line: what stands before the first " - ", trimmed.
  static std::string sizeText(const std::string& detail);
  // p of "p%": the progress times 100, truncated (0.999 gives 99).
  static int percent(double progress);

  // Footer: Next, Back, Skip and Done; Return does Next, or Done on the last step.
  Q_INVOKABLE void goNext();
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void finish();
  Q_INVOKABLE void defaultAction();
  // Each time the window is shown: the permissions asked again, and the agent's first check.
  Q_INVOKABLE void handleAppear();
  // The permissions page's buttons.
  Q_INVOKABLE void allow(const QString& row);
  Q_INVOKABLE void openPermissionSettings(const QString& row);
  // The transcription page's button.
  Q_INVOKABLE void downloadRecommendedModel();
  // The recaps page: the agent's check, or the AI page for a key-based provider; another provider.
  Q_INVOKABLE void checkSelectedProvider();
  Q_INVOKABLE void chooseDifferentProvider();
  // The ready page: the Setup page of the settings.
  Q_INVOKABLE void openSetup();

 signals:
  void stepChanged();
  void whisperChanged();
  void whisperErrorChanged();
  void providerChanged();
  void modeChanged();
  void anonymousTelemetryEnabledChanged();

 private:
  RecommendedWhisperModel recommended() const;
  QString providerIntro() const;
  // The stored Gemini key as the pages speak of it (missing without the key's model).
  GeminiKeyStanding keyStanding() const;
  // The mode in force makes no recap (Local Transcript, Record Only).
  bool makesNoRecap() const;
  void setStep(OnboardingStep step, bool forward);
  void setAgents(const FirstRun::AgentsFound& agents);
  void publishPermissions();
  void openSettings(SettingsTab tab);

  Dependencies dependencies_;
  std::unique_ptr<AISettingsController> controller_;
  KeyedListModel permissionRows_{{"key", "title", "text", "status", "trailing"}};
  OnboardingStep step_ = OnboardingStep::welcome;
  bool isMovingForward_ = true;
  std::optional<std::string> whisperError_;
  std::optional<AIProvider> provider_;
  // Until the agent search answered, unknown.
  std::optional<FirstRun::AgentsFound> agents_;
  // Shown before the agent search answered: its first check waits for the answer.
  bool checkWhenKnown_ = false;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
