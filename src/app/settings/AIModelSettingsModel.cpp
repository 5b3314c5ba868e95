// The AI page's model.
#include "app/settings/AIModelSettingsModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <set>
#include <utility>

#include "app/ai/AISummaryService.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GeminiKeyModel.h"
#include "app/kit/DesktopLaunch.h"
#include "app/settings/AIModelSettingsRules.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

namespace murmelvane::app {

using Rules = AIModelSettingsRules;

namespace {

QString toneName(Rules::Tone tone) {
  switch (tone) {
    case Rules::Tone::green:
      return QStringLiteral("green");
    case Rules::Tone::orange:
      return QStringLiteral("orange");
    case Rules::Tone::red:
      return QStringLiteral("red");
    case Rules::Tone::secondary:
      break;
  }
  return QStringLiteral("secondary");
}

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

// Picker rows keyed by their value (a repeated value keeps its first entry).
std::vector<KeyedListModel::Row> choiceRows(const std::vector<Rules::Choice>& choices) {
  std::vector<KeyedListModel::Row> rows;
  std::set<std::string> seen;
  for (const auto& choice : choices) {
    if (!seen.insert(choice.value).second) continue;
    rows.push_back({qt(choice.value), {qt(choice.text), qt(choice.value)}});
  }
  return rows;
}

void openWithDefaultHandler(const QString& url) {
  DesktopLaunch::open(url);
}

}  // namespace

// MARK: Agent status

AIAgentStatusModel::AIAgentStatusModel(AISettingsController& controller, int agent, QObject* parent)
    : QObject(parent), controller_(controller), agent_(agent) {
  const auto publish = [this] { changes_.publish(); };
  switch (agent_) {
    case AISetupAgent::Claude:
      connect(&controller_, &AISettingsController::claudeVerificationChanged, this, &AIAgentStatusModel::refresh);
      connect(&controller_, &AISettingsController::isVerifyingClaudeChanged, this, publish);
      break;
    case AISetupAgent::Antigravity:
      connect(&controller_, &AISettingsController::antigravityVerificationChanged, this,
              &AIAgentStatusModel::refresh);
      connect(&controller_, &AISettingsController::isVerifyingAntigravityChanged, this, publish);
      break;
    default:
      connect(&controller_, &AISettingsController::codexVerificationChanged, this, &AIAgentStatusModel::refresh);
      connect(&controller_, &AISettingsController::isVerifyingCodexChanged, this, publish);
      break;
  }
  refresh();
  changes_.settle();
}

std::optional<bool> AIAgentStatusModel::readiness() const {
  switch (agent_) {
    case AISetupAgent::Claude:
      if (controller_.claudeVerification()) return controller_.claudeVerification()->isReady;
      return std::nullopt;
    case AISetupAgent::Antigravity:
      if (controller_.antigravityVerification()) return controller_.antigravityVerification()->isReady;
      return std::nullopt;
    default:
      if (controller_.codexVerification()) return controller_.codexVerification()->isReady;
      return std::nullopt;
  }
}

QString AIAgentStatusModel::pillText() const {
  return qt(Rules::readinessPill(readiness()).text);
}

QString AIAgentStatusModel::pillTone() const {
  return toneName(Rules::readinessPill(readiness()).tone);
}

QString AIAgentStatusModel::hint() const {
  switch (agent_) {
    case AISetupAgent::Claude:
      return QStringLiteral("Verify Claude Code before using it for recaps.");
    case AISetupAgent::Antigravity:
      return QStringLiteral("Verify Antigravity before using it for recaps.");
    default:
      return QStringLiteral("Verify Codex before using it for recaps.");
  }
}

bool AIAgentStatusModel::isVerifying() const {
  switch (agent_) {
    case AISetupAgent::Claude:
      return controller_.isVerifyingClaude();
    case AISetupAgent::Antigravity:
      return controller_.isVerifyingAntigravity();
    default:
      return controller_.isVerifyingCodex();
  }
}

void AIAgentStatusModel::verify() {
  switch (agent_) {
    case AISetupAgent::Claude:
      controller_.verifyClaude();
      break;
    case AISetupAgent::Antigravity:
      controller_.verifyAntigravity();
      break;
    default:
      controller_.verifyCodex();
      break;
  }
}

void AIAgentStatusModel::refresh() {
  std::vector<Rules::Line> lines;
  switch (agent_) {
    case AISetupAgent::Claude:
      if (controller_.claudeVerification()) lines = Rules::verificationDetails(*controller_.claudeVerification());
      break;
    case AISetupAgent::Antigravity:
      if (controller_.antigravityVerification())
        lines = Rules::verificationDetails(*controller_.antigravityVerification());
      break;
    default:
      if (controller_.codexVerification()) lines = Rules::verificationDetails(*controller_.codexVerification());
      break;
  }
  std::vector<KeyedListModel::Row> rows;
  for (std::size_t i = 0; i < lines.size(); ++i)
    rows.push_back({QString::number(i), {qt(lines[i].text), toneName(lines[i].tone), lines[i].maxLines}});
  details_.setRows(std::move(rows));
  changes_.publish();
}

// MARK: Construction

AISettingsController::Environment AIModelSettingsModel::controllerEnvironment(UiContext& context) {
  AISettingsController::Environment environment;
  platform::Preferences* preferences = &context.preferences();
  environment.preferences = preferences;
  environment.tasks = context.tasks();
  environment.makeService = [preferences, tasks = environment.tasks] {
    AISummaryService::Environment service;
    service.preferences = preferences;
    service.tasks = tasks;
    return std::make_shared<const AISummaryService>(AISummaryService::defaultBaseURL(),
                                                    AISummaryService::defaultMaxInMemoryUploadFallbackBytes,
                                                    std::move(service));
  };
  GeminiKeyModel* geminiKey = &context.coordinator()->geminiKey();
  environment.verifyGeminiKey = [geminiKey](const std::string& key, std::function<void(bool)> done) {
    geminiKey->verifyGeminiAPIKey(key, std::move(done));
  };
  return environment;
}

AIModelSettingsModel::Dependencies AIModelSettingsModel::dependencies(UiContext& context) {
  Dependencies dependencies;
  dependencies.preferences = context.preferencesModel();
  dependencies.geminiKey = &context.coordinator()->geminiKey();
  dependencies.openAIKey = context.openAIKey();
  return dependencies;
}

AIModelSettingsModel::AIModelSettingsModel(UiContext* context, QObject* parent)
    : AIModelSettingsModel(dependencies(*context), *new AISettingsController(controllerEnvironment(*context)),
                           parent) {
  ownController_.reset(controller_.data());
}

AIModelSettingsModel::AIModelSettingsModel(Dependencies dependencies, AISettingsController& controller,
                                           QObject* parent)
    : QObject(parent), controller_(&controller), dependencies_(std::move(dependencies)) {
  if (dependencies_.preferences == nullptr) throw std::invalid_argument("AIModelSettingsModel needs preferences");
  if (!dependencies_.openLink) dependencies_.openLink = openWithDefaultHandler;
  codexStatus_ = std::make_unique<AIAgentStatusModel>(controller, AISetupAgent::Codex);
  claudeStatus_ = std::make_unique<AIAgentStatusModel>(controller, AISetupAgent::Claude);
  antigravityStatus_ = std::make_unique<AIAgentStatusModel>(controller, AISetupAgent::Antigravity);
  connectSources();
  refreshTiles();
  refreshTemplates();
  refreshCodex();
  refreshClaude();
  refreshAntigravity();
  refreshGemini();
  refreshOpenAI();
  if (!Rules::isKnownGeminiModel(controller_->activeModel())) customGeminiModelInput_ = controller_->activeModelId();
}

AIModelSettingsModel::~AIModelSettingsModel() {
  // The agents' models refer to the controller: they go first.
  codexStatus_.reset();
  claudeStatus_.reset();
  antigravityStatus_.reset();
}

void AIModelSettingsModel::connectSources() {
  auto* preferences = dependencies_.preferences;
  auto* controller = controller_.data();
  connect(preferences, &PreferencesModel::aiProviderChanged, this, &AIModelSettingsModel::refreshTiles);
  for (auto signal : {&PreferencesModel::codexModelChanged, &PreferencesModel::codexReasoningEffortChanged,
                      &PreferencesModel::codexServiceTierChanged})
    connect(preferences, signal, this, &AIModelSettingsModel::refreshCodex);
  for (auto signal : {&PreferencesModel::claudeModelChanged, &PreferencesModel::claudeEffortChanged})
    connect(preferences, signal, this, &AIModelSettingsModel::refreshClaude);
  connect(preferences, &PreferencesModel::antigravityModelChanged, this, &AIModelSettingsModel::refreshAntigravity);

  for (auto signal : {&AISettingsController::codexCatalogModelsChanged, &AISettingsController::codexDefaultsChanged,
                      &AISettingsController::codexVerificationChanged})
    connect(controller, signal, this, &AIModelSettingsModel::refreshCodex);
  connect(controller, &AISettingsController::claudeModelOptionsChanged, this, &AIModelSettingsModel::refreshClaude);
  connect(controller, &AISettingsController::antigravityModelsChanged, this,
          &AIModelSettingsModel::refreshAntigravity);
  for (auto signal : {&AISettingsController::availableTemplatesChanged, &AISettingsController::activeTemplateChanged})
    connect(controller, signal, this, &AIModelSettingsModel::refreshTemplates);
  for (auto signal : {&AISettingsController::availableModelsChanged, &AISettingsController::activeModelIdChanged,
                      &AISettingsController::geminiTemperatureChanged, &AISettingsController::geminiMaxTokensChanged})
    connect(controller, signal, this, &AIModelSettingsModel::refreshGemini);
  connect(controller, &AISettingsController::activeModelIdChanged, this, [this] {
    // The custom row shows the active custom id whenever it comes up.
    if (!isEditingCustomGeminiModel_ && !Rules::isKnownGeminiModel(controller_->activeModel()))
      customGeminiModelInput_ = controller_->activeModelId();
  });
  for (auto signal :
       {&AISettingsController::availableModelsChanged, &AISettingsController::activeOpenAIModelIdChanged,
        &AISettingsController::openaiKeyInputChanged})
    connect(controller, signal, this, &AIModelSettingsModel::refreshOpenAI);
  for (auto signal : {&AISettingsController::apiKeyInputChanged, &AISettingsController::isVerifyingChanged})
    connect(controller, signal, this, &AIModelSettingsModel::geminiKeyChanged);
  if (auto* key = dependencies_.openAIKey) {
    for (auto signal : {&OpenAIKeyModel::hasStoredKeyChanged, &OpenAIKeyModel::isBusyChanged})
      connect(key, signal, this, &AIModelSettingsModel::openAIChanged);
  }
  if (auto* key = dependencies_.geminiKey) {
    for (auto signal : {&GeminiKeyModel::isAPIKeyValidChanged, &GeminiKeyModel::isGeminiAPIKeyCheckingChanged,
                        &GeminiKeyModel::geminiAPIKeyStatusMessageChanged, &GeminiKeyModel::hasUnverifiedStoredKeyChanged})
      connect(key, signal, this, &AIModelSettingsModel::geminiKeyChanged);
  }
}

void AIModelSettingsModel::load() {
  controller_->loadSettings();
}

// MARK: Provider and templates

QString AIModelSettingsModel::selectedProvider() const {
  return qt(AIProviders::rawValue(Rules::selectedProvider(dependencies_.preferences->aiProvider().toStdString())));
}

void AIModelSettingsModel::refreshTiles() {
  const AIProvider selected = Rules::selectedProvider(dependencies_.preferences->aiProvider().toStdString());
  std::vector<KeyedListModel::Row> rows;
  for (const auto& tile : Rules::tiles()) {
    const QString raw = qt(AIProviders::rawValue(tile.provider));
    rows.push_back({raw, {raw, qt(tile.title), qt(tile.image), qt(tile.badge), tile.provider == selected}});
  }
  tiles_.setRows(std::move(rows));
  emit selectedProviderChanged();
}

void AIModelSettingsModel::selectProvider(const QString& provider) {
  dependencies_.preferences->setAiProvider(provider);
  controller_->handleAIProviderChanged(provider);
}

void AIModelSettingsModel::refreshTemplates() {
  std::vector<Rules::Choice> choices;
  for (const auto& id : controller_->availableTemplateIds()) choices.push_back({id, id});
  templates_.setRows(choiceRows(choices));
  emit activeTemplateChanged();
}

void AIModelSettingsModel::chooseTemplate(const QString& name) {
  if (name == controller_->activeTemplate()) return;
  controller_->writeActiveTemplate(name);
}

// MARK: Codex, Claude Code, Antigravity

QString AIModelSettingsModel::codexModel() const {
  return dependencies_.preferences->codexModel();
}

void AIModelSettingsModel::setCodexModel(const QString& value) {
  dependencies_.preferences->setCodexModel(value);
}

QString AIModelSettingsModel::codexReasoningEffort() const {
  return dependencies_.preferences->codexReasoningEffort();
}

void AIModelSettingsModel::setCodexReasoningEffort(const QString& value) {
  dependencies_.preferences->setCodexReasoningEffort(value);
}

QString AIModelSettingsModel::codexServiceTier() const {
  return dependencies_.preferences->codexServiceTier();
}

void AIModelSettingsModel::setCodexServiceTier(const QString& value) {
  dependencies_.preferences->setCodexServiceTier(value);
}

QString AIModelSettingsModel::codexServiceTierNotice() const {
  return qt(Rules::codexServiceTierNotice(codexServiceTier().toStdString(), controller_->codexVerification())
                .value_or(""));
}

void AIModelSettingsModel::refreshCodex() {
  const std::string model = codexModel().toStdString();
  const auto& catalog = controller_->codexCatalogModels();
  codexModels_.setRows(choiceRows(Rules::codexModelChoices(catalog, model, controller_->codexDefaultModelLabel())));
  codexEfforts_.setRows(choiceRows(Rules::codexReasoningChoices(catalog, model, controller_->codexDefaults().model,
                                                               codexReasoningEffort().toStdString(),
                                                               controller_->codexDefaultReasoningLabel())));
  const auto login =
      controller_->codexVerification() ? controller_->codexVerification()->loginKind : CodexExec::LoginKind::unknown;
  codexServiceTiers_.setRows(choiceRows(Rules::codexServiceTierChoices(
      login, codexServiceTier().toStdString(), controller_->codexDefaultServiceTierLabel())));
  emit codexChanged();
}

QString AIModelSettingsModel::claudeModel() const {
  // Unset, the recaps run with "sonnet" and "medium": the pickers show what applies.
  return qt(dependencies_.preferences->preferences().stringValue(PreferenceKeys::claudeModel).value_or("sonnet"));
}

void AIModelSettingsModel::setClaudeModel(const QString& value) {
  dependencies_.preferences->setClaudeModel(value);
}

QString AIModelSettingsModel::claudeEffort() const {
  return qt(dependencies_.preferences->preferences().stringValue(PreferenceKeys::claudeEffort).value_or("medium"));
}

void AIModelSettingsModel::setClaudeEffort(const QString& value) {
  dependencies_.preferences->setClaudeEffort(value);
}

void AIModelSettingsModel::refreshClaude() {
  claudeModels_.setRows(choiceRows(Rules::claudeModelChoices(controller_->claudeModelOptions(),
                                                            claudeModel().toStdString())));
  claudeEfforts_.setRows(choiceRows(Rules::claudeEffortChoices()));
  emit claudeChanged();
}

QString AIModelSettingsModel::antigravityModel() const {
  return dependencies_.preferences->antigravityModel();
}

void AIModelSettingsModel::setAntigravityModel(const QString& value) {
  dependencies_.preferences->setAntigravityModel(value);
}

void AIModelSettingsModel::refreshAntigravity() {
  antigravityModels_.setRows(choiceRows(
      Rules::antigravityModelChoices(controller_->antigravityModels(), antigravityModel().toStdString())));
  emit antigravityChanged();
}

// MARK: Gemini key

namespace {

std::optional<std::string> keyMessage(const GeminiKeyModel* key) {
  if (key == nullptr) return std::nullopt;
  return key->geminiAPIKeyStatusMessage();
}

}  // namespace

QString AIModelSettingsModel::geminiKeyStatus() const {
  const auto* key = dependencies_.geminiKey;
  if (key == nullptr) return {};
  switch (Rules::geminiKeyStatus(key->isGeminiAPIKeyChecking(), key->isAPIKeyValid(), keyMessage(key))) {
    case Rules::KeyStatus::checking:
      return QStringLiteral("Checking");
    case Rules::KeyStatus::connected:
      return QStringLiteral("Connected");
    case Rules::KeyStatus::needsAttention:
      return QStringLiteral("Needs attention");
    case Rules::KeyStatus::none:
      break;
  }
  return {};
}

QString AIModelSettingsModel::geminiKeyStatusTone() const {
  const auto* key = dependencies_.geminiKey;
  if (key == nullptr) return QStringLiteral("secondary");
  switch (Rules::geminiKeyStatus(key->isGeminiAPIKeyChecking(), key->isAPIKeyValid(), keyMessage(key))) {
    case Rules::KeyStatus::connected:
      return QStringLiteral("green");
    case Rules::KeyStatus::needsAttention:
      return QStringLiteral("orange");
    case Rules::KeyStatus::checking:
    case Rules::KeyStatus::none:
      break;
  }
  return QStringLiteral("secondary");
}

bool AIModelSettingsModel::isGeminiKeyChecking() const {
  return dependencies_.geminiKey != nullptr && dependencies_.geminiKey->isGeminiAPIKeyChecking();
}

bool AIModelSettingsModel::showsSavedGeminiKey() const {
  // A stored key that could not be checked (offline) is still shown as stored, never as an empty field.
  const auto* key = dependencies_.geminiKey;
  return key != nullptr && (key->isAPIKeyValid() || key->hasUnverifiedStoredKey());
}

namespace {

std::optional<AIModelSettingsRules::Line> keyLine(const GeminiKeyModel* key, bool checking) {
  const bool unverified = key != nullptr && key->hasUnverifiedStoredKey();
  return AIModelSettingsRules::geminiKeyMessage(checking, keyMessage(key), unverified);
}

}  // namespace

QString AIModelSettingsModel::geminiKeyMessage() const {
  const auto line = keyLine(dependencies_.geminiKey, isGeminiKeyChecking());
  return line ? qt(line->text) : QString();
}

QString AIModelSettingsModel::geminiKeyMessageTone() const {
  const auto line = keyLine(dependencies_.geminiKey, isGeminiKeyChecking());
  return toneName(line ? line->tone : Rules::Tone::secondary);
}

bool AIModelSettingsModel::canVerifyGeminiKey() const {
  return Rules::canVerifyGeminiKey(apiKeyInput().toStdString(), controller_->isVerifying(), isGeminiKeyChecking());
}

void AIModelSettingsModel::verifyGeminiKey() {
  if (canVerifyGeminiKey()) controller_->verifyAPIKey();
}

bool AIModelSettingsModel::canRecheckGeminiKey() const {
  const auto* key = dependencies_.geminiKey;
  return key != nullptr && key->hasUnverifiedStoredKey() && !key->isGeminiAPIKeyChecking();
}

void AIModelSettingsModel::recheckGeminiKey() {
  if (canRecheckGeminiKey()) dependencies_.geminiKey->checkSavedGeminiAPIKey();
}

void AIModelSettingsModel::removeGeminiKey() {
  if (dependencies_.geminiKey != nullptr) dependencies_.geminiKey->removeGeminiAPIKey();
}

void AIModelSettingsModel::openGeminiKeyPage() {
  dependencies_.openLink(QString::fromUtf8(Rules::geminiAPIKeyPage));
}

// MARK: Gemini model

void AIModelSettingsModel::refreshGemini() {
  std::vector<KeyedListModel::Row> rows;
  for (const auto& model : Rules::recommendedGeminiModels(controller_->availableModels()))
    rows.push_back({qt(model.id), {qt(model.displayName), qt(model.id), QStringLiteral("Murmelvane recommended")}});
  rows.push_back({QString::fromUtf8(Rules::customGeminiModelTag),
                  {qt(Rules::customGeminiEntryText(controller_->activeModel())),
                   QString::fromUtf8(Rules::customGeminiModelTag), QString()}});
  geminiModels_.setRows(std::move(rows));
  emit geminiChanged();
}

QString AIModelSettingsModel::geminiModelSelection() const {
  return qt(Rules::geminiModelSelection(isEditingCustomGeminiModel_, controller_->activeModel()));
}

bool AIModelSettingsModel::showsCustomGeminiModel() const {
  return isEditingCustomGeminiModel_ || !Rules::isKnownGeminiModel(controller_->activeModel());
}

void AIModelSettingsModel::setCustomGeminiModelInput(const QString& value) {
  if (value == customGeminiModelInput_) return;
  customGeminiModelInput_ = value;
  emit geminiChanged();
}

bool AIModelSettingsModel::canUseCustomGeminiModel() const {
  return !platform::Text::isBlank(customGeminiModelInput_.toStdString());
}

QString AIModelSettingsModel::geminiPriceLine() const {
  return qt(Rules::geminiPriceLine(controller_->availableModels(), controller_->activeModel()).value_or(""));
}

QString AIModelSettingsModel::temperatureText() const {
  return qt(Rules::temperatureText(temperature()));
}

void AIModelSettingsModel::changeTemperature(double value) {
  if (value == controller_->geminiTemperature()) return;
  controller_->setGeminiTemperature(value);
  controller_->storeModelSettings(controller_->activeModel(), value, std::nullopt);
}

void AIModelSettingsModel::changeMaxTokens(std::int64_t value) {
  if (value == controller_->geminiMaxTokens()) return;
  controller_->setGeminiMaxTokens(value);
  controller_->storeModelSettings(controller_->activeModel(), std::nullopt, value);
}

void AIModelSettingsModel::setTemperature(double value) {
  // The slider's steps of 0.1 over 0 … 2.
  changeTemperature(std::round(std::clamp(value, 0.0, 2.0) * 10.0) / 10.0);
}

void AIModelSettingsModel::selectGeminiModel(const std::string& id) {
  controller_->setActiveModelId(id);
  controller_->storeActiveModel(id);
  for (const auto& model : controller_->availableModels()) {
    if (model.id != id) continue;
    changeTemperature(model.temperature);
    changeMaxTokens(model.maxOutputTokens);
    break;
  }
}

void AIModelSettingsModel::chooseGeminiModel(const QString& value) {
  if (value == QString::fromUtf8(Rules::customGeminiModelTag)) {
    customGeminiModelInput_ = Rules::isKnownGeminiModel(controller_->activeModel()) ? QString()
                                                                                   : controller_->activeModelId();
    isEditingCustomGeminiModel_ = true;
    emit geminiChanged();
    return;
  }
  isEditingCustomGeminiModel_ = false;
  selectGeminiModel(value.toStdString());
  emit geminiChanged();
}

void AIModelSettingsModel::applyCustomGeminiModel() {
  const std::string id = platform::Text::trim(customGeminiModelInput_.toStdString());
  if (id.empty()) return;
  controller_->storeCustomGeminiModel(id);
  controller_->setActiveModelId(id);
  changeTemperature(AISettingsController::defaultGeminiTemperature);
  changeMaxTokens(AISettingsController::defaultGeminiMaxTokens);
  customGeminiModelInput_ = qt(id);
  isEditingCustomGeminiModel_ = false;
  emit geminiChanged();
}

void AIModelSettingsModel::editMaxTokens(const QString& text) {
  const auto edit = Rules::parseMaxTokens(text.toStdString(), AISettingsController::maximumGeminiOutputTokens);
  QString message;
  if (const auto* value = std::get_if<std::int64_t>(&edit)) {
    changeMaxTokens(*value);
  } else if (const auto* refused = std::get_if<Rules::Refused>(&edit)) {
    message = qt(refused->reason);
  } else {
    message = maxTokensMessage_;
  }
  if (message == maxTokensMessage_) return;
  maxTokensMessage_ = message;
  emit geminiChanged();
}

// MARK: OpenAI

void AIModelSettingsModel::refreshOpenAI() {
  openAIModels_.setRows(choiceRows(Rules::openAIModelChoices(controller_->availableModels())));
  emit openAIChanged();
}

bool AIModelSettingsModel::hasOpenAIKey() const {
  return dependencies_.openAIKey != nullptr && dependencies_.openAIKey->hasStoredKey();
}

bool AIModelSettingsModel::canSaveOpenAIKey() const {
  return !openaiKeyInput().isEmpty() && dependencies_.openAIKey != nullptr && !dependencies_.openAIKey->isBusy();
}

void AIModelSettingsModel::storeOpenAIKey(std::optional<std::string> key) {
  OpenAIKeyModel* owner = dependencies_.openAIKey;
  if (owner == nullptr) return;
  const bool storing = key.has_value();
  QPointer<AIModelSettingsModel> self(this);
  owner->store(std::move(key), [self, storing](bool done) {
    if (!self) return;
    if (done) {
      self->openAIKeyMessage_.clear();
      // Only once the keyring holds it: a key that could not be stored stays typed.
      if (storing) self->controller_->setOpenaiKeyInput(QString());
    } else {
      self->openAIKeyMessage_ = storing ? QStringLiteral("Could not store the key in the keyring.")
                                        : QStringLiteral("Could not remove the key from the keyring.");
    }
    emit self->openAIChanged();
  });
}

void AIModelSettingsModel::saveOpenAIKey() {
  if (!canSaveOpenAIKey()) return;
  storeOpenAIKey(openaiKeyInput().toStdString());
}

void AIModelSettingsModel::removeOpenAIKey() {
  storeOpenAIKey(std::nullopt);
}

void AIModelSettingsModel::openOpenAIKeyPage() {
  dependencies_.openLink(QString::fromUtf8(Rules::openAIAPIKeyPage));
}

void AIModelSettingsModel::setOpenaiModel(const QString& value) {
  if (value == openaiModel()) return;
  controller_->setActiveOpenAIModelId(value.toStdString());
  controller_->storeActiveOpenAIModel(value.toStdString());
}

QString AIModelSettingsModel::openAIPriceLine() const {
  return qt(Rules::openAIPriceLine(controller_->availableModels(), controller_->activeOpenAIModel()).value_or(""));
}

QString AIModelSettingsModel::savedKeyMask() {
  return qt(Rules::savedKeyMask());
}

}  // namespace murmelvane::app
