// A scripted Whisper decoder and a byte tokenizer for tests.
#include "support/ScriptedWhisperDecoder.h"

#include <cmath>

namespace murmelvane::testing {

std::vector<int> ByteTokenizer::encode(std::string_view text) const {
  std::vector<int> ids;
  for (unsigned char c : text) ids.push_back(c);
  return ids;
}

std::string ByteTokenizer::tokenText(int token) const {
  if (token < 0 || token > 255) return "";
  return std::string(1, static_cast<char>(token));
}

platform::WhisperSpecialTokenIds ByteTokenizer::specialTokens() const {
  platform::WhisperSpecialTokenIds ids;
  ids.endOfText = 50257;
  ids.startOfTranscript = 50258;
  ids.translate = 50358;
  ids.transcribe = 50359;
  ids.startOfPrevious = 50361;
  ids.noSpeech = 50362;
  ids.noTimestamps = 50363;
  ids.timestampBegin = 50364;
  ids.specialTokenBegin = 50257;
  return ids;
}

float ScriptedDecodeCall::peak() const {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

platform::WhisperDecodeResult ScriptedWhisperDecoder::decode(std::span<const float> samples,
                                                             const platform::WhisperDecodeOptions& options,
                                                             std::stop_token stop) const {
  if (stop.stop_requested()) {
    throw platform::WhisperError(platform::WhisperError::Code::cancelled, "The transcription was cancelled.");
  }
  ScriptedDecodeCall call;
  call.samples.assign(samples.begin(), samples.end());
  call.temperature = options.temperature;
  call.promptTokens = options.promptTokens;
  call.hasLogitsFilter = static_cast<bool>(options.logitsFilter);
  call.threadCount = options.threadCount;
  call.language = options.language;
  call.suppressTokens = options.suppressTokens;
  call.offsetMs = options.offsetMs;
  call.durationMs = options.durationMs;
  call.tokenTimestamps = options.tokenTimestamps;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  return script_(call);
}

std::vector<ScriptedDecodeCall> ScriptedWhisperDecoder::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

platform::WhisperTokenData ScriptedWhisperDecoder::timedToken(std::string text, std::optional<double> t0,
                                                              std::optional<double> t1) {
  platform::WhisperTokenData data;
  data.text = std::move(text);
  data.t0 = t0;
  data.t1 = t1;
  return data;
}

platform::WhisperDecodeResult ScriptedWhisperDecoder::segmentResult(const std::string& text, double start,
                                                                    double end, float logProb,
                                                                    float noSpeechProb,
                                                                    const std::string& language) {
  platform::WhisperDecodeResult result;
  result.language = language;
  platform::WhisperSegment segment;
  segment.start = start;
  segment.end = end;
  segment.text = text;
  segment.noSpeechProb = noSpeechProb;
  segment.avgLogProb = logProb;
  for (int i = 0; i < 3; ++i) {
    platform::WhisperTokenData token;
    token.id = 100 + i;
    token.plog = logProb;
    segment.tokens.push_back(token);
  }
  result.segments.push_back(segment);
  result.text = text;
  return result;
}

}  // namespace murmelvane::testing
