// A program run in the background for a test (the application, mostly): its standard error kept
// as it comes, waits for a text in it, its process id, and a stop that sends SIGTERM.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "platform/Process.h"

namespace murmelvane::testing {

// The process id of a child of this process whose command name is `name` (at most its first 15
// characters, as the kernel keeps it); -1 while none runs.
pid_t childProcessNamed(const std::string& name);

class BackgroundApp {
 public:
  // Starts `executable` (the application when empty) with this process's environment.
  explicit BackgroundApp(std::vector<std::string> arguments = {}, std::string executable = {});
  // Stops it (SIGTERM, then SIGKILL after 30 s) when it still runs.
  ~BackgroundApp();
  BackgroundApp(const BackgroundApp&) = delete;
  BackgroundApp& operator=(const BackgroundApp&) = delete;

  std::string standardError() const;
  // Whether `text` shows up in its standard error within `limit` (false at once once it ended
  // without it).
  bool waitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) const;
  // Whether it ends by itself within `limit`.
  bool waitForExit(std::chrono::seconds limit) const;
  bool isRunning() const { return !done_; }
  // Its process id, once it runs (a child of this process with the executable's name).
  pid_t pid() const;
  void stop();
  // After it ended.
  const platform::ProcessResult& result() const { return result_; }

 private:
  std::string executable_;
  std::thread thread_;
  std::stop_source stop_;
  mutable std::mutex mutex_;
  std::string stderr_;
  std::atomic<bool> done_ = false;
  platform::ProcessResult result_;
};

}  // namespace murmelvane::testing
