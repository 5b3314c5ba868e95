// The AI page's rules.
#include "app/settings/AIModelSettingsRules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/recap/ModelCatalogStore.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

namespace {

// Each word's first letter in upper case, the others in lower case; a word starts after anything
// that is not a letter or digit.
std::string capitalized(std::string_view text) {
  std::u32string characters = Text::toUtf32(text);
  bool startOfWord = true;
  for (auto& c : characters) {
    const std::string one = Text::fromUtf32(std::u32string(1, c));
    const std::string changed = startOfWord ? Text::uppercased(one) : Text::lowercased(one);
    const std::u32string back = Text::toUtf32(changed);
    if (back.size() == 1) c = back.front();
    startOfWord = !Text::isAlphanumeric(c);
  }
  return Text::fromUtf32(characters);
}

template <typename Result>
std::vector<AIModelSettingsRules::Line> commonDetails(const Result& result, const std::string& version) {
  using Tone = AIModelSettingsRules::Tone;
  std::vector<AIModelSettingsRules::Line> lines{{result.message, result.isReady ? Tone::green : Tone::orange}};
  if (result.version) lines.push_back({version, Tone::secondary});
  lines.push_back({result.executablePath, Tone::secondary});
  return lines;
}

}  // namespace

// MARK: Provider

AIProvider AIModelSettingsRules::selectedProvider(std::string_view raw) {
  return AIProviders::fromRawValue(raw).value_or(AIProvider::gemini);
}

const std::vector<AIModelSettingsRules::Tile>& AIModelSettingsRules::tiles() {
  static const std::vector<Tile> list = {
      {AIProvider::codex, "Codex", "ProviderCodex", "Recommended"},
      {AIProvider::claude, "Claude Code", "ProviderClaude", ""},
      {AIProvider::antigravity, "Antigravity", "ProviderAntigravity", ""},
      {AIProvider::gemini, "Gemini", "ProviderGemini", ""},
      {AIProvider::openai, "OpenAI", "ProviderOpenAI", ""},
  };
  return list;
}

// MARK: Shared controls

AIModelSettingsRules::Pill AIModelSettingsRules::readinessPill(std::optional<bool> isReady) {
  if (!isReady) return {"Not checked", Tone::secondary};
  if (*isReady) return {"Ready", Tone::green};
  return {"Needs attention", Tone::orange};
}

std::vector<AIModelSettingsRules::Line> AIModelSettingsRules::verificationDetails(
    const CodexVerificationResult& result) {
  auto lines = commonDetails(result, result.version.value_or(""));
  if (result.loginStatus) lines.push_back({*result.loginStatus, Tone::secondary, 2});
  return lines;
}

std::vector<AIModelSettingsRules::Line> AIModelSettingsRules::verificationDetails(
    const ClaudeVerificationResult& result) {
  auto lines = commonDetails(result, result.version.value_or(""));
  if (result.loginStatus) lines.push_back({*result.loginStatus, Tone::secondary, 2});
  return lines;
}

std::vector<AIModelSettingsRules::Line> AIModelSettingsRules::verificationDetails(
    const AntigravityVerificationResult& result) {
  return commonDetails(result, "agy " + result.version.value_or(""));
}

// MARK: Codex

const std::vector<std::string>& AIModelSettingsRules::defaultCodexReasoningEfforts() {
  static const std::vector<std::string> efforts = {"low", "medium", "high", "xhigh"};
  return efforts;
}

std::vector<AIModelSettingsRules::Choice> AIModelSettingsRules::codexModelChoices(
    const std::vector<CodexCatalogModel>& catalog, const std::string& codexModel, const std::string& defaultLabel) {
  std::vector<Choice> choices{{defaultLabel, ""}};
  bool listed = false;
  for (const auto& model : catalog) {
    choices.push_back({model.displayName, model.slug});
    listed = listed || model.slug == codexModel;
  }
  // A stored model the catalogue does not know stays selectable under its own id.
  if (!codexModel.empty() && !listed) choices.push_back({codexModel, codexModel});
  return choices;
}

