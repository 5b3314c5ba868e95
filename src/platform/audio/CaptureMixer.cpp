// Mixing system audio into microphone blocks, and the drain of system audio without a microphone.
#include "platform/audio/CaptureMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

std::int16_t CaptureMixer::mixSample(std::int16_t microphone, float microphoneLevel, std::int16_t system,
                                     float systemLevel) {
  const float mixed =
      systemLevel * static_cast<float>(system) + microphoneLevel * static_cast<float>(microphone);
  return static_cast<std::int16_t>(std::trunc(std::clamp(mixed, -32768.0f, 32767.0f)));
}

std::int16_t CaptureMixer::scaleSample(std::int16_t sample, float level) {
  const float scaled = level * static_cast<float>(sample);
  return static_cast<std::int16_t>(std::trunc(std::clamp(scaled, -32768.0f, 32767.0f)));
}

std::uint64_t CaptureMixer::queueSystemAudio(std::span<const std::int16_t> samples) {
  const std::uint64_t dropped = ring_.write(samples);
  counters_.framesDropped += static_cast<std::int64_t>(dropped);
  return dropped;
}

std::size_t CaptureMixer::mixIntoMicrophoneBlock(std::span<std::int16_t> block, const MixLevels& levels,
                                                 TimePoint now, std::span<std::int16_t> systemCopy) {
  lastMicrophoneMixAt_ = now;
  if (!systemCopy.empty()) std::fill(systemCopy.begin(), systemCopy.end(), 0);
  const std::size_t mixed = ring_.read(block.size(), scratch_);
  for (std::size_t i = 0; i < mixed; ++i) {
    const std::int16_t system = scratch_[i];
    if (i < systemCopy.size()) systemCopy[i] = system;
    block[i] = mixSample(block[i], levels.microphone, system, levels.system);
  }
  if (levels.microphone != 1.0f) {
    for (std::size_t i = mixed; i < block.size(); ++i) block[i] = scaleSample(block[i], levels.microphone);
  }
  counters_.framesMixed += static_cast<std::int64_t>(mixed);
  return mixed;
}

bool CaptureMixer::shouldDrain(TimePoint now, std::optional<TimePoint> microphoneExpectedSince) const {
  const std::uint64_t pending = ring_.pendingCount();
  if (pending == 0) return false;
  const TimePoint expected = microphoneExpectedSince.value_or(now);
  const TimePoint lastActivity = lastMicrophoneMixAt_ ? std::max(expected, *lastMicrophoneMixAt_) : expected;
  return policy_.shouldDrain(static_cast<double>(pending) / sampleRate, secondsBetween(now, lastActivity));
}

std::size_t CaptureMixer::drain(std::size_t count, const MixLevels& levels, std::vector<std::int16_t>& output,
                                std::vector<std::int16_t>* remoteCopy) {
  const std::size_t taken = ring_.read(count, scratch_);
  output.resize(taken);
  if (remoteCopy != nullptr)
    remoteCopy->assign(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(taken));
  for (std::size_t i = 0; i < taken; ++i) output[i] = scaleSample(scratch_[i], levels.system);
  counters_.framesMixed += static_cast<std::int64_t>(taken);
  counters_.framesWrittenWithoutMicrophone += static_cast<std::int64_t>(taken);
  return taken;
}

void CaptureMixer::reset() {
  ring_.reset();
  counters_ = {};
  lastMicrophoneMixAt_.reset();
}

}  // namespace murmelvane::platform
