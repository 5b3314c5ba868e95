// Audio sample buffers: construction, typed views and the digital-silence test.
#include "platform/audio/PcmBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace murmelvane::platform {

std::size_t PcmFormat::bytesPerSample() const {
  switch (sampleFormat) {
    case SampleFormat::int16:
      return 2;
    case SampleFormat::float32:
    case SampleFormat::int32:
      return 4;
  }
  return 4;
}

std::string PcmFormat::description() const {
  const char* type = sampleFormat == SampleFormat::float32 ? "float32"
                     : sampleFormat == SampleFormat::int16 ? "int16"
                                                           : "int32";
  char text[96];
  std::snprintf(text, sizeof text, "%g Hz, %u ch, %s", sampleRate, channels, type);
  return text;
}

PcmBuffer::PcmBuffer(PcmFormat format, std::size_t frames)
    : format_(format), frames_(frames), bytes_(frames * format.bytesPerFrame()) {}

PcmBuffer PcmBuffer::fromBytes(PcmFormat format, const void* bytes, std::size_t byteCount) {
  const std::size_t frameBytes = format.bytesPerFrame();
  const std::size_t frames = frameBytes == 0 ? 0 : byteCount / frameBytes;
  PcmBuffer buffer(format, frames);
  if (frames > 0) std::memcpy(buffer.bytes_.data(), bytes, frames * frameBytes);
  return buffer;
}

PcmBuffer PcmBuffer::fromFloats(double sampleRate, std::uint32_t channels,
                                std::span<const float> interleaved) {
  return fromBytes(PcmFormat{sampleRate, channels, SampleFormat::float32}, interleaved.data(),
                   interleaved.size_bytes());
}

PcmBuffer PcmBuffer::fromInt16(double sampleRate, std::uint32_t channels,
                               std::span<const std::int16_t> interleaved) {
  return fromBytes(PcmFormat{sampleRate, channels, SampleFormat::int16}, interleaved.data(),
                   interleaved.size_bytes());
}

std::span<const float> PcmBuffer::floats() const {
  if (format_.sampleFormat != SampleFormat::float32) return {};
  return {reinterpret_cast<const float*>(bytes_.data()), sampleCount()};
}

std::span<const std::int16_t> PcmBuffer::int16s() const {
  if (format_.sampleFormat != SampleFormat::int16) return {};
  return {reinterpret_cast<const std::int16_t*>(bytes_.data()), sampleCount()};
}

std::span<const std::int32_t> PcmBuffer::int32s() const {
  if (format_.sampleFormat != SampleFormat::int32) return {};
  return {reinterpret_cast<const std::int32_t*>(bytes_.data()), sampleCount()};
}

bool PcmBuffer::isDigitalSilence() const {
  if (frames_ == 0) return true;
  if (format_.channels == 0) return false;
  switch (format_.sampleFormat) {
    case SampleFormat::float32: {
      const auto samples = floats();
      return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
    }
    case SampleFormat::int16: {
      const auto samples = int16s();
      return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
    }
    case SampleFormat::int32: {
      const auto samples = int32s();
      return std::all_of(samples.begin(), samples.end(), [](std::int32_t s) { return s == 0; });
    }
  }
  return false;
}

}  // namespace murmelvane::platform
