// Asking the AI for a session's title, with its fallbacks.
#include "app/pipeline/MeetingTitleRequest.h"

#include "app/people/SessionPeopleService.h"
#include "app/pipeline/SessionNaming.h"
#include "app/sessions/SessionTitle.h"
#include "core/agents/AntigravityExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Text;

std::string MeetingTitleRequest::generate(const std::optional<std::string>& text,
                                          const std::optional<LinkedCalendarEvent>& event,
                                          const fs::path& sessionFolder, const RunHooks& hooks,
                                          std::stop_token stop) {
  if (!text || Text::isBlank(*text)) return SessionNaming::titleWithoutAI(text, event);
  if (hooks.showStage) hooks.showStage("Generating meeting title", std::nullopt);
  const auto title = request(*text, event, sessionFolder, stop);
  return title ? SessionTitle::sanitizedTitle(*title) : SessionNaming::titleWithoutAI(text, event);
}

std::optional<std::string> MeetingTitleRequest::request(const std::string& text,
                                                        const std::optional<LinkedCalendarEvent>& event,
                                                        const fs::path& sessionFolder, std::stop_token stop) {
  const auto& ai = *with_.ai;
  const auto& preferences = *with_.preferences;
  const auto context =
      SessionPeopleService::mergedSessionContext(sessionFolder, LinkedCalendarEvent::sessionContext(event));
  const auto geminiKey = [&]() -> std::optional<std::string> {
    const auto key = with_.validatedGeminiAPIKey();
    if (!key || Text::isBlank(*key)) return std::nullopt;
    return key;
  };
  std::optional<std::string> title;
  switch (with_.selectedAIProvider()) {
    case AIProvider::codex:
      title = ai.generateSessionTitleWithCodex(text, context, preferences.stringValue(PreferenceKeys::codexModel),
                                               preferences.stringValue(PreferenceKeys::codexReasoningEffort),
                                               preferences.stringValue(PreferenceKeys::codexServiceTier), stop);
      break;
    case AIProvider::claude:
      title = ai.generateSessionTitleWithClaudeCode(text, preferences.stringValue(PreferenceKeys::claudeModel),
                                                    preferences.stringValue(PreferenceKeys::claudeEffort), context, stop);
      break;
    case AIProvider::antigravity:
      title = ai.generateSessionTitleWithAntigravity(
          text, context, preferences.stringValue(std::string(AntigravityExec::modelDefaultsKey)), stop);
      break;
    case AIProvider::gemini:
      if (const auto key = geminiKey()) title = ai.generateSessionTitleWithGemini(text, context, *key, stop);
      break;
    case AIProvider::openai:
      if (const auto key = with_.openAIAPIKey(); key && !Text::isBlank(*key)) {
        title = ai.generateSessionTitleWithOpenAI(text, context, *key,
                                                  ai.loadModelCatalog().activeOpenAIModelId, stop);
      }
      break;
  }
  if (title) return title;
  // Gemini's second chance, never a second ask of Gemini itself.
  if (with_.selectedAIProvider() == AIProvider::gemini) return std::nullopt;
  if (const auto key = geminiKey()) return ai.generateSessionTitleWithGemini(text, context, *key, stop);
  return std::nullopt;
}

}  // namespace murmelvane::app
