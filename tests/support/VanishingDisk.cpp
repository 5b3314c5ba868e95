// A bind mount in a private mount namespace that a test's child unmounts and mounts again.
#include "support/VanishingDisk.h"

#include <sys/mount.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace murmelvane::testing {

namespace fs = std::filesystem;

namespace {
constexpr const char* diskVariable = "MURMELVANE_TEST_VANISHING_DISK";
constexpr const char* mountPointVariable = "MURMELVANE_TEST_VANISHING_MOUNT_POINT";
// Exit status of the child's shell when the namespace has no mount to give.
constexpr int noNamespace = 77;
}  // namespace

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
  platform::ProcessOptions options;
  options.executable = "unshare";
  // A mount namespace of its own (unshare makes its mounts private): the bind mount and its
  // unmounting are seen by the child alone.
  options.arguments = {"--mount",
                       "--fork",
                       "sh",
                       "-c",
                       "mount --bind \"$1\" \"$2\" || exit 77; exec \"$3\" \"--gtest_filter=$4\"",
                       "sh",
                       folders.disk.string(),
                       folders.mountPoint.string(),
                       fs::read_symlink("/proc/self/exe").string(),
                       childTest};
  auto environment = platform::Process::currentEnvironment();
  environment[diskVariable] = folders.disk.string();
  environment[mountPointVariable] = folders.mountPoint.string();
  options.environment = std::move(environment);
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  options.timeout = std::chrono::minutes(4);
  platform::ProcessResult result;
  try {
    result = platform::Process::run(options);
  } catch (const std::exception&) {
    return std::nullopt;  // no unshare here
  }
  if (result.exitStatus == noNamespace || result.standardOutput.find("unshare: ") != std::string::npos)
    return std::nullopt;
  return result;
}

bool VanishingDisk::detach(const Folders& folders) {
  return ::umount2(folders.mountPoint.c_str(), MNT_DETACH) == 0;
}

bool VanishingDisk::attach(const Folders& folders) {
  return ::mount(folders.disk.c_str(), folders.mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace murmelvane::testing
