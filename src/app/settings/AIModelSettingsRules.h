// The AI page's rules as plain functions of its inputs: the provider tiles, each section's picker
// entries and labels, the readiness pill and details of the agents, the Gemini key's status, the
// price lines, and the output-limit field's parse. The page model (AIModelSettingsModel) publishes
// them; they are tested apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/agents/AntigravityVerificationResult.h"
#include "core/agents/ClaudeModelOption.h"
#include "core/agents/ClaudeVerificationResult.h"
#include "core/agents/CodexCatalogModel.h"
#include "core/agents/CodexVerificationResult.h"
#include "core/recap/AIModelInfo.h"
#include "core/recap/AIProvider.h"

namespace murmelvane::app {

struct AIModelSettingsRules {
  AIModelSettingsRules() = delete;

  // One entry of a picker: what it shows and what choosing it stores.
  struct Choice {
    std::string text;
    std::string value;
    bool operator==(const Choice&) const = default;
  };

  // Colours the page draws a text in; the view picks the shade for the scheme.
  enum class Tone { secondary, green, orange, red };

  // MARK: Provider

  // The provider whose raw value the text is; Gemini for any other text.
  static AIProvider selectedProvider(std::string_view raw);
  struct Tile {
    AIProvider provider;
    std::string title;
    std::string image;  // the logo's resource name
    std::string badge;  // "Recommended" on Codex, else empty
    bool operator==(const Tile&) const = default;
  };
  // Codex, Claude Code, Antigravity, Gemini, OpenAI.
  static const std::vector<Tile>& tiles();

  // MARK: Shared controls

  struct Pill {
    std::string text;
    Tone tone;
    bool operator==(const Pill&) const = default;
  };
  // "Not checked", "Ready" or "Needs attention", from the result's readiness alone.
  static Pill readinessPill(std::optional<bool> isReady);
  struct Line {
    std::string text;
    Tone tone;
    // At most this many lines on screen (0: as many as it needs); the login status takes two.
    int maxLines = 0;
    bool operator==(const Line&) const = default;
  };
  // The message (green when ready, else orange), the version, the executable, the login status.
  static std::vector<Line> verificationDetails(const CodexVerificationResult& result);
  static std::vector<Line> verificationDetails(const ClaudeVerificationResult& result);
  // The version line reads "agy " and the version; no login line.
  static std::vector<Line> verificationDetails(const AntigravityVerificationResult& result);
  // What stands for a saved key: never a character of it.
  static std::string savedKeyMask() { return std::string(24, '*'); }

  // MARK: Codex

  static const std::vector<std::string>& defaultCodexReasoningEfforts();
  // The default entry, the catalogue, and a stored model the catalogue lacks under its own id.
  static std::vector<Choice> codexModelChoices(const std::vector<CodexCatalogModel>& catalog,
                                               const std::string& codexModel, const std::string& defaultLabel);
  // The default entry, then the efforts of the chosen (else the configured) model, else the four
  // defaults, and a stored effort they lack last.
  static std::vector<Choice> codexReasoningChoices(const std::vector<CodexCatalogModel>& catalog,
                                                   const std::string& codexModel,
                                                   const std::optional<std::string>& defaultModel,
                                                   const std::string& effort, const std::string& defaultLabel);
  // "XHigh" for "xhigh", else capitalised.
  static std::string reasoningEffortTitle(std::string_view effort);
  // The default entry and the tiers the login may use; a stored tier it may not keeps its entry
  // with " (not available with ChatGPT login)".
  static std::vector<Choice> codexServiceTierChoices(CodexExec::LoginKind login, const std::string& tier,
                                                     const std::string& defaultLabel);
  // The notice under the speed choice: the stored tier refused for the login, else the check's own.
  static std::optional<std::string> codexServiceTierNotice(const std::string& tier,
                                                           const std::optional<CodexVerificationResult>& result);

  // MARK: Claude Code

  // The options, and a stored alias they lack last (without a version).
  static std::vector<Choice> claudeModelChoices(const std::vector<ClaudeModelOption>& options,
                                                const std::string& claudeModel);
  // The alias capitalised, the version after a space, " (recommended)" for "sonnet".
  static std::string claudeModelLabel(const ClaudeModelOption& option);
  static const std::vector<Choice>& claudeEffortChoices();

  // MARK: Antigravity

  // "Use Antigravity default", the listed models, and a stored id they lack as "<id> (not listed)".
  static std::vector<Choice> antigravityModelChoices(const std::vector<AntigravityExec::Model>& models,
                                                     const std::string& antigravityModel);

  // MARK: Gemini

  static const std::vector<std::string>& recommendedGeminiModelIds();
  static constexpr const char* customGeminiModelTag = "__custom_gemini_model__";
  static bool isKnownGeminiModel(std::string_view id);
  // The recommended models the catalogue has, in the recommended order.
  static std::vector<AIModelInfo> recommendedGeminiModels(const std::vector<AIModelInfo>& available);
  // "Custom model ID..." while a recommended model is active, else "Custom: " and the id.
  static std::string customGeminiEntryText(const std::string& activeModelId);
  // The picker's selection: the active id, or the custom tag while editing or for a custom id.
  static std::string geminiModelSelection(bool isEditingCustom, const std::string& activeModelId);
  static std::optional<std::string> geminiPriceLine(const std::vector<AIModelInfo>& available,
                                                    const std::string& activeModelId);
  // "%.1f".
  static std::string temperatureText(double temperature);

  // What an edit of the output-limit field does.
  struct Ignored {};
  struct Refused {
    std::string reason;
  };
  using MaxTokensEdit = std::variant<Ignored, Refused, std::int64_t>;
  // A whole decimal integer (an optional sign, digits, in range) is taken when it lies within
  // 1 … `maximum`; one outside is refused with the reason; any other text is ignored.
  static MaxTokensEdit parseMaxTokens(std::string_view text, std::int64_t maximum);

  enum class KeyStatus { none, checking, connected, needsAttention };
  static KeyStatus geminiKeyStatus(bool isChecking, bool isValid, const std::optional<std::string>& message);
  // The message above the key field: absent when there is none or it is blank.
  // `storedKeyUnverified`: the message is about a stored key whose check reached no verdict.
  static std::optional<Line> geminiKeyMessage(bool isChecking, const std::optional<std::string>& message,
                                              bool storedKeyUnverified = false);
  // The field is not trimmed for this: the check decides.
  static bool canVerifyGeminiKey(const std::string& input, bool isVerifying, bool isChecking);

  // MARK: OpenAI

  static std::vector<Choice> openAIModelChoices(const std::vector<AIModelInfo>& available);
  static std::optional<std::string> openAIPriceLine(const std::vector<AIModelInfo>& available,
                                                    const std::string& openaiModel);

  // Where keys are issued.
  static constexpr const char* geminiAPIKeyPage = "https://aistudio.google.com/app/apikey";
  static constexpr const char* openAIAPIKeyPage = "https://platform.openai.com/api-keys";
};

}  // namespace murmelvane::app
