// A watch over a set of folders (inotify): tells which entries of a watched folder were created,
// removed, renamed or written and closed, from a thread of its own, so that no caller ever waits on
// the file system to learn that something changed. It watches each folder alone, not the folders
// below it: the caller hands it the folders that matter, and hands a new set whenever that changes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murmelvane::platform {

// Threading: every member may be called from any thread; `changed` runs on the watch's thread, with
// no lock held, one call per batch of events read together.
class DirectoryWatch {
 public:
  struct Change {
    std::filesystem::path folder;  // the watched folder
    std::string name;              // the entry in it; empty when the folder itself went or moved
    bool isFolder = false;         // the entry is a folder
    bool operator==(const Change&) const = default;
  };
  using Changed = std::function<void(const std::vector<Change>& changes)>;

  explicit DirectoryWatch(Changed changed);
  // Stops the thread and waits for it (and for a `changed` call under way).
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Watches exactly these folders from now on; a folder that does not exist (yet) is left out and
  // never reported. Cheap to call with the same set again, which also watches again a folder of
  // the set that went and came back. Returns once the watches are in place (the system calls that
  // set them touch the folders: call it from a worker, not from the GUI thread).
  void watch(std::vector<std::filesystem::path> folders);
  // The folders watched now (after the last call to watch() was applied), for tests.
  std::vector<std::filesystem::path> watched() const;
  // Whether the system's watch could be set up at all (false: nothing is ever reported).
  bool isAvailable() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
