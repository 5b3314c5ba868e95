// A Whisper decoder for tests that wraps another (usually the real engine): it can fix the compute
// threads of every decode, and it counts the decodes that started, that are running and that ended
// cancelled, so a test can wait for decoding to be under way and see how it ended.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "platform/speech/WhisperDecoder.h"

namespace murmelvane::testing {

class WatchedWhisperDecoder final : public platform::WhisperDecoder {
 public:
  // `threadCount` 0 keeps what the caller asks for. One thread per decode keeps the engine's threads
  // from spinning at their barriers for a core: the fixture model's work per step is tiny, so on a busy
  // machine (or under the sanitizers) the spinning, not the decoding, takes nearly all the time.
  explicit WatchedWhisperDecoder(std::shared_ptr<const platform::WhisperDecoder> inner, int threadCount = 0)
      : inner_(std::move(inner)), threadCount_(threadCount) {}

  const platform::WhisperTokenizer* tokenizer() const override { return inner_->tokenizer(); }
  bool isMultilingual() const override { return inner_->isMultilingual(); }
  int windowSampleCount() const override { return inner_->windowSampleCount(); }
  bool fallsBackInEngine() const override { return inner_->fallsBackInEngine(); }

  platform::WhisperDecodeResult decode(std::span<const float> samples,
                                       const platform::WhisperDecodeOptions& options,
                                       std::stop_token stop) const override {
    ++started_;
    ++running_;
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { --running; }
    } leave{running_};
    auto own = options;
    if (threadCount_ > 0) own.threadCount = threadCount_;
    try {
      return inner_->decode(samples, own, stop);
    } catch (const platform::WhisperError& error) {
      if (error.kind() == platform::WhisperError::Code::cancelled) ++cancelled_;
      throw;
    }
  }

  int started() const { return started_; }
  int running() const { return running_; }
  int cancelled() const { return cancelled_; }

 private:
  std::shared_ptr<const platform::WhisperDecoder> inner_;
  int threadCount_;
  mutable std::atomic<int> started_ = 0;
  mutable std::atomic<int> running_ = 0;
  mutable std::atomic<int> cancelled_ = 0;
};

}  // namespace murmelvane::testing
