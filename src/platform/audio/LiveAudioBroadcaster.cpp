// Fan-out of live audio chunks to their consumers.
#include "platform/audio/LiveAudioBroadcaster.h"

namespace murmelvane::platform {

LiveAudioSource::Token LiveAudioBroadcaster::addConsumer(Consumer consumer) {
  std::lock_guard lock(mutex_);
  const Token token = nextToken_++;
  consumers_.emplace(token, std::move(consumer));
  return token;
}

void LiveAudioBroadcaster::removeConsumer(Token token) {
  std::lock_guard lock(mutex_);
  consumers_.erase(token);
}

void LiveAudioBroadcaster::publish(std::int64_t firstSample, std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  for (auto& [token, consumer] : consumers_) {
    try {
      if (consumer) consumer(firstSample, samples);
    } catch (...) {
      // The audio thread must keep going whatever one consumer does.
    }
  }
}

bool LiveAudioBroadcaster::hasConsumers() const {
  std::lock_guard lock(mutex_);
  return !consumers_.empty();
}

}  // namespace murmelvane::platform
