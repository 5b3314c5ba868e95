// Moving files and folders to the freedesktop Trash.
//
// Where an item goes:
//  1. An item on the file system of the home trash ($XDG_DATA_HOME/Trash) is renamed into it.
//  2. An item on another file system goes to the trash at the top of that file system:
//     $topdir/.Trash/$uid when $topdir/.Trash is a real sticky folder, else $topdir/.Trash-$uid.
//  3. Only when neither works (no trash can be made there, or rename still crosses devices) is the
//     item copied into the home trash and then removed: that keeps "move to Trash" working on
//     read-only-at-the-top or foreign-owned volumes, at the price of a copy.
// Every move first creates info/<name>.trashinfo exclusively, which reserves <name>, then renames
// without replacing anything; a failure removes the record again and leaves the item in place.
#include "platform/Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Paths.h"

namespace murmelvane::platform {

TrashError::TrashError(int code, std::string description) : Error("Trash", code, std::move(description)) {}
namespace fs = std::filesystem;

namespace {

constexpr size_t maxNameLength = 255;  // NAME_MAX on the usual file systems
const std::string infoSuffix = ".trashinfo";

TrashError trashError(int code, const fs::path& item, const std::string& reason) {
  return TrashError(code, "Could not move " + item.string() + " to the Trash: " + reason);
}

std::string percentEncoded(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 0xF];
    }
  }
  return encoded;
}

std::string deletionDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Shortens UTF-8 text to at most `limit` bytes without cutting a character in half.
std::string truncatedUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// "report.txt", then "report.2.txt", "report.3.txt", ...; kept short enough for "<name>.trashinfo".
std::string candidateName(const std::string& original, int number) {
  const fs::path path(original);
  std::string stem = path.stem().string();
  std::string extension = path.extension().string();
  std::string counter = number > 1 ? "." + std::to_string(number) : "";
  const size_t budget = maxNameLength - infoSuffix.size();
  if (extension.size() + counter.size() >= budget) extension.clear();
  return truncatedUtf8(stem, budget - extension.size() - counter.size()) + counter + extension;
}

bool isOwnRealFolder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// mkdir -p with mode 0700 for every folder it makes. Returns 0 or an errno value.
int makeFolders(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (int error = makeFolders(folder.parent_path())) return error;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

// Makes files/ and info/ in a trash folder that exists and is ours. Returns 0 or an errno value.
int prepareTrashFolder(const fs::path& trash) {
  for (const char* sub : {"files", "info"}) {
    const fs::path folder = trash / sub;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (!isOwnRealFolder(folder)) return ENOTDIR;
  }
  return 0;
}

dev_t deviceOf(const fs::path& path) {
  // The nearest folder that exists tells the device a trash there would be on.
  fs::path current = path;
  struct stat info {};
  while (::stat(current.c_str(), &info) != 0) {
    if (!current.has_parent_path() || current.parent_path() == current) return 0;
    current = current.parent_path();
  }
  return info.st_dev;
}

// The top folder of the file system holding `folder`.
fs::path mountTop(const fs::path& folder, dev_t device) {
  fs::path top = folder;
  while (top.has_parent_path() && top.parent_path() != top) {
    struct stat info {};
    if (::stat(top.parent_path().c_str(), &info) != 0 || info.st_dev != device) break;
    top = top.parent_path();
  }
  return top;
}

// The trash for a file system other than the home one, made when missing; nullopt when none is usable.
std::optional<fs::path> topTrash(const fs::path& top) {
  const std::string uid = std::to_string(::geteuid());
  // $topdir/.Trash is shared by all users: only a real folder with the sticky bit can be trusted.
  const fs::path shared = top / ".Trash";
  struct stat info {};
  if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) {
    const fs::path own = shared / uid;
    if (::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) {
      if (isOwnRealFolder(own) && prepareTrashFolder(own) == 0) return own;
    }
  }
  const fs::path single = top / (".Trash-" + uid);
  if (::mkdir(single.c_str(), 0700) == 0 || errno == EEXIST) {
    if (isOwnRealFolder(single) && prepareTrashFolder(single) == 0) return single;
  }
  return std::nullopt;
}

struct Placement {
  std::optional<fs::path> destination;
  int error = 0;
};

