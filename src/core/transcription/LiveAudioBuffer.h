// The most recent audio of a running recording, as live transcription takes it: 16 kHz mono samples,
// kept to at most 120 s, handed out as windows of the newest 45 s once enough is buffered (30 s unless
// the follower asks for less) and only when something new arrived.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace murmelvane {

// Threading: every member may be called from any thread (the recorder's audio thread appends).
class LiveAudioBuffer {
 public:
  static constexpr std::size_t sampleRate = 16000;
  static constexpr std::size_t windowSamples = 45 * sampleRate;
  static constexpr std::size_t minimumWindowSamples = 30 * sampleRate;
  static constexpr std::size_t keptAfterWindowSamples = 90 * sampleRate;
  static constexpr std::size_t maximumSamples = 120 * sampleRate;

  struct Window {
    std::vector<float> samples;
    std::int64_t firstSample = 0;  // position of its first sample on the source's timeline
  };

  LiveAudioBuffer() = default;
  // A follower that wants text sooner: windows from `minimumWindow` samples on (at most 45 s).
  explicit LiveAudioBuffer(std::size_t minimumWindow);

  // Places `samples` at `firstSample` of the source's timeline (the recording's, which the first chunk
  // after a reset sets the origin of). Lost samples are held as silence, so a window's samples stay a
  // straight stretch of that timeline; a chunk that repeats positions replaces what was held there.
  void append(std::int64_t firstSample, std::span<const float> samples);
  // Continues right after the last chunk (0 after a reset).
  void append(std::span<const float> samples);
  // The newest min(buffered, 45 s) samples when at least 30 s are buffered and samples arrived since
  // the last window; the buffer is then cut to its newest 90 s.
  std::optional<Window> takeWindow();
  // The same, starting no earlier than `fromSample` (what is before it was transcribed for good), so
  // a pass decodes only audio it has not settled yet.
  std::optional<Window> takeWindow(std::int64_t fromSample);
  void reset();

  std::int64_t totalSamplesReceived() const;
  std::size_t bufferedSamples() const;

 private:
  void appendLocked(std::int64_t firstSample, std::span<const float> samples);

  std::size_t minimumWindow_ = minimumWindowSamples;
  mutable std::mutex mutex_;
  std::vector<float> buffer_;
  std::int64_t totalSamplesReceived_ = 0;
  std::int64_t end_ = 0;  // timeline position just after the newest buffered sample
  bool positioned_ = false;
  bool arrivedSinceWindow_ = false;
};

}  // namespace murmelvane
