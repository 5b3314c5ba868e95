// Small file-system steps shared by every writer of private files.
#include "platform/PrivateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace murmelvane::platform {
namespace fs = std::filesystem;

bool PrivateFiles::createDirectories(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  if (folder.empty()) return false;
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !createDirectories(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  return errno == EEXIST && fs::is_directory(folder, error);
}

bool PrivateFiles::writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace murmelvane::platform