std::vector<AIModelSettingsRules::Choice> AIModelSettingsRules::codexReasoningChoices(
    const std::vector<CodexCatalogModel>& catalog, const std::string& codexModel,
    const std::optional<std::string>& defaultModel, const std::string& effort, const std::string& defaultLabel) {
  const std::string reference = !codexModel.empty() ? codexModel : defaultModel.value_or("");
  std::vector<std::string> efforts;
  const auto found = std::find_if(catalog.begin(), catalog.end(),
                                  [&reference](const CodexCatalogModel& model) { return model.slug == reference; });
  if (found != catalog.end()) efforts = found->reasoningEfforts;
  if (efforts.empty()) efforts = defaultCodexReasoningEfforts();
  if (!effort.empty() && std::find(efforts.begin(), efforts.end(), effort) == efforts.end())
    efforts.push_back(effort);
  std::vector<Choice> choices{{defaultLabel, ""}};
  for (const auto& value : efforts) choices.push_back({reasoningEffortTitle(value), value});
  return choices;
}

std::string AIModelSettingsRules::reasoningEffortTitle(std::string_view effort) {
  if (effort == "xhigh") return "XHigh";
  return capitalized(effort);
}

std::vector<AIModelSettingsRules::Choice> AIModelSettingsRules::codexServiceTierChoices(
    CodexExec::LoginKind login, const std::string& tier, const std::string& defaultLabel) {
  std::vector<Choice> choices{{defaultLabel, ""}};
  for (const auto& selectable : CodexExec::selectableServiceTiers()) {
    if (CodexExec::isServiceTier(selectable.id, login)) {
      choices.push_back({selectable.label, selectable.id});
    } else if (selectable.id == tier) {
      choices.push_back({selectable.label + " (not available with ChatGPT login)", selectable.id});
    }
  }
  return choices;
}

std::optional<std::string> AIModelSettingsRules::codexServiceTierNotice(
    const std::string& tier, const std::optional<CodexVerificationResult>& result) {
  const auto login = result ? result->loginKind : CodexExec::LoginKind::unknown;
  if (!tier.empty() && !CodexExec::isServiceTier(tier, login)) return CodexExec::serviceTierFallbackNotice(tier, login);
  if (result) return result->serviceTierNotice;
  return std::nullopt;
}

// MARK: Claude Code

std::vector<AIModelSettingsRules::Choice> AIModelSettingsRules::claudeModelChoices(
    const std::vector<ClaudeModelOption>& options, const std::string& claudeModel) {
  std::vector<Choice> choices;
  bool listed = false;
  for (const auto& option : options) {
    choices.push_back({claudeModelLabel(option), option.alias});
    listed = listed || option.alias == claudeModel;
  }
  if (!claudeModel.empty() && !listed) choices.push_back({claudeModelLabel({claudeModel, std::nullopt}), claudeModel});
  return choices;
}

std::string AIModelSettingsRules::claudeModelLabel(const ClaudeModelOption& option) {
  std::string label = capitalized(option.alias);
  if (option.latestVersion) label += " " + *option.latestVersion;
  if (option.alias == "sonnet") label += " (recommended)";
  return label;
}

const std::vector<AIModelSettingsRules::Choice>& AIModelSettingsRules::claudeEffortChoices() {
  static const std::vector<Choice> choices = {
      {"Low", "low"}, {"Medium", "medium"}, {"High", "high"}, {"XHigh", "xhigh"}, {"Max", "max"}};
  return choices;
}

// MARK: Antigravity

std::vector<AIModelSettingsRules::Choice> AIModelSettingsRules::antigravityModelChoices(
    const std::vector<AntigravityExec::Model>& models, const std::string& antigravityModel) {
  std::vector<Choice> choices{{"Use Antigravity default", ""}};
  bool listed = false;
  for (const auto& model : models) {
    choices.push_back({model.displayName, model.id});
    listed = listed || model.id == antigravityModel;
  }
  if (!antigravityModel.empty() && !listed) choices.push_back({antigravityModel + " (not listed)", antigravityModel});
  return choices;
}

// MARK: Gemini

const std::vector<std::string>& AIModelSettingsRules::recommendedGeminiModelIds() {
  static const std::vector<std::string> ids = {"gemini-flash-latest", "gemini-flash-lite-latest", "gemini-pro-latest"};
  return ids;
}

