// Quarantine through descriptors of the inbox and its failed folder, so a link planted in either
// place cannot redirect a move, a removal or a write.
#include "cli/watch/InboxQuarantine.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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

// Removes a plain file or link (the link itself) named `name` in the folder; anything else stays.
bool removePlainEntry(int folder, const std::string& name) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return false;
  return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool moveIntoFailed(int inbox, int failed, const std::string& name) {
  if (renameNoReplace(inbox, name, failed, name) == 0) return true;
  if (errno != EEXIST) return false;
  if (!removePlainEntry(failed, name)) return false;
  return renameNoReplace(inbox, name, failed, name) == 0;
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

fs::path InboxQuarantine::destination(const fs::path& file, const fs::path& inbox) {
  return inbox / failedFolderName / file.filename();
}

fs::path InboxQuarantine::notePath(const fs::path& file, const fs::path& inbox) {
  return inbox / failedFolderName / (file.filename().string() + ".error.txt");
}

bool InboxQuarantine::quarantine(const fs::path& file, const fs::path& inbox, std::string_view reason) {
  const std::string name = file.filename().string();
  const Descriptor inboxFolder(::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!inboxFolder.valid() || name.empty() || name == "." || name == "..") return false;
  ::mkdirat(inboxFolder.get(), failedFolderName, 0700);
  const Descriptor failed(
      ::openat(inboxFolder.get(), failedFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!failed.valid()) return false;

  struct stat status {};
  bool out = ::fstatat(inboxFolder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  if (!out) out = moveIntoFailed(inboxFolder.get(), failed.get(), name);
  writeNote(failed.get(), name + ".error.txt", std::string(reason) + "\n");
  return out;
}

}  // namespace murmelvane::cli
