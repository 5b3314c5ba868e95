// The signal and text rules around every on-device Whisper transcription: conditioning the
// samples, deciding what is worth transcribing and which decoded segments to keep, and the terms
// a session contributes to the glossary prompt.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

// Samples are 16 kHz (or any rate) mono floats; every function returns a new array.
struct WhisperAudioPreprocessor {
  static constexpr float defaultHighPassCutoffHz = 80.0f;
  static constexpr float defaultTargetActiveRMS = 0.08f;
  static constexpr float defaultMaxGain = 6.0f;
  // Raised to 0.004 inside normalisation.
  static constexpr float defaultMinActiveRMS = 0.002f;

  // The high-pass filter at 80 Hz, then speech gain normalisation with the defaults.
  static std::vector<float> prepareForTranscription(std::span<const float> samples, int sampleRate);

  // First-order high-pass filter (removes rumble and DC offset).
  static std::vector<float> highPassFilter(std::span<const float> samples, int sampleRate,
                                           float cutoffHz = defaultHighPassCutoffHz);

  // Lifts quiet speech so that its 90th-percentile active frame reaches the target; never lowers the
  // level, skips boosts of 1.15 or less, and soft-clips above 0.9 so the output stays below 1.
  static std::vector<float> normalizeSpeechGain(std::span<const float> samples, int sampleRate,
                                                float targetActiveRMS = defaultTargetActiveRMS,
                                                float maxGain = defaultMaxGain,
                                                float minActiveRMS = defaultMinActiveRMS);
};

struct WhisperSegmentFilter {
  static constexpr float minimumAudiblePeak = 0.002f;
  static constexpr float minimumAudibleFrameRMS = 0.0008f;

  // Whether a recording holds anything worth transcribing at all.
  static bool hasAudibleSpeech(std::span<const float> samples, int sampleRate);

  // Whether a decoded segment is kept, or dropped as a hallucination, low-confidence output or
  // repetition. requestedLanguage: absent, "auto" or a code such as "es".
  static bool shouldKeepSegment(std::string_view text, float compressionRatio, float avgLogprob,
                                float temperature, float noSpeechProb,
                                const std::optional<std::string>& requestedLanguage);

  // Credits, sign-offs and calls to subscribe that Whisper invents over silence or music, and text
  // without any letter or digit.
  static bool isStandaloneHallucination(std::string_view text);
  // A word or a letter repeated over and over.
  static bool isRepetitiveSpam(std::string_view text);
};

struct WhisperSessionGlossary {
  // The user's glossary terms, then the participants' display names, then the distinctive words of
  // the meeting title, without duplicates (compared folded; the first spelling wins).
  static std::vector<std::string> mergedTerms(const std::vector<std::string>& staticTerms,
                                              const std::vector<std::string>& sessionParticipants,
                                              const std::optional<std::string>& meetingTitle);
};

}  // namespace murmelvane
