// The file systems mounted now (/proc/self/mountinfo) and the mount points the system's table lists
// (/etc/fstab), for telling a folder on its own disk from the empty mount point that disk leaves behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane::platform {

struct Mounts {
  struct Mount {
    std::filesystem::path mountPoint;
    std::string source;  // "/dev/sdb1", "tmpfs"
    std::string type;    // "ext4"
  };
  // Where the two tables are read from: the system's own, or a test's.
  struct Files {
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
    std::filesystem::path table = "/etc/fstab";
  };

  // In the order they were mounted: a later mount at a mount point covers the earlier ones.
  std::vector<Mount> mounted;
  // The table's mount points (swap and "none" left out), as written there.
  std::vector<std::filesystem::path> listed;

  // A table that cannot be read counts as empty (a container has no fstab). Blocks on the disk.
  static Mounts read(const Files& files);
  static Mounts read() { return read(Files{}); }
  static Mounts parse(std::string_view mountInfo, std::string_view table);

  // The mount that holds `path` (absolute, its links resolved): the last of those with the deepest
  // mount point at or above it; nullptr when none is known.
  const Mount* holding(const std::filesystem::path& path) const;
  // The deepest mount point of the table at or above `path` other than "/"; nullopt when none is.
  std::optional<std::filesystem::path> listedAbove(const std::filesystem::path& path) const;

  // Whether `path` is `ancestor` or lies below it, compared part by part.
  static bool isAtOrUnder(const std::filesystem::path& path, const std::filesystem::path& ancestor);
  // The id the file system that holds `path` gives itself (statfs's f_fsid: ext4 and btrfs derive it
  // from the file system's UUID, so it outlives re-mounts and reboots); nullopt when it gives none.
  static std::optional<std::uint64_t> filesystemId(const std::filesystem::path& path);
};

}  // namespace murmelvane::platform
