// The AI settings controller: its published values, the agents' cached lists, the templates, the
// catalogue and the legacy Gemini preferences, the provider checks and the setup prompts.
#include "app/settings/AISettingsController.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/ai/AISummaryService.h"
#include "app/transcription/ProcessingMode.h"
#include "core/agents/AgentSearch.h"
#include "core/agents/ClaudeCodeExec.h"
#include "core/agents/CodexExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIProvider.h"
#include "core/recap/ModelCatalogStore.h"
#include "core/recap/PromptTemplateStore.h"
#include "core/recap/PromptsFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

const platform::Log& aiSettingsLog() {
  static const platform::Log instance("AISettings", "AISettings");
  return instance;
}

// A list read from its cache: the records of a JSON array, nullopt when the value is missing or
// any element is not such a record.
template <typename T, typename Decode>
std::optional<std::vector<T>> cachedList(const platform::Preferences& preferences, const char* key,
                                         Decode decode) {
  const auto value = preferences.arrayValue(key);
  if (!value) return std::nullopt;
  std::vector<T> list;
  try {
    for (const auto& element : *value) list.push_back(decode(element));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return list;
}

std::string labelled(const char* plain, const std::optional<std::string>& value) {
  if (!value) return plain;
  return std::string(plain) + " (" + *value + ")";
}

struct StatusLines {
  std::string ready;
  std::string executable;
  std::string version;
  std::string loginStatus;
  std::string message;
};

template <typename Result>
StatusLines statusLines(const std::optional<Result>& result, const char* notVerified) {
  if (!result) return {"no", "unknown", "unknown", "unknown", notVerified};
  StatusLines lines{result->isReady ? "yes" : "no", result->executablePath, result->version.value_or("unknown"),
                    "unknown", result->message};
  if constexpr (requires { result->loginStatus; }) lines.loginStatus = result->loginStatus.value_or("unknown");
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// What loadSettings() finds in the files, in the order it publishes it.
struct LoadedSettings {
  std::vector<std::string> templates;
  std::string activeTemplate;
  std::vector<AIModelInfo> models;
  std::string activeModelId;
  std::string activeOpenAIModelId;
  double temperature = 0;
  std::int64_t maxOutputTokens = 0;
  // Set by the move of the legacy Gemini preferences.
  std::optional<std::string> migratedActiveModelId;
  std::optional<double> migratedTemperature;
  std::optional<std::int64_t> migratedMaxOutputTokens;
};

bool isAcceptedOutputLimit(std::int64_t value) {
  return value >= 1 && value <= AISettingsController::maximumGeminiOutputTokens;
}

// Moves the Gemini preferences of older versions into the model settings; runs on the file queue.
void migrateLegacyGeminiSettings(const AIModelInfo& activeModel, const ModelCatalogStore& catalog,
                                 platform::Preferences& preferences, LoadedSettings& loaded) {
  std::string activeModelId = loaded.activeModelId;
  try {
    const auto legacyModel = preferences.stringValue(PreferenceKeys::geminiModel);
    if (legacyModel && *legacyModel != AISettingsController::defaultGeminiModelId) {
      catalog.setActiveModel(*legacyModel);
      activeModelId = catalog.loadModelCatalog().activeModelId;
      loaded.migratedActiveModelId = activeModelId;
    }
    preferences.remove(PreferenceKeys::geminiModel);
    const double temperature = preferences.doubleValue(PreferenceKeys::geminiTemperature).value_or(0);
    if (temperature > 0 && temperature != activeModel.temperature) {
      catalog.setModelSettings(activeModelId, temperature, std::nullopt);
      loaded.migratedTemperature = temperature;
    }
    // An output limit outside what a model takes would fail every later recap: it is dropped.
    const std::int64_t maxTokens = preferences.integerValue(PreferenceKeys::geminiMaxOutputTokens).value_or(0);
    if (maxTokens > 0 && maxTokens != activeModel.maxOutputTokens && isAcceptedOutputLimit(maxTokens)) {
      catalog.setModelSettings(activeModelId, std::nullopt, maxTokens);
      loaded.migratedMaxOutputTokens = maxTokens;
    }
    preferences.remove(PreferenceKeys::geminiTemperature);
    preferences.remove(PreferenceKeys::geminiMaxOutputTokens);
  } catch (const std::exception& error) {
    aiSettingsLog().error(std::string("Could not move the older Gemini settings: ") + error.what());
  }
}

}  // namespace

struct AISettingsController::Work {
  platform::SerialQueue files{"ai-settings-files"};
};

AISettingsController::AISettingsController(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), work_(std::make_shared<Work>()) {
  if (environment_.preferences == nullptr || !environment_.tasks)
    throw std::invalid_argument("AISettingsController needs preferences and a task scope");
  // A scope of its own, so that its end stops its checks alone.
  environment_.tasks = environment_.tasks.child();
  codexCatalogModels_ = loadCachedCodexCatalog(*environment_.preferences);
  claudeModelOptions_ = loadCachedClaudeModelOptions(*environment_.preferences);
  antigravityModels_ = loadCachedAntigravityModels(*environment_.preferences);
  readCodexDefaults(false);
}

AISettingsController::~AISettingsController() {
  environment_.tasks.requestStop();
}

// MARK: Environment

std::shared_ptr<const AISummaryService> AISettingsController::service() const {
  if (environment_.makeService) return environment_.makeService();
  return std::make_shared<const AISummaryService>();
}

fs::path AISettingsController::userPromptsFile() const {
  const fs::path folder =
      environment_.applicationSupport.empty() ? platform::Paths::applicationSupport() : environment_.applicationSupport;
  return folder / std::string(PromptsFile::fileName);
}

std::optional<fs::path> AISettingsController::stockPromptsFile() const {
  if (!environment_.useStockPrompts) return std::nullopt;
  if (environment_.stockPrompts) return environment_.stockPrompts;
  return PromptTemplateStore::defaultStockFile();
}

fs::path AISettingsController::homeDirectory() const {
  return environment_.homeDirectory.empty() ? platform::Paths::home() : environment_.homeDirectory;
}

template <typename T>
void AISettingsController::onFileQueue(std::function<T()> work, std::function<void(T)> apply) {
  QPointer<AISettingsController> self(this);
  work_->files.async([work = std::move(work), apply = std::move(apply), self]() mutable {
    auto result = std::make_shared<platform::Tasks::Result<T>>(platform::Tasks::Result<T>{work()});
    platform::MainThread::post([self, apply = std::move(apply), result] {
      if (self) apply(std::move(result->value));
    });
  });
}

template <typename T>
void AISettingsController::onWorker(std::function<T(std::stop_token)> work,
                                    std::function<void(AISettingsController&, T)> apply) {
  ++runningTasks_;
  QPointer<AISettingsController> self(this);
  environment_.tasks.run<T>(std::move(work), [self, apply = std::move(apply)](T result) {
    if (!self) return;
    --self->runningTasks_;
    apply(*self, std::move(result));
  });
}

void AISettingsController::whenFilesWritten(std::function<void()> work) {
  onFileQueue<bool>([] { return true; }, [work = std::move(work)](bool) { work(); });
}

// MARK: Published values

void AISettingsController::setFlag(bool& flag, bool value, void (AISettingsController::*changed)()) {
  if (flag == value) return;
  flag = value;
  (this->*changed)();
}

void AISettingsController::setApiKeyInput(const QString& value) {
  if (apiKeyInput_ == value) return;
  apiKeyInput_ = value;
  emit apiKeyInputChanged();
}

void AISettingsController::setOpenaiKeyInput(const QString& value) {
  if (openaiKeyInput_ == value) return;
  openaiKeyInput_ = value;
  emit openaiKeyInputChanged();
}

void AISettingsController::setShowCodexSetupPrompt(bool value) {
  setFlag(showCodexSetupPrompt_, value, &AISettingsController::showCodexSetupPromptChanged);
}

void AISettingsController::setShowClaudeSetupPrompt(bool value) {
  setFlag(showClaudeSetupPrompt_, value, &AISettingsController::showClaudeSetupPromptChanged);
}

void AISettingsController::setShowAntigravitySetupPrompt(bool value) {
  setFlag(showAntigravitySetupPrompt_, value, &AISettingsController::showAntigravitySetupPromptChanged);
}

void AISettingsController::setCodexVerification(std::optional<CodexVerificationResult> value) {
  codexVerification_ = std::move(value);
  emit codexVerificationChanged();
}

void AISettingsController::setClaudeVerification(std::optional<ClaudeVerificationResult> value) {
  claudeVerification_ = std::move(value);
  emit claudeVerificationChanged();
}

void AISettingsController::setAntigravityVerification(std::optional<AntigravityVerificationResult> value) {
  antigravityVerification_ = std::move(value);
  emit antigravityVerificationChanged();
}

void AISettingsController::setActiveModelId(const std::string& id) {
  if (activeModelId_ == id) return;
  activeModelId_ = id;
  emit activeModelIdChanged();
}

void AISettingsController::setActiveOpenAIModelId(const std::string& id) {
  if (activeOpenAIModelId_ == id) return;
  activeOpenAIModelId_ = id;
  emit activeOpenAIModelIdChanged();
}

void AISettingsController::setActiveTemplate(const std::string& id) {
  if (activeTemplate_ == id) return;
  activeTemplate_ = id;
  emit activeTemplateChanged();
}

void AISettingsController::setGeminiTemperature(double value) {
  if (geminiTemperature_ == value) return;
  geminiTemperature_ = value;
  emit geminiTemperatureChanged();
}

void AISettingsController::setGeminiMaxTokens(std::int64_t value) {
  if (geminiMaxTokens_ == value) return;
  geminiMaxTokens_ = value;
  emit geminiMaxTokensChanged();
}

QStringList AISettingsController::availableTemplates() const {
  QStringList list;
  for (const auto& id : availableTemplates_) list.append(QString::fromStdString(id));
  return list;
}

// MARK: Codex defaults and texts

void AISettingsController::readCodexDefaults(bool announceUnchanged) {
  const fs::path home = homeDirectory();
  onFileQueue<CodexDefaultSettings>(
      [home] { return CodexConfig::defaults(home, CodexConfig::EmptyValue::present); },
      [this, announceUnchanged](CodexDefaultSettings defaults) {
        publishCodexDefaults(std::move(defaults), announceUnchanged);
      });
}

void AISettingsController::publishCodexDefaults(CodexDefaultSettings defaults, bool announceUnchanged) {
  if (defaults == codexDefaults_ && !announceUnchanged) return;
  codexDefaults_ = std::move(defaults);
  emit codexDefaultsChanged();
}

void AISettingsController::refreshCodexDefaults() {
  readCodexDefaults(false);
}

std::string AISettingsController::codexDefaultModelSummary() const {
  return labelled("Codex default", codexDefaults_.model);
}

std::string AISettingsController::codexDefaultModelLabel() const {
  return labelled("Use Codex default", codexDefaults_.model);
}

std::string AISettingsController::codexDefaultReasoningLabel() const {
  return labelled("Use Codex default", codexDefaults_.reasoningEffort);
}

std::string AISettingsController::codexDefaultServiceTierLabel() const {
  return labelled("Use Codex default", codexDefaults_.serviceTier);
}

std::string AISettingsController::codexSetupPrompt() const {
  const auto status = statusLines(codexVerification_, "Codex has not been verified yet");
  return joined({
      "I need help enabling Codex CLI for the Murmelvane Linux app.",
      "",
      "Current verification:",
      "- Ready: " + status.ready,
      "- Executable: " + status.executable,
      "- Version: " + status.version,
      "- Login status: " + status.loginStatus,
      "- Error/message: " + status.message,
      "",
      "Goal:",
      "Make Codex available to a Linux desktop app, not only to my interactive shell. These commands should "
      "work:",
      "",
      "codex --version",
      "codex login status",
      "",
      "Please check whether Codex CLI is installed, install or update it if needed, run codex login if "
      "authentication is missing, and confirm the user is logged in.",
      "",
      "If Codex is installed in a path that desktop apps may not see, set the explicit path for Murmelvane:",
      "",
      AgentSearch::customPathInstruction(PreferenceKeys::codexCLIPath, "<absolute path to codex>",
                                         environment_.preferences->filePath()),
      "",
      "After fixing, verify again in Murmelvane by pressing Verify.",
  });
}

std::string AISettingsController::claudeSetupPrompt() const {
  const auto status = statusLines(claudeVerification_, "Claude Code has not been verified yet");
  const std::string service = ClaudeCodeExec::subscriptionAuthMethod;
  return joined({
      "I need help enabling Claude Code CLI for the Murmelvane Linux app without causing API billing.",
      "",
      "Current verification:",
      "- Ready: " + status.ready,
      "- Executable: " + status.executable,
      "- Version: " + status.version,
      "- Login status: " + status.loginStatus,
      "- Error/message: " + status.message,
      "",
      "Goal:",
      "Make Claude Code available to a Linux desktop app using " + service +
          " subscription auth only. These commands should work:",
      "",
      "claude --version",
      "claude auth status",
      "",
      "Requirements:",
      "- `claude auth status` must report authMethod=" + service + " and apiProvider=firstParty.",
      "- Do not set ANTHROPIC_API_KEY for Murmelvane. If ANTHROPIC_API_KEY is set, Murmelvane will refuse to "
      "run Claude Code because it may use API billing.",
      "- Do not use Bedrock or Vertex auth for Murmelvane.",
      "",
      "Please check whether Claude Code CLI is installed, install or update it if needed, run claude auth login "
      "if authentication is missing, and confirm the user is logged in with " +
          service + " subscription auth.",
      "",
      "If Claude is installed in a path that desktop apps may not see, set the explicit path for Murmelvane:",
      "",
      AgentSearch::customPathInstruction(PreferenceKeys::claudeCLIPath, "<absolute path to claude>",
                                         environment_.preferences->filePath()),
      "",
      "After fixing, verify again in Murmelvane by pressing Verify.",
  });
}

std::string AISettingsController::antigravitySetupPrompt() const {
  const auto status = statusLines(antigravityVerification_, "Antigravity has not been verified yet");
  return joined({
      "I need help enabling the Antigravity CLI (agy) for the Murmelvane Linux app.",
      "",
      "Current verification:",
      "- Ready: " + status.ready,
      "- Executable: " + status.executable,
      "- Version: " + status.version,
      "- Error/message: " + status.message,
      "",
      "Goal:",
      "Make the Antigravity CLI available to a Linux desktop app, not only to my interactive shell. These "
      "commands should work:",
      "",
      "agy --version",
      "agy models",
      "",
      "`agy models` must list models; it lists none until agy is signed in. Please check whether the "
      "Antigravity CLI is installed (" +
          std::string(AntigravityExec::websiteAddress) +
          "), install or update it if needed, and if it is not signed in, run `agy` once in a terminal and "
          "complete the Google sign-in.",
      "",
      "If agy is installed in a path that desktop apps may not see (the installer uses ~/.local/bin), set the "
      "explicit path for Murmelvane:",
      "",
      AgentSearch::customPathInstruction(AntigravityExec::customPathDefaultsKey, "<absolute path to agy>",
                                         environment_.preferences->filePath()),
      "",
      "After fixing, verify again in Murmelvane by pressing Verify.",
  });
}

std::string AISettingsController::setupPrompt(int agent) const {
  switch (agent) {
    case AISetupAgent::Codex:
      return codexSetupPrompt();
    case AISetupAgent::Claude:
      return claudeSetupPrompt();
    case AISetupAgent::Antigravity:
      return antigravitySetupPrompt();
    default:
      return "";
  }
}

// MARK: Cached lists

const std::vector<CodexCatalogModel>& AISettingsController::builtInCodexCatalog() {
  static const std::vector<std::string> efforts = {"low", "medium", "high", "xhigh"};
  static const std::vector<CodexCatalogModel> list = {
      {"gpt-5.5", "GPT-5.5", 1, efforts},
      {"gpt-5.4", "GPT-5.4", 2, efforts},
      {"gpt-5.4-mini", "GPT-5.4 Mini", 3, efforts},
      {"gpt-5.3-codex", "GPT-5.3 Codex", 4, efforts},
  };
  return list;
}

const std::vector<ClaudeModelOption>& AISettingsController::builtInClaudeModelOptions() {
  static const std::vector<ClaudeModelOption> list = {{"sonnet", std::nullopt}, {"opus", std::nullopt}};
  return list;
}

std::vector<CodexCatalogModel> AISettingsController::loadCachedCodexCatalog(
    const platform::Preferences& preferences) {
  auto list = cachedList<CodexCatalogModel>(preferences, codexCatalogCacheKey, &CodexCatalogModel::fromJson);
  if (!list || list->empty()) return builtInCodexCatalog();
  return *list;
}

std::vector<ClaudeModelOption> AISettingsController::loadCachedClaudeModelOptions(
    const platform::Preferences& preferences) {
  auto list = cachedList<ClaudeModelOption>(preferences, claudeOptionsCacheKey, &ClaudeModelOption::fromJson);
  if (!list || list->empty()) return builtInClaudeModelOptions();
  return *list;
}

std::vector<AntigravityExec::Model> AISettingsController::loadCachedAntigravityModels(
    const platform::Preferences& preferences) {
  auto list = cachedList<AntigravityExec::Model>(preferences, antigravityCatalogCacheKey,
                                                 [](const Json& element) { return element.get<AntigravityExec::Model>(); });
  return list.value_or(std::vector<AntigravityExec::Model>{});
}

void AISettingsController::storeCache(const char* key, const Json& value) {
  try {
    environment_.preferences->setJson(key, value);
  } catch (const std::exception& error) {
    // The list stays shown; it is fetched again next time.
    aiSettingsLog().error(std::string("Could not cache ") + key + ": " + error.what());
  }
}

template <typename Item, typename Encode>
void AISettingsController::keepListed(std::vector<Item>& shown, std::vector<Item> listed,
                                      void (AISettingsController::*changed)(), const char* cacheKey, Encode encode) {
  if (listed.empty() || listed == shown) return;
  shown = std::move(listed);
  emit (this->*changed)();
  Json cache = Json::array();
  for (const auto& item : shown) cache.push_back(encode(item));
  storeCache(cacheKey, cache);
}

void AISettingsController::refreshCodexCatalog() {
  auto service = this->service();
  onWorker<std::vector<CodexCatalogModel>>(
      [service](std::stop_token stop) { return service->listCodexModels(stop); },
      [](AISettingsController& self, std::vector<CodexCatalogModel> list) {
        self.keepListed(self.codexCatalogModels_, std::move(list), &AISettingsController::codexCatalogModelsChanged,
                        codexCatalogCacheKey, [](const CodexCatalogModel& model) { return model.toJson(); });
      });
}

void AISettingsController::refreshClaudeModelOptions() {
  auto service = this->service();
  onWorker<std::vector<ClaudeModelOption>>(
      [service](std::stop_token stop) { return service->listClaudeModels(stop); },
      [](AISettingsController& self, std::vector<ClaudeModelOption> list) {
        self.keepListed(self.claudeModelOptions_, std::move(list), &AISettingsController::claudeModelOptionsChanged,
                        claudeOptionsCacheKey, [](const ClaudeModelOption& option) { return option.toJson(); });
      });
}

void AISettingsController::refreshAntigravityModels() {
  auto service = this->service();
  onWorker<std::vector<AntigravityExec::Model>>(
      [service](std::stop_token stop) { return service->listAntigravityModels(stop); },
      [](AISettingsController& self, std::vector<AntigravityExec::Model> list) { self.storeAntigravityModels(list); });
}

void AISettingsController::storeAntigravityModels(const std::vector<AntigravityExec::Model>& models) {
  keepListed(antigravityModels_, models, &AISettingsController::antigravityModelsChanged, antigravityCatalogCacheKey,
             [](const AntigravityExec::Model& model) { return Json(model); });
}

// MARK: Loading

void AISettingsController::loadSettings() {
  readCodexDefaults(true);
  refreshCodexCatalog();
  refreshClaudeModelOptions();
  if (environment_.preferences->stringValue(AIProviders::preferenceKey) == "antigravity") refreshAntigravityModels();

  const fs::path userFile = userPromptsFile();
  const auto stockFile = stockPromptsFile();
  auto service = this->service();
  platform::Preferences* preferences = environment_.preferences;
  const auto choiceChanges = choiceChanges_;
  onFileQueue<LoadedSettings>(
      [userFile, stockFile, service, preferences] {
        LoadedSettings loaded;
        std::tie(loaded.activeTemplate, loaded.templates) = loadRecapTemplates(userFile, stockFile);
        const ModelCatalog catalog = service->loadModelCatalog();
        loaded.models = catalog.models;
        loaded.activeModelId = catalog.activeModelId;
        loaded.activeOpenAIModelId = catalog.activeOpenAIModelId;
        const AIModelInfo active = ModelCatalogStore::modelInfo(catalog.activeModelId, catalog.models);
        loaded.temperature = active.temperature;
        loaded.maxOutputTokens = active.maxOutputTokens;
        migrateLegacyGeminiSettings(active, service->catalog(), *preferences, loaded);
        return loaded;
      },
      [this, choiceChanges](LoadedSettings loaded) {
        const bool choicesCurrent = choiceChanges == choiceChanges_;
        if (loaded.templates != availableTemplates_) {
          availableTemplates_ = std::move(loaded.templates);
          emit availableTemplatesChanged();
        }
        if (loaded.models != availableModels_) {
          availableModels_ = std::move(loaded.models);
          emit availableModelsChanged();
        }
        if (!choicesCurrent) return;
        setActiveTemplate(loaded.activeTemplate);
        setActiveModelId(loaded.activeModelId);
        setActiveOpenAIModelId(loaded.activeOpenAIModelId);
        setGeminiTemperature(loaded.temperature);
        setGeminiMaxTokens(loaded.maxOutputTokens);
        if (loaded.migratedActiveModelId) setActiveModelId(*loaded.migratedActiveModelId);
        if (loaded.migratedTemperature) setGeminiTemperature(*loaded.migratedTemperature);
        if (loaded.migratedMaxOutputTokens) setGeminiMaxTokens(*loaded.migratedMaxOutputTokens);
      });
}

void AISettingsController::resetGeminiDefaults() {
  setActiveModelId(defaultGeminiModelId);
  storeActiveModel(defaultGeminiModelId);
  setGeminiTemperature(defaultGeminiTemperature);
  setGeminiMaxTokens(defaultGeminiMaxTokens);
  storeModelSettings(activeModelId_, defaultGeminiTemperature, defaultGeminiMaxTokens);
}

// MARK: Catalogue and templates

void AISettingsController::storeActiveModel(const std::string& id) {
  ++choiceChanges_;
  auto service = this->service();
  work_->files.async([service, id] { service->catalog().setActiveModel(id); });
}

void AISettingsController::storeModelSettings(const std::string& modelId, std::optional<double> temperature,
                                              std::optional<std::int64_t> maxOutputTokens) {
  ++choiceChanges_;
  auto service = this->service();
  work_->files.async([service, modelId, temperature, maxOutputTokens] {
    service->catalog().setModelSettings(modelId, temperature, maxOutputTokens);
  });
}

void AISettingsController::storeCustomGeminiModel(const std::string& id) {
  ++choiceChanges_;
  auto service = this->service();
  work_->files.async([service, id] { service->catalog().addCustomModel(id, "gemini", "active", id); });
}

void AISettingsController::storeActiveOpenAIModel(const std::string& id) {
  ++choiceChanges_;
  auto service = this->service();
  work_->files.async([service, id] { service->catalog().setActiveOpenAIModel(id); });
}

std::pair<std::string, std::vector<std::string>> AISettingsController::loadRecapTemplates(
    const fs::path& userFile, const std::optional<fs::path>& stockFile) {
  const std::pair<std::string, std::vector<std::string>> defaults{defaultTemplateId, {defaultTemplateId}};
  std::error_code error;
  fs::path file = userFile;
  if (!fs::exists(userFile, error)) {
    if (!stockFile) return defaults;
    file = *stockFile;
  }
  const auto read = JsonFile::readObject(file, platform::RegularFile::Links::follow);
  if (!read.isObject()) return defaults;
  std::vector<std::string> ids;
  for (const auto& [key, value] : read.object.items()) {
    if (!value.is_string() || key == PromptsFile::activeKey || key == "transcriptSuffix") continue;
    ids.push_back(key);
  }
  std::sort(ids.begin(), ids.end());
  if (ids.empty()) ids.push_back(defaultTemplateId);
  const auto active = read.object.find(std::string(PromptsFile::activeKey));
  std::string activeId =
      active != read.object.end() && active->is_string() ? active->get<std::string>() : defaultTemplateId;
  return {std::move(activeId), std::move(ids)};
}

void AISettingsController::writeActiveTemplate(const std::string& id, const fs::path& userFile,
                                               const std::optional<fs::path>& stockFile) {
  std::error_code error;
  if (!fs::exists(userFile, error) && stockFile && fs::exists(*stockFile, error)) {
    fs::create_directories(userFile.parent_path(), error);
    fs::copy_file(*stockFile, userFile, fs::copy_options::none, error);
  }
  auto read = JsonFile::readObject(userFile, platform::RegularFile::Links::follow);
  if (!read.isObject()) return;
  read.object[std::string(PromptsFile::activeKey)] = id;
  try {
    JsonFile::writePretty(userFile, read.object);
  } catch (const std::exception& failure) {
    aiSettingsLog().error(std::string("Could not write prompts.json: ") + failure.what());
  }
}

void AISettingsController::writeActiveTemplate(const QString& id) {
  ++choiceChanges_;
  const std::string chosen = id.toStdString();
  setActiveTemplate(chosen);
  const fs::path userFile = userPromptsFile();
  const auto stockFile = stockPromptsFile();
  work_->files.async([chosen, userFile, stockFile] { writeActiveTemplate(chosen, userFile, stockFile); });
}

// MARK: Checks

void AISettingsController::verifyAPIKey() {
  if (isVerifying_) return;
  setFlag(isVerifying_, true, &AISettingsController::isVerifyingChanged);
  QPointer<AISettingsController> self(this);
  auto done = [self](bool accepted) {
    if (!self) return;
    if (accepted) self->setApiKeyInput("");
    self->setFlag(self->isVerifying_, false, &AISettingsController::isVerifyingChanged);
  };
  if (!environment_.verifyGeminiKey) {
    done(false);
    return;
  }
  // The key goes as typed: the check trims it and refuses a blank one.
  environment_.verifyGeminiKey(apiKeyInput_.toStdString(), done);
}

void AISettingsController::verifyCodex() {
  checkCodex(false);
}

void AISettingsController::verifyClaude() {
  checkClaude(false);
}

void AISettingsController::verifyAntigravity() {
  checkAntigravity(false);
}

void AISettingsController::checkCodex(bool unasked) {
  if (isVerifyingCodex_) return;
  setFlag(isVerifyingCodex_, true, &AISettingsController::isVerifyingCodexChanged);
  readCodexDefaults(false);
  auto service = this->service();
  const fs::path home = homeDirectory();
  struct Outcome {
    CodexVerificationResult result;
    CodexDefaultSettings defaults;
  };
  onWorker<Outcome>(
      [service, home](std::stop_token stop) {
        Outcome outcome{service->verifyCodex(stop), {}};
        // The check may have changed the configuration.
        outcome.defaults = CodexConfig::defaults(home, CodexConfig::EmptyValue::present);
        return outcome;
      },
      [unasked](AISettingsController& self, Outcome outcome) {
        self.publishCodexDefaults(outcome.defaults, false);
        auto& result = outcome.result;
        auto& preferences = *self.environment_.preferences;
        const std::string tier = preferences.stringValue(PreferenceKeys::codexServiceTier).value_or("");
        if (!tier.empty() && !CodexExec::isServiceTier(tier, result.loginKind)) {
          try {
            // Codex then runs at its default speed.
            preferences.set(PreferenceKeys::codexServiceTier, std::string());
          } catch (const std::exception& error) {
            aiSettingsLog().error(std::string("Could not reset the Codex speed: ") + error.what());
          }
          if (!result.serviceTierNotice)
            result.serviceTierNotice = CodexExec::serviceTierFallbackNotice(tier, result.loginKind);
        }
        const bool ready = result.isReady;
        self.setCodexVerification(std::move(result));
        self.setFlag(self.isVerifyingCodex_, false, &AISettingsController::isVerifyingCodexChanged);
        if (!ready && !unasked) self.setShowCodexSetupPrompt(true);
      });
  refreshCodexCatalog();
}

void AISettingsController::checkClaude(bool unasked) {
  if (isVerifyingClaude_) return;
  setFlag(isVerifyingClaude_, true, &AISettingsController::isVerifyingClaudeChanged);
  refreshClaudeModelOptions();
  auto service = this->service();
  onWorker<ClaudeVerificationResult>(
      [service](std::stop_token stop) { return service->verifyClaudeCode(stop); },
      [unasked](AISettingsController& self, ClaudeVerificationResult result) {
        const bool ready = result.isReady;
        self.setClaudeVerification(std::move(result));
        self.setFlag(self.isVerifyingClaude_, false, &AISettingsController::isVerifyingClaudeChanged);
        if (!ready && !unasked) self.setShowClaudeSetupPrompt(true);
      });
}

void AISettingsController::checkAntigravity(bool unasked) {
  if (isVerifyingAntigravity_) return;
  setFlag(isVerifyingAntigravity_, true, &AISettingsController::isVerifyingAntigravityChanged);
  auto service = this->service();
  // The check's own model list serves; no separate refresh.
  onWorker<AntigravityVerificationResult>(
      [service](std::stop_token stop) { return service->verifyAntigravity(stop); },
      [unasked](AISettingsController& self, AntigravityVerificationResult result) {
        const bool ready = result.isReady;
        const auto models = result.models;
        self.setAntigravityVerification(std::move(result));
        self.setFlag(self.isVerifyingAntigravity_, false, &AISettingsController::isVerifyingAntigravityChanged);
        self.storeAntigravityModels(models);
        if (!ready && !unasked) self.setShowAntigravitySetupPrompt(true);
      });
}

void AISettingsController::verifyCodexIfNeeded() {
  if (!codexVerification_ && !isVerifyingCodex_) checkCodex(false);
}

void AISettingsController::verifyClaudeIfNeeded() {
  if (!claudeVerification_ && !isVerifyingClaude_) checkClaude(false);
}

void AISettingsController::verifyAntigravityIfNeeded() {
  if (!antigravityVerification_ && !isVerifyingAntigravity_) checkAntigravity(false);
}

void AISettingsController::verifyWhenShown(AIProvider provider) {
  switch (provider) {
    case AIProvider::codex:
      if (!codexVerification_ && !isVerifyingCodex_) checkCodex(true);
      return;
    case AIProvider::claude:
      if (!claudeVerification_ && !isVerifyingClaude_) checkClaude(true);
      return;
    case AIProvider::antigravity:
      if (!antigravityVerification_ && !isVerifyingAntigravity_) checkAntigravity(true);
      return;
    case AIProvider::gemini:
    case AIProvider::openai:
      return;
  }
}

void AISettingsController::verifyIfNeeded(int agent) {
  switch (agent) {
    case AISetupAgent::Codex:
      verifyCodexIfNeeded();
      break;
    case AISetupAgent::Claude:
      verifyClaudeIfNeeded();
      break;
    case AISetupAgent::Antigravity:
      verifyAntigravityIfNeeded();
      break;
    default:
      break;
  }
}

void AISettingsController::handleAIProviderChanged(const QString& provider) {
  switch (AIProviders::fromRawValue(provider.toStdString()).value_or(AIProvider::gemini)) {
    case AIProvider::codex:
      verifyCodexIfNeeded();
      break;
    case AIProvider::claude:
      verifyClaudeIfNeeded();
      break;
    case AIProvider::antigravity:
      verifyAntigravityIfNeeded();
      break;
    case AIProvider::gemini:
    case AIProvider::openai:
      break;
  }
}

}  // namespace murmelvane::app
