// The system-audio ring.
#include "platform/audio/SystemAudioMixBuffer.h"

#include <algorithm>

namespace murmelvane::platform {

std::uint64_t SystemAudioMixBuffer::write(std::span<const std::int16_t> samples) {
  if (capacity == 0) return samples.size();
  if (storage.empty()) storage.resize(capacity);
  for (const std::int16_t sample : samples) {
    storage[writeIndex % capacity] = sample;
    ++writeIndex;
  }
  const std::uint64_t pending = pendingCount();
  if (pending > capacity) {
    const std::uint64_t overflow = pending - capacity;
    readIndex += overflow;
    return overflow;
  }
  return 0;
}

std::size_t SystemAudioMixBuffer::read(std::size_t limit, std::vector<std::int16_t>& out) {
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(pendingCount(), limit));
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = storage[(readIndex + i) % capacity];
  readIndex += count;
  return count;
}

void SystemAudioMixBuffer::release() {
  reset();
  std::vector<std::int16_t>().swap(storage);
}

std::vector<std::int16_t> SystemAudioMixBuffer::read(std::size_t limit) {
  std::vector<std::int16_t> out;
  read(limit, out);
  return out;
}

}  // namespace murmelvane::platform
