// Temperature fallback around single-temperature Whisper decodes, with zlib compression ratios.
#include "platform/speech/WhisperFallbackDecoding.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace murmelvane::platform {

float WhisperFallbackDecoding::compressionRatio(std::string_view text) {
  if (text.empty()) return 0.0f;
  uLongf bound = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> out(bound);
  if (compress2(out.data(), &bound, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK ||
      bound == 0) {
    return 0.0f;
  }
  return static_cast<float>(static_cast<double>(text.size()) / static_cast<double>(bound));
}

namespace {

struct DecodeQuality {
  float compressionRatio = 0;
  float avgLogProb = 0;
  std::optional<float> firstTokenLogProb;
  float noSpeechProb = 0;
};

DecodeQuality qualityOf(const WhisperDecodeResult& result) {
  DecodeQuality quality;
  quality.compressionRatio = WhisperFallbackDecoding::compressionRatio(result.text);
  double sum = 0;
  std::size_t count = 0;
  for (const auto& segment : result.segments) {
    for (const auto& token : segment.tokens) {
      if (!quality.firstTokenLogProb) quality.firstTokenLogProb = token.plog;
      sum += token.plog;
      ++count;
    }
  }
  quality.avgLogProb = count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
  if (!result.segments.empty()) quality.noSpeechProb = result.segments.front().noSpeechProb;
  return quality;
}

}  // namespace

WhisperFallbackDecoding::Judgement WhisperFallbackDecoding::judge(const WhisperDecodeResult& result,
                                                                  const WhisperFallbackOptions& options) {
  const DecodeQuality quality = qualityOf(result);
  if (options.noSpeechThreshold && quality.noSpeechProb > *options.noSpeechThreshold)
    return {false, "silence"};
  if (options.compressionRatioThreshold && quality.compressionRatio > *options.compressionRatioThreshold) {
    return {true, "compressionRatioThreshold"};
  }
  if (options.logProbThreshold && quality.avgLogProb < *options.logProbThreshold)
    return {true, "logProbThreshold"};
  if (options.firstTokenLogProbThreshold && quality.firstTokenLogProb &&
      *quality.firstTokenLogProb < *options.firstTokenLogProbThreshold) {
    return {true, "firstTokenLogProbThreshold"};
  }
  return {};
}

WhisperChunkResult WhisperFallbackDecoding::decode(const WhisperDecoder& decoder,
                                                   std::span<const float> samples,
                                                   const WhisperDecodeOptions& base,
                                                   const WhisperFallbackOptions& options,
                                                   std::stop_token stop) {
  WhisperDecodeOptions attempt = base;
  attempt.temperature = options.temperature;
  WhisperDecodeResult result;
  int fallbacks = 0;
  const int maxFallbacks = std::max(0, options.temperatureFallbackCount);
  const float increment = options.temperatureIncrementOnFallback;
  // The engine judges each window itself and repeats only its decoder: the audio is encoded once,
  // however often a window falls back. Its ladder ends at 1.0; a longer one is decoded call by call.
  const bool inEngine = decoder.fallsBackInEngine() && maxFallbacks > 0 && std::isfinite(increment) &&
                        increment > 0 &&
                        options.temperature + static_cast<float>(maxFallbacks) * increment <= 1.0f + 1e-6f;
  if (inEngine) {
    attempt.fallback = WhisperDecodeOptions::Fallback{
        increment, maxFallbacks,
        [&options](const WhisperDecodeResult& window) { return judge(window, options).needsFallback; }};
    result = decoder.decode(samples, attempt, stop);
    fallbacks = result.fallbackCount;
  } else {
    for (int i = 0;; ++i) {
      attempt.temperature = options.temperature + static_cast<float>(i) * increment;
      result = decoder.decode(samples, attempt, stop);
      fallbacks = i;
      if (i >= maxFallbacks || !judge(result, options).needsFallback) break;
    }
  }

  // Quality values as the judge saw them: per window where the engine judged windows, else of the
  // whole decode.
  std::map<int, DecodeQuality> windowQuality;
  if (inEngine) {
    std::map<int, WhisperDecodeResult> windows;
    for (const auto& segment : result.segments) {
      auto& window = windows[segment.window];
      window.text += segment.text;
      window.segments.push_back(segment);
    }
    for (const auto& [index, window] : windows) windowQuality[index] = qualityOf(window);
  }
  const DecodeQuality whole = qualityOf(result);
  WhisperChunkResult chunk;
  chunk.language = result.language;
  chunk.temperature = attempt.temperature;
  chunk.fallbackCount = fallbacks;
  chunk.segments.reserve(result.segments.size());
  for (auto& segment : result.segments) {
    const auto found = windowQuality.find(segment.window);
    const DecodeQuality& quality = found != windowQuality.end() ? found->second : whole;
    WhisperTimedSegment timed;
    timed.start = segment.start;
    timed.end = segment.end;
    timed.text = std::move(segment.text);
    timed.tokens = std::move(segment.tokens);
    timed.avgLogProb = quality.avgLogProb;
    timed.noSpeechProb = segment.noSpeechProb;
    // The engine tells each window's temperature; a decode per temperature has the one it was asked.
    timed.temperature = inEngine ? segment.temperature : attempt.temperature;
    timed.compressionRatio = quality.compressionRatio;
    chunk.temperature = std::max(chunk.temperature, timed.temperature);
    chunk.segments.push_back(std::move(timed));
  }
  return chunk;
}

}  // namespace murmelvane::platform
