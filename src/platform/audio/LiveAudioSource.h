// The recorder's mixed audio as it is captured, for consumers that follow a recording live (live
// transcription): 16 kHz mono float chunks, each with the position of its first sample.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace murmelvane::platform {

class LiveAudioSource {
 public:
  static constexpr int sampleRate = 16000;

  // `firstSample` counts samples of the source's 16 kHz timeline from 0 at the start of the recording;
  // consecutive chunks are contiguous unless samples were lost, and a pause delivers nothing. Samples
  // are floats in [-1, 1]; the span is valid only during the call.
  // Threading: called on the source's audio thread, one chunk at a time and in order. A consumer must
  // return quickly (copy and hand off) and must not call back into the source.
  using Consumer = std::function<void(std::int64_t firstSample, std::span<const float> samples)>;
  using Token = std::uint64_t;

  virtual ~LiveAudioSource() = default;

  // Starts deliveries to `consumer` from the next chunk on. Thread-safe.
  virtual Token addConsumer(Consumer consumer) = 0;
  // Stops deliveries to the consumer of `token`; when it returns, no call to that consumer is running or
  // will start. An unknown token is ignored. Thread-safe; must not be called from inside a consumer.
  virtual void removeConsumer(Token token) = 0;
};

}  // namespace murmelvane::platform
