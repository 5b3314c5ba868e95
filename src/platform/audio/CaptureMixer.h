// Mixing the microphone and the system audio on one continuous timeline. Converted samples of each
// source wait in a queue of their own and are written in lockstep, sample n of one with sample n
// of the other, so the remote side stays aligned to the microphone's clock and no stretch of either
// is shifted or left out. A source that stalls (its device went away, its stream died) holds the
// other back only briefly: once it has delivered nothing for longer than its own rhythm explains,
// the other source is written alone, so remote speech reaches the file without a microphone and
// the microphone without system audio. At the end of a recording everything pending is written.
//
// Threading: none of its own; the owner serialises every call (one lock around the mixer).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/Dates.h"
#include "platform/audio/MixLevels.h"
#include "platform/audio/SystemAudioDrainPolicy.h"
#include "platform/audio/SystemAudioMixBuffer.h"

namespace murmelvane::platform {

class CaptureMixer {
 public:
  static constexpr double sampleRate = 16000;
  enum class Source { microphone, system };

  struct Options {
    std::size_t capacity = 480'000;  // samples each source may hold back: 30 s
    // A source counts as stalled after this much silence at least, and after one and a half of
    // its longest recent gap between deliveries (a device that delivers in bursts) at most up to
    // `maximumStall`.
    double minimumStall = SystemAudioDrainPolicy{}.microphoneStaleAfter;
    double maximumStall = 5;
    std::size_t maximumBlock = 16'000;  // frames per written block
  };

  struct Counters {
    std::int64_t framesMixed = 0;                     // system frames written, mixed or alone
    std::int64_t framesDropped = 0;                   // frames lost because a queue was full
    std::int64_t framesWrittenWithoutMicrophone = 0;  // system frames written with no microphone sample
  };

  // One block ready for the file: the mix, and each source unscaled (zeros where it had nothing).
  struct Block {
    std::vector<std::int16_t> mixed;
    std::vector<std::int16_t> local;
    std::vector<std::int16_t> remote;
    std::size_t microphoneFrames = 0;  // frames that carry microphone samples (from the front)
    std::size_t systemFrames = 0;      // frames that carry system samples (from the front)
    std::size_t size() const { return mixed.size(); }
  };

  explicit CaptureMixer(Options options);
  CaptureMixer() : CaptureMixer(Options{}) {}

  // Whether a source is part of the capture now (its stream runs). A source that is not expected
  // never holds the other back; becoming expected starts its stall clock at `now`.
  void setExpected(Source source, bool expected, TimePoint now);
  bool isExpected(Source source) const { return state(source).expected; }

  // Queues converted samples that arrived at `arrival`; returns how many older pending samples of
  // that source were lost to make room.
  std::uint64_t queue(Source source, std::span<const std::int16_t> samples, TimePoint arrival);
  std::uint64_t pending(Source source) const { return state(source).ring.pendingCount(); }

  // The next block that may be written now; false when nothing may. In lockstep while both sources
  // deliver; one source alone while the other is stalled or not expected; with `final`, everything
  // pending (the shorter source padded with silence). At most `frameLimit` frames. Call repeatedly
  // until it returns false.
  bool take(TimePoint now, const MixLevels& levels, Block& block, bool final = false,
            std::uint64_t frameLimit = UINT64_MAX);

  // Silence since the last delivery (or since it became expected) is longer than the source's
  // stall threshold.
  bool isStalled(Source source, TimePoint now) const;
  double stallThreshold(Source source) const;
  std::optional<TimePoint> lastArrival(Source source) const { return state(source).lastArrival; }

  // How many frames a recording that ran `seconds` may hold. Some sources hand a new stream audio
  // ahead of the clock (a sound server's output renders its monitor up to two seconds at a time):
  // what runs ahead waits, and at the end what lies beyond the time the recording ran is not
  // written, so a recording holds the time it ran. Device clocks drift from the system's by far less
  // than the allowance (0.5 %, and 0.1 s), so no audio of a real device is held back.
  static std::uint64_t framesForTime(double seconds);

  // Empties both queues (pause); counters and rhythms stay.
  void discardPending();
  // The same at the end of a recording, and the queues' storage given back until the next one
  // delivers.
  void releasePending();
  // A new recording: empty queues, zero counters, no history, nothing expected.
  void reset();
  const Counters& counters() const { return counters_; }

  // One mixed sample: system × systemLevel + microphone × microphoneLevel in single precision,
  // clamped to −32768…32767 and truncated toward zero.
  static std::int16_t mixSample(std::int16_t microphone, float microphoneLevel, std::int16_t system,
                                float systemLevel);
  static std::int16_t scaleSample(std::int16_t sample, float level);

 private:
  struct SourceState {
    explicit SourceState(std::size_t capacity) : ring(capacity) {}
    SystemAudioMixBuffer ring;
    bool expected = false;
    std::optional<TimePoint> expectedSince;
    std::optional<TimePoint> lastArrival;
    std::deque<double> recentGaps;  // seconds between the last deliveries, newest last
  };
  SourceState& state(Source source) { return source == Source::microphone ? microphone_ : system_; }
  const SourceState& state(Source source) const {
    return source == Source::microphone ? microphone_ : system_;
  }
  bool delivers(const SourceState& source, TimePoint now) const;

  Options options_;
  SourceState microphone_;
  SourceState system_;
  Counters counters_;
  std::vector<std::int16_t> microphoneScratch_;
  std::vector<std::int16_t> systemScratch_;
};

}  // namespace murmelvane::platform
