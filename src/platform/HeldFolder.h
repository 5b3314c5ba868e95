// A folder held open by the writer that made it (a recording's session folder): its files are
// written into this very folder through its descriptor, never through a path that may by now name
// another folder or none (a disk pulled or unmounted, its mount point empty on the system disk, where
// a write by path would make a second session folder).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace murmelvane::platform {

class HeldFolder {
 public:
  // Holds nothing.
  HeldFolder() = default;
  // Opens the folder that `folder` names now. Throws Error (its errno) when it cannot.
  explicit HeldFolder(const std::filesystem::path& folder);
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  bool isHeld() const { return fd_ >= 0; }
  // The path the folder was opened at.
  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return fd_; }

  // The path still names this folder (the same device and inode): false once the folder was moved
  // or removed, or its disk went away. Never throws.
  bool isStillAt() const;
  // Of a folder no longer at its path, whether it was moved or renamed (also into the Trash): it is
  // still there, on a mount its path's nearest folder is on too, rather than gone with its disk or
  // removed. Never throws.
  bool wasMoved() const;

  // Replaces the file `name` inside the folder atomically (a temporary sibling, fsync, rename, fsync
  // of the folder), as AtomicFile::write does. Throws AtomicFileError.
  void write(std::string_view name, std::string_view contents, unsigned mode = 0600) const;
  // A last write that must land (PrivateFiles::writeWithReserve), inside the folder: when the
  // volume refuses it, the reserve file `reserve` of the folder is given back and the write tried
  // once more. Throws the write's error when even that fails.
  void writeWithReserve(std::string_view name, std::string_view contents, std::string_view reserve) const;
  // Removes the regular file `name` of the folder (never a link's target); true when there was one.
  bool removeFile(std::string_view name) const;

  // "The folder “/media/usb/2026/12/14/10-00-00” is no longer available": the words both
  // programs give a folder that went away while they wrote into it.
  static std::string unavailableText(const std::filesystem::path& folder);
  // "The folder “…” was moved or renamed": the same of a folder moved or renamed meanwhile.
  static std::string movedText(const std::filesystem::path& folder);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace murmelvane::platform
