// What is opened below a folder, from inotify's open events.
#include "support/OpenedPaths.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace murmelvane::testing {

namespace fs = std::filesystem;

OpenedPaths::OpenedPaths(const fs::path& root) : root_(root) {
  descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0) throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
  std::vector<fs::path> folders{root};
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink()) folders.push_back(entry.path());
  for (const auto& folder : folders) {
    const int watch = ::inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN | IN_ONLYDIR);
    if (watch < 0)
      throw std::runtime_error("inotify_add_watch " + folder.string() + ": " + std::strerror(errno));
    watched_[watch] = folder;
  }
}

OpenedPaths::~OpenedPaths() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::set<fs::path> OpenedPaths::take() {
  std::set<fs::path> opened;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const auto folder = watched_.find(event->wd);
      if (folder == watched_.end() || (event->mask & IN_OPEN) == 0) continue;
      // A watched folder opened is told on its own watch (no name) and on its parent's (by name).
      const fs::path path = event->len > 0 ? folder->second / event->name : folder->second;
      opened.insert(path.lexically_relative(root_));
    }
  }
  return opened;
}

}  // namespace murmelvane::testing
