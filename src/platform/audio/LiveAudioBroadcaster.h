// A LiveAudioSource that a capture pipeline feeds: every published chunk goes to every consumer.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio/LiveAudioSource.h"

namespace murmelvane::platform {

class LiveAudioBroadcaster final : public LiveAudioSource {
 public:
  Token addConsumer(Consumer consumer) override;
  void removeConsumer(Token token) override;

  // Hands the chunk to each consumer in turn, on the calling thread (the audio thread). Holds the
  // consumer lock meanwhile, so removeConsumer waits for a delivery in progress. Never throws: a
  // consumer that throws is skipped for this chunk.
  void publish(std::int64_t firstSample, std::span<const float> samples);
  // The same for 16-bit samples as a recorder writes them; converted only when someone listens.
  void publish(std::int64_t firstSample, std::span<const std::int16_t> samples);
  bool hasConsumers() const;

 private:
  void deliverLocked(std::int64_t firstSample, std::span<const float> samples);

  mutable std::mutex mutex_;
  std::map<Token, Consumer> consumers_;
  Token nextToken_ = 1;
  std::vector<float> converted_;  // under mutex_
};

}  // namespace murmelvane::platform
