// Energy-based voice activity and the chunker that cuts long audio at pauses into pieces no longer
// than one decoding window.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace murmelvane::platform {

// Voice activity by frame RMS. Pure; callable from any thread.
class WhisperEnergyVAD {
 public:
  // Lengths in samples. frameLength at least 1; overlap at least 0.
  WhisperEnergyVAD(int sampleRate = 16000, double frameLengthSeconds = 0.1, double frameOverlapSeconds = 0.0,
                   float energyThreshold = 0.02f);

  int frameLengthSamples() const { return frameLength_; }
  int frameOverlapSamples() const { return frameOverlap_; }
  float energyThreshold() const { return threshold_; }

  // One flag per frame (the last frame may be short): its RMS, taken over the frame and the
  // overlap after it, is above the threshold.
  std::vector<bool> voiceActivity(std::span<const float> samples) const;

  struct Run {
    std::size_t startIndex = 0;  // first silent frame
    std::size_t endIndex = 0;    // one past the last
  };
  // The longest run of silent frames; the first of equal runs. nullopt without any silent frame.
  static std::optional<Run> findLongestSilence(const std::vector<bool>& activity);

  std::size_t frameIndexToSampleIndex(std::size_t frame) const {
    return frame * static_cast<std::size_t>(frameLength_);
  }

 private:
  int frameLength_;
  int frameOverlap_;
  float threshold_;
};

// A piece of the audio: where it starts in the whole and how long it is (no copy of the samples).
struct WhisperAudioChunk {
  std::size_t seekOffsetIndex = 0;
  std::size_t sampleCount = 0;
};

class WhisperAudioChunker {
 public:
  explicit WhisperAudioChunker(WhisperEnergyVAD vad = WhisperEnergyVAD(), std::size_t windowPadding = 16000)
      : vad_(vad), windowPadding_(windowPadding) {}

  // Audio no longer than maxChunkLength is one chunk. Longer audio is walked from its start: while
  // more than the window padding remains, a piece of at most maxChunkLength ends in the middle of
  // the longest pause in its second half (at its full length when there is none). A remainder no
  // longer than the padding is left out, as the decoder would skip it anyway.
  std::vector<WhisperAudioChunk> chunkAll(std::span<const float> samples, std::size_t maxChunkLength) const;

 private:
  std::size_t splitOnMiddleOfLongestSilence(std::span<const float> samples, std::size_t startIndex,
                                            std::size_t endIndex) const;

  WhisperEnergyVAD vad_;
  std::size_t windowPadding_;
};

}  // namespace murmelvane::platform
