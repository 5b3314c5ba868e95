// Mixing the system audio into the microphone's recording timeline. Converted system audio waits
// in a ring; each microphone block takes the pending samples from the front and mixes them in
// sample by sample, so the remote side keeps its own order without gaps. When the microphone
// delivers nothing for a while, or a second or more is pending, the pending system audio is
// written alone (the drain), so remote speech reaches the file even without a microphone, and at
// the end of a recording everything still pending is written.
//
// Threading: none of its own; the owner serialises every call (one lock around the mixer).
#pragma once

#include <cstdint>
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

  explicit CaptureMixer(std::size_t ringCapacity = 480'000, SystemAudioDrainPolicy policy = {})
      : ring_(ringCapacity), policy_(policy) {}

  struct Counters {
    std::int64_t framesMixed = 0;                     // system frames mixed or drained
    std::int64_t framesDropped = 0;                   // system frames overwritten before mixing
    std::int64_t framesWrittenWithoutMicrophone = 0;  // system frames drained alone
  };

  // Queues converted system audio; returns how many older pending frames were lost to make room.
  std::uint64_t queueSystemAudio(std::span<const std::int16_t> samples);
  std::uint64_t pendingFrames() const { return ring_.pendingCount(); }

  // Mixes min(pending, block) system frames into the front of the block in place, each sample
  // becoming system × level + microphone × level, clamped to 16 bits and truncated toward zero;
  // the rest of the block is scaled by the microphone level when that is not exactly 1. When
  // `systemCopy` is not empty (it must be as long as the block), it receives the unscaled system
  // samples that were mixed and zeros after them. Returns the frames mixed. `now` is the time of
  // this microphone block (the drain measures the microphone's idle time from it).
  std::size_t mixIntoMicrophoneBlock(std::span<std::int16_t> block, const MixLevels& levels, TimePoint now,
                                     std::span<std::int16_t> systemCopy = {});

  // Whether pending audio should be written alone now: the drain policy on the pending seconds and
  // the microphone's idle time, measured from the later of the last mixed microphone block and
  // `microphoneExpectedSince` (now when unset). False with nothing pending.
  bool shouldDrain(TimePoint now, std::optional<TimePoint> microphoneExpectedSince) const;

  // Takes `count` pending frames (all when `count` is larger): `output` gets them scaled by the
  // system level (clamped, truncated), `remoteCopy` (when given) unscaled. Returns the frames taken.
  std::size_t drain(std::size_t count, const MixLevels& levels, std::vector<std::int16_t>& output,
                    std::vector<std::int16_t>* remoteCopy);

  // Empties the ring (pause, stop); counters stay.
  void discardPending() { ring_.reset(); }
  // A new recording: empty ring, zero counters, no microphone mix yet.
  void reset();

  const Counters& counters() const { return counters_; }
  std::optional<TimePoint> lastMicrophoneMixAt() const { return lastMicrophoneMixAt_; }
  const SystemAudioDrainPolicy& policy() const { return policy_; }

  // One mixed sample: system × systemLevel + microphone × microphoneLevel in single precision,
  // clamped to −32768…32767 and truncated toward zero.
  static std::int16_t mixSample(std::int16_t microphone, float microphoneLevel, std::int16_t system,
                                float systemLevel);
  static std::int16_t scaleSample(std::int16_t sample, float level);

 private:
  SystemAudioMixBuffer ring_;
  SystemAudioDrainPolicy policy_;
  Counters counters_;
  std::optional<TimePoint> lastMicrophoneMixAt_;
  std::vector<std::int16_t> scratch_;
};

}  // namespace murmelvane::platform
