// A ring of 16-bit system-audio samples waiting to be mixed into the recording. Indices only grow;
// a sample's slot is its index modulo the capacity. Its storage (about a megabyte at the default
// capacity) is taken at the first write and kept at that size until released, so a recorder that
// waits for its first recording holds none.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace murmelvane::platform {

struct SystemAudioMixBuffer {
  explicit SystemAudioMixBuffer(std::size_t capacity = 480'000) : capacity(capacity) {}

  std::size_t capacity;
  std::vector<std::int16_t> storage;  // empty until the first write, then `capacity` samples
  std::uint64_t readIndex = 0;   // samples consumed since the last reset
  std::uint64_t writeIndex = 0;  // samples written since the last reset

  // Queues the samples; returns how many older unread samples were overwritten because the ring
  // was full (they are lost; the caller counts them as dropped).
  std::uint64_t write(std::span<const std::int16_t> samples);
  std::uint64_t pendingCount() const { return writeIndex - readIndex; }
  // Takes up to `limit` samples from the front, in order.
  std::vector<std::int16_t> read(std::size_t limit);
  // The same into `out` (resized to what was taken); returns the count.
  std::size_t read(std::size_t limit, std::vector<std::int16_t>& out);
  // Both indices to 0; the storage is not cleared.
  void reset() { readIndex = writeIndex = 0; }
  // Both indices to 0 and the storage given back; the next write takes it again.
  void release();
};

}  // namespace murmelvane::platform
