// The word that a recording's stop waits for its disk. A write blocked inside the kernel on a disk
// that stopped answering cannot be cut short, so the stop may have to wait for the disk; once armed,
// the notice says so after a few seconds, naming the folder, and says again when the stop went on.
// Both programs arm one when a stop is asked for (the tool from its signal handler too).
//
// Threading: arm() from any thread or a signal handler (it only posts a semaphore); done() and the
// end from the owner. `say` runs on the notice's own thread.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace murmelvane::platform {

class StopWaitNotice {
 public:
  static constexpr std::chrono::milliseconds defaultTellAfter{3000};

  StopWaitNotice(std::filesystem::path folder, std::function<void(const std::string&)> say,
                 std::chrono::milliseconds tellAfter = defaultTellAfter);
  // done(), and the thread joined.
  ~StopWaitNotice();
  StopWaitNotice(const StopWaitNotice&) = delete;
  StopWaitNotice& operator=(const StopWaitNotice&) = delete;

  // The stop begins; async-signal-safe, and only the first call counts.
  void arm() noexcept;
  // The stop is over.
  void done();

  // What is said after `seconds` of waiting, and once the stop went on after `seconds`.
  static std::string waitingText(const std::filesystem::path& folder, double seconds);
  static std::string answeredText(const std::filesystem::path& folder, double seconds);

 private:
  void watch();

  const std::filesystem::path folder_;
  const std::function<void(const std::string&)> say_;
  const std::chrono::milliseconds tellAfter_;
  sem_t armed_;
  std::atomic<bool> armedOnce_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;  // lock_
  std::thread watcher_;
};

}  // namespace murmelvane::platform