// Reserves a free name in `trash` with its .trashinfo record and calls `move` to bring the item to
// files/<name>. `move` returns 0 or an errno value; EEXIST makes it try the next name.
Placement placeInto(const fs::path& trash, const std::string& name, const std::string& recordedPath,
                    const std::function<int(const fs::path&)>& move) {
  const std::string record =
      "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
  for (int number = 1; number < 100000; ++number) {
    const std::string candidate = candidateName(name, number);
    const fs::path info = trash / "info" / (candidate + infoSuffix);
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {std::nullopt, errno};
    }
    std::string_view rest = record;
    int writeError = 0;
    while (!rest.empty()) {
      ssize_t count = ::write(fd, rest.data(), rest.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        writeError = errno;
        break;
      }
      rest.remove_prefix(static_cast<size_t>(count));
    }
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
      ::unlink(info.c_str());
      return {std::nullopt, writeError};
    }
    const fs::path destination = trash / "files" / candidate;
    int error = move(destination);
    if (error == 0) return {destination, 0};
    ::unlink(info.c_str());
    if (error != EEXIST) return {std::nullopt, error};
  }
  return {std::nullopt, EEXIST};
}

// rename(2) that never replaces an existing entry.
int renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: check first (the name is reserved by its record).
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int copyInto(const fs::path& from, const fs::path& to) {
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  std::error_code error;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) {
    std::error_code ignored;
    fs::remove_all(to, ignored);
    return error.value() != 0 ? error.value() : EIO;
  }
  return 0;
}

}  // namespace

fs::path Trash::moveToTrash(const fs::path& item) {
  if (item.empty()) throw trashError(EINVAL, item, "no item was given.");
  std::error_code pathError;
  fs::path absolute = fs::absolute(item, pathError).lexically_normal();
  if (pathError) throw trashError(pathError.value(), item, pathError.message() + ".");
  if (!absolute.has_filename() && absolute.has_parent_path()) absolute = absolute.parent_path();
  const std::string name = absolute.filename().string();
  if (name.empty() || name == "." || name == ".." || absolute == absolute.root_path()) {
    throw trashError(EINVAL, item, "it is not a file or folder that can be moved.");
  }

  struct stat itemInfo {};
  if (::lstat(absolute.c_str(), &itemInfo) != 0) {
    int error = errno;
    throw trashError(error, item, std::string(std::strerror(error)) + ".");
  }
  // The record names the real location: the folder resolved, the item itself as it is (a link stays a link).
  const fs::path folder = fs::canonical(absolute.parent_path(), pathError);
  if (pathError) throw trashError(pathError.value(), item, pathError.message() + ".");
  const fs::path original = folder / name;

  const fs::path homeTrash = Paths::dataHome() / "Trash";
  auto intoHomeTrash = [&](const std::function<int(const fs::path&)>& move) -> Placement {
    if (int error = makeFolders(homeTrash)) return {std::nullopt, error};
    if (int error = prepareTrashFolder(homeTrash)) return {std::nullopt, error};
    return placeInto(homeTrash, name, original.string(), move);
  };
  auto failed = [&](int error) { return trashError(error, item, std::string(std::strerror(error)) + "."); };
  auto rename = [&](const fs::path& destination) { return renameWithoutReplacing(original, destination); };

  if (itemInfo.st_dev == deviceOf(homeTrash)) {
    Placement placed = intoHomeTrash(rename);
    if (placed.destination) return *placed.destination;
    if (placed.error != EXDEV) throw failed(placed.error);
  }

  const fs::path top = mountTop(folder, itemInfo.st_dev);
  if (auto trash = topTrash(top)) {
    // Paths in a trash at the top of a volume are relative to that top, so they survive remounting.
    Placement placed = placeInto(*trash, name, original.lexically_relative(top).string(), rename);
    if (placed.destination) return *placed.destination;
    if (placed.error != EXDEV) throw failed(placed.error);
  }

  // Last resort: copy into the home trash. Without the right to remove the original, copying would
  // only leave a duplicate behind, so that is checked first.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw failed(errno);
  Placement placed =
      intoHomeTrash([&](const fs::path& destination) { return copyInto(original, destination); });
  if (!placed.destination) throw failed(placed.error);
  std::error_code removal;
  fs::remove_all(original, removal);
  if (removal) {
    // A partly removed original cannot be put back: the complete copy stays in the Trash with its
    // record, so nothing is lost, and the caller hears what remains.
    throw TrashError(removal.value(), "Copied " + item.string() + " to the Trash at " +
                                          placed.destination->string() +
                                          ", but could not remove the original: " + removal.message() + ".");
  }
  return *placed.destination;
}

}  // namespace murmelvane::platform
