// Segment filtering, language counts and the language vote of a transcription.
#include "core/transcription/WhisperResultAssembler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/transcription/WhisperAudioHygiene.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

std::string WhisperResultAssembler::normalizedLanguage(std::string_view language) {
  const std::string normalized = Text::lowercased(Text::trim(language));
  return normalized.empty() ? "auto" : normalized;
}

std::optional<std::string> WhisperResultAssembler::decoderLanguage(const std::string& normalizedLanguage) {
  if (normalizedLanguage == "auto") return std::nullopt;
  return normalizedLanguage;
}

std::string WhisperResultAssembler::normalizedDetectedLanguage(std::string_view language) {
  const std::string normalized = Text::lowercased(Text::trim(language));
  return normalized.empty() ? "unknown" : normalized;
}

std::string WhisperResultAssembler::dominantLanguage(const std::map<std::string, int>& counts,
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

namespace {

// Words from token timings: a token whose text starts with a space opens a word; special tokens
// (empty text) and tokens without both times are left out. A word keeps only finite times, its start
// raised to 0 and its end to its start.
std::vector<TimedTranscriptWord> wordsFromTokens(const std::vector<platform::WhisperTokenData>& tokens) {
  std::vector<TimedTranscriptWord> words;
  bool open = false;
  for (const auto& token : tokens) {
    if (token.text.empty() || !token.t0 || !token.t1) continue;
    const bool startsWord = !open || token.text.front() == ' ';
    if (startsWord) {
      words.push_back({token.text, *token.t0, *token.t1});
      open = true;
    } else {
      words.back().text += token.text;
      words.back().end = *token.t1;
    }
  }
  std::vector<TimedTranscriptWord> kept;
  for (auto& word : words) {
    if (!std::isfinite(word.start) || !std::isfinite(word.end)) continue;
    word.text = Text::trim(word.text, Text::Set::whitespace);
    if (word.text.empty()) continue;
    word.start = std::max(0.0, word.start);
    word.end = std::max(word.start, word.end);
    kept.push_back(std::move(word));
  }
  return kept;
}

}  // namespace

WhisperTranscriptionResult WhisperResultAssembler::assemble(
    const WhisperTranscriptionOutcome& outcome, const std::string& normalized,
    const std::optional<WhisperGlossaryPrompt>& prompt, bool wordTimestamps) {
  const std::optional<std::string> language = decoderLanguage(normalized);
  WhisperTranscriptionResult result;
  std::vector<std::string> texts;
  for (const auto& chunk : outcome.results) {
    const std::string chunkLanguage = normalizedDetectedLanguage(chunk.language);
    int kept = 0;
    for (const auto& segment : chunk.segments) {
      const std::string text = Text::trim(segment.text, Text::Set::whitespace);
      if (!WhisperSegmentFilter::shouldKeepSegment(text, segment.compressionRatio, segment.avgLogProb,
                                                   segment.temperature, segment.noSpeechProb, language)) {
        if (!text.empty()) ++result.filteredHallucinationSegments;
        continue;
      }
      WhisperTranscriptionResult::Segment keptSegment{segment.start, segment.end, text, {}, std::nullopt};
      if (wordTimestamps) keptSegment.words = wordsFromTokens(segment.tokens);
      result.segments.push_back(std::move(keptSegment));
      texts.push_back(text);
      ++kept;
    }
    if (kept > 0) result.detectedLanguages[chunkLanguage] += kept;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) result.text += " ";
    result.text += texts[i];
  }
  result.language = dominantLanguage(result.detectedLanguages, language);
  result.requestedLanguage = normalized;
  result.detectedLanguage = result.language;
  result.failedChunks = outcome.failedChunks;
  if (prompt) {
    result.glossaryPrompt = WhisperTranscriptionResult::GlossaryPromptUsage{
        prompt->includedTermCount, prompt->totalTermCount, outcome.promptedChunks, outcome.totalChunks};
  }
  return result;
}

}  // namespace murmelvane
