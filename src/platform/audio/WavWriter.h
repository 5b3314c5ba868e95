// Writing 16-bit PCM WAV files while audio arrives, crash-safe: every block goes straight to the
// file (no user-space buffer), and the header's RIFF and data sizes are brought up to date after
// every half second of audio, so a process killed at any instant leaves a file whose header covers
// all but the last half second and whose tail WavRepair restores.
//
// Threading: one writer is used by one thread at a time (the caller serialises).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/Error.h"

namespace murmelvane::platform {

class WavWriterError : public Error {
 public:
  static constexpr const char* domainName = "WavWriter";
  enum Code { openFailed = 1, writeFailed = 2, closed = 3 };
  WavWriterError(Code code, std::string description) : Error(domainName, code, std::move(description)) {}
};

class WavWriter {
 public:
  // Creates the file (replacing one that exists) with a 44-byte header for signed 16-bit
  // little-endian PCM. Throws WavWriterError(openFailed).
  static std::unique_ptr<WavWriter> create(const std::filesystem::path& path, std::uint32_t sampleRate,
                                           std::uint16_t channels);
  // Closes the file as close() does; errors are ignored here.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint32_t sampleRate() const { return sampleRate_; }
  std::uint16_t channels() const { return channels_; }
  // Frames written so far (the file's length in frames).
  std::uint64_t frameCount() const { return frames_; }
  bool isOpen() const { return fd_ >= 0; }

  // Appends interleaved frames (samples.size() must be a multiple of the channel count; a partial
  // last frame is ignored). A failed or short write is undone (the file is cut back to its last
  // whole frame) and throws WavWriterError(writeFailed), so the file stays frame-aligned.
  void write(std::span<const std::int16_t> interleaved);
  // Writes the current sizes into the header now.
  void updateHeader();
  // Final header, data synced to storage, file closed. Throws WavWriterError(writeFailed) when the
  // header or the sync fails (the file is closed either way); a second call does nothing.
  void close();

  // How much audio may be written between two header updates.
  static constexpr double headerUpdateIntervalSeconds = 0.5;

 private:
  WavWriter(std::filesystem::path path, int fd, std::uint32_t sampleRate, std::uint16_t channels);
  void writeSizes();

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint32_t sampleRate_;
  std::uint16_t channels_;
  std::uint64_t frames_ = 0;
  std::uint64_t framesAtLastHeader_ = 0;
  std::uint64_t headerInterval_;
};

}  // namespace murmelvane::platform
