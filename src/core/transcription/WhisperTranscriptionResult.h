// The outcome of one on-device transcription: the kept segments, their languages and what the run
// dropped or lost. Both programs render and record it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/transcription/TimedTranscriptWord.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane {

struct WhisperTranscriptionResult {
  struct Segment {
    double start = 0;
    double end = 0;
    std::string text;                          // trimmed of spaces and tabs; line breaks kept
    std::vector<TimedTranscriptWord> words;    // empty without word timings
    std::optional<std::string> channelSource;  // "Local" or "Remote" after a separated-channel run
    bool operator==(const Segment&) const = default;
  };
  struct GlossaryPromptUsage {
    int includedTerms = 0;
    int totalTerms = 0;
    int promptedChunks = 0;
    int totalChunks = 0;
    bool operator==(const GlossaryPromptUsage&) const = default;
    // {"includedTerms", "totalTerms", "promptedChunks", "totalChunks"}
    platform::Json jsonObject() const {
      return {{"includedTerms", includedTerms},
              {"totalTerms", totalTerms},
              {"promptedChunks", promptedChunks},
              {"totalChunks", totalChunks}};
    }
  };

  std::string text;
  std::vector<Segment> segments;
  std::string language;
  std::string requestedLanguage;
  std::string detectedLanguage;
  std::map<std::string, int> detectedLanguages;
  std::optional<GlossaryPromptUsage> glossaryPrompt;
  double processingTimeSeconds = 0;
  int failedChunks = 0;
  int filteredHallucinationSegments = 0;

  // Whisper heard speech: a kept segment holds a word.
  bool holdsSpeech() const {
    for (const Segment& segment : segments)
      if (!platform::Text::isBlank(segment.text)) return true;
    return false;
  }
};

}  // namespace murmelvane
