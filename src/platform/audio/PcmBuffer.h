// Audio samples as capture streams deliver them: a format (rate, channels, sample type) and the
// interleaved sample bytes of a number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace murmelvane::platform {

enum class SampleFormat { float32, int16, int32 };

struct PcmFormat {
  double sampleRate = 0;
  std::uint32_t channels = 0;
  SampleFormat sampleFormat = SampleFormat::float32;

  std::size_t bytesPerSample() const;
  std::size_t bytesPerFrame() const { return bytesPerSample() * channels; }
  // "48000 Hz, 2 ch, float32", for logs and conversion failures.
  std::string description() const;
  bool operator==(const PcmFormat&) const = default;
};

// Owns its bytes. Samples are interleaved: frame f, channel c is sample f * channels + c.
class PcmBuffer {
 public:
  PcmBuffer() = default;
  // `frames` frames of silence.
  PcmBuffer(PcmFormat format, std::size_t frames);
  // A copy of `bytes`; a trailing partial frame is dropped.
  static PcmBuffer fromBytes(PcmFormat format, const void* bytes, std::size_t byteCount);
  static PcmBuffer fromFloats(double sampleRate, std::uint32_t channels, std::span<const float> interleaved);
  static PcmBuffer fromInt16(double sampleRate, std::uint32_t channels,
                             std::span<const std::int16_t> interleaved);

  const PcmFormat& format() const { return format_; }
  std::size_t frameCount() const { return frames_; }
  std::size_t sampleCount() const { return frames_ * format_.channels; }
  const std::byte* bytes() const { return bytes_.data(); }
  std::byte* bytes() { return bytes_.data(); }
  std::size_t byteCount() const { return bytes_.size(); }

  // Typed views; empty when the buffer holds another sample type.
  std::span<const float> floats() const;
  std::span<const std::int16_t> int16s() const;
  std::span<const std::int32_t> int32s() const;

  // True for a buffer without frames, or when every sample of every channel is exactly zero
  // (a float -0.0 counts as zero). A buffer whose format has no channels is not silent.
  bool isDigitalSilence() const;

 private:
  PcmFormat format_;
  std::size_t frames_ = 0;
  std::vector<std::byte> bytes_;
};

}  // namespace murmelvane::platform
