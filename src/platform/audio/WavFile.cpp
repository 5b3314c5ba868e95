// Reading the header of a RIFF/WAVE file.
#include "platform/audio/WavFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/RegularFile.h"

namespace murmelvane::platform {

namespace {

std::uint16_t readUInt16LE(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t readUInt32LE(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool isPrintableIdentifier(const unsigned char* bytes) {
  return std::all_of(bytes, bytes + 4, [](unsigned char c) { return c >= 32 && c <= 126; });
}

class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) : path_(path) {
    try {
      file_ = RegularFile::open(path, RegularFile::Links::refuse, RegularFile::audioLimit);
    } catch (const RegularFileError& error) {
      throw WavFileError(WavFileError::unreadable, error.description());
    }
  }

  std::uint64_t size() const { return file_.size(); }

  // Reads up to `count` bytes at `offset`; returns how many were read.
  std::size_t read(std::uint64_t offset, unsigned char* into, std::size_t count) {
    try {
      return RegularFile::readAt(file_, offset, into, count, path_);
    } catch (const RegularFileError& error) {
      throw WavFileError(WavFileError::unreadable, error.description());
    }
  }

 private:
  std::filesystem::path path_;
  RegularFile::Descriptor file_;
};

}  // namespace

std::uint64_t WavHeader::availableDataBytes() const {
  const std::uint64_t inFile = fileSize > dataOffset ? fileSize - dataOffset : 0;
  if (dataSize == 0xFFFFFFFFu) return inFile;
  return std::min<std::uint64_t>(dataSize, inFile);
}

std::uint64_t WavHeader::frameCount() const {
  if (blockAlign == 0) return 0;
  return availableDataBytes() / blockAlign;
}

double WavHeader::durationSeconds() const {
  if (sampleRate == 0) return 0;
  return static_cast<double>(frameCount()) / static_cast<double>(sampleRate);
}

std::uint64_t WavHeader::sampleFrameBytes() const {
  return static_cast<std::uint64_t>(channels) * ((static_cast<std::uint64_t>(bitsPerSample) + 7) / 8);
}

WavHeader WavFile::readHeader(const std::filesystem::path& path) {
  Reader reader(path);
  WavHeader header;
  header.fileSize = reader.size();

  std::array<unsigned char, 12> start{};
  if (header.fileSize < 12 || reader.read(0, start.data(), start.size()) < start.size()) {
    throw WavFileError(WavFileError::notWAV, "Not a WAV file: " + path.string());
  }
  if (std::memcmp(start.data(), "RF64", 4) == 0) {
    throw WavFileError(WavFileError::unsupported, "RF64 WAV files are not supported: " + path.string());
  }
  if (std::memcmp(start.data(), "RIFF", 4) != 0 || std::memcmp(start.data() + 8, "WAVE", 4) != 0) {
    throw WavFileError(WavFileError::notWAV, "Not a WAV file: " + path.string());
  }
  header.riffSize = readUInt32LE(start.data() + 4);

  bool haveFormat = false;
  bool haveData = false;
  std::uint64_t offset = 12;
  while (offset + 8 <= header.fileSize) {
    std::array<unsigned char, 8> chunk{};
    if (reader.read(offset, chunk.data(), chunk.size()) < chunk.size()) break;
    // Garbage where a chunk header should be means the layout is lost; stop rather than guess.
    if (!isPrintableIdentifier(chunk.data())) break;
    const std::uint32_t size = readUInt32LE(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
      std::array<unsigned char, 40> format{};
      const std::size_t wanted = std::min<std::size_t>(size, format.size());
      const std::size_t got = reader.read(offset + 8, format.data(), wanted);
      if (got < 16)
        throw WavFileError(WavFileError::missingFormat,
                           "The WAV format chunk is too short: " + path.string());
      header.formatCode = readUInt16LE(format.data());
      header.channels = readUInt16LE(format.data() + 2);
      header.sampleRate = readUInt32LE(format.data() + 4);
      header.byteRate = readUInt32LE(format.data() + 8);
      header.blockAlign = readUInt16LE(format.data() + 12);
      header.bitsPerSample = readUInt16LE(format.data() + 14);
      // WAVE_FORMAT_EXTENSIBLE keeps the real format code in the first two bytes of its sub-format GUID.
      if (header.formatCode == WavHeader::formatExtensible && got >= 26) {
        header.formatCode = readUInt16LE(format.data() + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (!haveFormat) break;
      header.dataOffset = offset + 8;
      header.dataSize = size;
      haveData = true;
      break;
    }
    offset += 8 + static_cast<std::uint64_t>(size) + (size % 2);
  }
  if (!haveFormat)
    throw WavFileError(WavFileError::missingFormat, "The WAV file has no format chunk: " + path.string());
  if (!haveData)
    throw WavFileError(WavFileError::missingData, "The WAV file has no data chunk: " + path.string());
  if (header.channels == 0 || header.channels > WavHeader::maxChannels ||
      header.sampleRate < WavHeader::minSampleRate || header.sampleRate > WavHeader::maxSampleRate ||
      header.bitsPerSample == 0 || header.bitsPerSample > WavHeader::maxBitsPerSample) {
    throw WavFileError(WavFileError::implausible,
                       "The WAV header declares " + std::to_string(header.channels) + " channels at " +
                           std::to_string(header.sampleRate) + " Hz with " +
                           std::to_string(header.bitsPerSample) +
                           "-bit samples, which no recording has: " + path.string());
  }

  if (header.blockAlign == 0) {
    const std::uint64_t product = std::min<std::uint64_t>(header.sampleFrameBytes(), 65535);
    header.blockAlign = static_cast<std::uint16_t>(product == 0 ? 1 : product);
  }
  if (header.byteRate == 0) {
    header.byteRate = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(header.sampleRate) * header.blockAlign, 0xFFFFFFFFu));
  }
  return header;
}

std::optional<WavHeader> WavFile::tryReadHeader(const std::filesystem::path& path) {
  try {
    return readHeader(path);
  } catch (const WavFileError&) {
    return std::nullopt;
  }
}

}  // namespace murmelvane::platform
