// The recap command's two generated paths: the Gemini audio recap and the transcript recap with
// the provider choice, the format check, the recap file, the metadata update and the outputs.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <variant>

#include "cli/CLIFormat.h"
#include "cli/CLIProcessingETA.h"
#include "cli/Output.h"
#include "cli/recap/RecapEstimates.h"
#include "cli/recap/RecapMetadata.h"
#include "cli/recap/RecapOutput.h"
#include "cli/recap/RecapProviders.h"
#include "cli/recap/RecapSession.h"
#include "cli/recap/SummarizeCommand.h"
#include "core/recap/RecapFile.h"
#include "core/recap/RecapFormatCheck.h"
#include "core/recap/RecapInputVTT.h"
#include "core/recap/RecapPrompt.h"
#include "core/recap/RecapTranscriptInput.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double roundedToTenth(double seconds) {
  return std::round(seconds * 10.0) / 10.0;
}

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string styled(const std::string& style, const std::string& text) {
  return style + text + Style::reset();
}

// Saves a generated recap in the session and records the run in its metadata.json; returns the
// keys every --json result of a recap carries. "regenerated" answers the application's
// "recap --if-stale", which must not guess that a recap was written.
Json saveRecap(const SessionEntry& session, const fs::path& summaryURL, const std::string& text,
               const SummaryMetadataUpdate& update, const std::string& templateName, const char* source) {
  platform::AtomicFile::write(summaryURL,
                              RecapFile::content(text, RecapSession::visibleSummaryHeader(session.url)));
  RecapMetadata::updateSummaryMetadata(session, update, templateName);
  return Json{{"path", session.path},
              {"file", summaryURL.filename().string()},
              {"source", source},
              {"provider", update.provider},
              {"model", update.model},
              {"tokens", update.totalTokens},
              {"processingTimeSeconds", roundedToTenth(update.processingTimeSeconds)},
              {"regenerated", true}};
}

}  // namespace

// MARK: Audio

void SummarizeCommand::warnAudioUsesGeminiIfNeeded() const {
  const std::string message =
      "Codex is recommended for transcript-based recaps. --from-audio uses Gemini; for the recommended flow, "
      "run "
      "'murmelvane transcribe " +
      options_.session + "' and then 'murmelvane recap " + options_.session + "'.";
  if (options_.json) {
    RecapOutput::logStderr(Json{{"event", "recommendation"}, {"provider", "gemini"}, {"message", message}});
    return;
  }
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + styled(Style::yellow(), message));
}

fs::path SummarizeCommand::audioFileForSession(const fs::path& sessionURL) const {
  if (auto file = sessionFile(sessionURL, SessionFileKind::recordingM4A)) return *file;
  if (auto file = sessionFile(sessionURL, SessionFileKind::recordingWAV)) return *file;
  fail("No audio file found");
}

void SummarizeCommand::deleteUploadedFile(const std::string& fileURI, const std::string& apiKey) const {
  const auto failure = gemini_.deleteFile(fileURI, apiKey);
  if (!failure) return;
  const std::string message = "Could not delete the uploaded audio file from Gemini: " + *failure + ".";
  if (options_.json) {
    RecapOutput::logStderr(Json{{"event", "gemini_file_delete_failed"}, {"message", message}});
  } else {
    RecapOutput::printLine("  " + styled(Style::yellow(), message));
  }
}

