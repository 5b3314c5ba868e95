// The per-session lock file and renames of a locked session folder.
#include "core/session/SessionLock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <optional>

#include "core/session/SessionContinuation.h"
#include "core/session/SessionHold.h"
#include "platform/Clock.h"

namespace murmelvane {
namespace fs = std::filesystem;

SessionLockError::SessionLockError(Code code, std::string description,
                                   std::shared_ptr<const Error> underlying)
    : Error(errorDomain, code, std::move(description), std::move(underlying)) {}

namespace {

// The folder's file system takes no writes (root writes past mode bits, never past a read-only mount).
bool isReadOnly(const fs::path& folder, int code) {
  if (code == EROFS) return true;
  if (code != EACCES && code != EPERM) return false;
  struct statvfs info {};
  return ::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

SessionLockError SessionLockError::missingFolder(const fs::path& folder) {
  return SessionLockError(folderMissing, "The session folder " + folder.string() + " does not exist.");
}

SessionLockError SessionLockError::cannotLock(const fs::path& folder, const Error& failure) {
  return SessionLockError(
      lockFailed, "The session folder " + folder.string() + " could not be locked. " + failure.description(),
      std::make_shared<Error>(failure));
}

SessionLock SessionLock::acquire(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw SessionLockError::missingFolder(folder);
  const fs::path lockFile = folder / fileName;
  std::optional<platform::FileLock> lock;
  try {
    lock.emplace(platform::FileLock::inExistingFolder(lockFile));
  } catch (const Error& failure) {
    // The folder went away between the check and the open.
    if (failure.code() == ENOENT || failure.code() == ENOTDIR) throw SessionLockError::missingFolder(folder);
    // Named as the launch's alarm names it: the folder is read-only, not a lock that failed.
    if (isReadOnly(folder, failure.code())) {
      throw SessionLockError(SessionLockError::readOnly,
                             "\u201c" + folder.filename().string() +
                                 "\u201d is in a read-only folder, so nothing could be written to it (" +
                                 folder.string() + ").",
                             std::make_shared<Error>(failure));
    }
    throw SessionLockError::cannotLock(folder, failure);
  }
  // The holder this call waited for may have renamed the folder: the lock is then held on the
  // file at the folder's new place, and this path names nothing (or another session).
  if (!lock->isStillAt(lockFile)) {
    throw SessionLockError(SessionLockError::folderMoved,
                           "The session folder " + folder.string() +
                               " was renamed or moved while waiting for it; look the session up again.");
  }
  return SessionLock(std::move(*lock), folder);
}

std::error_code SessionLock::moveFolder(const fs::path& target, SessionHold* held) {
  // Another's hold, tested under this lock and kept through the move: nobody takes it meanwhile.
  SessionHold::Attempt probe;
  if (!held || !held->holds(folder_)) {
    try {
      probe = SessionHold::attemptBriefly(folder_);
    } catch (const SessionLockError&) {
      return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (probe.busy) return std::make_error_code(std::errc::device_or_resource_busy);
  }
  if (::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    const int code = errno;
    if (code != EINVAL && code != ENOSYS) return {code, std::generic_category()};
    // A file system without the no-replace flag: the best that remains is a check before the move.
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) return std::make_error_code(std::errc::file_exists);
    fs::rename(folder_, target, error);
    if (error) return error;
  }
  folder_ = target;
  if (held) held->folderMoved(target);
  if (probe.hold) probe.hold->folderMoved(target);
  // A recording resumed after a crash and the cut one name each other's folder.
  SessionContinuation::folderMoved(folder_, platform::Clock::system().now());
  return {};
}

}  // namespace murmelvane
