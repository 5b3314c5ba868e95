// Reading the header of a RIFF/WAVE file: its format, where the audio data lies and how long it plays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/Error.h"

namespace murmelvane::platform {

class WavFileError : public Error {
 public:
  enum Code {
    notWAV = 1,         // shorter than 12 bytes, no "RIFF" or no "WAVE"
    unsupported = 2,    // an "RF64" file
    missingFormat = 3,  // no usable "fmt " chunk before the data
    missingData = 4,    // no "data" chunk
    unreadable = 5,     // the file cannot be opened or read, or is not a regular file
    implausible = 6,    // channels, sample rate or sample size outside WavHeader's limits
  };
  WavFileError(Code code, std::string description) : Error("WavFile", code, std::move(description)) {}
};

struct WavHeader {
  static constexpr std::uint16_t formatPCM = 1;
  static constexpr std::uint16_t formatIEEEFloat = 3;
  static constexpr std::uint16_t formatExtensible = 0xFFFE;

  // What a real recording never exceeds. A header outside them is damaged: readers size buffers
  // and output by these values, so one forged field (65,535 channels) must not cost gigabytes.
  static constexpr std::uint16_t maxChannels = 64;
  static constexpr std::uint32_t minSampleRate = 1000;
  static constexpr std::uint32_t maxSampleRate = 768000;
  static constexpr std::uint16_t maxBitsPerSample = 64;

  std::uint64_t fileSize = 0;
  std::uint32_t riffSize = 0;    // as declared at offset 4
  std::uint16_t formatCode = 0;  // for WAVE_FORMAT_EXTENSIBLE, the sub-format's code
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t byteRate = 0;    // declared, or derived when the header says 0
  std::uint16_t blockAlign = 0;  // declared, or derived when the header says 0
  std::uint16_t bitsPerSample = 0;
  std::uint64_t dataOffset = 0;  // first byte of the data chunk's payload
  std::uint32_t dataSize = 0;    // the data chunk's size field as declared

  // The audio bytes a reader can use: the declared size, cut to what the file holds. A writer that
  // streams leaves 0xFFFFFFFF as the size; then everything up to the end of the file counts.
  std::uint64_t availableDataBytes() const;
  // Whole frames in the available data.
  std::uint64_t frameCount() const;
  // frameCount / sampleRate; 0 when the rate is 0.
  double durationSeconds() const;
  // The frame of uncompressed samples in this format: channels × whole bytes per sample (a 12-bit
  // sample takes two). What the block align of a recording we can make sense of says.
  std::uint64_t sampleFrameBytes() const;
};

struct WavFile {
  // Walks the chunks from offset 12: chunks before "data" other than "fmt " are skipped, odd sizes
  // carry their pad byte, a later "fmt " replaces an earlier one, and the walk stops at "data".
  // Opens only a regular file, never through a link as the last component (audio files live in
  // session folders). Throws WavFileError, `implausible` for values outside WavHeader's limits.
  static WavHeader readHeader(const std::filesystem::path& path);
  // The same, nullopt instead of an error.
  static std::optional<WavHeader> tryReadHeader(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