void SummarizeCommand::summarizeFromAudio(const SessionEntry& session, const std::string& apiKey,
                                          const std::string& prompt, const fs::path& summaryURL,
                                          const std::optional<std::string>& promptMigrationWarning) const {
  const fs::path audio = audioFileForSession(session.url);
  const std::string mimeType = platform::GeminiClient::audioMimeType(audio);
  std::error_code sizeError;
  const auto bytes = fs::file_size(audio, sizeError);
  const double megabytes = sizeError ? 0.0 : static_cast<double>(bytes) / 1048576.0;
  const std::string sizeMB = oneDecimal(megabytes);

  CLIProcessingETAEstimator estimator;
  const auto eta = RecapEstimates(options_).geminiAudioEstimate(estimator, session.url, audio);

  if (options_.json) {
    Json event{
        {"event", "summarize_start"}, {"source", "audio"}, {"session", session.path}, {"fileSizeMB", sizeMB}};
    if (eta) event["eta"] = eta->jsonObject();
    RecapOutput::logStderr(event);
  } else {
    RecapOutput::printLine("");
    RecapOutput::printLine("  " + styled(Style::cyan() + Style::bold(), "Generating recap") + " " +
                           styled(Style::dim(), "(from audio)"));
    RecapOutput::printLine("  " + styled(Style::dim(), "Session: " + session.path));
    RecapOutput::printLine("  " + styled(Style::dim(), "Uploading " + audio.filename().string() + " (" +
                                                           CLIFormat::fileSize(megabytes) + ")..."));
    CLIProcessingETA::printLine(eta, "ETA");
  }

  const auto start = Clock::now();
  const std::string fileURI = gemini_.uploadFile(audio, mimeType, apiKey);

  // From here on the uploaded audio is deleted whatever happens.
  GeminiResult result;
  std::optional<std::int64_t> contextRevision;
  double elapsed = 0;
  try {
    if (options_.json) {
      RecapOutput::logStderr(
          Json{{"event", "summarize_uploaded"}, {"elapsed", static_cast<std::int64_t>(secondsSince(start))}});
    } else {
      RecapOutput::printLine("  " + styled(Style::dim(), "Uploaded. Processing with Gemini..."));
    }
    contextRevision = RecapSession::contextRevision(session.url);
    const std::string rendered = RecapPromptTemplates::renderPromptTemplate(
        prompt, std::string(RecapPrompt::audioInput), std::string(RecapPrompt::audioOutputLanguage),
        session.url, std::nullopt);
    result = gemini_.callGeminiRaw(RecapGemini::audioRequestBody(mimeType, fileURI, rendered), apiKey);
    elapsed = secondsSince(start);
  } catch (...) {
    deleteUploadedFile(fileURI, apiKey);
    throw;
  }
  deleteUploadedFile(fileURI, apiKey);

  SummaryMetadataUpdate update;
  update.provider = "gemini";
  update.model = result.model;
  update.promptTokens = result.promptTokens;
  update.responseTokens = result.responseTokens;
  update.totalTokens = result.totalTokens;
  update.processingTimeSeconds = elapsed;
  update.processingMode = "gemini";
  update.contextRevision = contextRevision;
  Json object = saveRecap(session, summaryURL, result.text, update,
                          RecapPromptTemplates::activeTemplateName(options_.templateName), "audio");

  if (options_.json) {
    if (eta) object["eta"] = eta->jsonObject();
    if (promptMigrationWarning) {
      object["warning"] = *promptMigrationWarning;
      object["promptMigrationWarning"] = *promptMigrationWarning;
    }
    RecapOutput::printResult(object);
    return;
  }
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + styled(Style::green() + Style::bold(), "Done") + " in " +
                         oneDecimal(elapsed) + "s");
  RecapOutput::printLine("  " + styled(Style::bold(), "Tokens:") + "  " + std::to_string(result.totalTokens));
  RecapOutput::printLine("  " + styled(Style::bold(), "Saved to:") + "  " + summaryURL.string());
  RecapOutput::printLine("");
}

// MARK: Transcript

