// A Whisper decoder for tests: records every decode call and answers from a script, so the rules
// around decoding (chunks, prompts, fallback, retries, filters) can be checked exactly.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/WhisperDecoder.h"

namespace murmelvane::testing {

// One byte, one token (id = byte value); special tokens above 50256 as in the multilingual models.
class ByteTokenizer final : public platform::WhisperTokenizer {
 public:
  std::vector<int> encode(std::string_view text) const override;
  std::string tokenText(int token) const override;
  platform::WhisperSpecialTokenIds specialTokens() const override;
  int textContextSize() const override { return 448; }
  int vocabularySize() const override { return 51865; }
};

struct ScriptedDecodeCall {
  std::vector<float> samples;
  float temperature = 0;
  std::vector<int> promptTokens;
  bool hasLogitsFilter = false;
  int threadCount = 0;
  std::string language;
  std::vector<int> suppressTokens;
  int offsetMs = 0;
  int durationMs = 0;
  bool tokenTimestamps = false;
  float peak() const;  // largest magnitude of the samples
};

class ScriptedWhisperDecoder final : public platform::WhisperDecoder {
 public:
  using Script = std::function<platform::WhisperDecodeResult(const ScriptedDecodeCall& call)>;

  explicit ScriptedWhisperDecoder(Script script, bool withTokenizer = true)
      : script_(std::move(script)), withTokenizer_(withTokenizer) {}

  const platform::WhisperTokenizer* tokenizer() const override {
    return withTokenizer_ ? &tokenizer_ : nullptr;
  }
  bool isMultilingual() const override { return true; }
  platform::WhisperDecodeResult decode(std::span<const float> samples,
                                       const platform::WhisperDecodeOptions& options,
                                       std::stop_token stop) const override;

  std::vector<ScriptedDecodeCall> calls() const;

  // A token with its text and times, as the engine gives them with token timestamps.
  static platform::WhisperTokenData timedToken(std::string text, std::optional<double> t0,
                                               std::optional<double> t1);
  // A result of one segment with the given text and quality; its tokens carry the log-probability.
  static platform::WhisperDecodeResult segmentResult(const std::string& text, double start, double end,
                                                     float logProb = -0.1f, float noSpeechProb = 0.01f,
                                                     const std::string& language = "en");

 private:
  Script script_;
  bool withTokenizer_;
  ByteTokenizer tokenizer_;
  mutable std::mutex mutex_;
  mutable std::vector<ScriptedDecodeCall> calls_;
};

}  // namespace murmelvane::testing
