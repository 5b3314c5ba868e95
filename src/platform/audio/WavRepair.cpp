// WAV header repair: inspect with the shared header reader, plan, patch, sync.
#include "platform/audio/WavRepair.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

namespace murmelvane::platform {

namespace {

std::uint32_t repairReadUInt32LE(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

class Descriptor {
 public:
  Descriptor(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
    if (fd_ < 0) {
      throw WavFileError(WavFileError::unreadable,
                         "Cannot open " + path.string() + ": " + std::strerror(errno));
    }
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void writeField(int fd, std::uint32_t value, off_t offset, const std::filesystem::path& path) {
  const std::array<unsigned char, 4> bytes{
      static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF),
      static_cast<unsigned char>((value >> 16) & 0xFF), static_cast<unsigned char>((value >> 24) & 0xFF)};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WavFileError(WavFileError::unreadable,
                         "Cannot write " + path.string() + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(written);
  }
}

double durationOf(std::uint32_t dataSize, std::uint32_t byteRate) {
  return byteRate == 0 ? 0 : static_cast<double>(dataSize) / static_cast<double>(byteRate);
}

}  // namespace

std::map<std::string, std::string> WavRepair::Outcome::logFields() const {
  char duration[64];
  std::snprintf(duration, sizeof duration, "%.3f", durationSeconds);
  return {
      {"riffSizeBefore", std::to_string(riffSizeBefore)}, {"dataSizeBefore", std::to_string(dataSizeBefore)},
      {"riffSizeAfter", std::to_string(riffSizeAfter)},   {"dataSizeAfter", std::to_string(dataSizeAfter)},
      {"truncatedBytes", std::to_string(truncatedBytes)}, {"durationSeconds", duration}};
}

bool WavRepair::isKnownTrailingChunk(std::string_view identifier) {
  static const std::set<std::string_view> known{"LIST", "id3 ", "ID3 ", "bext", "cue ", "smpl", "inst",
                                                "PEAK", "JUNK", "FLLR", "fact", "acid", "iXML", "_PMX",
                                                "cart", "umid", "afsp", "DISP", "axml", "levl"};
  return known.contains(identifier);
}

bool WavRepair::followedByKnownChunk(const std::filesystem::path& path, const WavHeader& header) {
  const std::uint64_t available =
      header.fileSize > header.dataOffset ? header.fileSize - header.dataOffset : 0;
  if (header.dataSize >= available) return false;
  const std::uint64_t next = header.dataOffset + header.dataSize + (header.dataSize % 2);
  if (next + 8 > header.fileSize) return false;
  Descriptor file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  std::array<unsigned char, 8> chunk{};
  if (::pread(file.get(), chunk.data(), chunk.size(), static_cast<off_t>(next)) !=
      static_cast<ssize_t>(chunk.size())) {
    return false;
  }
  const std::string_view identifier(reinterpret_cast<const char*>(chunk.data()), 4);
  const std::uint64_t size = repairReadUInt32LE(chunk.data() + 4);
  return isKnownTrailingChunk(identifier) && next + 8 + size <= header.fileSize;
}

std::optional<std::string> WavRepair::implausibleFrame(const WavHeader& header) {
  if (header.blockAlign == header.sampleFrameBytes()) return std::nullopt;
  return "its block align of " + std::to_string(header.blockAlign) + " bytes does not fit " +
         std::to_string(header.channels) + " channel(s) of " + std::to_string(header.bitsPerSample) +
         "-bit samples (" + std::to_string(header.sampleFrameBytes()) + " bytes a frame)";
}

bool WavRepair::declaresOtherThanItHolds(const WavHeader& header) {
  const std::uint64_t held = header.fileSize > header.dataOffset ? header.fileSize - header.dataOffset : 0;
  return header.dataSize > held || (header.dataSize == 0 && held > 0);
}

bool WavRepair::isOwnFormat(const WavHeader& header) {
  return header.formatCode == WavHeader::formatPCM && header.bitsPerSample == 16 &&
         (header.channels == 1 || header.channels == 2) && header.blockAlign == header.channels * 2;
}

std::optional<WavRepair::HeaderPatch> WavRepair::plan(const WavHeader& header, bool followedByKnownChunk) {
  if (followedByKnownChunk || implausibleFrame(header)) return std::nullopt;
  // A crash leaves part of a frame only in what our own writers write; any other format's header
  // may well not describe its bytes, and none of its bytes is ours to cut.
  const std::uint64_t frameSize = isOwnFormat(header) ? header.blockAlign : 1;
  const std::uint64_t available =
      header.fileSize > header.dataOffset ? header.fileSize - header.dataOffset : 0;
  const std::uint64_t wholeFrames = available / frameSize * frameSize;
  const std::uint64_t remainder = available - wholeFrames;
  if (header.dataOffset < 8 || header.dataOffset - 8 > 0xFFFFFFFEull) return std::nullopt;
  const std::uint64_t limit = (0xFFFFFFFFull - (header.dataOffset - 8)) / frameSize * frameSize;
  const std::uint64_t dataSize = std::min(wholeFrames, limit);
  const std::uint64_t riffSize = header.dataOffset - 8 + dataSize;
  // A file holding more than a 32-bit header can describe keeps its extra bytes.
  const std::uint64_t cut = wholeFrames <= limit ? remainder : 0;
  if (dataSize == header.dataSize && riffSize == header.riffSize && cut == 0) return std::nullopt;
  return HeaderPatch{static_cast<std::uint32_t>(riffSize), static_cast<std::uint32_t>(dataSize), cut};
}

namespace {

struct Inspection {
  WavHeader header;
  std::optional<WavRepair::HeaderPatch> patch;
};

Inspection inspect(const std::filesystem::path& path) {
  WavHeader header = WavFile::readHeader(path);
  // Cutting by a frame the format does not have could drop all the audio (a block align of 65,535
  // over 64,000 bytes leaves the bare header): such a file is not ours to change.
  if (const auto problem = WavRepair::implausibleFrame(header)) {
    throw WavFileError(WavFileError::implausible,
                       "The WAV header was left as it is because " + *problem + ": " + path.string());
  }
  auto patch = WavRepair::plan(header, WavRepair::followedByKnownChunk(path, header));
  return {header, patch};
}

WavRepair::Outcome outcomeOf(const Inspection& inspection) {
  const WavHeader& header = inspection.header;
  WavRepair::Outcome outcome;
  outcome.riffSizeBefore = header.riffSize;
  outcome.dataSizeBefore = header.dataSize;
  if (!inspection.patch) {
    outcome.riffSizeAfter = header.riffSize;
    outcome.dataSizeAfter = header.dataSize;
    outcome.durationSeconds = durationOf(header.dataSize, header.byteRate);
    return outcome;
  }
  outcome.repaired = true;
  outcome.riffSizeAfter = inspection.patch->riffSize;
  outcome.dataSizeAfter = inspection.patch->dataSize;
  outcome.truncatedBytes = inspection.patch->truncatedBytes;
  outcome.durationSeconds = durationOf(inspection.patch->dataSize, header.byteRate);
  return outcome;
}

}  // namespace

WavRepair::Outcome WavRepair::preview(const std::filesystem::path& path) {
  return outcomeOf(inspect(path));
}

WavRepair::Outcome WavRepair::repair(const std::filesystem::path& path) {
  const Inspection inspection = inspect(path);
  if (!inspection.patch) return outcomeOf(inspection);
  const WavHeader& header = inspection.header;
  const HeaderPatch& patch = *inspection.patch;
  // Never through a link, and never waiting on something swapped in for the file since it was read.
  Descriptor file(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  writeField(file.get(), patch.dataSize, static_cast<off_t>(header.dataOffset - 4), path);
  writeField(file.get(), patch.riffSize, 4, path);
  if (patch.truncatedBytes > 0 &&
      ::ftruncate(file.get(), static_cast<off_t>(header.dataOffset + patch.dataSize)) != 0) {
    throw WavFileError(WavFileError::unreadable,
                       "Cannot shorten " + path.string() + ": " + std::strerror(errno));
  }
  if (::fsync(file.get()) != 0) {
    throw WavFileError(WavFileError::unreadable,
                       "Cannot save " + path.string() + ": " + std::strerror(errno));
  }
  return outcomeOf(inspection);
}

}  // namespace murmelvane::platform
