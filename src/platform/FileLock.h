// Advisory flock-based locks. Read-modify-write of a shared file (metadata.json, settings.json)
// holds an exclusive lock on its sibling lock file ".<name>.lock", shared by both programs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Error.h"

namespace murmelvane::platform {

// Codes are errno values.
class FileLockError : public Error {
 public:
  static constexpr const char* domainName = "FileLock";
  FileLockError(int code, std::string description) : Error(domainName, code, std::move(description)) {}
};

class FileLock {
 public:
  enum class Mode { shared, exclusive };

  // The waits below refuse the main thread of a program with an event loop (ThreadChecks).
  // Blocks until the lock on the sibling lock file of `target` is held. Creates the lock file
  // (mode 0600) and its folder when missing. Throws FileLockError when it cannot.
  static FileLock forFile(const std::filesystem::path& target, Mode mode = Mode::exclusive);
  // Locks `lockFile` itself (created 0600 with its folders when missing); without a timeout blocks
  // like forFile; with one, polls every 20 ms and returns nullopt when still held at the end;
  // a zero timeout tries once without blocking. Each lock has its own open file description, so
  // two locks exclude each other between threads of one process as between processes.
  static std::optional<FileLock> onFile(const std::filesystem::path& lockFile, Mode mode,
                                        std::optional<std::chrono::milliseconds> timeout);
  // Blocks like forFile, for a lock that every holder keeps only for one small read or write of its
  // file (the preferences): the wait is that short, so the main thread may take it. A wait past
  // `briefWait` is logged with the holder, and once more when it ends.
  static FileLock briefly(const std::filesystem::path& target, Mode mode = Mode::exclusive);
  static constexpr std::chrono::milliseconds briefWait{2000};
  // Where such a wait is said besides the log, once its first two seconds are over: the tool installs
  // its "Warning: " line on standard error, as a person at a terminal reads no log. Empty restores
  // the log alone. The notice is called on the waiting thread and must not take a brief lock itself.
  using WaitNotice = std::function<void(std::string_view message)>;
  static void setWaitNotice(WaitNotice notice);
  // Blocks like forFile on `lockFile` itself, but never creates its folder: a lock in a folder
  // that is gone would bring the folder back empty. Throws FileLockError (code ENOENT when the
  // folder is missing).
  static FileLock inExistingFolder(const std::filesystem::path& lockFile, Mode mode = Mode::exclusive);
  // One try like inExistingFolder that never waits: nullopt while another holds the lock. Throws
  // FileLockError as inExistingFolder does.
  static std::optional<FileLock> tryInExistingFolder(const std::filesystem::path& lockFile,
                                                     Mode mode = Mode::exclusive);
  // The open lock file itself, for what its holder writes into it.
  int descriptor() const { return fd_; }
  // The sibling lock file used by forFile.
  static std::filesystem::path lockPathFor(const std::filesystem::path& target);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  void unlock();
  bool isHeld() const { return fd_ >= 0; }
  // Whether `lockFile` still names the file this lock holds. A holder of the lock may have moved
  // the file's folder while another waited for it; the waiter's path is stale then.
  bool isStillAt(const std::filesystem::path& lockFile) const;
  // Where the held lock file is now, wherever its folder was moved (the kernel's name of the open
  // file); nullopt when nothing is held or the file was removed. Never throws.
  std::optional<std::filesystem::path> placeNow() const;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  static std::optional<FileLock> acquire(const std::filesystem::path& lockFile, Mode mode,
                                         std::optional<std::chrono::milliseconds> timeout);
  int fd_ = -1;
};

}  // namespace murmelvane::platform
