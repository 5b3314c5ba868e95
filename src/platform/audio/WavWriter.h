// Writing 16-bit PCM WAV files while audio arrives, crash-safe: every block goes straight to the
// file (no user-space buffer), and the header's RIFF and data sizes are brought up to date after
// every half second of audio, so a process killed at any instant leaves a file whose header covers
// all but the last half second and whose tail WavRepair restores. A recording also outlives the
// machine or its disk: a writer made durable as it goes syncs the audio and a header covering it to
// storage every second on a thread of its own, so a power cut, a kernel crash or a disk that turns
// read-only costs at most the last second or two. A sync that fails leaves the kernel's pages marked
// clean whether or not they reached the disk, so a later sync that succeeds proves nothing of them:
// such a writer keeps what it wrote since its last good sync in memory and writes it again before
// the next one, and counts it durable only once that one succeeded.
//
// Threading: one writer is used by one thread at a time (the caller serialises); its own sync
// thread, and sync() and durableFrameCount() from any thread, run beside that.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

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
  // When what was written reaches storage: only at close() (a clip of moments that is of no use
  // after a crash), or also every syncInterval while writing (a recording).
  enum class Durability { atClose, asItGoes };

  // Creates the file (replacing one that exists) with a 44-byte header for signed 16-bit
  // little-endian PCM. Throws WavWriterError(openFailed).
  // `syncData` stands in for fdatasync (0 or -1 with errno), for the tests of a disk whose syncs fail.
  static std::unique_ptr<WavWriter> create(const std::filesystem::path& path, std::uint32_t sampleRate,
                                           std::uint16_t channels,
                                           Durability durability = Durability::atClose,
                                           std::function<int(int)> syncData = {});
  // Closes the file as close() does; errors are ignored here.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint32_t sampleRate() const { return sampleRate_; }
  std::uint16_t channels() const { return channels_; }
  // Frames written so far (the file's length in frames).
  std::uint64_t frameCount() const { return frames_.load(); }
  // Frames known to be on storage with a header that covers them: what a failure of the machine or
  // the disk leaves. All frames once close() succeeded. Any thread.
  std::uint64_t durableFrameCount() const { return durableFrames_.load(); }
  bool isOpen() const { return fd_ >= 0; }

  // Appends interleaved frames (samples.size() must be a multiple of the channel count; a partial
  // last frame is ignored). A failed or short write is undone (the file is cut back to its last
  // whole frame) and throws WavWriterError(writeFailed), so the file stays frame-aligned. While the
  // last sync failed, the storage is not taking what is written (a disk turned read-only or
  // failing): the block is refused the same way, so the caller counts it as lost.
  void write(std::span<const std::int16_t> interleaved);
  // Writes the current sizes into the header now. A writer durable as it goes leaves its header to
  // its syncs, which write it only over data already on storage.
  void updateHeader();
  // Brings the header up to date and syncs the file to storage now; true when that succeeded (the
  // failure is kept for write() and close()). Any thread, while the file is open.
  bool sync();
  // Final header, data synced to storage, file closed. Throws WavWriterError(writeFailed) when the
  // header or the sync fails (the file is closed either way); a second call does nothing.
  void close();

  // How much audio may be written between two header updates.
  static constexpr double headerUpdateIntervalSeconds = 0.5;
  // How often a writer durable as it goes syncs: well inside the two seconds a failure may cost,
  // with room for a sync that takes a while on a busy disk.
  static constexpr std::chrono::milliseconds syncInterval{1000};
  // The name of that thread (what a profile or a benchmark finds it by).
  static constexpr const char* syncThreadName = "wav-sync";
  // The most audio kept in memory for writing again after a failed sync: syncs that take this long
  // while writes go on are far beyond any disk that still works.
  static constexpr double retainedSecondsLimit = 300;

 private:
  WavWriter(std::filesystem::path path, int fd, std::uint32_t sampleRate, std::uint16_t channels,
            Durability durability, std::function<int(int)> syncData);
  // With syncLock_ held: what was written since the last good sync, written again; false on failure.
  bool rewriteUnsynced(std::uint64_t upTo);
  // With syncLock_ held: the sync failed with `error`.
  void noteSyncFailure(int error);
  // With headerLock_ held: a header covering `frames`.
  void writeSizes(std::uint64_t frames);
  void syncUntilStopped(std::stop_token stop);
  void stopSyncing();

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint32_t sampleRate_;
  std::uint16_t channels_;
  Durability durability_;
  std::atomic<std::uint64_t> frames_ = 0;
  std::uint64_t headerInterval_;
  // The header is written by the writing thread and by the syncs.
  std::mutex headerLock_;
  std::atomic<std::uint64_t> headerFrames_ = 0;
  std::atomic<std::uint64_t> durableFrames_ = 0;
  // Why the last sync failed (errno), 0 after one that succeeded.
  std::atomic<int> syncError_ = 0;
  bool folderSynced_ = false;  // the file's entry in its folder reached storage (syncLock_)
  std::mutex syncLock_;        // one sync at a time
  std::function<int(int)> syncData_;
  // A writer durable as it goes: the samples written since the last good sync, from frame
  // retainedFrom_ on (retainedLock_; the writing thread adds, the syncs drop what they made durable).
  std::mutex retainedLock_;
  std::vector<std::int16_t> retained_;
  std::uint64_t retainedFrom_ = 0;
  // syncLock_: the last sync failed, so what it covered is written again before the next; and a
  // failure found audio no longer in memory unsynced, so nothing after it can be counted durable.
  bool rewriteNeeded_ = false;
  bool durableFrozen_ = false;
  std::mutex wakeLock_;
  std::condition_variable_any wake_;
  std::jthread syncer_;
};

}  // namespace murmelvane::platform
