// The lock of one session folder, shared by both programs: every read-modify-write of the
// session's metadata.json or tags.txt and every rename of its files or of the folder holds it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Error.h"
#include "platform/FileLock.h"

namespace murmelvane {

class SessionHold;

class SessionLockError : public Error {
 public:
  static constexpr const char* errorDomain = "SessionLock";
  enum Code {
    folderMissing = 1,  // no session folder at the path
    folderMoved = 2,    // the folder was renamed or moved while the lock was awaited
    lockFailed = 3,     // the lock file could not be opened or locked
    readOnly = 4,       // the folder is on a read-only file system (a read-only mount)
  };
  SessionLockError(Code code, std::string description, std::shared_ptr<const Error> underlying = nullptr);
  // folderMissing for `folder`: "The session folder … does not exist."
  static SessionLockError missingFolder(const std::filesystem::path& folder);
  // lockFailed for `folder`, saying why (a FIFO or link in the lock's place, say).
  static SessionLockError cannotLock(const std::filesystem::path& folder, const Error& failure);
};

// The lock file lies inside the session folder, so it moves with the folder: a rename of the
// folder (or of a folder above it) made under the lock keeps the lock held, and a writer that
// waited with the old path learns that its path is stale instead of writing beside the session.
// An advisory flock: each acquisition has its own open file description, so two threads of one
// process exclude each other as two processes do. Not re-entrant: code that holds it hands it on
// (the operations that take a held lock) rather than acquiring it again on the same thread.
class SessionLock {
 public:
  static constexpr std::string_view fileName = ".session.lock";

  // Blocks until the lock is held; never creates the folder. Throws SessionLockError:
  // folderMissing when the path names no folder, folderMoved when the folder was moved away while
  // this call waited (look the session up again), readOnly when its file system takes no writes
  // ("“10-00” is in a read-only folder, so nothing could be written to it (<path>)."), lockFailed for any
  // other failure.
  static SessionLock acquire(const std::filesystem::path& folder);

  // The session folder this lock covers; after moveFolder, the new path.
  const std::filesystem::path& folder() const { return folder_; }

  // Renames the session folder to `target` while the lock is held, never over anything that exists
  // there, and never while another program holds the session (SessionHold): `held` is the caller's
  // own hold of it, if it has one. Returns the error (std::errc::file_exists when the name is taken,
  // std::errc::device_or_resource_busy when another holds the session); on success the lock, and
  // `held`, cover the folder at its new path.
  std::error_code moveFolder(const std::filesystem::path& target, SessionHold* held = nullptr);

 private:
  SessionLock(platform::FileLock lock, std::filesystem::path folder)
      : lock_(std::move(lock)), folder_(std::move(folder)) {}

  platform::FileLock lock_;
  std::filesystem::path folder_;
};

}  // namespace murmelvane