SummaryProvider SummarizeCommand::resolveTranscriptProvider() const {
  switch (options_.provider) {
    case SummaryProvider::automatic: {
      const CodexProvider codex(options_);
      const auto status = codex.verifyCodexCLI();
      if (status.isReady) return SummaryProvider::codex;
      codex.printCodexSetupMessage(status, true);
      codexStatus_ = status;
      return SummaryProvider::gemini;
    }
    case SummaryProvider::codex: {
      const CodexProvider codex(options_);
      const auto status = codex.verifyCodexCLI();
      if (status.isReady) return SummaryProvider::codex;
      codex.printCodexSetupMessage(status, false);
      throw CommandFailure{1};
    }
    case SummaryProvider::claude: {
      const ClaudeProvider claude(options_);
      const auto status = claude.verifyClaudeCodeCLI();
      if (status.isReady) return SummaryProvider::claude;
      claude.printClaudeSetupMessage(status);
      throw CommandFailure{1};
    }
    case SummaryProvider::antigravity: {
      const AntigravityProvider antigravity(options_);
      const auto readiness = antigravity.verifyAntigravityCLI();
      if (readiness.isReady) return SummaryProvider::antigravity;
      antigravity.printAntigravitySetupMessage(readiness);
      throw CommandFailure{1};
    }
    case SummaryProvider::gemini:
      return SummaryProvider::gemini;
  }
  return SummaryProvider::gemini;
}

