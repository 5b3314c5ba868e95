// The live transcription buffer and its windows.
#include "core/transcription/LiveAudioBuffer.h"

namespace murmelvane {

void LiveAudioBuffer::append(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  buffer_.insert(buffer_.end(), samples.begin(), samples.end());
  totalSamplesReceived_ += static_cast<std::int64_t>(samples.size());
  if (buffer_.size() > maximumSamples) {
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_.size() - maximumSamples));
  }
}

std::optional<LiveAudioBuffer::Window> LiveAudioBuffer::takeWindow() {
  std::lock_guard lock(mutex_);
  if (lastDecodedSampleCount_ >= totalSamplesReceived_) return std::nullopt;
  if (buffer_.size() < minimumWindowSamples) return std::nullopt;
  const std::size_t length = std::min(buffer_.size(), windowSamples);
  Window window;
  window.samples.assign(buffer_.end() - static_cast<std::ptrdiff_t>(length), buffer_.end());
  window.firstSample = totalSamplesReceived_ - static_cast<std::int64_t>(length);
  lastDecodedSampleCount_ = totalSamplesReceived_;
  if (buffer_.size() > keptAfterWindowSamples) {
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_.size() - keptAfterWindowSamples));
  }
  return window;
}

void LiveAudioBuffer::reset() {
  std::lock_guard lock(mutex_);
  buffer_.clear();
  buffer_.shrink_to_fit();
  totalSamplesReceived_ = 0;
  lastDecodedSampleCount_ = 0;
}

std::int64_t LiveAudioBuffer::totalSamplesReceived() const {
  std::lock_guard lock(mutex_);
  return totalSamplesReceived_;
}

std::size_t LiveAudioBuffer::bufferedSamples() const {
  std::lock_guard lock(mutex_);
  return buffer_.size();
}

}  // namespace murmelvane
