// What the chunked, glossary-prompted transcription needs of a loaded Whisper model: one decode at
// one temperature, and the tokenizer. WhisperRecognizer is the real one; tests supply scripted ones.
#pragma once

#include <memory>
#include <span>
#include <stop_token>

#include "platform/speech/WhisperRecognizer.h"
#include "platform/speech/WhisperTokenizer.h"

namespace murmelvane::platform {

// Threading: implementations must allow several decode() calls at once from different threads.
class WhisperDecoder {
 public:
  virtual ~WhisperDecoder() = default;

  // The loaded model's tokenizer; nullptr when there is none (no prompt, no suppress list).
  virtual const WhisperTokenizer* tokenizer() const = 0;
  virtual bool isMultilingual() const = 0;
  // The longest stretch one decoding window covers, in samples at 16 kHz.
  virtual int windowSampleCount() const { return WhisperRecognizer::windowSampleCount; }
  // Whether decode() takes WhisperDecodeOptions::fallback (the engine judges and repeats a window's
  // decoder itself); else the caller decodes again at each temperature.
  virtual bool fallsBackInEngine() const { return false; }
  // One decode of 16 kHz mono samples at the options' one temperature. Blocks; throws like
  // WhisperRecognizer::decode.
  virtual WhisperDecodeResult decode(std::span<const float> samples, const WhisperDecodeOptions& options,
                                     std::stop_token stop) const = 0;
};

// The real engine behind the interface. Holds the recognizer for its own lifetime.
class WhisperRecognizerDecoder final : public WhisperDecoder {
 public:
  explicit WhisperRecognizerDecoder(std::shared_ptr<const WhisperRecognizer> recognizer)
      : recognizer_(std::move(recognizer)) {}

  const WhisperTokenizer* tokenizer() const override { return recognizer_.get(); }
  bool isMultilingual() const override { return recognizer_->isMultilingual(); }
  bool fallsBackInEngine() const override { return WhisperRecognizer::fallsBackInEngine(); }
  WhisperDecodeResult decode(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token stop) const override {
    return recognizer_->decode(samples, options, stop);
  }
  const WhisperRecognizer& recognizer() const { return *recognizer_; }

 private:
  std::shared_ptr<const WhisperRecognizer> recognizer_;
};

}  // namespace murmelvane::platform
