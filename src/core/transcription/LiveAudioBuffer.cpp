// The live transcription buffer and its windows.
#include "core/transcription/LiveAudioBuffer.h"

#include <algorithm>
#include <limits>

namespace murmelvane {

void LiveAudioBuffer::append(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  appendLocked(end_, samples);
}

void LiveAudioBuffer::append(std::int64_t firstSample, std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  appendLocked(firstSample, samples);
}

void LiveAudioBuffer::appendLocked(std::int64_t firstSample, std::span<const float> samples) {
  if (samples.empty()) return;
  if (!positioned_) {
    end_ = firstSample;
    positioned_ = true;
  }
  if (firstSample > end_) {
    const std::int64_t gap = firstSample - end_;
    if (gap >= static_cast<std::int64_t>(maximumSamples)) {
      buffer_.clear();
    } else {
      buffer_.insert(buffer_.end(), static_cast<std::size_t>(gap), 0.0f);
    }
  } else if (firstSample < end_) {
    const auto overlap = static_cast<std::size_t>(
        std::min<std::int64_t>(end_ - firstSample, static_cast<std::int64_t>(buffer_.size())));
    buffer_.resize(buffer_.size() - overlap);
  }
  buffer_.insert(buffer_.end(), samples.begin(), samples.end());
  end_ = firstSample + static_cast<std::int64_t>(samples.size());
  totalSamplesReceived_ += static_cast<std::int64_t>(samples.size());
  arrivedSinceWindow_ = true;
  if (buffer_.size() > maximumSamples) {
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_.size() - maximumSamples));
  }
}

LiveAudioBuffer::LiveAudioBuffer(std::size_t minimumWindow)
    : minimumWindow_(std::clamp<std::size_t>(minimumWindow, 1, windowSamples)) {}

std::optional<LiveAudioBuffer::Window> LiveAudioBuffer::takeWindow() {
  return takeWindow(std::numeric_limits<std::int64_t>::min());
}

std::optional<LiveAudioBuffer::Window> LiveAudioBuffer::takeWindow(std::int64_t fromSample) {
  std::lock_guard lock(mutex_);
  if (!arrivedSinceWindow_) return std::nullopt;
  std::size_t length = std::min(buffer_.size(), windowSamples);
  if (fromSample > end_ - static_cast<std::int64_t>(length)) {
    length = static_cast<std::size_t>(std::max<std::int64_t>(0, end_ - fromSample));
  }
  if (length < minimumWindow_) return std::nullopt;
  Window window;
  window.samples.assign(buffer_.end() - static_cast<std::ptrdiff_t>(length), buffer_.end());
  window.firstSample = end_ - static_cast<std::int64_t>(length);
  arrivedSinceWindow_ = false;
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
  end_ = 0;
  positioned_ = false;
  arrivedSinceWindow_ = false;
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
