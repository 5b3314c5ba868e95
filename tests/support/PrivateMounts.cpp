// Mounts in a private mount namespace for a test's child half: a read-only folder, a disk the child
// unmounts and mounts again, and a disk the child makes fail.
#include "support/PrivateMounts.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "platform/OwnerLock.h"
#include "platform/audio/WavFile.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* diskVariable = "MURMELVANE_TEST_VANISHING_DISK";
constexpr const char* mountPointVariable = "MURMELVANE_TEST_VANISHING_MOUNT_POINT";
constexpr const char* imageVariable = "MURMELVANE_TEST_FAILING_DISK_IMAGE";
constexpr const char* failingMountVariable = "MURMELVANE_TEST_FAILING_DISK_MOUNT_POINT";
// Where a root shell finds the file-system tools, whatever PATH the test runs with.
constexpr const char* toolPath = "PATH=\"$PATH:/usr/sbin:/sbin\"; ";
// The options a failing disk is mounted with, again after it is mended.
constexpr const char* failingMount = "mount -o loop,errors=remount-ro \"$1\" \"$2\"";

platform::ProcessResult shell(const std::string& script, const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.executable = "sh";
  options.arguments = {"-c", std::string(toolPath) + script, "sh"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  options.timeout = std::chrono::minutes(1);
  return platform::Process::run(options);
}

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

void expectChildPassed(const platform::ProcessResult& ran) {
  EXPECT_TRUE(ran.succeeded()) << ran.standardOutput;
  EXPECT_NE(ran.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << ran.standardOutput;
}

std::optional<FailingDisk::Folders> FailingDisk::current() {
  const char* image = std::getenv(imageVariable);
  const char* mountPoint = std::getenv(failingMountVariable);
  if (image == nullptr || mountPoint == nullptr || *image == '\0' || *mountPoint == '\0') return std::nullopt;
  return Folders{image, mountPoint};
}

std::optional<platform::ProcessResult> FailingDisk::runChild(const std::string& childTest,
                                                             const fs::path& base, int megabytes) {
  const Folders folders{base / "disk.img", base / "media"};
  std::error_code error;
  fs::create_directories(folders.mountPoint, error);
  try {
    if (!shell("truncate -s \"$2\"M \"$1\" && mkfs.ext4 -q -F \"$1\"",
               {folders.image.string(), std::to_string(megabytes)})
             .succeeded())
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return runMounted(
      std::string(toolPath) + failingMount, folders.image, folders.mountPoint, childTest,
      {{imageVariable, folders.image.string()}, {failingMountVariable, folders.mountPoint.string()}},
      std::chrono::minutes(4));
}

bool FailingDisk::detach(const Folders& folders) {
  return ::umount2(folders.mountPoint.c_str(), MNT_DETACH) == 0;
}

std::string FailingDisk::attach(const Folders& folders) {
  const auto mounted = shell(failingMount, {folders.image.string(), folders.mountPoint.string()});
  return mounted.succeeded() ? "" : "could not mount the disk again: " + mounted.standardOutput;
}

bool FailingDisk::listInSystemTable(const Folders& folders) {
  const fs::path table = folders.image.parent_path() / "fstab";
  std::ofstream(table) << "# the test's own disk\nUUID=0c6e1f3a-disk " << folders.mountPoint.string()
                       << " ext4 defaults,nofail 0 2\n";
  return ::mount(table.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr) == 0;
}

bool FailingDisk::fail(const Folders& folders) {
  // The disk's name under /sys/fs/ext4 is its loop device's.
  const auto source = shell("findmnt -n -o SOURCE --target \"$1\"", {folders.mountPoint.string()});
  std::string device = source.standardOutput;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  if (!source.succeeded() || device.empty()) return false;
  std::ofstream trigger("/sys/fs/ext4/" + fs::path(device).filename().string() + "/trigger_fs_error");
  trigger << "1\n";
  trigger.close();
  return static_cast<bool>(trigger);
}

FailingDisk::Frozen::Frozen(const Folders& folders, std::chrono::seconds longest)
    : mountPoint_(folders.mountPoint) {
  held_ = shell("fsfreeze -f \"$1\"", {mountPoint_.string()}).succeeded();
  if (!held_) return;
  guard_ = std::thread([this, longest] {
    std::unique_lock lock(lock_);
    ended_.wait_for(lock, longest, [this] { return over_; });
    lock.unlock();
    thaw();
  });
}

FailingDisk::Frozen::~Frozen() {
  if (!held_) return;
  {
    std::lock_guard lock(lock_);
    over_ = true;
  }
  ended_.notify_all();
  guard_.join();
}

void FailingDisk::Frozen::thaw() {
  shell("fsfreeze -u \"$1\"", {mountPoint_.string()});
}

std::string FailingDisk::mend(const Folders& folders) {
  // e2fsck exits 1 once it repaired the file system, 0 when it found nothing to repair.
  const auto mended =
      shell(std::string("umount \"$2\" || exit 1; e2fsck -fy \"$1\" >/dev/null; [ $? -le 1 ] || exit 2; ") +
                failingMount,
            {folders.image.string(), folders.mountPoint.string()});
  return mended.succeeded() ? "" : "could not mend the disk: " + mended.standardOutput;
}

double FailingDisk::keptSeconds(const fs::path& wav, double bytesPerSecond) {
  const auto header = platform::WavFile::readHeader(wav);
  EXPECT_LE(header.dataSize, header.fileSize - header.dataOffset) << wav << ": the header covers only audio on the disk";
  return header.dataSize / bytesPerSecond;
}

void FailingDisk::expectWriterLockLetGo(const fs::path& healthFile) {
  EXPECT_TRUE(eventually(
      [&] { return platform::OwnerLock::ownerOf(healthFile) != platform::OwnerLock::Owner::running; },
      2 * platform::OwnerLock::takingTime));
}

}  // namespace murmelvane::testing
