// A LiveAudioSource that a capture pipeline feeds: every published chunk goes to every consumer.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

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
  bool hasConsumers() const;

 private:
  mutable std::mutex mutex_;
  std::map<Token, Consumer> consumers_;
  Token nextToken_ = 1;
};

}  // namespace murmelvane::platform
