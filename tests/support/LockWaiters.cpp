// Watching /proc/locks for a queued flock.
#include "support/LockWaiters.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace murmelvane::testing {

void waitForLockWaiter(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    throw std::runtime_error("cannot watch the lock of " + file.string() + ": " + std::strerror(errno));
  }
  // A waiter's line reads "N: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  for (;;) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return;
    }
    std::this_thread::yield();
  }
}

}  // namespace murmelvane::testing
