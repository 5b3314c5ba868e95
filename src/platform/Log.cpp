// Log lines to stderr and the application's log file, each written whole under one lock.
#include "platform/Log.h"

#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/Text.h"

namespace murmelvane::platform {

namespace {

struct LogState {
  std::mutex mutex;
  int fileDescriptor = -1;  // guarded by mutex
  std::atomic<bool> stderrEnabled{false};
  std::atomic<int> minimumLevel{static_cast<int>(Log::Level::info)};
};

LogState& state() {
  // Never destroyed: threads may still log while the process exits.
  static auto* shared = new LogState();
  return *shared;
}

std::string utcTimestamp() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(ms % 1000));
  return buffer;
}

}  // namespace

Log::Log(std::string category, std::string tag) : category_(std::move(category)), tag_(std::move(tag)) {}

const char* Log::levelName(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::warning:
      return "warning";
    case Level::error:
      return "error";
  }
  return "info";
}

void Log::write(Level level, std::string_view message) const {
  LogState& shared = state();
  if (static_cast<int>(level) < shared.minimumLevel.load()) return;
  try {
    std::string line;
    if (!tag_.empty()) line = "[" + tag_ + "] ";
    line += Text::sanitizeUtf8(message);
    line += '\n';

    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stderrEnabled.load()) PrivateFiles::writeAll(STDERR_FILENO, line);
    if (shared.fileDescriptor >= 0) {
      std::string fileLine = utcTimestamp() + " " + levelName(level) + " ";
      if (!category_.empty()) fileLine += category_ + " ";
      fileLine += line;
      PrivateFiles::writeAll(shared.fileDescriptor, fileLine);
    }
  } catch (...) {
    // Logging never fails its caller, not even when memory runs out.
  }
}

void Log::setLogFile(const std::filesystem::path& path) {
  int fd = -1;
  if (!path.empty()) {
    PrivateFiles::createDirectories(path.parent_path());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  LogState& shared = state();
  int old = -1;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    old = shared.fileDescriptor;
    shared.fileDescriptor = fd;
  }
  if (old >= 0) ::close(old);
}

void Log::setStderrEnabled(bool enabled) {
  state().stderrEnabled.store(enabled);
}

void Log::setMinimumLevel(Level level) {
  state().minimumLevel.store(static_cast<int>(level));
}

}  // namespace murmelvane::platform
