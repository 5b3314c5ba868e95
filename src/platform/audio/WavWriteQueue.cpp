// The recording's write queue: blocks in memory, written in order on the queue's thread.
#include "platform/audio/WavWriteQueue.h"

#include <pthread.h>

namespace murmelvane::platform {

namespace {

constexpr std::size_t spareBlocks = 16;

std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WavWriteQueue::WavWriteQueue(std::unique_ptr<WavWriter> file, std::function<void(const Written&)> report,
                             double capacitySeconds)
    : file_(std::move(file)),
      report_(std::move(report)),
      capacity_(static_cast<std::uint64_t>(capacitySeconds * file_->sampleRate())) {
  position_ = file_->frameCount();
  writer_ = std::jthread([this](std::stop_token stop) { writeUntilStopped(stop); });
}

WavWriteQueue::~WavWriteQueue() {
  try {
    close();
  } catch (const Error&) {
  }
}

bool WavWriteQueue::append(std::span<const std::int16_t> interleaved) {
  const std::size_t channels = file_->channels();
  const std::uint64_t frames = interleaved.size() / channels;
  if (frames == 0) return true;
  if (waiting_.load() + frames > capacity_) {
    lost_ += frames;
    return false;
  }
  {
    std::lock_guard lock(lock_);
    std::vector<std::int16_t> block;
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
    block.assign(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    blocks_.push_back(std::move(block));
    waiting_ += frames;
    position_ += frames;
  }
  changed_.notify_all();
  return true;
}

double WavWriteQueue::secondsWaitingForDisk() const {
  const std::int64_t since = writingSince_.load();
  if (since == 0) return 0;
  return static_cast<double>(steadyNanoseconds() - since) / 1e9;
}

void WavWriteQueue::writeUntilStopped(std::stop_token stop) {
  ::pthread_setname_np(::pthread_self(), threadName);
  std::unique_lock lock(lock_);
  while (true) {
    changed_.wait(lock, stop, [this] { return !blocks_.empty(); });
    if (blocks_.empty()) return;  // stopped with nothing left to write
    std::vector<std::int16_t> block = std::move(blocks_.front());
    blocks_.pop_front();
    writing_ = true;
    lock.unlock();
    const std::uint64_t frames = block.size() / file_->channels();
    Written written{frames, std::nullopt};
    writingSince_ = steadyNanoseconds();
    try {
      file_->write(block);
    } catch (const Error& error) {
      written.error = error.description();
      position_ -= frames;
      refused_ += frames;
    }
    writingSince_ = 0;
    waiting_ -= frames;
    if (report_) report_(written);
    lock.lock();
    writing_ = false;
    if (spare_.size() < spareBlocks) spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

void WavWriteQueue::drain() {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [this] { return blocks_.empty() && !writing_; });
}

void WavWriteQueue::close() {
  if (closed_) return;
  closed_ = true;
  // What was handed over is written first: the stop keeps everything the recording captured.
  drain();
  writer_.request_stop();
  writer_.join();
  file_->close();
}

}  // namespace murmelvane::platform
