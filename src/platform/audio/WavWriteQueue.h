// A recording's WAV file written on a thread of its own, so that no capture or mixing step ever
// waits on the disk: the blocks handed over wait in memory while the disk takes its time (an
// external disk spinning up or resetting, a busy network share, a laptop disk under heavy writes)
// and reach the file in order once it answers. Only a stall that outlasts the memory loses audio,
// and the queue counts what it lost.
//
// Threading: append() and the counts from the thread that hands the blocks over (one at a time);
// the counts and file()'s own any-thread members from any thread; drain() and close() from the
// owner, never with a lock the reporting or the appending thread may need. `report` runs on the
// queue's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/WavWriter.h"

namespace murmelvane::platform {

class WavWriteQueue {
 public:
  // One write of the queue's thread: the frames the file took, or those it refused and why.
  struct Written {
    std::uint64_t frames = 0;
    std::optional<std::string> error;
  };

  // Memory for at least this much audio of the file's format waits for a disk that does not answer.
  static constexpr double defaultCapacitySeconds = 60;
  // The name of the queue's thread.
  static constexpr const char* threadName = "wav-write";

  WavWriteQueue(std::unique_ptr<WavWriter> file, std::function<void(const Written&)> report,
                double capacitySeconds = defaultCapacitySeconds);
  // Writes what waits and closes the file, as close() does; errors are ignored here.
  ~WavWriteQueue();
  WavWriteQueue(const WavWriteQueue&) = delete;
  WavWriteQueue& operator=(const WavWriteQueue&) = delete;

  // Copies the block for the file and returns at once; false when the memory is full, and the block
  // is lost (counted in framesLost()).
  bool append(std::span<const std::int16_t> interleaved);
  // Where the next block handed over lands in the file: the frames it holds and those waiting,
  // without what the disk refused or the memory lost.
  std::uint64_t position() const { return position_.load(); }
  std::uint64_t framesWaiting() const { return waiting_.load(); }
  std::uint64_t framesLost() const { return lost_.load(); }
  // Frames of the blocks the disk refused (their writes failed), as reported.
  std::uint64_t framesRefused() const { return refused_.load(); }
  // How long the write under way has waited for the disk; 0 when none is under way.
  double secondsWaitingForDisk() const;

  // The file: its frame counts and sync() from any thread; its writes are the queue's.
  WavWriter& file() { return *file_; }
  const WavWriter& file() const { return *file_; }

  // Waits until every block handed over so far was written (as long as the disk takes to answer).
  void drain();
  // Drains, ends the thread and closes the file; throws WavWriterError as WavWriter::close() does.
  // A second call does nothing.
  void close();

 private:
  void writeUntilStopped(std::stop_token stop);

  std::unique_ptr<WavWriter> file_;
  std::function<void(const Written&)> report_;
  const std::uint64_t capacity_;  // frames
  std::atomic<std::uint64_t> position_ = 0;
  std::atomic<std::uint64_t> waiting_ = 0;
  std::atomic<std::uint64_t> lost_ = 0;
  std::atomic<std::uint64_t> refused_ = 0;
  // Steady-clock nanoseconds since its epoch at which the write under way began; 0 when none.
  std::atomic<std::int64_t> writingSince_ = 0;
  std::mutex lock_;
  std::condition_variable_any changed_;
  std::deque<std::vector<std::int16_t>> blocks_;  // lock_
  bool writing_ = false;                          // lock_: a block is out of blocks_, being written
  std::vector<std::vector<std::int16_t>> spare_;  // lock_: storage of written blocks, for reuse
  bool closed_ = false;                           // the owner's
  std::jthread writer_;
};

}  // namespace murmelvane::platform
