// The Setup page: the four steps a person should finish before relying on the application (the
// permissions, Google Calendar, the recommended Whisper model with the hybrid mode, the recap
// provider), how many are done, and the one or two actions that fix each; the welcome tour; and the
// anonymous-usage switch. Everything is read from the engine's objects as they change (whether an
// OpenAI key is stored from the engine's key model, which reads the keyring again when the page
// appears), except what must not be asked while drawing: whether this installation has a Google
// client (settings.json) is read on a worker when the page appears and kept until it is read again.
//
// Threading: a QObject of the main thread. The keyring, settings.json and the Whisper service's
// work run off it; results are applied on the main thread while the model lives.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/PropertyChanges.h"
#include "app/state/SettingsTab.h"
#include "app/state/UiContext.h"
#include "core/recap/AIProvider.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class AISettingsController;
class CalendarManager;
class GeminiKeyModel;
class OpenAIKeyModel;
class PermissionsManager;
class PreferencesModel;
class RecorderChoices;
class UiContext;
class WhisperServiceModel;
struct RecommendedWhisperModel;

class SetupModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(int completedStepCount READ completedStepCount NOTIFY completedStepCountChanged FINAL)
  Q_PROPERTY(QString summaryText READ summaryText NOTIFY completedStepCountChanged FINAL)
  // Permissions.
  Q_PROPERTY(bool isPermissionsStepReady READ isPermissionsStepReady NOTIFY isPermissionsStepReadyChanged FINAL)
  Q_PROPERTY(QString permissionsStepDetail READ permissionsStepDetail NOTIFY permissionsStepDetailChanged FINAL)
  // Calendar; the connect button only when this installation has a Google client.
  Q_PROPERTY(bool isCalendarStepReady READ isCalendarStepReady NOTIFY isCalendarStepReadyChanged FINAL)
  Q_PROPERTY(QString calendarStepDetail READ calendarStepDetail NOTIFY calendarStepDetailChanged FINAL)
  Q_PROPERTY(bool showsConnectButton READ showsConnectButton NOTIFY showsConnectButtonChanged FINAL)
  Q_PROPERTY(QString connectButtonTitle READ connectButtonTitle NOTIFY connectButtonTitleChanged FINAL)
  Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged FINAL)
  // Whisper + Hybrid.
  Q_PROPERTY(bool isWhisperStepReady READ isWhisperStepReady NOTIFY isWhisperStepReadyChanged FINAL)
  Q_PROPERTY(QString whisperStepDetail READ whisperStepDetail NOTIFY whisperStepDetailChanged FINAL)
  Q_PROPERTY(bool showsWhisperProgress READ showsWhisperProgress NOTIFY showsWhisperProgressChanged FINAL)
  Q_PROPERTY(double whisperProgress READ whisperProgress NOTIFY whisperProgressChanged FINAL)
  Q_PROPERTY(QString whisperPercentText READ whisperPercentText NOTIFY whisperProgressChanged FINAL)
  Q_PROPERTY(bool canSetUpWhisper READ canSetUpWhisper NOTIFY canSetUpWhisperChanged FINAL)
  Q_PROPERTY(bool isSettingUpWhisper READ isSettingUpWhisper NOTIFY isSettingUpWhisperChanged FINAL)
  Q_PROPERTY(QString whisperSetupError READ whisperSetupError NOTIFY whisperSetupErrorChanged FINAL)
  // The recap provider.
  Q_PROPERTY(bool isRecapStepReady READ isRecapStepReady NOTIFY isRecapStepReadyChanged FINAL)
  Q_PROPERTY(QString recapStepTitle READ recapStepTitle NOTIFY recapStepTitleChanged FINAL)
  Q_PROPERTY(QString recapStepDetail READ recapStepDetail NOTIFY recapStepDetailChanged FINAL)
  Q_PROPERTY(bool isVerifyingRecapProvider READ isVerifyingRecapProvider NOTIFY isVerifyingRecapProviderChanged FINAL)
  Q_PROPERTY(bool anonymousTelemetryEnabled READ anonymousTelemetryEnabled WRITE setAnonymousTelemetryEnabled NOTIFY
                 anonymousTelemetryEnabledChanged FINAL)

 public:
  struct Dependencies {
    // Required: the engine's objects and the settings window's AI settings controller.
    PermissionsManager* permissions = nullptr;
    CalendarManager* calendar = nullptr;
    WhisperServiceModel* whisper = nullptr;
    PreferencesModel* preferences = nullptr;
    // The processing mode the next recording is processed in, and its choice.
    RecorderChoices* choices = nullptr;
    GeminiKeyModel* geminiKey = nullptr;
    AISettingsController* aiSettings = nullptr;
    // Whether an OpenAI key is stored; none: no key is.
    OpenAIKeyModel* openAIKey = nullptr;
    // Blocks (run on a worker): whether this installation has a Google OAuth client.
    std::function<bool()> hasGoogleClient;
    // The scope that read runs in (required with it): its owner stops and joins it (the engine's).
    platform::TaskScope tasks;
    // The settings window on another page; the welcome window. Nothing when empty.
    std::function<void(SettingsTab)> openTab;
    std::function<void()> openOnboarding;
  };
  // Over the engine of the context and the AI settings controller of the window.
  static Dependencies dependencies(UiContext& context, AISettingsController& aiSettings);

  // Over the engine of the context with an AI settings controller of its own (the view tests).
  Q_INVOKABLE explicit SetupModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  explicit SetupModel(Dependencies dependencies, QObject* parent = nullptr);
  ~SetupModel() override;

  // Names of the permissions not granted: Accessibility, Microphone, System Audio, Notifications.
  std::vector<std::string> missingPermissionNames() const;
  int completedStepCount() const;
  QString summaryText() const;
  bool isPermissionsStepReady() const { return missingPermissionNames().empty(); }
  QString permissionsStepDetail() const;
  bool isCalendarStepReady() const;
  QString calendarStepDetail() const;
  // Without the OAuth client: where it goes (settings.json, the path this user's has) and the
  // README's section on making one.
  static std::string credentialsMissingText();
  bool showsConnectButton() const { return hasGoogleClient_; }
  QString connectButtonTitle() const;
  bool isConnecting() const;
  bool isWhisperStepReady() const;
  QString whisperStepDetail() const;
  bool showsWhisperProgress() const;
  double whisperProgress() const;
  QString whisperPercentText() const;
  bool canSetUpWhisper() const;
  bool isSettingUpWhisper() const { return isSettingUpWhisper_; }
  QString whisperSetupError() const { return QString::fromStdString(whisperSetupError_.value_or("")); }
  AIProvider selectedProvider() const;
  bool hasOpenAIKey() const;
  bool isRecapStepReady() const;
  QString recapStepTitle() const;
  QString recapStepDetail() const;
  bool isVerifyingRecapProvider() const;
  bool anonymousTelemetryEnabled() const;
  void setAnonymousTelemetryEnabled(bool enabled);

  // Work started off the main thread and not yet applied.
  int runningTasks() const { return runningTasks_; }

  // Each time the page comes on screen: the permissions asked again, the key and the client read.
  Q_INVOKABLE void pageShown();
  Q_INVOKABLE void refreshPermissions();
  Q_INVOKABLE void openTab(const QString& identifier);
  Q_INVOKABLE void connectCalendarAccount();
  Q_INVOKABLE void setUpRecommendedWhisper();
  Q_INVOKABLE void verifyRecapProvider();
  Q_INVOKABLE void openWelcomeTour();

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void completedStepCountChanged();  // with the summary line
  void isPermissionsStepReadyChanged();
  void permissionsStepDetailChanged();
  void isCalendarStepReadyChanged();
  void calendarStepDetailChanged();
  void showsConnectButtonChanged();
  void connectButtonTitleChanged();
  void isConnectingChanged();
  void isWhisperStepReadyChanged();
  void whisperStepDetailChanged();
  void showsWhisperProgressChanged();
  void whisperProgressChanged();  // the bar and its percent
  void canSetUpWhisperChanged();
  void isSettingUpWhisperChanged();
  void whisperSetupErrorChanged();
  void isRecapStepReadyChanged();
  void recapStepTitleChanged();
  void recapStepDetailChanged();
  void isVerifyingRecapProviderChanged();
  void anonymousTelemetryEnabledChanged();

 private:
  void connectSources();
  RecommendedWhisperModel recommended() const;
  void finishWhisperSetup(std::optional<std::string> error);
  void useRecommendedModel();

  std::unique_ptr<AISettingsController> ownController_;
  Dependencies dependencies_;
  bool hasGoogleClient_ = false;
  bool isSettingUpWhisper_ = false;
  std::optional<std::string> whisperSetupError_;
  int runningTasks_ = 0;
  PropertyChanges changes_{*this, SetupModel::staticMetaObject};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
