// The notice of a recording's stop that waits for its disk.
#include "platform/audio/StopWaitNotice.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>

namespace murmelvane::platform {

namespace {

std::string wholeSeconds(double seconds) {
  return std::to_string(static_cast<long long>(std::isfinite(seconds) && seconds > 0 ? seconds : 0));
}

}  // namespace

StopWaitNotice::StopWaitNotice(std::filesystem::path folder, std::function<void(const std::string&)> say,
                               std::chrono::milliseconds tellAfter)
    : folder_(std::move(folder)), say_(std::move(say)), tellAfter_(tellAfter) {
  ::sem_init(&armed_, 0, 0);
  watcher_ = std::thread([this] { watch(); });
}

StopWaitNotice::~StopWaitNotice() {
  done();
  watcher_.join();
  ::sem_destroy(&armed_);
}

void StopWaitNotice::arm() noexcept {
  if (armedOnce_.exchange(true)) return;
  ::sem_post(&armed_);
}

void StopWaitNotice::done() {
  {
    std::lock_guard lock(lock_);
    if (done_) return;
    done_ = true;
  }
  changed_.notify_all();
  // Wakes the watcher also when no stop was ever armed.
  if (!armedOnce_.exchange(true)) ::sem_post(&armed_);
}

void StopWaitNotice::watch() {
  ::pthread_setname_np(::pthread_self(), "stop-wait");
  while (::sem_wait(&armed_) != 0 && errno == EINTR) {
  }
  const auto armedAt = std::chrono::steady_clock::now();
  std::unique_lock lock(lock_);
  if (changed_.wait_for(lock, tellAfter_, [this] { return done_; })) return;
  lock.unlock();
  const auto since = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - armedAt).count();
  };
  if (say_) say_(waitingText(folder_, since()));
  lock.lock();
  changed_.wait(lock, [this] { return done_; });
  lock.unlock();
  if (say_) say_(answeredText(folder_, since()));
}

std::string StopWaitNotice::waitingText(const std::filesystem::path& folder, double seconds) {
  return "The recording's stop waits for its disk: " + folder.string() + " has not answered for " +
         wholeSeconds(seconds) +
         " s. The audio already written is kept; the stop ends once the disk answers.";
}

std::string StopWaitNotice::answeredText(const std::filesystem::path& folder, double seconds) {
  return "The disk of " + folder.string() + " answered; the recording's stop went on after " +
         wholeSeconds(seconds) + " s.";
}

}  // namespace murmelvane::platform
