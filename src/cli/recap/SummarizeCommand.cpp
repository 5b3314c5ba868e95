// The recap command's frame, its text and prompt paths and its key lookup.
#include "cli/recap/SummarizeCommand.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "cli/Output.h"
#include "cli/recap/GeminiKeyLookup.h"
#include "cli/recap/RecapMetadata.h"
#include "cli/recap/RecapOutput.h"
#include "cli/recap/RecapProviders.h"
#include "cli/recap/RecapSession.h"
#include "cli/recap/RecapSettings.h"
#include "core/recap/RecapPrompt.h"
#include "core/recap/RecapTranscriptInput.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

// The folder as a path without a trailing separator, so that its name is its last component.
fs::path normalizedFolder(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (normal.filename().empty() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

}  // namespace

SummarizeCommand::SummarizeCommand(SummarizeOptions options, RecapGemini gemini)
    : options_(std::move(options)), gemini_(std::move(gemini)) {}

void SummarizeCommand::fail(const std::string& message) const {
  RecapOutput::printError(message, options_.json);
  throw CommandFailure{1};
}

SessionEntry SummarizeCommand::resolveSession() const {
  if (options_.session == "latest") {
    auto latest = SessionLookup::latestSession(options_.category);
    if (!latest) fail("No sessions found");
    latest->url = normalizedFolder(latest->url);
    return *latest;
  }
  const auto url = SessionLookup::resolveSession(options_.session);
  if (!url) fail("Session not found: " + options_.session);
  const fs::path folder = normalizedFolder(*url);
  return {SessionLookup::relativeSessionPath(folder).value_or(options_.session), folder};
}

void SummarizeCommand::run() {
  const SessionEntry session = resolveSession();
  const fs::path summaryURL = RecapSession::summaryURL(session.url);

  if (options_.printPrompt && options_.text) {
    fail("--print-prompt cannot be used with --text because --text saves content without an AI prompt.");
  }
  // Every way on but the printed prompt writes into the session folder.
  if (!options_.printPrompt) {
    try {
      platform::DataFolderLinks::refuseLinkLeadingOut(session.url, SettingsFile::dataDirectory());
    } catch (const platform::DataFolderLinkError& refused) {
      fail(refused.description());
    }
  }
  if (options_.ifStale && !RecapSession::isRecapStale(session.url)) {
    printUpToDate(session);
    return;
  }
  if (options_.text) {
    saveSummary(*options_.text, summaryURL, session);
    return;
  }

  const PromptTemplateLoad load = RecapPromptTemplates::loadPromptTemplate(options_.templateName);
  if (load.fileProblem) {
    if (options_.json) {
      RecapOutput::logStderr(Json{{"event", "prompts_file_unreadable"}, {"message", *load.fileProblem}});
    } else {
      RecapOutput::writeStderr("Warning: " + *load.fileProblem);
    }
  }
  emitPromptMigrationWarningIfNeeded(load.migrationWarning, options_.printPrompt);

  if (options_.fromAudio) {
    if (options_.printPrompt) {
      printRenderedPrompt(renderedAudioPrompt(session, load.templateText), session, load.migrationWarning);
      return;
    }
    if (options_.provider == SummaryProvider::codex || options_.provider == SummaryProvider::claude ||
        options_.provider == SummaryProvider::antigravity) {
      fail(SummaryProviders::displayName(options_.provider) +
           " can generate recaps from transcript.md, but cannot process audio directly. Run 'murmelvane "
           "transcribe " +
           options_.session + "' and then 'murmelvane recap " + options_.session + " --provider " +
           SummaryProviders::rawValue(options_.provider) + "'.");
    }
    warnAudioUsesGeminiIfNeeded();
    const std::string apiKey = requireGeminiAPIKey();
    summarizeFromAudio(session, apiKey, load.templateText, summaryURL, load.migrationWarning);
    return;
  }

  if (options_.printPrompt) {
    printRenderedPrompt(renderedTranscriptPrompt(session, load.templateText), session, load.migrationWarning);
    return;
  }
  summarizeFromTranscript(session, load.templateText, summaryURL, load.migrationWarning);
}

void SummarizeCommand::printUpToDate(const SessionEntry& session) const {
  if (options_.json) {
    RecapOutput::printResult(
        Json{{"path", session.path}, {"reason", "recap_up_to_date"}, {"regenerated", false}});
  } else {
    RecapOutput::printLine(Style::dim() + "Recap is already up to date with the session's people." +
                           Style::reset());
  }
}

void SummarizeCommand::saveSummary(const std::string& text, const fs::path& summaryURL,
                                   const SessionEntry& session) const {
  const std::string content =
      RecapMetadata::savedTextContent(text, RecapSession::visibleSummaryHeader(session.url),
                                      session.url.filename().string(), RecapSession::formatTimestamp());
  platform::AtomicFile::write(summaryURL, content);
  const std::string file = summaryURL.filename().string();
  if (options_.json) {
    RecapOutput::printResult(Json{{"path", session.path}, {"file", file}, {"source", "text"}});
    return;
  }
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + Style::green() + Style::bold() + "Saved" + Style::reset() + " " + file);
  RecapOutput::printLine("  " + Style::dim() + "Session: " + session.path + Style::reset());
  RecapOutput::printLine("");
}

// MARK: Prompts

void SummarizeCommand::emitPromptMigrationWarningIfNeeded(const std::optional<std::string>& warning,
                                                          bool preferStderr) const {
  if (!warning) return;
  if (options_.json) {
    RecapOutput::logStderr(Json{{"event", "prompt_migration"}, {"message", *warning}});
  } else if (preferStderr) {
    RecapOutput::writeStderr("Warning: " + *warning);
  } else {
    RecapOutput::printLine("  " + Style::yellow() + *warning + Style::reset());
  }
}

