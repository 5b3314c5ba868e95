// The crash-safe 16-bit PCM WAV writer.
#include "platform/audio/WavWriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/RegularFile.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t headerBytes = 44;

void put16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

bool writeAt(int fd, const unsigned char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

}  // namespace

std::unique_ptr<WavWriter> WavWriter::create(const std::filesystem::path& path, std::uint32_t sampleRate,
                                             std::uint16_t channels, Durability durability,
                                             std::function<int(int)> syncData) {
  if (sampleRate == 0 || channels == 0) {
    throw WavWriterError(WavWriterError::openFailed, "Cannot write a WAV file without rate or channels");
  }
  // A FIFO or device left in the recording's place is refused, never waited on or written through.
  int fd = -1;
  try {
    fd = RegularFile::openForWriting(path, RegularFile::Write::truncateOrCreate).release();
  } catch (const RegularFileError& error) {
    throw WavWriterError(WavWriterError::openFailed, "Cannot create " + error.description());
  }
  std::array<unsigned char, headerBytes> header{};
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
  std::memcpy(header.data(), "RIFF", 4);
  put32(header.data() + 4, static_cast<std::uint32_t>(headerBytes - 8));
  std::memcpy(header.data() + 8, "WAVE", 4);
  std::memcpy(header.data() + 12, "fmt ", 4);
  put32(header.data() + 16, 16);
  put16(header.data() + 20, 1);  // PCM
  put16(header.data() + 22, channels);
  put32(header.data() + 24, sampleRate);
  put32(header.data() + 28, sampleRate * blockAlign);
  put16(header.data() + 32, blockAlign);
  put16(header.data() + 34, 16);
  std::memcpy(header.data() + 36, "data", 4);
  put32(header.data() + 40, 0);
  if (!writeAt(fd, header.data(), header.size(), 0)) {
    const int error = errno;
    ::close(fd);
    throw WavWriterError(WavWriterError::openFailed,
                         "Cannot write the header of " + path.string() + ": " + std::strerror(error));
  }
  auto writer = std::unique_ptr<WavWriter>(
      new WavWriter(path, fd, sampleRate, channels, durability, std::move(syncData)));
  // The writing thread never waits for the storage: the syncs have a thread of their own.
  if (durability == Durability::asItGoes)
    writer->syncer_ =
        std::jthread([raw = writer.get()](std::stop_token stop) { raw->syncUntilStopped(stop); });
  return writer;
}

WavWriter::WavWriter(std::filesystem::path path, int fd, std::uint32_t sampleRate, std::uint16_t channels,
                     Durability durability, std::function<int(int)> syncData)
    : path_(std::move(path)),
      fd_(fd),
      sampleRate_(sampleRate),
      channels_(channels),
      durability_(durability),
      headerInterval_(static_cast<std::uint64_t>(sampleRate * headerUpdateIntervalSeconds)),
      syncData_(syncData ? std::move(syncData) : std::function<int(int)>(&::fdatasync)) {}

WavWriter::~WavWriter() {
  try {
    close();
  } catch (const Error&) {
  }
  stopSyncing();
}

void WavWriter::write(std::span<const std::int16_t> interleaved) {
  if (fd_ < 0) throw WavWriterError(WavWriterError::closed, "The WAV file " + path_.string() + " is closed");
  const std::size_t frames = interleaved.size() / channels_;
  if (frames == 0) return;
  // A disk whose syncs fail keeps nothing written now (its page cache is dropped, or it turned
  // read-only): the block is told as lost rather than counted as recorded.
  if (const int error = syncError_.load()) {
    throw WavWriterError(WavWriterError::writeFailed,
                         "Cannot save " + path_.filename().string() + ": " + std::strerror(error));
  }
  const std::size_t bytes = frames * channels_ * sizeof(std::int16_t);
  const off_t offset = static_cast<off_t>(headerBytes + frames_ * channels_ * sizeof(std::int16_t));
  // Samples are stored little-endian, which is this machine's order.
  if (!writeAt(fd_, reinterpret_cast<const unsigned char*>(interleaved.data()), bytes, offset)) {
    const int error = errno;
    // A short write (a full disk) would shift every later frame; cut back to the last whole one.
    if (::ftruncate(fd_, offset) != 0) {
      // Nothing more to do: the next write starts at `offset` again and overwrites the remains.
    }
    throw WavWriterError(WavWriterError::writeFailed,
                         "Cannot write to " + path_.filename().string() + ": " + std::strerror(error));
  }
  if (durability_ == Durability::asItGoes) {
    std::lock_guard lock(retainedLock_);
    retained_.insert(retained_.end(), interleaved.begin(), interleaved.begin() + frames * channels_);
    const auto limit = static_cast<std::size_t>(retainedSecondsLimit * sampleRate_) * channels_;
    if (retained_.size() > limit) {
      const std::size_t cut = (retained_.size() - limit) / channels_ * channels_;
      retained_.erase(retained_.begin(), retained_.begin() + static_cast<std::ptrdiff_t>(cut));
      retainedFrom_ += cut / channels_;
    }
  }
  frames_ += frames;
  if (durability_ == Durability::atClose && frames_ - headerFrames_ >= headerInterval_) {
    std::lock_guard lock(headerLock_);
    writeSizes(frames_.load());
  }
}

void WavWriter::updateHeader() {
  if (fd_ < 0 || durability_ == Durability::asItGoes) return;
  std::lock_guard lock(headerLock_);
  writeSizes(frames_.load());
}

