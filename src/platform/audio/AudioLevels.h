// Signal levels of audio blocks: linear peak and RMS, their meter form (-60 dBFS to full scale
// mapped onto 0...1), and whether a block counts as audible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/audio/PcmBuffer.h"

namespace murmelvane::platform {

struct AudioLevels {
  float peak = 0;  // largest magnitude, 0...1
  float rms = 0;   // square root of the mean square

  // The recorder's thresholds for audible audio (linear amplitudes).
  static constexpr float audiblePeakThreshold = 0.002f;
  static constexpr float audibleRMSThreshold = 0.0004f;

  // Every sample divided by 32768; 0 and 0 for no samples.
  static AudioLevels of(std::span<const std::int16_t> samples);
  // All samples of the buffer in its own type: float as is, 16-bit divided by 32768, 32-bit times
  // 2^-31; 0 and 0 for an empty buffer.
  static AudioLevels of(const PcmBuffer& buffer);

  bool isAudible(float peakThreshold = audiblePeakThreshold, float rmsThreshold = audibleRMSThreshold) const {
    return peak >= peakThreshold || rms >= rmsThreshold;
  }
};

// The levels of at least `length` samples, gathered from blocks of any size. A meter fed block by
// block reads whatever the last block held, and blocks as short as a few dozen samples (a sound
// server hands audio in uneven pieces) catch a steady tone at any point of its period: its readings
// jump from one block to the next. Over a window of steady length they stay still.
class AudioLevelsWindow {
 public:
  explicit AudioLevelsWindow(std::size_t length) : length_(length) {}

  // Adds a block; once the window holds at least its length, returns the levels of everything it
  // holds (this block included) and starts over.
  std::optional<AudioLevels> add(std::span<const std::int16_t> samples);
  void reset();

 private:
  std::size_t length_;
  std::size_t count_ = 0;
  float peak_ = 0;
  double sumSquares_ = 0;
};

// A meter reading: each linear value v becomes (20 log10(max(v, 1e-6)) + 60) / 60, clamped to 0...1.
struct MeterLevels {
  double average = 0;  // from the RMS
  double peak = 0;

  static MeterLevels of(const AudioLevels& levels);
  static double meterValue(float linear);
};

}  // namespace murmelvane::platform
