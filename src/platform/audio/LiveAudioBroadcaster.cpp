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
  deliverLocked(firstSample, samples);
}

void LiveAudioBroadcaster::publish(std::int64_t firstSample, std::span<const std::int16_t> samples) {
  std::lock_guard lock(mutex_);
  if (consumers_.empty() || samples.empty()) return;
  converted_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) converted_[i] = static_cast<float>(samples[i]) / 32768.0f;
  deliverLocked(firstSample, converted_);
}

void LiveAudioBroadcaster::deliverLocked(std::int64_t firstSample, std::span<const float> samples) {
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
