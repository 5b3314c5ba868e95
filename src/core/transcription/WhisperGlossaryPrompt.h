// The glossary prompt for Whisper decoding, the audio gate that decides when to use it, and the
// token rules the prompted decoder needs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::platform {
class WhisperTokenizer;
}

namespace murmelvane {

// Text in, token ids out. Called synchronously on the caller's thread.
using WhisperTextEncoder = std::function<std::vector<int>(std::string_view)>;

struct WhisperGlossaryPrompt {
  std::string text;         // the included terms joined with ", "
  std::vector<int> tokens;  // the ids of " " + text
  int includedTermCount = 0;
  int totalTermCount = 0;

  bool isTruncated() const { return includedTermCount < totalTermCount; }
  bool operator==(const WhisperGlossaryPrompt&) const = default;

  static constexpr bool isEnabledForLocalWhisper = true;
  static constexpr int maxTokens = 64;
  // Text longer than this never reaches a tokenizer: the recognizer's tokenizer splits text with a
  // recursive regular expression whose stack use grows with the length of one word, so a single term of
  // tens of thousands of characters (a pasted text as a person's name or meeting title) overflows the
  // stack. 64 tokens of real text stay far below it (a token rarely holds more than a few bytes).
  static constexpr std::size_t maxTextBytes = 1024;

  // Packs as many leading terms as fit into maxTokens. Growth stops at the first candidate that
  // does not fit (more than maxTextBytes counts as not fitting, without encoding it); there is no
  // prompt when even the first term alone does not.
  static std::optional<WhisperGlossaryPrompt> make(const std::vector<std::string>& terms, int maxTokens,
                                                   const WhisperTextEncoder& encode);
  // The same over a recognizer's tokenizer, keeping only text tokens (below its first special token).
  static std::optional<WhisperGlossaryPrompt> make(const std::vector<std::string>& terms, int maxTokens,
                                                   const platform::WhisperTokenizer& tokenizer);
  // An encoder over the tokenizer that drops every id at or above its first special token. The
  // tokenizer must outlive the encoder.
  static WhisperTextEncoder textTokenEncoder(const platform::WhisperTokenizer& tokenizer);
};

struct WhisperGlossaryAudioGate {
  static constexpr double minimumDurationSeconds = 1.0;
  static constexpr double minimumSpeechSeconds = 0.5;
  static constexpr double minimumSpeechFraction = 0.15;
  static constexpr float speechRMSFloor = 0.01f;

  // RMS of consecutive, non-overlapping frames; a trailing partial frame is ignored. Empty when
  // frameLength <= 0 or there is not one full frame.
  static std::vector<float> frameRMS(std::span<const float> samples, int frameLength);

  // Whether a chunk holds enough speech for the prompt to help rather than be parroted back.
  static bool allowsPrompt(std::span<const float> samples, int sampleRate);
  static bool allowsPrompt(std::span<const float> frameRMS, double frameSeconds, double durationSeconds);

  // Cuts the samples after the last 100 ms frame with speech, plus a pad; unchanged when nothing
  // would be cut or no frame holds speech.
  static std::vector<float> trimmingTrailingSilence(std::span<const float> samples, int sampleRate,
                                                    double trailingPadSeconds);
};

struct WhisperPromptedDecoding {
  struct SpecialTokens {
    int startOfPrevious = 0;  // opens a prompt
    int startOfTranscript = 0;
    int noTimestamps = 0;
    int timeTokenBegin = 0;  // every id at or above it is a timestamp
    bool operator==(const SpecialTokens&) const = default;

    static SpecialTokens from(const platform::WhisperTokenizer& tokenizer);
  };

  // True when the decoder has just completed the header after a prompt and will next sample its
  // first real token (the moment the first-token guard forbids end-of-text).
  static bool isAwaitingFirstToken(std::span<const int> tokens, const SpecialTokens& specialTokens);
};

}  // namespace murmelvane
