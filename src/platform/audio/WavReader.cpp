// The block-wise WAV sample reader.
#include "platform/audio/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murmelvane::platform {

WavReader::WavReader(const std::filesystem::path& path) : path_(path), header_(WavFile::readHeader(path)) {
  const auto format = header_.formatCode;
  const auto bits = header_.bitsPerSample;
  const bool pcm = format == WavHeader::formatPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool ieee = format == WavHeader::formatIEEEFloat && (bits == 32 || bits == 64);
  if ((!pcm && !ieee) || header_.channels == 0 || header_.sampleRate == 0) {
    throw WavFileError(WavFileError::unsupported,
                       "The WAV file " + path.string() + " uses an encoding that cannot be read.");
  }
  bytesPerSample_ = bits / 8;
  frameBytes_ = std::max<std::size_t>(header_.blockAlign, bytesPerSample_ * header_.channels);
  if (frameBytes_ > static_cast<std::size_t>(header_.channels) * 8) {
    throw WavFileError(WavFileError::unsupported,
                       "The WAV file " + path.string() + " declares an implausible frame size.");
  }
  frames_ = header_.availableDataBytes() / frameBytes_;
  try {
    file_ = RegularFile::open(path, RegularFile::Links::refuse, RegularFile::audioLimit);
  } catch (const RegularFileError& error) {
    throw WavFileError(WavFileError::unreadable, error.description());
  }
}

float WavReader::decodeSample(const unsigned char* p, std::uint16_t formatCode, std::uint16_t bitsPerSample) {
  if (formatCode == WavHeader::formatIEEEFloat) {
    if (bitsPerSample == 32) {
      float value;
      std::memcpy(&value, p, 4);
      return std::isfinite(value) ? value : 0.0f;
    }
    double value;
    std::memcpy(&value, p, 8);
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
  }
  switch (bitsPerSample) {
    case 8:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
    case 24: {
      std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      if (v & 0x800000) v -= 0x1000000;
      return static_cast<float>(v) / 8388608.0f;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
  }
}

std::size_t WavReader::read(std::size_t frames, std::vector<float>& interleaved) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(frames, frames_ - position_));
  interleaved.clear();
  if (want == 0) return 0;
  raw_.resize(want * frameBytes_);
  std::size_t bytes = 0;
  try {
    bytes = RegularFile::readAt(file_, header_.dataOffset + position_ * frameBytes_, raw_.data(), raw_.size(),
                                path_);
  } catch (const RegularFileError& error) {
    throw WavFileError(WavFileError::unreadable, error.description());
  }
  const std::size_t got = bytes / frameBytes_;
  interleaved.resize(got * header_.channels);
  for (std::size_t f = 0; f < got; ++f) {
    const unsigned char* frame = raw_.data() + f * frameBytes_;
    for (std::uint16_t c = 0; c < header_.channels; ++c) {
      interleaved[f * header_.channels + c] =
          decodeSample(frame + c * bytesPerSample_, header_.formatCode, header_.bitsPerSample);
    }
  }
  position_ += got;
  return got;
}

}  // namespace murmelvane::platform
