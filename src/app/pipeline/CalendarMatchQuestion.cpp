// The calendar choice through each provider.
#include "app/pipeline/CalendarMatchQuestion.h"

#include "core/agents/AntigravityExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Text.h"

namespace murmelvane::app {
using platform::Text;

CalendarMatchQuestionError::CalendarMatchQuestionError(Code code)
    : Error(errorDomain, code,
            code == noGeminiKey ? "Gemini API key is not configured" : "OpenAI API key is not configured") {}

std::tuple<std::optional<std::string>, double, std::string> CalendarMatchQuestion::ask(
    const std::string& transcript, const std::vector<CalendarEvent>& candidates, AIProvider provider,
    const std::filesystem::path&, std::stop_token stop) const {
  // The agents never work in the session folder: they run in a private folder of their own.
  const auto& ai = *with_.ai;
  const auto& preferences = *with_.preferences;
  CalendarMatchReply reply;
  switch (provider) {
    case AIProvider::gemini: {
      const auto key = with_.validatedGeminiAPIKey();
      if (!key || Text::isBlank(*key))
        throw CalendarMatchQuestionError(CalendarMatchQuestionError::noGeminiKey);
      reply = ai.resolveCalendarMatchWithGemini(transcript, candidates, *key, stop);
      break;
    }
    case AIProvider::openai: {
      const auto key = with_.openAIAPIKey();
      if (!key || Text::isBlank(*key))
        throw CalendarMatchQuestionError(CalendarMatchQuestionError::noOpenAIKey);
      reply = ai.resolveCalendarMatchWithOpenAI(transcript, candidates, *key,
                                                ai.loadModelCatalog().activeOpenAIModelId, stop);
      break;
    }
    case AIProvider::antigravity:
      reply = ai.resolveCalendarMatchWithAntigravity(
          transcript, candidates, preferences.stringValue(std::string(AntigravityExec::modelDefaultsKey)),
          stop);
      break;
    case AIProvider::claude:
      reply = ai.resolveCalendarMatchWithClaudeCode(transcript, candidates,
                                                    preferences.stringValue(PreferenceKeys::claudeModel),
                                                    preferences.stringValue(PreferenceKeys::claudeEffort), stop);
      break;
    case AIProvider::codex:
      reply = ai.resolveCalendarMatchWithCodex(transcript, candidates, preferences.stringValue(PreferenceKeys::codexModel),
                                               preferences.stringValue(PreferenceKeys::codexReasoningEffort),
                                               preferences.stringValue(PreferenceKeys::codexServiceTier), stop);
      break;
  }
  return {reply.selectedEventId, reply.confidence, reply.reason};
}

}  // namespace murmelvane::app
