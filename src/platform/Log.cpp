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
#include <vector>

#include "platform/Text.h"

namespace murmelvane::platform {

namespace {

struct LogState {
  std::mutex mutex;
  int fileDescriptor = -1;  // guarded by mutex
  std::atomic<bool> stderrEnabled{false};
  std::atomic<int> minimumLevel{static_cast<int>(Log::Level::info)};
};

LogState& logState() {
  // Never destroyed: threads may still log while the process exits.
  static auto* shared = new LogState();
  return *shared;
}

struct SecretState {
  std::mutex mutex;
  std::vector<std::string> secrets;  // longest first, no duplicates; guarded by mutex
  bool environmentRead = false;      // guarded by mutex
};

SecretState& secretState() {
  static auto* shared = new SecretState();
  return *shared;
}

bool namesSecret(std::string_view name) {
  for (std::string_view suffix : {"_API_KEY", "_TOKEN", "_SECRET", "_PASSWORD"}) {
    if (Text::endsWith(name, suffix)) return true;
  }
  return false;
}

// Caller holds the mutex.
void insertSecret(SecretState& shared, std::string_view secret) {
  if (secret.size() < Log::minimumSecretLength) return;
  auto& list = shared.secrets;
  for (const std::string& known : list) {
    if (known == secret) return;
  }
  auto place = list.begin();
  while (place != list.end() && place->size() >= secret.size()) ++place;
  list.emplace(place, secret);
}

// Caller holds the mutex.
void readEnvironmentOnce(SecretState& shared) {
  if (shared.environmentRead) return;
  shared.environmentRead = true;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (namesSecret(text.substr(0, equals))) insertSecret(shared, text.substr(equals + 1));
  }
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
  LogState& shared = logState();
  if (static_cast<int>(level) < shared.minimumLevel.load()) return;
  try {
    std::string line;
    if (!tag_.empty()) line = "[" + tag_ + "] ";
    line += Text::sanitizeUtf8(redact(message));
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
  LogState& shared = logState();
  int old = -1;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    old = shared.fileDescriptor;
    shared.fileDescriptor = fd;
  }
  if (old >= 0) ::close(old);
}

void Log::registerSecret(std::string_view secret) {
  try {
    SecretState& shared = secretState();
    std::lock_guard<std::mutex> lock(shared.mutex);
    readEnvironmentOnce(shared);
    insertSecret(shared, secret);
  } catch (...) {
    // Out of memory: the secret stays unknown rather than failing the read that found it.
  }
}

std::string Log::redact(std::string_view text) {
  std::string result(text);
  SecretState& shared = secretState();
  std::lock_guard<std::mutex> lock(shared.mutex);
  readEnvironmentOnce(shared);
  for (const std::string& secret : shared.secrets) {
    if (result.find(secret) != std::string::npos) result = Text::replaceAll(result, secret, redactedMarker);
  }
  return result;
}

void Log::forgetSecretsForTesting() {
  SecretState& shared = secretState();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.secrets.clear();
  shared.environmentRead = false;
}

void Log::setStderrEnabled(bool enabled) {
  logState().stderrEnabled.store(enabled);
}

void Log::setMinimumLevel(Level level) {
  logState().minimumLevel.store(static_cast<int>(level));
}

}  // namespace murmelvane::platform
