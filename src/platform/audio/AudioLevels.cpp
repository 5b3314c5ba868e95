// Linear and meter levels of audio blocks.
#include "platform/audio/AudioLevels.h"

#include <algorithm>
#include <cmath>

namespace murmelvane::platform {

namespace {

template <typename T, typename Scale>
void accumulate(std::span<const T> samples, Scale scale, float& peak, double& sumSquares) {
  for (const T sample : samples) {
    const float value = scale(sample);
    const float magnitude = std::fabs(value);
    if (magnitude > peak) peak = magnitude;
    sumSquares += static_cast<double>(value) * value;
  }
}

AudioLevels levelsFrom(float peak, double sumSquares, std::size_t count) {
  if (count == 0) return {};
  return AudioLevels{peak, static_cast<float>(std::sqrt(sumSquares / static_cast<double>(count)))};
}

template <typename T, typename Scale>
AudioLevels levelsOf(std::span<const T> samples, Scale scale) {
  float peak = 0;
  double sumSquares = 0;
  accumulate(samples, scale, peak, sumSquares);
  return levelsFrom(peak, sumSquares, samples.size());
}

float fromInt16(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }

}  // namespace

AudioLevels AudioLevels::of(std::span<const std::int16_t> samples) {
  return levelsOf(samples, fromInt16);
}

std::optional<AudioLevels> AudioLevelsWindow::add(std::span<const std::int16_t> samples) {
  accumulate(samples, fromInt16, peak_, sumSquares_);
  count_ += samples.size();
  if (count_ == 0 || count_ < length_) return std::nullopt;
  const AudioLevels levels = levelsFrom(peak_, sumSquares_, count_);
  reset();
  return levels;
}

void AudioLevelsWindow::reset() {
  count_ = 0;
  peak_ = 0;
  sumSquares_ = 0;
}

AudioLevels AudioLevels::of(const PcmBuffer& buffer) {
  switch (buffer.format().sampleFormat) {
    case SampleFormat::float32:
      return levelsOf(buffer.floats(), [](float s) { return std::isfinite(s) ? s : 0.0f; });
    case SampleFormat::int16:
      return of(buffer.int16s());
    case SampleFormat::int32:
      return levelsOf(buffer.int32s(),
                      [](std::int32_t s) { return static_cast<float>(static_cast<double>(s) * 0x1p-31); });
  }
  return {};
}

double MeterLevels::meterValue(float linear) {
  const float floor = 0.000001f;
  const double decibels = 20.0 * std::log10(static_cast<double>(std::max(linear, floor)));
  return std::clamp((decibels + 60.0) / 60.0, 0.0, 1.0);
}

MeterLevels MeterLevels::of(const AudioLevels& levels) {
  return MeterLevels{meterValue(levels.rms), meterValue(levels.peak)};
}

}  // namespace murmelvane::platform