bool AIModelSettingsRules::isKnownGeminiModel(std::string_view id) {
  const auto& ids = recommendedGeminiModelIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<AIModelInfo> AIModelSettingsRules::recommendedGeminiModels(const std::vector<AIModelInfo>& available) {
  std::vector<AIModelInfo> models;
  for (const auto& id : recommendedGeminiModelIds()) {
    const auto found =
        std::find_if(available.begin(), available.end(), [&id](const AIModelInfo& model) { return model.id == id; });
    if (found != available.end()) models.push_back(*found);
  }
  return models;
}

std::string AIModelSettingsRules::customGeminiEntryText(const std::string& activeModelId) {
  if (isKnownGeminiModel(activeModelId)) return "Custom model ID...";
  return "Custom: " + activeModelId;
}

std::string AIModelSettingsRules::geminiModelSelection(bool isEditingCustom, const std::string& activeModelId) {
  if (!isEditingCustom && isKnownGeminiModel(activeModelId)) return activeModelId;
  return customGeminiModelTag;
}

std::optional<std::string> AIModelSettingsRules::geminiPriceLine(const std::vector<AIModelInfo>& available,
                                                                 const std::string& activeModelId) {
  const auto found = std::find_if(available.begin(), available.end(),
                                  [&activeModelId](const AIModelInfo& model) { return model.id == activeModelId; });
  if (found != available.end())
    return "Pricing: " + ModelCatalogStore::pricingSummary(*found) + " approx. (audio in / text out)";
  if (isKnownGeminiModel(activeModelId)) return std::nullopt;
  return "Custom model: pricing is not estimated.";
}

std::string AIModelSettingsRules::temperatureText(double temperature) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", temperature);
  return text;
}

AIModelSettingsRules::MaxTokensEdit AIModelSettingsRules::parseMaxTokens(std::string_view text,
                                                                         std::int64_t maximum) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Ignored{};
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  const bool overflow = error == std::errc::result_out_of_range;
  if (error != std::errc() && !overflow) return Ignored{};
  // A limit the model cannot take is stored nowhere: every later recap would fail with it.
  if (overflow || negative || magnitude < 1 || magnitude > maximum)
    return Refused{"Max tokens must be between 1 and " + std::to_string(maximum) + "."};
  return magnitude;
}

AIModelSettingsRules::KeyStatus AIModelSettingsRules::geminiKeyStatus(bool isChecking, bool isValid,
                                                                     const std::optional<std::string>& message) {
  if (isChecking) return KeyStatus::checking;
  if (isValid) return KeyStatus::connected;
  if (message) return KeyStatus::needsAttention;
  return KeyStatus::none;
}

std::optional<AIModelSettingsRules::Line> AIModelSettingsRules::geminiKeyMessage(
    bool isChecking, const std::optional<std::string>& message, bool storedKeyUnverified) {
  if (!message || Text::isBlank(*message)) return std::nullopt;
  // Beside the stored key's row the line says which key it is about.
  if (storedKeyUnverified && !isChecking) return Line{"The stored key could not be verified: " + *message, Tone::orange};
  return Line{*message, isChecking ? Tone::secondary : Tone::orange};
}

bool AIModelSettingsRules::canVerifyGeminiKey(const std::string& input, bool isVerifying, bool isChecking) {
  return !input.empty() && !isVerifying && !isChecking;
}

// MARK: OpenAI

std::vector<AIModelSettingsRules::Choice> AIModelSettingsRules::openAIModelChoices(
    const std::vector<AIModelInfo>& available) {
  std::vector<Choice> choices;
  for (const auto& model : available)
    if (model.provider == "openai") choices.push_back({model.displayName, model.id});
  return choices;
}

std::optional<std::string> AIModelSettingsRules::openAIPriceLine(const std::vector<AIModelInfo>& available,
                                                                 const std::string& openaiModel) {
  const auto found = std::find_if(available.begin(), available.end(),
                                  [&openaiModel](const AIModelInfo& model) { return model.id == openaiModel; });
  if (found == available.end()) return std::nullopt;
  return "Pricing: " + ModelCatalogStore::pricingSummary(*found) + " (text in / text out)";
}

}  // namespace murmelvane::app
