// From the chunk loop's decodes to a transcription result: the requested language normalised, every
// segment judged by the segment filter, the kept ones counted per language, and the language vote.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/transcription/WhisperGlossaryPrompt.h"
#include "core/transcription/WhisperGlossaryTranscription.h"
#include "core/transcription/WhisperTranscriptionResult.h"

namespace murmelvane {

struct WhisperResultAssembler {
  // Trimmed and lower-cased; "auto" when empty.
  static std::string normalizedLanguage(std::string_view language);
  // nullopt for "auto" (the decoder detects), else the normalised language.
  static std::optional<std::string> decoderLanguage(const std::string& normalizedLanguage);
  // Trimmed and lower-cased; "unknown" when empty.
  static std::string normalizedDetectedLanguage(std::string_view language);
  // The most frequent language other than "unknown" (the smaller code on a tie); else the decoder's
  // language, or "unknown" for automatic detection.
  static std::string dominantLanguage(const std::map<std::string, int>& counts,
                                      const std::optional<std::string>& decoderLanguage);

  // Filters the segments in order, counts the languages, joins the texts and votes. With
  // `wordTimestamps`, each kept segment carries its words from the token timings. The glossary usage
  // is filled when there was a prompt; processing time is left to the caller.
  static WhisperTranscriptionResult assemble(const WhisperTranscriptionOutcome& outcome,
                                             const std::string& normalizedLanguage,
                                             const std::optional<WhisperGlossaryPrompt>& prompt,
                                             bool wordTimestamps = false);
};

}  // namespace murmelvane
