// Download progress: rate and time left from byte counts and a clock.
#include "platform/speech/WhisperModelDownloadProgress.h"

#include <algorithm>

namespace murmelvane::platform {

std::optional<double> WhisperModelDownloadProgress::fraction() const {
  if (!totalBytes || *totalBytes == 0) return std::nullopt;
  return std::min(1.0, static_cast<double>(receivedBytes) / static_cast<double>(*totalBytes));
}

WhisperModelDownloadProgress::Meter::Meter(const Clock& clock, std::optional<std::uint64_t> totalBytes)
    : clock_(clock), totalBytes_(totalBytes) {}

WhisperModelDownloadProgress WhisperModelDownloadProgress::Meter::update(std::uint64_t receivedBytes) {
  const auto now = clock_.monotonicNow();
  if (!first_) first_.emplace(now, receivedBytes);
  WhisperModelDownloadProgress progress;
  progress.receivedBytes = receivedBytes;
  progress.totalBytes = totalBytes_;
  const double elapsed = std::chrono::duration<double>(now - first_->first).count();
  if (elapsed > 0 && receivedBytes > first_->second) {
    progress.bytesPerSecond = static_cast<double>(receivedBytes - first_->second) / elapsed;
  }
  if (totalBytes_ && progress.bytesPerSecond > 0) {
    const auto left = *totalBytes_ > receivedBytes ? *totalBytes_ - receivedBytes : 0;
    progress.secondsRemaining = static_cast<double>(left) / progress.bytesPerSecond;
  }
  return progress;
}

}  // namespace murmelvane::platform
