// The recap stage of a Transcript + Recap run.
#include "app/pipeline/RecapRun.h"

#include <algorithm>

#include "app/people/SessionPeopleService.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/pipeline/SessionCaptureIntegrity.h"
#include "core/agents/AntigravityExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/RecapTranscriptInput.h"
#include "core/session/SessionFileNames.h"
#include "core/transcription/TranscriptMarkdown.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Text;

namespace {

// A folder moved away under the run is never made again: the session would be split in two.
void requireSessionFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw ProcessingPipelineError(ProcessingPipelineError::sessionFolderMissing);
}

std::optional<std::string> usableKey(const std::optional<std::string>& key) {
  if (!key || Text::isBlank(*key)) return std::nullopt;
  return key;  // as stored
}

}  // namespace

std::string RecapRun::failureWarning(AIProvider provider, const std::string& description) {
  return AIProviders::displayName(provider) + " recap failed: " + description +
         ". transcript.md was saved successfully.";
}

std::string RecapRun::recapText(const std::string& summary, const std::optional<std::string>& notice) {
  if (!notice) return summary;
  return *notice + "\n\n" + Text::trim(summary);
}

std::optional<ProcessingResult> RecapRun::ask(const RecapAndDelivery::TranscriptHandOver& handOver,
                                              const std::string& transcript,
                                              const std::optional<SessionContext>& context,
                                              std::stop_token stop) {
  const auto& ai = *with_.ai;
  const auto& preferences = *with_.preferences;
  const AIProvider provider = handOver.provider;
  const auto showStage = [&] {
    auto estimate = handOver.wholeEstimate;
    if (!estimate && with_.recapEstimate)
      estimate = with_.recapEstimate(provider, Text::toUtf32(transcript).size());
    handOver.hooks.showStage("Generating recap with " + AIProviders::displayName(provider), estimate);
  };
  switch (provider) {
    case AIProvider::codex: {
      const auto model = preferences.stringValue(PreferenceKeys::codexModel);
      const auto effort = preferences.stringValue(PreferenceKeys::codexReasoningEffort);
      const auto tier = preferences.stringValue(PreferenceKeys::codexServiceTier);
      showStage();
      return ai.generateCodexRecap(transcript, model, effort, tier, context, stop);
    }
    case AIProvider::claude: {
      const auto model = preferences.stringValue(PreferenceKeys::claudeModel);
      const auto effort = preferences.stringValue(PreferenceKeys::claudeEffort);
      showStage();
      return ai.generateClaudeCodeRecap(transcript, context, model, effort, stop);
    }
    case AIProvider::antigravity: {
      showStage();
      const auto model = preferences.stringValue(std::string(AntigravityExec::modelDefaultsKey));
      return ai.generateAntigravityRecap(transcript, context, model, stop);
    }
    case AIProvider::gemini: {
      const auto key = usableKey(with_.validatedGeminiAPIKey());
      if (!key) return std::nullopt;
      showStage();
      return ai.generateGeminiRecap(transcript, *key, context, stop);
    }
    case AIProvider::openai: {
      const auto key = usableKey(with_.openAIAPIKey());
      if (!key) return std::nullopt;
      const auto catalog = ai.loadModelCatalog();
      showStage();
      return ai.generateOpenAIRecap(transcript, *key, catalog.activeOpenAIModelId, context, stop);
    }
  }
  return std::nullopt;
}

RecapAndDelivery::RecapOutcome RecapRun::run(const RecapAndDelivery::TranscriptHandOver& handOver,
                                             std::stop_token stop) {
  const auto& hooks = handOver.hooks;
  const fs::path folder = handOver.audioFile.parent_path();
  // The recap input file, rewritten on every run; its text is what the provider reads. Without this
  // run's transcription (another program wrote the transcript), it is read from transcript.md as
  // the tool's recap reads it.
  std::string transcript;
  bool speechFound = false;
  if (const WhisperTranscriptionResult* result = handOver.result) {
    transcript =
        TranscriptMarkdown::recapInputCues(*result, maxCueCharacters, handOver.attribution, maxCueSeconds);
    speechFound = result->holdsSpeech();
  } else {
    const std::string written = platform::AtomicFile::read(handOver.transcriptFile);
    transcript = RecapTranscriptInput::condensedTranscriptForRecap(written, handOver.sessionContext,
                                                                   maxCueSeconds, maxCueCharacters);
    speechFound = RecapTranscriptInput::holdsSpeech(written);
  }
  requireSessionFolder(folder);
  platform::AtomicFile::write(folder / SessionFileNames::recapInput, transcript);
  handOver.writeCheckpoint(std::nullopt, std::nullopt);
  // Read again: edits of the meeting context made while the run transcribed count.
  const auto context = SessionPeopleService::mergedSessionContext(
      folder, LinkedCalendarEvent::sessionContext(handOver.linkedEvent));
  RecapAndDelivery::RecapOutcome outcome;
  outcome.contextRevision =
      context ? std::optional<std::int64_t>(context->revision) : handOver.earlierContextRevision;

  // The ending of a run without a saved recap: its warning first (so a discard still keeps it),
  // then the checkpoint without a run record.
  const auto endWithoutRecap = [&](const std::optional<std::string>& warning, bool failed) {
    if (warning) hooks.appendWarning(*warning);
    hooks.checkDiscard();
    handOver.writeCheckpoint(std::nullopt, outcome.contextRevision);
    outcome.recapFailed = failed;
    return outcome;
  };

  if (!speechFound) return endWithoutRecap(noSpeechWarning, false);

  std::optional<ProcessingResult> answer;
  try {
    answer = ask(handOver, transcript, context, stop);
  } catch (const Error& error) {
    // A stopped run is a discard or a cancellation, not a provider's failure.
    if (stop.stop_requested()) {
      hooks.checkDiscard();
      throw;
    }
    return endWithoutRecap(failureWarning(handOver.provider, error.description()), true);
  } catch (const std::exception& error) {
    if (stop.stop_requested()) {
      hooks.checkDiscard();
      throw;
    }
    return endWithoutRecap(failureWarning(handOver.provider, error.what()), true);
  }
  if (!answer) {
    hooks.checkDiscard();
    return endWithoutRecap(noKeyWarning, false);
  }

  if (answer->warning) hooks.appendWarning(*answer->warning);
  // An empty answer is no recap: the session must not look recapped.
  if (Text::isBlank(answer->summary))
    return endWithoutRecap(failureWarning(handOver.provider, emptyRecapDescription), true);
  hooks.checkDiscard();

  hooks.showStage("Saving recap.md", std::nullopt);
  const auto integrity = SessionCaptureIntegrity::reading(folder, handOver.captureNotice);
  const auto notice = integrity.isComplete ? std::nullopt : integrity.notice("recap");
  requireSessionFolder(folder);
  outcome.recapFile = with_.ai->saveRecap(recapText(answer->summary, notice), handOver.audioFile, context);
  outcome.usage = answer->usage;
  handOver.writeCheckpoint(outcome.usage, outcome.contextRevision);
  return outcome;
}

}  // namespace murmelvane::app
