// What is opened below a folder (inotify): each folder listed and each file read, for tests of what a
// piece of work reads. A stat or an existence check opens nothing and is not seen.
#pragma once

#include <filesystem>
#include <map>
#include <set>

namespace murmelvane::testing {

// The folders below the root (the root included) are watched from construction on; a folder made
// afterwards is not. Threading: one thread at a time.
class OpenedPaths {
 public:
  explicit OpenedPaths(const std::filesystem::path& root);
  ~OpenedPaths();
  OpenedPaths(const OpenedPaths&) = delete;
  OpenedPaths& operator=(const OpenedPaths&) = delete;

  // The paths opened since construction or the last call, relative to the root ("." for the root
  // itself). The system queues each opening as it happens, so what was opened before the call is in
  // it: no wait is needed.
  std::set<std::filesystem::path> take();

 private:
  std::filesystem::path root_;
  int descriptor_ = -1;
  std::map<int, std::filesystem::path> watched_;
};

}  // namespace murmelvane::testing
