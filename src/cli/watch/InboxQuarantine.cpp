// Quarantine through descriptors of the inbox and its failed folder, so a link planted in either
// place cannot redirect a move, a removal or a write.
#include "cli/watch/InboxQuarantine.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/PrivateFiles.h"
#include "platform/TempDir.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* failedFolderName = "failed";

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

int renameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  return static_cast<int>(
      ::syscall(SYS_renameat2, fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE));
}

// Tries the file's own name, then numbered ones; never replaces what is there. The name it got, or
// nullopt when it did not move.
std::optional<std::string> moveIntoFailed(int inbox, int failed, const std::string& name) {
  constexpr int attempts = 1000;
  for (int number = 1; number <= attempts; ++number) {
    const std::string target = number == 1 ? name : InboxQuarantine::numberedName(name, number);
    if (renameNoReplace(inbox, name, failed, target) == 0) return target;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Writes the note under a fresh private name, then renames it over the old note: a link in the
// note's place is replaced, never written through.
void writeNote(int failed, const std::string& noteName, std::string_view text) {
  const std::string temporary = "." + noteName + "." + platform::TempDir::uuid() + ".tmp";
  const int fd =
      ::openat(failed, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = platform::PrivateFiles::writeAll(fd, text);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::renameat(failed, temporary.c_str(), failed, noteName.c_str()) != 0)
    ::unlinkat(failed, temporary.c_str(), 0);
}

}  // namespace

fs::path InboxQuarantine::notePath(const fs::path& quarantined) {
  return quarantined.parent_path() / (quarantined.filename().string() + ".error.txt");
}

std::string InboxQuarantine::numberedName(const std::string& name, int number) {
  // The extension stays last so the file still opens with its program; a leading dot is no
  // extension.
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, split) + " (" + std::to_string(number) + ")" + name.substr(split);
}

std::optional<fs::path> InboxQuarantine::quarantine(const fs::path& file, const fs::path& inbox,
                                                    std::string_view reason) {
  const std::string name = file.filename().string();
  const Descriptor inboxFolder(::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!inboxFolder.valid() || name.empty() || name == "." || name == "..") return std::nullopt;
  ::mkdirat(inboxFolder.get(), failedFolderName, 0700);
  const Descriptor failed(
      ::openat(inboxFolder.get(), failedFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!failed.valid()) return std::nullopt;

  struct stat status {};
  std::optional<std::string> movedAs;
  if (::fstatat(inboxFolder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    movedAs = name;
  } else {
    movedAs = moveIntoFailed(inboxFolder.get(), failed.get(), name);
  }
  writeNote(failed.get(), movedAs.value_or(name) + ".error.txt", std::string(reason) + "\n");
  if (!movedAs) return std::nullopt;
  return inbox / failedFolderName / *movedAs;
}

}  // namespace murmelvane::cli
