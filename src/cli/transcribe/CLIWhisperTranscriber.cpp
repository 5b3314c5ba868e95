// The tool's on-device transcription over the shared glossary-prompted chunk loop.
#include "cli/transcribe/CLIWhisperTranscriber.h"

#include <algorithm>

#include "cli/recap/RecapGlossary.h"
#include "core/WhisperAudioHygiene.h"
#include "platform/Text.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Text;

std::string CLIWhisperTranscriber::normalizedLanguage(std::string_view language) {
  const std::string normalized = Text::lowercased(Text::trim(language));
  return normalized.empty() ? "auto" : normalized;
}

std::string CLIWhisperTranscriber::normalizedDetectedLanguage(std::string_view language) {
  const std::string normalized = Text::lowercased(Text::trim(language));
  return normalized.empty() ? "unknown" : normalized;
}

std::string CLIWhisperTranscriber::dominantLanguage(const std::map<std::string, int>& counts,
                                                    const std::optional<std::string>& decoderLanguage) {
  const std::string* best = nullptr;
  int bestCount = 0;
  // The map is in ascending code order, so the first of equal counts is the smaller code.
  for (const auto& [code, count] : counts) {
    if (code == "unknown") continue;
    if (best == nullptr || count > bestCount) {
      best = &code;
      bestCount = count;
    }
  }
  if (best != nullptr) return *best;
  return decoderLanguage.value_or("unknown");
}

WhisperGlossaryDecodingOptions CLIWhisperTranscriber::decodingOptions(
    const std::optional<std::string>& decoderLanguage, std::vector<int> suppressTokens) {
  WhisperGlossaryDecodingOptions options;
  options.decode.language = decoderLanguage.value_or("");  // "" detects
  options.decode.translate = false;
  options.decode.tokenTimestamps = true;
  options.decode.suppressBlank = false;
  options.decode.suppressTokens = std::move(suppressTokens);
  options.decode.maxInitialTimestamp = 0.0f;  // not set: no limit
  options.fallback.temperature = 0.0f;
  options.fallback.temperatureIncrementOnFallback = 0.2f;
  options.fallback.temperatureFallbackCount = 5;
  options.fallback.compressionRatioThreshold = 2.4f;
  options.fallback.logProbThreshold = -1.0f;
  options.fallback.firstTokenLogProbThreshold = -1.5f;
  options.fallback.noSpeechThreshold = 0.6f;
  options.clipTimestamps.clear();
  options.windowClipTime = 0.5f;
  options.concurrentWorkerCount = 0;
  options.chunkingStrategy = WhisperChunkingStrategy::voiceActivity;
  return options;
}

CLIWhisperTranscriptionResult CLIWhisperTranscriber::assemble(
    const WhisperTranscriptionOutcome& outcome, const std::string& normalized,
    const std::optional<WhisperGlossaryPrompt>& prompt) {
  const std::optional<std::string> decoderLanguage =
      normalized == "auto" ? std::nullopt : std::optional<std::string>(normalized);
  CLIWhisperTranscriptionResult result;
  std::vector<std::string> texts;
  for (const auto& chunk : outcome.results) {
    const std::string language = normalizedDetectedLanguage(chunk.language);
    int kept = 0;
    for (const auto& segment : chunk.segments) {
      const std::string text = Text::trim(segment.text, Text::Set::whitespace);
      if (!WhisperSegmentFilter::shouldKeepSegment(text, segment.compressionRatio, segment.avgLogProb,
                                                   segment.temperature, segment.noSpeechProb,
                                                   decoderLanguage)) {
        continue;
      }
      result.segments.push_back({segment.start, segment.end, text});
      texts.push_back(text);
      ++kept;
    }
    if (kept > 0) result.detectedLanguages[language] += kept;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) result.text += " ";
    result.text += texts[i];
  }
  result.language = dominantLanguage(result.detectedLanguages, decoderLanguage);
  result.requestedLanguage = normalized;
  result.detectedLanguage = result.language;
  if (prompt) {
    result.glossaryPrompt = CLIWhisperTranscriptionResult::GlossaryPromptUsage{
        prompt->includedTermCount, prompt->totalTermCount, outcome.promptedChunks, outcome.totalChunks};
  }
  return result;
}

CLIWhisperTranscriptionResult CLIWhisperTranscriber::transcribe(
    const platform::WhisperDecoder& decoder, const fs::path& audioURL, const std::string& language,
    const std::vector<std::string>& glossaryTerms, const std::vector<std::string>& sessionParticipants,
    const std::optional<std::string>& meetingTitle, std::stop_token stop) {
  const std::string normalized = normalizedLanguage(language);
  const std::optional<std::string> decoderLanguage =
      normalized == "auto" ? std::nullopt : std::optional<std::string>(normalized);
  const auto options =
      decodingOptions(decoderLanguage, WhisperGlossaryTranscription::nonSpeechSuppressTokens(decoder));
  const auto merged = WhisperSessionGlossary::mergedTerms(glossaryTerms, sessionParticipants, meetingTitle);
  const auto prompt = WhisperGlossaryTranscription::prompt(decoder, merged);
  const auto outcome = WhisperGlossaryTranscription::transcribe(
      decoder, audioURL, options, prompt, false, [](const WhisperProgress&) { return true; }, stop);
  return assemble(outcome, normalized, prompt);
}

CLIWhisperTranscriptionResult CLIWhisperTranscriber::transcribe(
    const fs::path& audioURL, const CLIWhisperModels::PreparedModel& model, const std::string& language,
    const std::vector<std::string>& sessionParticipants, const std::optional<std::string>& meetingTitle) {
  const auto file = platform::WhisperModelStore::modelFile(model.folderURL, model.id);
  if (!file) throw CLIWhisperModelError::corrupt(model.id, "no ggml file is known for " + model.id);
  platform::WhisperLoadOptions load;
  load.maxIdleStates =
      WhisperGlossaryTranscription::concurrency(WhisperGlossaryTranscription::availableCores(), 1 << 20)
          .parallelDecodes;
  const platform::WhisperRecognizerDecoder decoder(platform::WhisperRecognizer::load(*file, load));
  return transcribe(decoder, audioURL, language, RecapGlossary::loadTerms(), sessionParticipants,
                    meetingTitle);
}

}  // namespace murmelvane::cli
