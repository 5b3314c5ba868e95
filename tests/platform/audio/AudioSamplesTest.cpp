// Sample buffers, levels and the streaming resampler: digital silence in every sample type, peak
// and RMS, meter readings, and 48 kHz stereo converted to the recording format in pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/AudioLevels.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/Resampler.h"

namespace murmelvane::platform {
namespace {

std::vector<float> sine(double seconds, double rate, unsigned channels, double frequency, float amplitude) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * f / rate));
    for (unsigned c = 0; c < channels; ++c) out[f * channels + c] = value;
  }
  return out;
}

double zeroCrossingFrequency(const std::vector<std::int16_t>& samples, double rate) {
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  return crossings / 2.0 / (samples.size() / rate);
}

TEST(PcmBufferTest, DigitalSilenceInEverySampleType) {
  EXPECT_TRUE(PcmBuffer().isDigitalSilence());
  EXPECT_TRUE(
      PcmBuffer::fromFloats(48000, 2, std::vector<float>{0.0f, -0.0f, 0.0f, 0.0f}).isDigitalSilence());
  EXPECT_FALSE(PcmBuffer::fromFloats(48000, 2, std::vector<float>{0, 0, 0, 1e-30f}).isDigitalSilence());
  EXPECT_TRUE(PcmBuffer::fromInt16(16000, 1, std::vector<std::int16_t>(100, 0)).isDigitalSilence());
  EXPECT_FALSE(PcmBuffer::fromInt16(16000, 1, std::vector<std::int16_t>{0, 0, 1}).isDigitalSilence());
  const std::vector<std::int32_t> loud{0, 0, 0, -1};
  EXPECT_FALSE(PcmBuffer::fromBytes({44100, 1, SampleFormat::int32}, loud.data(), 16).isDigitalSilence());
  EXPECT_FALSE(PcmBuffer({48000, 0, SampleFormat::float32}, 0).isDigitalSilence() &&
               PcmBuffer({48000, 0, SampleFormat::float32}, 0).frameCount() != 0);
  // A partial trailing frame is dropped.
  const std::vector<float> samples{1, 2, 3};
  EXPECT_EQ(PcmBuffer::fromFloats(48000, 2, samples).frameCount(), 1u);
}

TEST(AudioLevelsTest, PeakRmsAndMeter) {
  const std::vector<std::int16_t> block{16384, -16384, 16384, -16384};
  const auto levels = AudioLevels::of(std::span<const std::int16_t>(block));
  EXPECT_FLOAT_EQ(levels.peak, 0.5f);
  EXPECT_FLOAT_EQ(levels.rms, 0.5f);
  EXPECT_EQ(AudioLevels::of(std::span<const std::int16_t>()).peak, 0);

  const auto floats = AudioLevels::of(PcmBuffer::fromFloats(48000, 2, std::vector<float>{0.25f, -1.0f}));
  EXPECT_FLOAT_EQ(floats.peak, 1.0f);
  const std::vector<std::int32_t> full{INT32_MIN};
  EXPECT_FLOAT_EQ(AudioLevels::of(PcmBuffer::fromBytes({16000, 1, SampleFormat::int32}, full.data(), 4)).peak,
                  1.0f);

  EXPECT_TRUE((AudioLevels{0.002f, 0}).isAudible());
  EXPECT_TRUE((AudioLevels{0, 0.0004f}).isAudible());
  EXPECT_FALSE((AudioLevels{0.0019f, 0.00039f}).isAudible());

  EXPECT_DOUBLE_EQ(MeterLevels::meterValue(1.0f), 1.0);
  EXPECT_NEAR(MeterLevels::meterValue(0.001f), 0.0, 1e-6);  // -60 dBFS
  EXPECT_DOUBLE_EQ(MeterLevels::meterValue(0), 0.0);
  EXPECT_NEAR(MeterLevels::meterValue(0.1f), 2.0 / 3.0, 1e-6);  // -20 dBFS
  const auto meter = MeterLevels::of(AudioLevels{1.0f, 0.1f});
  EXPECT_DOUBLE_EQ(meter.peak, 1.0);
  EXPECT_NEAR(meter.average, 2.0 / 3.0, 1e-6);
}

