// Atomic file replacement through a temporary sibling, and whole-file reads.
#include "platform/AtomicFile.h"

#include "platform/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/Crypto.h"
#include "platform/Error.h"

namespace murmelvane::platform {
namespace fs = std::filesystem;

namespace {

AtomicFileError atomicError(int code, const std::string& description) {
  return AtomicFileError(code, description);
}

constexpr std::string_view temporaryMarker = ".tmp-";
constexpr std::size_t suffixLength = 12;  // randomSuffix(): six bytes in lower-case hex

bool isTemporaryName(std::string_view name) {
  // "." + at least one character of the target's name + ".tmp-" + the suffix.
  if (name.size() < 2 + temporaryMarker.size() + suffixLength || name.front() != '.') return false;
  const std::string_view suffix = name.substr(name.size() - suffixLength);
  if (name.substr(name.size() - suffixLength - temporaryMarker.size(), temporaryMarker.size()) !=
      temporaryMarker)
    return false;
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string randomSuffix() {
  std::array<std::uint8_t, 6> bytes{};
  randomBytes(bytes);
  return lowerHex(bytes);
}

// The file a chain of links at `path` leads to; `path` itself when it is no link. Throws when the
// chain leads nowhere or loops.
fs::path linkedFile(const fs::path& path) {
  fs::path target = path;
  for (int hop = 0;; ++hop) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (hop >= 40) throw atomicError(ELOOP, "Could not write " + path.string() + ": its links lead round in a loop.");
    std::error_code error;
    const fs::path next = fs::read_symlink(target, error);
    if (error) throw atomicError(error.value(), "Could not write " + path.string() + ": " + error.message());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  if (target != path) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
      throw atomicError(ENOENT, "Could not write " + path.string() + ": it is a link to " + target.string() +
                                    ", which does not exist. The link was left as it is.");
    }
  }
  return target;
}

}  // namespace

namespace {

// Writes `contents` to a new temporary sibling (`temporaryPrefix` and a random suffix), makes it
// durable and renames it over `target`; both names are relative to `folder` (a folder's descriptor,
// or AT_FDCWD for paths). A link at the target is replaced, never followed. Every error starts with
// `failure`; the target is then untouched and the temporary gone.
void replace(int folder, const std::string& target, const std::string& temporaryPrefix,
             std::string_view contents, unsigned mode, const std::string& failure) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 20; ++attempt) {
    temporary = temporaryPrefix + randomSuffix();
    fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) {
    int error = errno;
    throw atomicError(error, failure + std::strerror(error));
  }
  auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(folder, temporary.c_str(), 0);
    return atomicError(error, failure + std::strerror(error));
  };
  if (!PrivateFiles::writeAll(fd, contents)) throw fail(errno);
  if (::fsync(fd) != 0) throw fail(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) throw fail(errno);
  if (::renameat(folder, temporary.c_str(), folder, target.c_str()) != 0) throw fail(errno);
}

}  // namespace

void AtomicFile::write(const fs::path& given, std::string_view contents, unsigned mode,
                       RegularFile::Links links) {
  if (given.filename().empty())
    throw atomicError(EINVAL, "Could not write " + given.string() + ": not a file name.");
  const fs::path path = links == RegularFile::Links::follow ? linkedFile(given) : given;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A hidden sibling on the same file system, so that rename() replaces the target in one step.
  replace(AT_FDCWD, path.string(), (folder / ("." + path.filename().string() + ".tmp-")).string(), contents,
          mode, "Could not write " + given.string() + ": ");

  // Makes the rename itself durable. The new content is already in place, so a failure here
  // (some file systems refuse fsync on folders) is not reported as a failed write.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  removeStaleTemporaries(folder);
}

void AtomicFile::writeIn(int folder, const fs::path& shown, std::string_view name, std::string_view contents,
                         unsigned mode) {
  const std::string file(name);
  const std::string failure = "Could not write " + (shown / file).string() + ": ";
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
    throw atomicError(EINVAL, failure + "not a file name.");
  replace(folder, file, "." + file + ".tmp-", contents, mode, failure);
  ::fsync(folder);
}

std::string AtomicFile::read(const fs::path& path, RegularFile::Links links, std::uint64_t limit) {
  return RegularFile::read(path, links, limit);
}

std::size_t AtomicFile::removeStaleTemporaries(const fs::path& folder) {
  // Names are looked at and removed relative to one open folder, so a folder swapped for a link
  // meanwhile cannot redirect the removal.
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return 0;
  const int folderFd = ::dirfd(listing);
  // Whole seconds: a time stamp far in the future or past must not overflow a finer clock.
  const time_t cutoff =
      ::time(nullptr) - static_cast<time_t>(std::chrono::seconds(staleTemporaryAge).count());
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      continue;
    if (info.st_mtim.tv_sec > cutoff) continue;
    if (::unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace murmelvane::platform
