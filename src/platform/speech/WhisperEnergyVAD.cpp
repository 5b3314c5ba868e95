// Energy-based voice activity and pause-aligned chunking.
#include "platform/speech/WhisperEnergyVAD.h"

#include <algorithm>
#include <cmath>

namespace murmelvane::platform {

WhisperEnergyVAD::WhisperEnergyVAD(int sampleRate, double frameLengthSeconds, double frameOverlapSeconds,
                                   float energyThreshold)
    : frameLength_(std::max(1, static_cast<int>(frameLengthSeconds * sampleRate))),
      frameOverlap_(std::max(0, static_cast<int>(frameOverlapSeconds * sampleRate))),
      threshold_(energyThreshold) {}

std::vector<bool> WhisperEnergyVAD::voiceActivity(std::span<const float> samples) const {
  const std::size_t length = static_cast<std::size_t>(frameLength_);
  const std::size_t frames = (samples.size() + length - 1) / length;
  std::vector<bool> activity(frames, false);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t start = f * length;
    const std::size_t end =
        std::min(samples.size(), start + length + static_cast<std::size_t>(frameOverlap_));
    double sum = 0;
    for (std::size_t i = start; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = end > start ? std::sqrt(sum / static_cast<double>(end - start)) : 0.0;
    activity[f] = rms > threshold_;
  }
  return activity;
}

std::optional<WhisperEnergyVAD::Run> WhisperEnergyVAD::findLongestSilence(const std::vector<bool>& activity) {
  std::optional<Run> best;
  std::size_t i = 0;
  while (i < activity.size()) {
    if (activity[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < activity.size() && !activity[j]) ++j;
    if (!best || j - i > best->endIndex - best->startIndex) best = Run{i, j};
    i = j;
  }
  return best;
}

std::size_t WhisperAudioChunker::splitOnMiddleOfLongestSilence(std::span<const float> samples,
                                                               std::size_t startIndex,
                                                               std::size_t endIndex) const {
  // Only the second half is searched, so pieces come out close to the longest allowed.
  const std::size_t middle = startIndex + (endIndex - startIndex) / 2;
  const auto activity = vad_.voiceActivity(samples.subspan(middle, endIndex - middle));
  if (const auto silence = WhisperEnergyVAD::findLongestSilence(activity)) {
    const std::size_t silenceMiddle = silence->startIndex + (silence->endIndex - silence->startIndex) / 2;
    return std::min(endIndex, middle + vad_.frameIndexToSampleIndex(silenceMiddle));
  }
  return endIndex;
}

std::vector<WhisperAudioChunk> WhisperAudioChunker::chunkAll(std::span<const float> samples,
                                                             std::size_t maxChunkLength) const {
  if (samples.size() <= maxChunkLength) {
    if (samples.empty()) return {};
    return {WhisperAudioChunk{0, samples.size()}};
  }
  std::vector<WhisperAudioChunk> chunks;
  const std::size_t end = samples.size();
  std::size_t start = 0;
  while (start + windowPadding_ < end) {
    std::size_t chunkEnd = end;
    if (start + maxChunkLength < chunkEnd) {
      chunkEnd = splitOnMiddleOfLongestSilence(samples, start, std::min(end, start + maxChunkLength));
    }
    if (chunkEnd <= start) break;
    chunks.push_back({start, chunkEnd - start});
    start = chunkEnd;
  }
  return chunks;
}

}  // namespace murmelvane::platform
