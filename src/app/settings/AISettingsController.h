// The AI settings as the AI page, the settings window and the onboarding flow see them: the keys as
// typed, the checks of the Gemini key and of the three command-line agents with their results and
// setup prompts, the agents' model lists with their preference caches, the Codex agent's own
// defaults, the Gemini model catalogue with the active model's temperature and output limit, and
// the recap templates. Its data lives elsewhere (the preferences, prompts.json and
// model-settings.json in the Application Support folder, the Codex configuration, read only); two
// instances may live at once and share nothing else.
//
// Threading: a QObject of the main thread. The checks and list refreshes run on pool workers, the
// file work (templates, catalogue, Codex configuration) on a serial queue of its own, in the order
// it was asked for; every result is applied on the main thread. A started check is not stopped
// when a page goes away; it is when the controller goes.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/agents/AntigravityVerificationResult.h"
#include "core/agents/ClaudeModelOption.h"
#include "core/agents/ClaudeVerificationResult.h"
#include "core/agents/CodexCatalogModel.h"
#include "core/agents/CodexConfig.h"
#include "core/agents/CodexVerificationResult.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIModelInfo.h"
#include "core/recap/AIProvider.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class AISummaryService;

// The Codex agent's own model, reasoning effort and speed tier, as its configuration names them; an
// absent value means the file does not name one.
using CodexDefaultSettings = CodexConfig::Defaults;

// The command-line agents that have a check, a setup prompt and a setup sheet.
class AISetupAgent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("an enumeration")

 public:
  enum Value { Codex, Claude, Antigravity };
  Q_ENUM(Value)
};

class AISettingsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window and the onboarding window")
  Q_PROPERTY(QString apiKeyInput READ apiKeyInput WRITE setApiKeyInput NOTIFY apiKeyInputChanged FINAL)
  Q_PROPERTY(QString openaiKeyInput READ openaiKeyInput WRITE setOpenaiKeyInput NOTIFY openaiKeyInputChanged FINAL)
  Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY isVerifyingChanged FINAL)
  Q_PROPERTY(bool isVerifyingCodex READ isVerifyingCodex NOTIFY isVerifyingCodexChanged FINAL)
  Q_PROPERTY(bool isVerifyingClaude READ isVerifyingClaude NOTIFY isVerifyingClaudeChanged FINAL)
  Q_PROPERTY(bool isVerifyingAntigravity READ isVerifyingAntigravity NOTIFY isVerifyingAntigravityChanged FINAL)
  Q_PROPERTY(bool showCodexSetupPrompt READ showCodexSetupPrompt WRITE setShowCodexSetupPrompt NOTIFY
                 showCodexSetupPromptChanged FINAL)
  Q_PROPERTY(bool showClaudeSetupPrompt READ showClaudeSetupPrompt WRITE setShowClaudeSetupPrompt NOTIFY
                 showClaudeSetupPromptChanged FINAL)
  Q_PROPERTY(bool showAntigravitySetupPrompt READ showAntigravitySetupPrompt WRITE
                 setShowAntigravitySetupPrompt NOTIFY showAntigravitySetupPromptChanged FINAL)
  Q_PROPERTY(QString activeModelId READ activeModelId NOTIFY activeModelIdChanged FINAL)
  Q_PROPERTY(QString activeOpenAIModelId READ activeOpenAIModelId NOTIFY activeOpenAIModelIdChanged FINAL)
  Q_PROPERTY(QString activeTemplate READ activeTemplate NOTIFY activeTemplateChanged FINAL)
  Q_PROPERTY(QStringList availableTemplates READ availableTemplates NOTIFY availableTemplatesChanged FINAL)
  Q_PROPERTY(double geminiTemperature READ geminiTemperature NOTIFY geminiTemperatureChanged FINAL)
  Q_PROPERTY(qint64 geminiMaxTokens READ geminiMaxTokens NOTIFY geminiMaxTokensChanged FINAL)
  Q_PROPERTY(QString codexSetupPrompt READ codexSetupPromptText NOTIFY codexVerificationChanged FINAL)
  Q_PROPERTY(QString claudeSetupPrompt READ claudeSetupPromptText NOTIFY claudeVerificationChanged FINAL)
  Q_PROPERTY(QString antigravitySetupPrompt READ antigravitySetupPromptText NOTIFY
                 antigravityVerificationChanged FINAL)
  Q_PROPERTY(
      QString codexDefaultModelSummary READ codexDefaultModelSummaryText NOTIFY codexDefaultsChanged FINAL)

 public:
  static constexpr const char* codexCatalogCacheKey = PreferenceKeys::codexModelCatalogCache;
  static constexpr const char* claudeOptionsCacheKey = PreferenceKeys::claudeModelOptionsCache;
  static constexpr const char* antigravityCatalogCacheKey = PreferenceKeys::antigravityModelCatalogCache;
  static constexpr const char* defaultGeminiModelId = "gemini-flash-latest";
  static constexpr double defaultGeminiTemperature = 0.2;
  static constexpr std::int64_t defaultGeminiMaxTokens = 65536;
  // The largest output limit a Gemini model is given: the catalogue records no per-model maximum.
  static constexpr std::int64_t maximumGeminiOutputTokens = 65536;
  static constexpr const char* defaultTemplateId = "detailed";

  // What the controller reaches out to; the defaults are the application's.
  struct Environment {
    // The application's preferences domain; required.
    platform::Preferences* preferences = nullptr;
    // A new AI service for each operation (the service with its default settings when empty).
    std::function<std::shared_ptr<const AISummaryService>()> makeService;
    // The user's prompts.json lies here (the Application Support folder when empty).
    std::filesystem::path applicationSupport;
    // The bundled prompts.json (the resources' one when absent and `useStockPrompts`).
    std::optional<std::filesystem::path> stockPrompts;
    bool useStockPrompts = true;
    // Where .codex/config.toml is looked for (the home folder when empty).
    std::filesystem::path homeDirectory;
    // Verifies an entered Gemini key and stores it once it works; `done` gets whether it was
    // accepted, on the main thread. Without it every key check fails.
    std::function<void(const std::string& key, std::function<void(bool accepted)> done)> verifyGeminiKey;
    // The scope the workers run in (required): its owner stops and joins them before the
    // preferences they read end (the engine's).
    platform::TaskScope tasks;
  };

  explicit AISettingsController(Environment environment, QObject* parent = nullptr);
  ~AISettingsController() override;

  const Environment& environment() const { return environment_; }

  // --- published values --------------------------------------------------------------------------
  QString apiKeyInput() const { return apiKeyInput_; }
  void setApiKeyInput(const QString& value);
  QString openaiKeyInput() const { return openaiKeyInput_; }
  void setOpenaiKeyInput(const QString& value);
  bool isVerifying() const { return isVerifying_; }
  bool isVerifyingCodex() const { return isVerifyingCodex_; }
  bool isVerifyingClaude() const { return isVerifyingClaude_; }
  bool isVerifyingAntigravity() const { return isVerifyingAntigravity_; }
  bool showCodexSetupPrompt() const { return showCodexSetupPrompt_; }
  void setShowCodexSetupPrompt(bool value);
  bool showClaudeSetupPrompt() const { return showClaudeSetupPrompt_; }
  void setShowClaudeSetupPrompt(bool value);
  bool showAntigravitySetupPrompt() const { return showAntigravitySetupPrompt_; }
  void setShowAntigravitySetupPrompt(bool value);

  const std::optional<CodexVerificationResult>& codexVerification() const { return codexVerification_; }
  void setCodexVerification(std::optional<CodexVerificationResult> value);
  const std::optional<ClaudeVerificationResult>& claudeVerification() const { return claudeVerification_; }
  void setClaudeVerification(std::optional<ClaudeVerificationResult> value);
  const std::optional<AntigravityVerificationResult>& antigravityVerification() const {
    return antigravityVerification_;
  }
  void setAntigravityVerification(std::optional<AntigravityVerificationResult> value);

  const CodexDefaultSettings& codexDefaults() const { return codexDefaults_; }
  const std::vector<CodexCatalogModel>& codexCatalogModels() const { return codexCatalogModels_; }
  const std::vector<ClaudeModelOption>& claudeModelOptions() const { return claudeModelOptions_; }
  const std::vector<AntigravityExec::Model>& antigravityModels() const { return antigravityModels_; }

  QString activeModelId() const { return QString::fromStdString(activeModelId_); }
  const std::string& activeModel() const { return activeModelId_; }
  const std::vector<AIModelInfo>& availableModels() const { return availableModels_; }
  // The active OpenAI model of the catalogue ("activeOpenAI").
  QString activeOpenAIModelId() const { return QString::fromStdString(activeOpenAIModelId_); }
  const std::string& activeOpenAIModel() const { return activeOpenAIModelId_; }
  QString activeTemplate() const { return QString::fromStdString(activeTemplate_); }
  const std::string& activeTemplateId() const { return activeTemplate_; }
  QStringList availableTemplates() const;
  const std::vector<std::string>& availableTemplateIds() const { return availableTemplates_; }
  double geminiTemperature() const { return geminiTemperature_; }
  qint64 geminiMaxTokens() const { return geminiMaxTokens_; }

  // Published without storing anything: the page stores the model's settings itself.
  void setActiveModelId(const std::string& id);
  void setActiveOpenAIModelId(const std::string& id);
  void setActiveTemplate(const std::string& id);
  void setGeminiTemperature(double value);
  void setGeminiMaxTokens(std::int64_t value);

  // --- texts computed from the values ------------------------------------------------------------
  std::string codexDefaultModelSummary() const;
  std::string codexDefaultModelLabel() const;
  std::string codexDefaultReasoningLabel() const;
  std::string codexDefaultServiceTierLabel() const;
  std::string codexSetupPrompt() const;
  std::string claudeSetupPrompt() const;
  std::string antigravitySetupPrompt() const;
  // The setup prompt of one agent (AISetupAgent::Value).
  std::string setupPrompt(int agent) const;

  // --- operations --------------------------------------------------------------------------------
  // Reloads everything the AI page shows: the Codex defaults, the agents' lists (the Antigravity one
  // only while it is the provider), the templates, the catalogue, and the move of the Gemini
  // preferences of older versions into the model settings.
  Q_INVOKABLE void loadSettings();
  // Reads the Codex defaults again; publishes them only when they differ.
  Q_INVOKABLE void refreshCodexDefaults();
  // The Gemini model back to "gemini-flash-latest" with temperature 0.2 and 65536 tokens, stored.
  Q_INVOKABLE void resetGeminiDefaults();
  Q_INVOKABLE void refreshCodexCatalog();
  Q_INVOKABLE void refreshClaudeModelOptions();
  Q_INVOKABLE void refreshAntigravityModels();
  // Publishes and caches a non-empty list that differs from the one shown.
  void storeAntigravityModels(const std::vector<AntigravityExec::Model>& models);

  // The checks: one per provider at a time; a second request while one runs is ignored. An agent
  // that is not ready raises its setup sheet.
  Q_INVOKABLE void verifyAPIKey();
  Q_INVOKABLE void verifyCodex();
  Q_INVOKABLE void verifyClaude();
  Q_INVOKABLE void verifyAntigravity();
  // Start the check only when the provider has no result and none runs.
  Q_INVOKABLE void verifyCodexIfNeeded();
  Q_INVOKABLE void verifyClaudeIfNeeded();
  Q_INVOKABLE void verifyAntigravityIfNeeded();
  Q_INVOKABLE void verifyIfNeeded(int agent);
  // After the provider changed: the agent's check when it has none (the engine's recorder choices
  // keep the processing mode in step). `provider` is the raw "ai_provider" value.
  Q_INVOKABLE void handleAIProviderChanged(const QString& provider);
  // The check a window makes of the provider's agent as it is shown, unless the agent has a result
  // or one runs. No one asked for it, so whatever it finds raises no sheet over the window: the
  // window's own line says what the check found (missing, or not signed in and how to sign in), and
  // the sheet comes with a check the person asks for.
  void verifyWhenShown(AIProvider provider);

  // The file operations of the page, done in order on the file queue; the published values are the
  // caller's business.
  void storeActiveModel(const std::string& id);
  void storeModelSettings(const std::string& modelId, std::optional<double> temperature,
                          std::optional<std::int64_t> maxOutputTokens);
  void storeCustomGeminiModel(const std::string& id);
  void storeActiveOpenAIModel(const std::string& id);
  // Writes the template as the active one of the user's prompts.json and publishes it.
  Q_INVOKABLE void writeActiveTemplate(const QString& id);
  // Runs `work` once the file work asked for so far has been done (on the main thread).
  void whenFilesWritten(std::function<void()> work);
  // Checks and list refreshes started and not yet applied.
  int runningTasks() const { return runningTasks_; }

  // --- type-level operations ---------------------------------------------------------------------
  // (active template id, template ids) of the user's prompts.json, else of the stock one.
  static std::pair<std::string, std::vector<std::string>> loadRecapTemplates(
      const std::filesystem::path& userFile, const std::optional<std::filesystem::path>& stockFile);
  // Sets "active" of the user's prompts.json (copied from the stock one first when missing); a
  // file that cannot be read as an object is left alone.
  static void writeActiveTemplate(const std::string& id, const std::filesystem::path& userFile,
                                  const std::optional<std::filesystem::path>& stockFile);
  // The cached lists, else the built-in ones (Antigravity: an empty cached list stays empty).
  static std::vector<CodexCatalogModel> loadCachedCodexCatalog(const platform::Preferences& preferences);
  static std::vector<ClaudeModelOption> loadCachedClaudeModelOptions(const platform::Preferences& preferences);
  static std::vector<AntigravityExec::Model> loadCachedAntigravityModels(const platform::Preferences& preferences);
  static const std::vector<CodexCatalogModel>& builtInCodexCatalog();
  static const std::vector<ClaudeModelOption>& builtInClaudeModelOptions();

 signals:
  void apiKeyInputChanged();
  void openaiKeyInputChanged();
  void isVerifyingChanged();
  void isVerifyingCodexChanged();
  void isVerifyingClaudeChanged();
  void isVerifyingAntigravityChanged();
  void showCodexSetupPromptChanged();
  void showClaudeSetupPromptChanged();
  void showAntigravitySetupPromptChanged();
  void codexVerificationChanged();
  void claudeVerificationChanged();
  void antigravityVerificationChanged();
  void codexDefaultsChanged();
  void codexCatalogModelsChanged();
  void claudeModelOptionsChanged();
  void antigravityModelsChanged();
  void activeModelIdChanged();
  void activeOpenAIModelIdChanged();
  void availableModelsChanged();
  void activeTemplateChanged();
  void availableTemplatesChanged();
  void geminiTemperatureChanged();
  void geminiMaxTokensChanged();

 private:
  // `unasked`: the check of a window as it is shown (verifyWhenShown).
  void checkCodex(bool unasked);
  void checkClaude(bool unasked);
  void checkAntigravity(bool unasked);
  struct Work;
  QString codexSetupPromptText() const { return QString::fromStdString(codexSetupPrompt()); }
  QString claudeSetupPromptText() const { return QString::fromStdString(claudeSetupPrompt()); }
  QString antigravitySetupPromptText() const { return QString::fromStdString(antigravitySetupPrompt()); }
  QString codexDefaultModelSummaryText() const { return QString::fromStdString(codexDefaultModelSummary()); }

  std::shared_ptr<const AISummaryService> service() const;
  std::filesystem::path userPromptsFile() const;
  std::optional<std::filesystem::path> stockPromptsFile() const;
  std::filesystem::path homeDirectory() const;
  // Reads the Codex defaults on the file queue; `publish` decides whether an equal record is
  // announced again.
  void readCodexDefaults(bool announceUnchanged);
  void publishCodexDefaults(CodexDefaultSettings defaults, bool announceUnchanged);
  void setFlag(bool& flag, bool value, void (AISettingsController::*changed)());
  void storeCache(const char* key, const platform::Json& value);
  // Publishes and caches (each item as `encode` writes it) a non-empty list that differs from the
  // one shown: an agent that lists nothing keeps what the page shows.
  template <typename Item, typename Encode>
  void keepListed(std::vector<Item>& shown, std::vector<Item> listed, void (AISettingsController::*changed)(),
                  const char* cacheKey, Encode encode);
  // Runs `work` on the file queue and `apply` with its result on the main thread while the
  // controller lives.
  template <typename T>
  void onFileQueue(std::function<T()> work, std::function<void(T)> apply);
  // Runs `work` on a pool worker and `apply` with its result on the main thread while the
  // controller lives.
  template <typename T>
  void onWorker(std::function<T(std::stop_token)> work, std::function<void(AISettingsController&, T)> apply);

  Environment environment_;
  std::shared_ptr<Work> work_;
  int runningTasks_ = 0;
  // Counts the page's changes of the stored choices: a load that read the files before the latest
  // change publishes its lists but not the choices, which the change already published.
  unsigned long long choiceChanges_ = 0;

  QString apiKeyInput_;
  QString openaiKeyInput_;
  bool isVerifying_ = false;
  bool isVerifyingCodex_ = false;
  bool isVerifyingClaude_ = false;
  bool isVerifyingAntigravity_ = false;
  bool showCodexSetupPrompt_ = false;
  bool showClaudeSetupPrompt_ = false;
  bool showAntigravitySetupPrompt_ = false;
  std::optional<CodexVerificationResult> codexVerification_;
  std::optional<ClaudeVerificationResult> claudeVerification_;
  std::optional<AntigravityVerificationResult> antigravityVerification_;
  CodexDefaultSettings codexDefaults_;
  std::vector<CodexCatalogModel> codexCatalogModels_;
  std::vector<ClaudeModelOption> claudeModelOptions_;
  std::vector<AntigravityExec::Model> antigravityModels_;
  std::vector<AIModelInfo> availableModels_;
  std::string activeModelId_ = defaultGeminiModelId;
  std::string activeOpenAIModelId_;
  std::string activeTemplate_ = defaultTemplateId;
  std::vector<std::string> availableTemplates_{defaultTemplateId};
  double geminiTemperature_ = defaultGeminiTemperature;
  std::int64_t geminiMaxTokens_ = defaultGeminiMaxTokens;
};

}  // namespace murmelvane::app