RenderedPromptInfo SummarizeCommand::renderedAudioPrompt(const SessionEntry& session,
                                                         const std::string& prompt) const {
  const fs::path audio = audioFileForSession(session.url);
  RenderedPromptInfo info;
  std::error_code error;
  const auto size = fs::file_size(audio, error);
  if (!error) info.audioFileSizeBytes = static_cast<std::int64_t>(size);
  info.prompt = RecapPromptTemplates::renderPromptTemplate(prompt, std::string(RecapPrompt::audioInput),
                                                           std::string(RecapPrompt::audioOutputLanguage),
                                                           session.url, std::nullopt);
  info.source = "audio";
  info.templateName = RecapPromptTemplates::activeTemplateName(options_.templateName);
  info.audioFile = audio.filename().string();
  info.calendarEventInjected = RecapPromptTemplates::hasLinkedCalendarEvent(session.url);
  return info;
}

fs::path SummarizeCommand::transcriptFileForSession(const SessionEntry& session) const {
  const auto file = sessionFile(session.url, SessionFileKind::transcript);
  if (!file) {
    fail("No transcript.md found. Run 'murmelvane transcribe " + session.path +
         "' first, or use --from-audio.");
  }
  return *file;
}

std::string SummarizeCommand::readTranscript(const fs::path& file) {
  std::string text = platform::AtomicFile::read(file);
  if (!Text::isValidUtf8(text)) {
    throw RecapTranscriptError("Could not read " + file.filename().string() + " as UTF-8 text.");
  }
  return text;
}

RenderedPromptInfo SummarizeCommand::renderedTranscriptPrompt(const SessionEntry& session,
                                                              const std::string& prompt) const {
  const std::string transcript = readTranscript(transcriptFileForSession(session));
  const std::string condensed = RecapTranscriptInput::condensedTranscriptForRecap(
      transcript, std::nullopt, RecapTranscriptInput::maxCueDurationSeconds,
      RecapTranscriptInput::maxCueCharacters);
  RenderedPromptInfo info;
  info.prompt = RecapPromptTemplates::renderPromptTemplate(
      prompt, condensed, std::string(RecapPrompt::transcriptOutputLanguage), session.url,
      RecapPrompt::wrappedTranscript(condensed));
  info.source = "transcript";
  info.templateName = RecapPromptTemplates::activeTemplateName(options_.templateName);
  info.inputLength = static_cast<std::int64_t>(Text::graphemeCount(condensed));
  info.fullTranscriptLength = static_cast<std::int64_t>(Text::graphemeCount(transcript));
  info.calendarEventInjected = RecapPromptTemplates::hasLinkedCalendarEvent(session.url);
  return info;
}

void SummarizeCommand::printRenderedPrompt(const RenderedPromptInfo& info, const SessionEntry& session,
                                           const std::optional<std::string>& promptMigrationWarning) const {
  if (!options_.json) {
    RecapOutput::printLine(info.prompt);
    return;
  }
  Json object{{"session", session.path},
              {"source", info.source},
              {"template", info.templateName},
              {"prompt", info.prompt},
              {"promptLength", static_cast<std::int64_t>(Text::graphemeCount(info.prompt))},
              {"calendarEventInjected", info.calendarEventInjected}};
  if (info.inputLength) object["inputLength"] = *info.inputLength;
  if (info.fullTranscriptLength) object["fullTranscriptLength"] = *info.fullTranscriptLength;
  if (info.audioFile) object["audioFile"] = *info.audioFile;
  if (info.audioFileSizeBytes) object["audioFileSizeBytes"] = *info.audioFileSizeBytes;
  if (promptMigrationWarning) {
    object["warning"] = *promptMigrationWarning;
    object["promptMigrationWarning"] = *promptMigrationWarning;
  }
  RecapOutput::printResult(object);
}

// MARK: Gemini key

std::optional<std::string> SummarizeCommand::resolveAPIKey() const {
  std::error_code error;
  return GeminiKeyLookup::find(
      options_.apiKey,
      {SettingsFile::dataDirectory().parent_path() / "scripts" / ".env", fs::current_path(error) / ".env"});
}

std::string SummarizeCommand::requireGeminiAPIKey() const {
  if (auto key = resolveAPIKey()) return *key;
  RecapOutput::printError(
      "Gemini API key required. Codex is recommended for transcript recaps; set up Codex or provide a Gemini "
      "key for "
      "fallback/audio mode.",
      options_.json);
  if (!options_.json) {
    const std::string bold = Style::bold(), dim = Style::dim(), reset = Style::reset();
    RecapOutput::printLine("");
    RecapOutput::printLine("  " + bold + "Recommended:" + reset);
    // The way to a ready Codex as this computer needs it: the probe already run, else one now.
    const CodexVerificationResult codex =
        codexStatus_ ? *codexStatus_ : CodexProvider(options_).verifyCodexCLI();
    RecapOutput::printLine("  " + bold + CodexProvider::setupCommand(codex) + reset);
    RecapOutput::printLine("  " + bold + "murmelvane recap " + options_.session + " --provider codex" +
                           reset);
    RecapOutput::printLine("");
    RecapOutput::printLine("  " + dim + "Gemini fallback:" + reset);
    RecapOutput::printLine("  " + bold + "export GEMINI_API_KEY=your-key" + reset);
    // The lasting way, as the README gives it: the keyring, the key read without echo.
    RecapOutput::printLine("  " + dim + "or keep it in the keyring:" + reset + " " + bold +
                           "murmelvane config --gemini-api-key -" + reset);
    RecapOutput::printLine("  " + bold + "murmelvane recap " + options_.session + " --provider gemini" +
                           reset);
  }
  throw CommandFailure{1};
}

}  // namespace murmelvane::cli
