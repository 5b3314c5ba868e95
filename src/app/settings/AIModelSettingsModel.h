// The AI page's model: the provider tiles and the section of the chosen provider, each section's
// pickers with their entries and labels, the agents' readiness, the Gemini key's status and entry,
// the Gemini model settings (the custom model, the price line, temperature and the output limit,
// kept within what a model takes), the OpenAI key's entry (the key itself lives only in the keyring,
// whether one is stored is the engine's OpenAIKeyModel's), and the template picker. Every choice is
// stored where the engine reads it: the preferences, model-settings.json, prompts.json, the keyring.
//
// Threading: QObjects of the main thread; the keyring is read and written by the key's model.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"
#include "app/settings/AISettingsController.h"
#include "app/state/UiContext.h"

namespace murmelvane::app {

class GeminiKeyModel;
class OpenAIKeyModel;
class PreferencesModel;

// One command-line agent's readiness as its section shows it: the pill, the details of the last
// check (or the hint before any), and the Verify button.
class AIAgentStatusModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the AI page's model")
  Q_PROPERTY(QString pillText READ pillText NOTIFY readinessChanged FINAL)
  // "secondary", "green" or "orange".
  Q_PROPERTY(QString pillTone READ pillTone NOTIFY readinessChanged FINAL)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY readinessChanged FINAL)
  // Shown instead of the details before any check.
  Q_PROPERTY(QString hint READ hint CONSTANT FINAL)
  // Rows with the roles "line", "lineTone" and "lineLimit" (0: no limit); the first is the message.
  Q_PROPERTY(murmelvane::app::KeyedListModel* details READ details CONSTANT FINAL)
  Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY isVerifyingChanged FINAL)

 public:
  AIAgentStatusModel(AISettingsController& controller, int agent, QObject* parent = nullptr);

  QString pillText() const;
  QString pillTone() const;
  bool hasResult() const { return readiness().has_value(); }
  QString hint() const;
  KeyedListModel* details() { return &details_; }
  bool isVerifying() const;
  Q_INVOKABLE void verify();

 signals:
  // Each emitted only when its value changed: the last check's readiness, shown as the pill's text
  // and tone and as whether there is a result, and whether a check runs.
  void readinessChanged();
  void isVerifyingChanged();

 private:
  std::optional<bool> readiness() const;
  void refresh();

  AISettingsController& controller_;
  int agent_;
  KeyedListModel details_{{"line", "lineTone", "lineLimit"}};
  PropertyChanges changes_{*this, AIAgentStatusModel::staticMetaObject};
};

class AIModelSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window that shows the AI page")
  Q_PROPERTY(murmelvane::app::AISettingsController* controller READ controller CONSTANT FINAL)
  // The chosen provider's raw value ("gemini" whenever the preference names none).
  Q_PROPERTY(QString selectedProvider READ selectedProvider NOTIFY selectedProviderChanged FINAL)
  // Rows keyed by the raw value, roles "provider", "title", "image", "badge", "selected".
  Q_PROPERTY(murmelvane::app::KeyedListModel* tiles READ tiles CONSTANT FINAL)
  // Every picker's entries: rows keyed by their value, roles "text" and "value".
  Q_PROPERTY(murmelvane::app::KeyedListModel* templates READ templates CONSTANT FINAL)
  Q_PROPERTY(QString activeTemplate READ activeTemplate NOTIFY activeTemplateChanged FINAL)

  Q_PROPERTY(murmelvane::app::AIAgentStatusModel* codexStatus READ codexStatus CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::AIAgentStatusModel* claudeStatus READ claudeStatus CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::AIAgentStatusModel* antigravityStatus READ antigravityStatus CONSTANT FINAL)

  Q_PROPERTY(murmelvane::app::KeyedListModel* codexModels READ codexModels CONSTANT FINAL)
  Q_PROPERTY(QString codexModel READ codexModel WRITE setCodexModel NOTIFY codexChanged FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* codexEfforts READ codexEfforts CONSTANT FINAL)
  Q_PROPERTY(QString codexReasoningEffort READ codexReasoningEffort WRITE setCodexReasoningEffort NOTIFY
                 codexChanged FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* codexServiceTiers READ codexServiceTiers CONSTANT FINAL)
  Q_PROPERTY(QString codexServiceTier READ codexServiceTier WRITE setCodexServiceTier NOTIFY codexChanged FINAL)
  // Empty when there is none.
  Q_PROPERTY(QString codexServiceTierNotice READ codexServiceTierNotice NOTIFY codexChanged FINAL)

  Q_PROPERTY(murmelvane::app::KeyedListModel* claudeModels READ claudeModels CONSTANT FINAL)
  Q_PROPERTY(QString claudeModel READ claudeModel WRITE setClaudeModel NOTIFY claudeChanged FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* claudeEfforts READ claudeEfforts CONSTANT FINAL)
  Q_PROPERTY(QString claudeEffort READ claudeEffort WRITE setClaudeEffort NOTIFY claudeChanged FINAL)

  Q_PROPERTY(murmelvane::app::KeyedListModel* antigravityModels READ antigravityModels CONSTANT FINAL)
  Q_PROPERTY(QString antigravityModel READ antigravityModel WRITE setAntigravityModel NOTIFY antigravityChanged FINAL)

  // "Checking", "Connected", "Needs attention" or empty.
  Q_PROPERTY(QString geminiKeyStatus READ geminiKeyStatus NOTIFY geminiKeyChanged FINAL)
  Q_PROPERTY(QString geminiKeyStatusTone READ geminiKeyStatusTone NOTIFY geminiKeyChanged FINAL)
  Q_PROPERTY(bool isGeminiKeyChecking READ isGeminiKeyChecking NOTIFY geminiKeyChanged FINAL)
  // A key is stored (it passed its check, or its check reached no verdict): the saved-key row stands
  // instead of the entry.
  Q_PROPERTY(bool showsSavedGeminiKey READ showsSavedGeminiKey NOTIFY geminiKeyChanged FINAL)
  // The stored key could not be checked (no network) and no check runs: it can be checked again.
  Q_PROPERTY(bool canRecheckGeminiKey READ canRecheckGeminiKey NOTIFY geminiKeyChanged FINAL)
  // Empty when there is none to show.
  Q_PROPERTY(QString geminiKeyMessage READ geminiKeyMessage NOTIFY geminiKeyChanged FINAL)
  Q_PROPERTY(QString geminiKeyMessageTone READ geminiKeyMessageTone NOTIFY geminiKeyChanged FINAL)
  Q_PROPERTY(QString apiKeyInput READ apiKeyInput WRITE setApiKeyInput NOTIFY geminiKeyChanged FINAL)
  Q_PROPERTY(bool isVerifyingGeminiKey READ isVerifyingGeminiKey NOTIFY geminiKeyChanged FINAL)
  Q_PROPERTY(bool canVerifyGeminiKey READ canVerifyGeminiKey NOTIFY geminiKeyChanged FINAL)

  // Rows with the roles "entryText", "value" and "section" (the recommended models' heading, or empty).
  Q_PROPERTY(murmelvane::app::KeyedListModel* geminiModels READ geminiModels CONSTANT FINAL)
  Q_PROPERTY(QString geminiModelSelection READ geminiModelSelection NOTIFY geminiChanged FINAL)
  Q_PROPERTY(bool showsCustomGeminiModel READ showsCustomGeminiModel NOTIFY geminiChanged FINAL)
  Q_PROPERTY(QString customGeminiModelInput READ customGeminiModelInput WRITE setCustomGeminiModelInput NOTIFY
                 geminiChanged FINAL)
  Q_PROPERTY(bool canUseCustomGeminiModel READ canUseCustomGeminiModel NOTIFY geminiChanged FINAL)
  Q_PROPERTY(QString geminiPriceLine READ geminiPriceLine NOTIFY geminiChanged FINAL)
  Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY geminiChanged FINAL)
  Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY geminiChanged FINAL)
  Q_PROPERTY(QString maxTokensText READ maxTokensText NOTIFY geminiChanged FINAL)
  // Why the last edit of the output limit was refused; empty otherwise.
  Q_PROPERTY(QString maxTokensMessage READ maxTokensMessage NOTIFY geminiChanged FINAL)

  Q_PROPERTY(bool hasOpenAIKey READ hasOpenAIKey NOTIFY openAIChanged FINAL)
  Q_PROPERTY(QString openaiKeyInput READ openaiKeyInput WRITE setOpenaiKeyInput NOTIFY openAIChanged FINAL)
  Q_PROPERTY(bool canSaveOpenAIKey READ canSaveOpenAIKey NOTIFY openAIChanged FINAL)
  // Why the key could not be stored; empty otherwise.
  Q_PROPERTY(QString openAIKeyMessage READ openAIKeyMessage NOTIFY openAIChanged FINAL)
  Q_PROPERTY(murmelvane::app::KeyedListModel* openAIModels READ openAIModels CONSTANT FINAL)
  Q_PROPERTY(QString openaiModel READ openaiModel WRITE setOpenaiModel NOTIFY openAIChanged FINAL)
  Q_PROPERTY(QString openAIPriceLine READ openAIPriceLine NOTIFY openAIChanged FINAL)

  Q_PROPERTY(QString savedKeyMask READ savedKeyMask CONSTANT FINAL)

 public:
  struct Dependencies {
    // The preferences as the views bind to them; required.
    PreferencesModel* preferences = nullptr;
    // The Gemini key's state and its removal; none: no key is ever shown as stored.
    GeminiKeyModel* geminiKey = nullptr;
    // Whether an OpenAI key is stored, and its changes; none: no key is shown as stored, and none
    // can be saved.
    OpenAIKeyModel* openAIKey = nullptr;
    // Opens an https page in the browser (xdg-open by default).
    std::function<void(const QString&)> openLink;
  };

  // Over the engine of the context, with a controller of its own (as the settings window has).
  Q_INVOKABLE explicit AIModelSettingsModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  AIModelSettingsModel(Dependencies dependencies, AISettingsController& controller, QObject* parent = nullptr);
  ~AIModelSettingsModel() override;

  // The settings of the engine's context, for a controller made elsewhere.
  static AISettingsController::Environment controllerEnvironment(UiContext& context);
  static Dependencies dependencies(UiContext& context);

  AISettingsController* controller() const { return controller_; }

  // What a window does when it shows the page: reloads the settings.
  Q_INVOKABLE void load();

  QString selectedProvider() const;
  KeyedListModel* tiles() { return &tiles_; }
  // Stores the provider (the engine then keeps the processing mode in step), then lets the
  // controller check the agent; the selected tile repeats it.
  Q_INVOKABLE void selectProvider(const QString& provider);

  KeyedListModel* templates() { return &templates_; }
  QString activeTemplate() const { return controller_->activeTemplate(); }
  // Writes a template other than the active one.
  Q_INVOKABLE void chooseTemplate(const QString& name);

  AIAgentStatusModel* codexStatus() { return codexStatus_.get(); }
  AIAgentStatusModel* claudeStatus() { return claudeStatus_.get(); }
  AIAgentStatusModel* antigravityStatus() { return antigravityStatus_.get(); }

  KeyedListModel* codexModels() { return &codexModels_; }
  QString codexModel() const;
  void setCodexModel(const QString& value);
  KeyedListModel* codexEfforts() { return &codexEfforts_; }
  QString codexReasoningEffort() const;
  void setCodexReasoningEffort(const QString& value);
  KeyedListModel* codexServiceTiers() { return &codexServiceTiers_; }
  QString codexServiceTier() const;
  void setCodexServiceTier(const QString& value);
  QString codexServiceTierNotice() const;

  KeyedListModel* claudeModels() { return &claudeModels_; }
  QString claudeModel() const;
  void setClaudeModel(const QString& value);
  KeyedListModel* claudeEfforts() { return &claudeEfforts_; }
  QString claudeEffort() const;
  void setClaudeEffort(const QString& value);

  KeyedListModel* antigravityModels() { return &antigravityModels_; }
  QString antigravityModel() const;
  void setAntigravityModel(const QString& value);

  QString geminiKeyStatus() const;
  QString geminiKeyStatusTone() const;
  bool isGeminiKeyChecking() const;
  bool showsSavedGeminiKey() const;
  QString geminiKeyMessage() const;
  QString geminiKeyMessageTone() const;
  QString apiKeyInput() const { return controller_->apiKeyInput(); }
  void setApiKeyInput(const QString& value) { controller_->setApiKeyInput(value); }
  bool isVerifyingGeminiKey() const { return controller_->isVerifying(); }
  bool canVerifyGeminiKey() const;
  Q_INVOKABLE void verifyGeminiKey();
  Q_INVOKABLE void removeGeminiKey();
  bool canRecheckGeminiKey() const;
  Q_INVOKABLE void recheckGeminiKey();
  Q_INVOKABLE void openGeminiKeyPage();

  KeyedListModel* geminiModels() { return &geminiModels_; }
  QString geminiModelSelection() const;
  bool showsCustomGeminiModel() const;
  QString customGeminiModelInput() const { return customGeminiModelInput_; }
  void setCustomGeminiModelInput(const QString& value);
  bool canUseCustomGeminiModel() const;
  QString geminiPriceLine() const;
  double temperature() const { return controller_->geminiTemperature(); }
  // A slider step: stored for the active model.
  void setTemperature(double value);
  QString temperatureText() const;
  QString maxTokensText() const { return QString::number(controller_->geminiMaxTokens()); }
  QString maxTokensMessage() const { return maxTokensMessage_; }
  // A picker entry: a recommended model becomes the active one; the custom entry opens the custom
  // row and changes nothing else.
  Q_INVOKABLE void chooseGeminiModel(const QString& value);
  Q_INVOKABLE void applyCustomGeminiModel();
  // Each edit of the field: a whole number in range is stored, one outside is refused with the
  // reason, anything else is ignored.
  Q_INVOKABLE void editMaxTokens(const QString& text);

  bool hasOpenAIKey() const;
  QString openaiKeyInput() const { return controller_->openaiKeyInput(); }
  void setOpenaiKeyInput(const QString& value) { controller_->setOpenaiKeyInput(value); }
  bool canSaveOpenAIKey() const;
  QString openAIKeyMessage() const { return openAIKeyMessage_; }
  // Stores the typed key in the keyring (never elsewhere) and empties the field once it is there;
  // nothing while the keyring is busy with the key.
  Q_INVOKABLE void saveOpenAIKey();
  Q_INVOKABLE void removeOpenAIKey();
  Q_INVOKABLE void openOpenAIKeyPage();
  KeyedListModel* openAIModels() { return &openAIModels_; }
  QString openaiModel() const { return controller_->activeOpenAIModelId(); }
  void setOpenaiModel(const QString& value);
  QString openAIPriceLine() const;

  static QString savedKeyMask();

 signals:
  void selectedProviderChanged();
  void activeTemplateChanged();
  void codexChanged();
  void claudeChanged();
  void antigravityChanged();
  void geminiKeyChanged();
  void geminiChanged();
  void openAIChanged();

 private:
  void connectSources();
  void refreshTiles();
  void refreshTemplates();
  void refreshCodex();
  void refreshClaude();
  void refreshAntigravity();
  void refreshGemini();
  void refreshOpenAI();
  // Publishes a value and stores it for the active model when it changed.
  void changeTemperature(double value);
  void changeMaxTokens(std::int64_t value);
  void selectGeminiModel(const std::string& id);
  void storeOpenAIKey(std::optional<std::string> key);

  std::unique_ptr<AISettingsController> ownController_;
  QPointer<AISettingsController> controller_;
  Dependencies dependencies_;
  std::unique_ptr<AIAgentStatusModel> codexStatus_;
  std::unique_ptr<AIAgentStatusModel> claudeStatus_;
  std::unique_ptr<AIAgentStatusModel> antigravityStatus_;
  KeyedListModel tiles_{{"provider", "title", "image", "badge", "selected"}};
  KeyedListModel templates_{{"text", "value"}};
  KeyedListModel codexModels_{{"text", "value"}};
  KeyedListModel codexEfforts_{{"text", "value"}};
  KeyedListModel codexServiceTiers_{{"text", "value"}};
  KeyedListModel claudeModels_{{"text", "value"}};
  KeyedListModel claudeEfforts_{{"text", "value"}};
  KeyedListModel antigravityModels_{{"text", "value"}};
  KeyedListModel geminiModels_{{"entryText", "value", "section"}};
  KeyedListModel openAIModels_{{"text", "value"}};
  bool isEditingCustomGeminiModel_ = false;
  QString customGeminiModelInput_;
  QString maxTokensMessage_;
  QString openAIKeyMessage_;
};

}  // namespace murmelvane::app
