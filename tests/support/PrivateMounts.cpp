// Bind mounts in a private mount namespace for a test's child half: a read-only folder, and a disk
// the child unmounts and mounts again.
#include "support/PrivateMounts.h"

#include <sys/mount.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace murmelvane::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* diskVariable = "MURMELVANE_TEST_VANISHING_DISK";
constexpr const char* mountPointVariable = "MURMELVANE_TEST_VANISHING_MOUNT_POINT";

// Runs `mount` (a shell command over "$1" and "$2") in a mount namespace of its own (unshare makes
// its mounts private), then this program's test `childTest` with `environment` added; nullopt when
// the namespace or its mount could not be had.
std::optional<platform::ProcessResult> runMounted(const std::string& mount, const fs::path& first,
                                                  const fs::path& second, const std::string& childTest,
                                                  const std::map<std::string, std::string>& environment,
                                                  std::chrono::seconds timeout) {
  platform::ProcessOptions child;
  child.executable = "unshare";
  child.arguments = {"--mount",
                     "--fork",
                     "sh",
                     "-c",
                     mount + " || exit 77; exec \"$3\" \"--gtest_filter=$4\"",
                     "sh",
                     first.string(),
                     second.string(),
                     fs::read_symlink("/proc/self/exe").string(),
                     childTest};
  if (!environment.empty()) {
    auto all = platform::Process::currentEnvironment();
    for (const auto& [name, value] : environment) all[name] = value;
    child.environment = std::move(all);
  }
  child.timeout = timeout;
  platform::ProcessResult ran;
  try {
    ran = platform::Process::run(child);
  } catch (const std::exception&) {
    return std::nullopt;  // no unshare here
  }
  if (ran.exitStatus == 77 || ran.standardError.find("unshare: ") != std::string::npos) return std::nullopt;
  return ran;
}

}  // namespace

std::optional<platform::ProcessResult> ReadOnlyFolder::runChild(const std::string& childTest,
                                                                const fs::path& folder,
                                                                std::chrono::seconds timeout) {
  return runMounted("mount --bind -o ro \"$1\" \"$2\"", folder, folder, childTest, {}, timeout);
}

std::optional<VanishingDisk::Folders> VanishingDisk::current() {
  const char* disk = std::getenv(diskVariable);
  const char* mountPoint = std::getenv(mountPointVariable);
  if (disk == nullptr || mountPoint == nullptr || *disk == '\0' || *mountPoint == '\0') return std::nullopt;
  return Folders{disk, mountPoint};
}

std::optional<platform::ProcessResult> VanishingDisk::runChild(const std::string& childTest,
                                                               const Folders& folders) {
  std::error_code error;
  fs::create_directories(folders.disk, error);
  fs::create_directories(folders.mountPoint, error);
  return runMounted(
      "mount --bind \"$1\" \"$2\"", folders.disk, folders.mountPoint, childTest,
      {{diskVariable, folders.disk.string()}, {mountPointVariable, folders.mountPoint.string()}},
      std::chrono::minutes(4));
}

bool VanishingDisk::detach(const Folders& folders) {
  return ::umount2(folders.mountPoint.c_str(), MNT_DETACH) == 0;
}

bool VanishingDisk::attach(const Folders& folders) {
  return ::mount(folders.disk.c_str(), folders.mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace murmelvane::testing