TEST(AudioLevelsTest, AWindowReadsWhatItGatheredOnceItIsFull) {
  AudioLevelsWindow window(6);
  const std::vector<std::int16_t> quiet{1000, -1000, 1000};
  const std::vector<std::int16_t> loud{16384, -16384, 0, 32767};
  EXPECT_FALSE(window.add(quiet));
  EXPECT_FALSE(window.add({}));
  // The block that fills it counts whole, past the window's length.
  const auto levels = window.add(loud);
  ASSERT_TRUE(levels);
  std::vector<std::int16_t> both = quiet;
  both.insert(both.end(), loud.begin(), loud.end());
  const auto expected = AudioLevels::of(std::span<const std::int16_t>(both));
  EXPECT_FLOAT_EQ(levels->peak, expected.peak);
  EXPECT_FLOAT_EQ(levels->rms, expected.rms);
  // Then it starts over, and a reset forgets what it held.
  EXPECT_FALSE(window.add(loud));
  window.reset();
  EXPECT_FALSE(window.add(quiet));
  EXPECT_FLOAT_EQ(window.add(quiet)->peak, 1000.0f / 32768);
}

TEST(ResamplerTest, StereoFortyEightKilohertzToSixteenKilohertzMonoInPieces) {
  const auto input = sine(2.0, 48000, 2, 440, 0.5f);
  Resampler whole({48000, 2, SampleFormat::float32});
  std::vector<std::int16_t> wholeOut;
  whole.convert(PcmBuffer::fromFloats(48000, 2, input), wholeOut);
  whole.flush(wholeOut);

  Resampler pieces({48000, 2, SampleFormat::float32});
  std::vector<std::int16_t> piecesOut;
  for (std::size_t start = 0; start < input.size(); start += 4096 * 2) {
    const std::size_t count = std::min<std::size_t>(4096 * 2, input.size() - start);
    pieces.convert(PcmBuffer::fromFloats(48000, 2, std::span<const float>(input.data() + start, count)),
                   piecesOut);
  }
  pieces.flush(piecesOut);

  // Nothing is lost at the seams or at the end: exactly a third of the frames, and the same samples.
  EXPECT_EQ(wholeOut.size(), 32000u);
  EXPECT_EQ(piecesOut.size(), 32000u);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < std::min(wholeOut.size(), piecesOut.size()); ++i) {
    if (std::abs(wholeOut[i] - piecesOut[i]) > 1) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_NEAR(zeroCrossingFrequency(piecesOut, 16000), 440, 3);
  const auto levels = AudioLevels::of(std::span<const std::int16_t>(piecesOut).subspan(1000, 30000));
  EXPECT_NEAR(levels.peak, 0.5, 0.02);
}

TEST(ResamplerTest, IntegerInputsAndNativeRate) {
  std::vector<std::int16_t> ints(1600, 8192);
  Resampler same({16000, 1, SampleFormat::int16});
  std::vector<std::int16_t> out;
  // At the output rate every sample passes at once and unchanged: no filter delay, nothing held back.
  EXPECT_EQ(same.convert(PcmBuffer::fromInt16(16000, 1, ints), out), 1600u);
  EXPECT_EQ(out.front(), 8192);
  EXPECT_EQ(out.back(), 8192);
  EXPECT_EQ(same.flush(out), 0u);
  ASSERT_EQ(out.size(), 1600u);

  std::vector<std::int32_t> wide(4410, 1 << 29);  // a quarter of full scale at 44.1 kHz
  Resampler resampler({44100, 1, SampleFormat::int32});
  out.clear();
  resampler.convert(PcmBuffer::fromBytes({44100, 1, SampleFormat::int32}, wide.data(), wide.size() * 4), out);
  resampler.flush(out);
  EXPECT_EQ(out.size(), 1600u);
  EXPECT_NEAR(out[800], 8192, 8);
}

TEST(ResamplerTest, RefusesFormatsWithoutRateOrChannels) {
  EXPECT_THROW(Resampler({0, 1, SampleFormat::float32}), ResamplerError);
  EXPECT_THROW(Resampler({48000, 0, SampleFormat::float32}), ResamplerError);
  EXPECT_THROW(Resampler({std::nan(""), 1, SampleFormat::float32}), ResamplerError);
  try {
    Resampler({0, 1, SampleFormat::float32});
  } catch (const ResamplerError& error) {
    EXPECT_EQ(error.description(), "no converter from 0 Hz, 1 ch, float32");
  }
}

}  // namespace
}  // namespace murmelvane::platform
