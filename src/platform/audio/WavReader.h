// Reading the samples of a WAV file in blocks, at the file's own rate and channel count, as
// interleaved floats: PCM of 8, 16, 24 and 32 bits and IEEE float of 32 and 64 bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/RegularFile.h"
#include "platform/audio/WavFile.h"

namespace murmelvane::platform {

class WavReader {
 public:
  // Reads the header (WavFile::readHeader) and opens the samples as it does: a regular file only,
  // no link as the last component. Throws WavFileError; unsupported also for an encoding other
  // than the ones above, a format without rate or channels, or a frame padded beyond a whole frame
  // of 64-bit samples (a forged frame size would otherwise size the read buffer).
  explicit WavReader(const std::filesystem::path& path);

  const WavHeader& header() const { return header_; }
  std::uint32_t sampleRate() const { return header_.sampleRate; }
  std::uint16_t channels() const { return header_.channels; }
  // Whole frames the file holds (the declared data cut to the file's length).
  std::uint64_t frameCount() const { return frames_; }
  std::uint64_t position() const { return position_; }
  // Reads on from `frame` (at most the end).
  void seek(std::uint64_t frame) { position_ = frame < frames_ ? frame : frames_; }

  // Reads up to `frames` frames from the current position into `interleaved` (resized to what was
  // read); returns the frames read, 0 at the end. Non-finite float samples read as 0. Throws
  // WavFileError(unreadable) when the file cannot be read.
  std::size_t read(std::size_t frames, std::vector<float>& interleaved);

  // One sample of the file's encoding as a float in -1...1.
  static float decodeSample(const unsigned char* bytes, std::uint16_t formatCode,
                            std::uint16_t bitsPerSample);

 private:
  std::filesystem::path path_;
  WavHeader header_;
  RegularFile::Descriptor file_;
  std::size_t bytesPerSample_ = 0;
  std::size_t frameBytes_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t position_ = 0;
  std::vector<unsigned char> raw_;
};

}  // namespace murmelvane::platform