void WavWriter::writeSizes(std::uint64_t frames) {
  const std::uint64_t dataBytes = frames * channels_ * sizeof(std::int16_t);
  // Beyond 4 GiB a RIFF header cannot describe the data; keep the largest whole-frame size and let
  // readers that trust the file size (WavRepair, our reader) find the rest.
  const std::uint64_t frameBytes = channels_ * sizeof(std::int16_t);
  const std::uint64_t limit = ((0xFFFFFFFFull - (headerBytes - 8)) / frameBytes) * frameBytes;
  const auto dataSize = static_cast<std::uint32_t>(std::min(dataBytes, limit));
  std::array<unsigned char, 4> field{};
  // Data size before RIFF size: a header torn between the two still describes whole frames.
  put32(field.data(), dataSize);
  if (!writeAt(fd_, field.data(), field.size(), 40)) return;
  put32(field.data(), static_cast<std::uint32_t>(headerBytes - 8 + dataSize));
  if (!writeAt(fd_, field.data(), field.size(), 4)) return;
  headerFrames_ = frames;
}

bool WavWriter::sync() {
  std::lock_guard one(syncLock_);
  if (fd_ < 0) return false;
  // The data first, then a header that covers only that: a header written beside its data may
  // reach storage before it (the kernel writes pages back in no promised order), and a disk failing
  // in between would keep a header that claims audio it never got. Read once: the writing thread
  // may add frames meanwhile, which the next sync takes.
  const std::uint64_t covered = frames_.load();
  const auto syncFile = [this] {
    if (syncData_(fd_) == 0) return true;
    noteSyncFailure(errno != 0 ? errno : EIO);
    return false;
  };
  // After a failed sync the pages it covered count as clean, written or not: they are written
  // again from memory, so that this sync's success says something about them.
  if (rewriteNeeded_ && !rewriteUnsynced(covered)) return false;
  if (!syncFile()) return false;
  {
    std::lock_guard lock(headerLock_);
    writeSizes(covered);
  }
  if (!syncFile()) return false;
  if (!folderSynced_) {
    // A new file is found after a power cut only once its entry in the folder is on storage too.
    const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
      folderSynced_ = ::fsync(folderFd) == 0;
      ::close(folderFd);
    }
  }
  syncError_ = 0;
  rewriteNeeded_ = false;
  if (!durableFrozen_ && covered > durableFrames_) durableFrames_ = covered;
  if (durability_ == Durability::asItGoes) {
    std::lock_guard lock(retainedLock_);
    if (covered > retainedFrom_) {
      const auto drop = std::min<std::size_t>(static_cast<std::size_t>(covered - retainedFrom_) * channels_,
                                              retained_.size());
      retained_.erase(retained_.begin(), retained_.begin() + static_cast<std::ptrdiff_t>(drop));
      retainedFrom_ += drop / channels_;
    }
  }
  return true;
}

void WavWriter::noteSyncFailure(int error) {
  syncError_ = error;
  rewriteNeeded_ = true;
  // Audio unsynced that memory no longer holds cannot be written again: the durable count stays
  // where the last good sync left it, for good.
  std::lock_guard lock(retainedLock_);
  if (retainedFrom_ > durableFrames_) durableFrozen_ = true;
}

bool WavWriter::rewriteUnsynced(std::uint64_t upTo) {
  std::vector<std::int16_t> samples;
  std::uint64_t from = 0;
  {
    std::lock_guard lock(retainedLock_);
    from = retainedFrom_;
    const std::uint64_t frames = upTo > from ? upTo - from : 0;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(frames) * channels_, retained_.size());
    samples.assign(retained_.begin(), retained_.begin() + static_cast<std::ptrdiff_t>(count));
  }
  const off_t offset = static_cast<off_t>(headerBytes + from * channels_ * sizeof(std::int16_t));
  if (!samples.empty() && !writeAt(fd_, reinterpret_cast<const unsigned char*>(samples.data()),
                                   samples.size() * sizeof(std::int16_t), offset)) {
    noteSyncFailure(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void WavWriter::syncUntilStopped(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), syncThreadName);
  std::unique_lock lock(wakeLock_);
  // On a schedule of its own, so that slow syncs on a busy disk do not stretch the gaps between
  // them; one that overran its turn is followed at once.
  auto next = std::chrono::steady_clock::now() + syncInterval;
  while (!stop.stop_requested()) {
    if (wake_.wait_until(lock, stop, next, [&stop] { return stop.stop_requested(); })) break;
    lock.unlock();
    sync();
    lock.lock();
    next = std::max(next + syncInterval, std::chrono::steady_clock::now());
  }
}

void WavWriter::stopSyncing() {
  if (!syncer_.joinable()) return;
  syncer_.request_stop();
  syncer_.join();
}

void WavWriter::close() {
  if (fd_ < 0) return;
  // No sync of the thread may run once the descriptor is given back (it could be another file's).
  stopSyncing();
  const bool synced = sync();
  const int error = syncError_.load();
  {
    std::lock_guard one(syncLock_);
    ::close(fd_);
    fd_ = -1;
  }
  if (!synced) {
    throw WavWriterError(WavWriterError::writeFailed,
                         "Cannot save " + path_.filename().string() + ": " + std::strerror(error));
  }
}

}  // namespace murmelvane::platform
