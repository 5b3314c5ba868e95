// Temperature fallback around single-temperature Whisper decodes: decode, judge the result by its
// compression ratio, average log-probability, first-token log-probability and no-speech probability,
// and decode again hotter when it looks like a failure. Every segment records how it was decoded.
#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/WhisperDecoder.h"

namespace murmelvane::platform {

struct WhisperFallbackOptions {
  float temperature = 0.0f;
  float temperatureIncrementOnFallback = 0.2f;
  int temperatureFallbackCount = 5;  // decodes after the first one, at most
  std::optional<float> compressionRatioThreshold = 2.4f;
  std::optional<float> logProbThreshold = -1.0f;
  std::optional<float> firstTokenLogProbThreshold = -1.5f;
  std::optional<float> noSpeechThreshold = 0.6f;
};

// A decoded segment with the quality values of the decode it came from.
struct WhisperTimedSegment {
  double start = 0;  // seconds from the start of the decoded samples (shifted by the caller's offsets)
  double end = 0;
  std::string text;
  std::vector<WhisperTokenData> tokens;
  float avgLogProb = 0;        // of the whole decode
  float noSpeechProb = 0;      // of the segment's window
  float temperature = 0;       // the temperature of the decode that was kept
  float compressionRatio = 0;  // of the whole decode's text
};

// One decode's outcome: what a transcription of one chunk (or one window of a long file) gives.
struct WhisperChunkResult {
  std::string language;
  std::vector<WhisperTimedSegment> segments;
  double seekTime = 0;  // where the decoded samples start, in seconds of the whole audio
  float temperature = 0;
  int fallbackCount = 0;  // decodes after the first
};

struct WhisperFallbackDecoding {
  // Whisper's own measure of repetitiveness: UTF-8 bytes of the text divided by the bytes zlib
  // (default level) compresses them to. 0 for the empty text.
  static float compressionRatio(std::string_view text);

  struct Judgement {
    bool needsFallback = false;
    std::string
        reason;  // "silence", "compressionRatioThreshold", "logProbThreshold", "firstTokenLogProbThreshold"
  };
  // Whether a decode at one temperature must be repeated hotter. A window the model judges silent
  // never falls back.
  static Judgement judge(const WhisperDecodeResult& result, const WhisperFallbackOptions& options);

  // Decodes at options.temperature, then at each fallback temperature while judge() asks for it;
  // keeps the last decode. A decoder that falls back in the engine is asked once and judges each
  // window on its own (the audio is encoded once); any other is called again per temperature and its
  // whole decode is judged. `base` gives everything else (its temperature is replaced). Blocks; throws
  // what the decoder throws.
  static WhisperChunkResult decode(const WhisperDecoder& decoder, std::span<const float> samples,
                                   const WhisperDecodeOptions& base, const WhisperFallbackOptions& options,
                                   std::stop_token stop = {});
};

}  // namespace murmelvane::platform