void SummarizeCommand::summarizeFromTranscript(
    const SessionEntry& session, const std::string& prompt, const fs::path& summaryURL,
    const std::optional<std::string>& promptMigrationWarning) const {
  const std::string transcript = readTranscript(transcriptFileForSession(session));
  if (!RecapTranscriptInput::holdsSpeech(transcript)) {
    fail("Nothing to recap: the transcript of " + session.path + " holds no speech.");
  }

  // The context, and with it the revision the recap is recorded as made from, is read once before
  // anything is rendered: a person added while the provider runs leaves the recap stale.
  std::optional<SessionContext> context;
  if (const auto metadata = RecapSession::sessionMetadata(session.url))
    context = SessionContextStore::context(*metadata);
  const std::optional<std::int64_t> contextRevision =
      context ? std::optional<std::int64_t>(context->revision) : std::nullopt;

  const std::string recapInput = RecapTranscriptInput::condensedTranscriptForRecap(
      transcript, context, RecapTranscriptInput::maxCueDurationSeconds,
      RecapTranscriptInput::maxCueCharacters);
  try {
    platform::AtomicFile::write(session.url / RecapInputVTT::fileName, recapInput);
  } catch (const std::exception&) {
    // The file is a by-product for people to look at; the recap goes on without it.
  }
  const auto transcriptLength = static_cast<std::int64_t>(Text::graphemeCount(transcript));
  const auto recapInputLength = static_cast<std::int64_t>(Text::graphemeCount(recapInput));

  const SummaryProvider provider = resolveTranscriptProvider();
  CLIProcessingETAEstimator estimator;
  const auto eta =
      RecapEstimates(options_).transcriptRecapEstimate(estimator, provider, session.url, recapInputLength);

  if (options_.json) {
    Json event{{"event", "summarize_start"},
               {"source", "transcript"},
               {"session", session.path},
               {"textLength", transcriptLength},
               {"recapInputLength", recapInputLength},
               {"provider", SummaryProviders::rawValue(provider)}};
    if (eta) event["eta"] = eta->jsonObject();
    RecapOutput::logStderr(event);
  } else {
    RecapOutput::printLine("");
    RecapOutput::printLine("  " + styled(Style::cyan() + Style::bold(), "Generating recap") + " " +
                           styled(Style::dim(), "(from condensed transcript, " +
                                                    CLIFormat::characters(recapInputLength) +
                                                    "; full transcript " +
                                                    CLIFormat::characters(transcriptLength, false) + ")"));
    RecapOutput::printLine("  " + styled(Style::dim(), "Session: " + session.path));
    std::string name, color, note;
    switch (provider) {
      case SummaryProvider::codex:
        name = "Provider: Codex", color = Style::green(), note = "(recommended)";
        break;
      case SummaryProvider::claude:
        name = "Provider: Claude Code", color = Style::cyan(),
        note = "(uses your Claude subscription sign-in only)";
        break;
      case SummaryProvider::antigravity:
        name = "Provider: Antigravity", color = Style::cyan(),
        note = "(uses your Google sign-in; tools disabled)";
        break;
      default:
        name = "Provider: Gemini", color = Style::yellow(), note = "(Codex is recommended when available)";
        break;
    }
    RecapOutput::printLine("  " + styled(color, name) + " " + styled(Style::dim(), note));
    CLIProcessingETA::printLine(eta, "ETA");
  }

  const auto start = Clock::now();
  const std::string rendered = RecapPromptTemplates::renderPromptTemplate(
      prompt, recapInput, std::string(RecapPrompt::transcriptOutputLanguage), session.url,
      RecapPrompt::wrappedTranscript(recapInput));

  auto runningLine = [&](const std::string& text) {
    if (!options_.json) RecapOutput::printLine("  " + styled(Style::dim(), text));
  };
  SummaryResult answer;
  switch (provider) {
    case SummaryProvider::codex:
      runningLine("Running local Codex CLI...");
      // The agents run in an empty private folder, never in the session: meeting text is outside input
      // that must not steer an agent to the user's files.
      answer = CodexProvider(options_).callCodex(rendered, std::nullopt);
      break;
    case SummaryProvider::claude:
      runningLine("Running Claude Code...");
      answer = ClaudeProvider(options_).callClaude(rendered, std::nullopt);
      break;
    case SummaryProvider::antigravity:
      runningLine("Running Antigravity...");
      answer = AntigravityProvider(options_).callAntigravity(rendered);
      break;
    default: {
      const std::string apiKey = requireGeminiAPIKey();
      runningLine("Sending text to Gemini...");
      const GeminiResult gemini = gemini_.callGemini(rendered, apiKey);
      answer.text = gemini.text;
      answer.provider = "gemini";
      answer.model = gemini.model;
      answer.promptTokens = gemini.promptTokens;
      answer.responseTokens = gemini.responseTokens;
      answer.totalTokens = gemini.totalTokens;
      break;
    }
  }

  const auto formatWarning = RecapFormatCheck::formatWarningIfNeeded(answer.text, prompt);
  if (formatWarning) {
    if (options_.json) {
      RecapOutput::logStderr(Json{{"event", "recap_format_warning"},
                                  {"message", *formatWarning},
                                  {"provider", SummaryProviders::rawValue(provider)}});
    } else {
      RecapOutput::printLine("  " + styled(Style::yellow(), *formatWarning));
    }
  }
  const auto warning = RecapFormatCheck::combinedWarningMessages({promptMigrationWarning, formatWarning});
  const double elapsed = secondsSince(start);

  SummaryMetadataUpdate update;
  static_cast<RecapRunUsage&>(update) = answer;
  update.processingTimeSeconds = elapsed;
  update.processingMode = "hybrid";
  update.contextRevision = contextRevision;
  Json object = saveRecap(session, summaryURL, answer.text, update,
                          RecapPromptTemplates::activeTemplateName(options_.templateName), "transcript");

  if (options_.json) {
    if (eta) object["eta"] = eta->jsonObject();
    if (warning) object["warning"] = *warning;
    if (promptMigrationWarning) object["promptMigrationWarning"] = *promptMigrationWarning;
    if (formatWarning) object["formatWarning"] = *formatWarning;
    RecapOutput::printResult(object);
    return;
  }
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + styled(Style::green() + Style::bold(), "Done") + " in " +
                         oneDecimal(elapsed) + "s");
  RecapOutput::printLine("  " + styled(Style::bold(), "Provider:") + "  " + answer.provider + " (" +
                         answer.model + ")");
  if (answer.totalTokens >= 1) {
    RecapOutput::printLine("  " + styled(Style::bold(), "Tokens:") + "  " +
                           std::to_string(answer.totalTokens));
  }
  RecapOutput::printLine("  " + styled(Style::bold(), "Saved to:") + "  " + summaryURL.string());
  RecapOutput::printLine("");
}

}  // namespace murmelvane::cli
