// The outcome of one on-device transcription, as the transcriber hands it to the transcribe command.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace murmelvane::cli {

struct CLIWhisperTranscriptionResult {
  struct Segment {
    double start = 0;
    double end = 0;
    std::string text;  // trimmed of spaces and tabs; line breaks kept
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
};

}  // namespace murmelvane::cli
