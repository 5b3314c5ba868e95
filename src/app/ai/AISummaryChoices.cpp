// The AI recap service's short questions: which candidate calendar event a recording was, and a
// folder title for a session, through each provider.
#include "app/ai/AICancellationError.h"
#include "app/ai/AISummaryService.h"
#include "core/agents/ClaudeCodeExec.h"
#include "core/recap/CalendarDisambiguation.h"
#include "core/recap/GeminiTitleRequest.h"
#include "core/recap/SessionTitlePrompt.h"
#include "platform/AtomicFile.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::app {

using namespace std::chrono_literals;
using platform::GeminiClient;
using platform::GeminiClientError;
using platform::HttpResponse;
using platform::Json;
using platform::OpenAIClient;
using platform::OpenAIClientError;
using platform::Text;

namespace {

// The calendar choice answers in a few hundred tokens; a reasoning model needs room to think first.
constexpr std::int64_t calendarOutputLimit = 512;
// A title is a few words.
constexpr std::int64_t titleOutputLimit = 100;

std::string bodyText(const std::string& body) {
  return Text::isValidUtf8(body) ? body : "Unknown error";
}

// The OpenAI body of a short question: the reasoning rules of the recap request (no temperature or
// max_tokens, which such models refuse, and a budget that leaves room for reasoning) or, for other
// models, the small limit and the temperature.
Json shortQuestionBody(const std::string& model, const std::string& prompt, std::int64_t answerTokens,
                       double temperature) {
  const bool reasoning = OpenAIClient::isReasoningModel(model);
  const std::int64_t limit =
      reasoning ? std::max(answerTokens, OpenAIClient::smallReasoningBudget) : answerTokens;
  return OpenAIClient::chatBody(model, prompt, limit, temperature);
}

CalendarMatchReply parsedChoice(const std::string& text, const std::vector<CalendarEvent>& candidates) {
  try {
    return CalendarDisambiguation::acceptingOfferedCandidates(CalendarDisambiguation::parse(text),
                                                              candidates);
  } catch (const CalendarDisambiguation::ReplyError& error) {
    throw AIServiceError::api(0, error.description());
  }
}

}  // namespace

// MARK: Calendar choice

CalendarMatchReply AISummaryService::resolveCalendarMatchWithGemini(
    const std::string& transcript, const std::vector<CalendarEvent>& candidates, const std::string& apiKey,
    std::stop_token stop) const {
  const ModelCatalog catalog = loadModelCatalog();
  const std::string prompt = CalendarDisambiguation::prompt(transcript, candidates);
  const Json body = GeminiClient::textRequestBody(prompt, Json{{"temperature", 0}, {"maxOutputTokens", 512}});
  const HttpResponse response = gemini_.generateContent(catalog.activeModelId, body, apiKey, 60s, stop);
  if (response.status != 200) throw AIServiceError::api(response.status, bodyText(response.body));
  return parsedChoice(parseGeminiResponse(response.body).summary, candidates);
}

CalendarMatchReply AISummaryService::resolveCalendarMatchWithOpenAI(
    const std::string& transcript, const std::vector<CalendarEvent>& candidates, const std::string& apiKey,
    const std::string& model, std::stop_token stop) const {
  Json body = shortQuestionBody(model, CalendarDisambiguation::prompt(transcript, candidates),
                                calendarOutputLimit, 0);
  body["response_format"] = Json{{"type", "json_object"}};
  const HttpResponse response = openAI_.chatCompletions(body, apiKey, 60s, stop);
  if (response.status != 200) {
    throw AIServiceError::api(response.status, bodyText(response.body), AIServiceError::Service::openAI);
  }
  platform::OpenAIReply reply;
  try {
    reply = OpenAIClient::parseReply(response.body);
  } catch (const OpenAIClientError& error) {
    if (error.code() == OpenAIClientError::wrongShape) throw AIServiceError::parsing();
    throw;
  }
  return parsedChoice(reply.content, candidates);
}

CalendarMatchReply AISummaryService::resolveCalendarMatchWithClaudeCode(
    const std::string& transcript, const std::vector<CalendarEvent>& candidates,
    const std::optional<std::string>& model, const std::optional<std::string>& effort,
    std::stop_token stop) const {
  const auto readiness = verifyClaudeCode(stop);
  if (!readiness.isReady) throw AIServiceError::api(0, "Claude Code is not ready: " + readiness.message);
  const auto [modelName, effortName] = resolveClaudeSettings(model, effort);
  const auto run = runClaudeProcess(ClaudeCodeExec::arguments(modelName, effortName),
                                    CalendarDisambiguation::prompt(transcript, candidates), stop);
  if (run.status != 0) {
    const std::string output = run.combinedOutput();
    throw AIServiceError::api(
        run.status, output.empty() ? "Claude Code exited with status " + std::to_string(run.status) : output);
  }
  const auto result = ClaudeCodeExec::resultText(run.standardOutput);
  if (!result) throw AIServiceError::api(0, "Claude Code returned invalid JSON");
  return parsedChoice(*result, candidates);
}

CalendarMatchReply AISummaryService::resolveCalendarMatchWithAntigravity(
    const std::string& transcript, const std::vector<CalendarEvent>& candidates,
    const std::optional<std::string>& model, std::stop_token stop) const {
  const auto response = runAntigravity(CalendarDisambiguation::prompt(transcript, candidates), model, stop);
  return parsedChoice(response.text, candidates);
}

CalendarMatchReply AISummaryService::resolveCalendarMatchWithCodex(
    const std::string& transcript, const std::vector<CalendarEvent>& candidates,
    const std::optional<std::string>& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier, std::stop_token stop) const {
  const std::string reply =
      codexAnswer(CalendarDisambiguation::prompt(transcript, candidates), "murmelvane-codex-calendar-match-",
                  model, reasoningEffort, serviceTier, stop);
  return parsedChoice(reply, candidates);
}

std::string AISummaryService::codexAnswer(const std::string& prompt, const std::string& filePrefix,
                                          const std::optional<std::string>& model,
                                          const std::optional<std::string>& reasoningEffort,
                                          const std::optional<std::string>& serviceTier,
                                          std::stop_token stop) const {
  // The folder and the answer in it go on every way out.
  platform::TempDir folder(filePrefix);
  const auto outputFile = folder.path() / (filePrefix + platform::TempDir::uuid() + ".txt");
  const CodexExec::Options options(CodexConfig::nonEmptyTrimmed(model),
                                   CodexConfig::nonEmptyTrimmed(reasoningEffort),
                                   CodexConfig::nonEmptyTrimmed(serviceTier), outputFile.string());
  runCodex(options, prompt, stop);
  return platform::AtomicFile::read(outputFile);
}

// MARK: Session titles

std::optional<std::string> AISummaryService::generateSessionTitleWithGemini(
    const std::string& transcript, const std::optional<SessionContext>& sessionContext,
    const std::string& apiKey, std::stop_token stop) const {
  const auto outcome = GeminiTitleRequest::send(
      gemini_, SessionTitlePrompt::forTranscript(transcript, sessionContext), apiKey, stop);
  if (outcome.failure) environment_.print("⚠️ Failed to generate session title: " + *outcome.failure);
  return SessionTitlePrompt::cleanTitle(outcome.text, SessionTitlePrompt::QuoteTrimming::once);
}

std::optional<std::string> AISummaryService::generateSessionTitleWithOpenAI(
    const std::string& transcript, const std::optional<SessionContext>& sessionContext,
    const std::string& apiKey, const std::string& model, std::stop_token stop) const {
  try {
    const Json body = shortQuestionBody(model, SessionTitlePrompt::forTranscript(transcript, sessionContext),
                                        titleOutputLimit, 0.2);
    const HttpResponse response = openAI_.chatCompletions(body, apiKey, 30s, stop);
    if (response.status != 200) return std::nullopt;
    return SessionTitlePrompt::cleanTitle(OpenAIClient::parseReply(response.body).content,
                                          SessionTitlePrompt::QuoteTrimming::once);
  } catch (const OpenAIClientError& error) {
    if (error.code() == OpenAIClientError::notJSON) {
      environment_.print("⚠️ Failed to generate OpenAI session title: " + error.description());
    }
    return std::nullopt;
  } catch (const std::exception& error) {
    environment_.print("⚠️ Failed to generate OpenAI session title: " + std::string(error.what()));
    return std::nullopt;
  }
}

std::optional<std::string> AISummaryService::generateSessionTitleWithClaudeCode(
    const std::string& transcript, const std::optional<std::string>& model,
    const std::optional<std::string>& effort, const std::optional<SessionContext>& sessionContext,
    std::stop_token stop) const {
  const auto [modelName, effortName] = resolveClaudeSettings(model, effort);
  CodexProcessResult run;
  try {
    run = runClaudeProcess(ClaudeCodeExec::arguments(modelName, effortName),
                           SessionTitlePrompt::forTranscript(transcript, sessionContext), stop);
  } catch (const std::exception& error) {
    environment_.print("⚠️ Failed to generate Claude Code session title: " + std::string(error.what()));
    return std::nullopt;
  }
  if (run.status != 0) return std::nullopt;
  if (platform::JsonFile::parse(run.standardOutput).is_discarded()) {
    environment_.print("⚠️ Failed to generate Claude Code session title: the reply is not JSON");
    return std::nullopt;
  }
  return SessionTitlePrompt::cleanTitle(ClaudeCodeExec::resultText(run.standardOutput),
                                        SessionTitlePrompt::QuoteTrimming::once);
}

std::optional<std::string> AISummaryService::generateSessionTitleWithAntigravity(
    const std::string& transcript, const std::optional<SessionContext>& sessionContext,
    const std::optional<std::string>& model, std::stop_token stop) const {
  try {
    const auto response =
        runAntigravity(SessionTitlePrompt::forTranscript(transcript, sessionContext), model, stop);
    return SessionTitlePrompt::cleanTitle(response.text, SessionTitlePrompt::QuoteTrimming::once);
  } catch (const std::exception& error) {
    environment_.print("⚠️ Failed to generate Antigravity session title: " + std::string(error.what()));
    return std::nullopt;
  }
}

std::optional<std::string> AISummaryService::generateSessionTitleWithCodex(
    const std::string& transcript, const std::optional<SessionContext>& sessionContext,
    const std::optional<std::string>& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier, std::stop_token stop) const {
  try {
    const std::string reply =
        codexAnswer(SessionTitlePrompt::forTranscript(transcript, sessionContext), "murmelvane-codex-title-",
                    model, reasoningEffort, serviceTier, stop);
    return SessionTitlePrompt::cleanTitle(reply, SessionTitlePrompt::QuoteTrimming::once);
  } catch (const std::exception& error) {
    environment_.print("⚠️ Failed to generate Codex session title: " + std::string(error.what()));
    return std::nullopt;
  }
}

}  // namespace murmelvane::app
