// Folders that only a test's child sees mounted in their own way, for the tests of what the programs
// do when the data folder's disk is read-only, fails or goes away: the child half runs again (the same test
// program, its child test alone) in a private mount namespace that holds the mount, set up by its
// parent. Nothing of the machine's own mounts changes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Process.h"

namespace murmelvane::testing {

// The folder bind-mounted read-only over itself (a disk mounted read-only).
struct ReadOnlyFolder {
  // Runs the test `childTest` ("Suite.Name") of this program with `folder` read-only, and returns
  // how it ended (exit status 0 when the test passed there); nullopt when this machine offers no
  // private mount namespace (not root, no unshare): the test then says it did not run.
  static std::optional<platform::ProcessResult> runChild(
      const std::string& childTest, const std::filesystem::path& folder,
      std::chrono::seconds timeout = std::chrono::seconds(240));
};

// A folder standing for a disk, bind-mounted on a mount point, that the child unmounts lazily, as a
// pulled USB disk or `umount -l` leaves it (the mount point empty on the system disk, the files still
// open writing on into the detached disk), and mounts again, as the disk coming back.
class VanishingDisk {
 public:
  struct Folders {
    std::filesystem::path disk;        // what the disk holds, seen from outside the mount
    std::filesystem::path mountPoint;  // where the disk is mounted, a folder of the system disk
  };

  // In the child: its two folders, with the disk mounted. Elsewhere: nullopt.
  static std::optional<Folders> current();
  // In the parent: runs the test `childTest` ("Suite.Name") of this program in a child whose
  // private mount namespace has `folders.disk` bind-mounted on `folders.mountPoint` (both made
  // here), and returns how it ended; nullopt when this machine offers no private mount namespace.
  static std::optional<platform::ProcessResult> runChild(const std::string& childTest,
                                                         const Folders& folders);

  // In the child: the disk goes away (a lazy unmount); false when it could not.
  static bool detach(const Folders& folders);
  // In the child: the disk comes back where it was; false when it could not.
  static bool attach(const Folders& folders);
};

// In the parent: the child half ran its one test and passed it (a failure shows the child's output).
void expectChildPassed(const platform::ProcessResult& ran);

// A disk of its own, ext4 on a loop device over an image file, mounted errors=remount-ro (as Debian
// mounts its disks), that the child makes fail as a bad disk or cable does: the file system takes a
// disk error and turns read-only, keeping only what had reached the disk. The child then mends it
// (unmounted, checked, mounted again) to read back what was kept.
class FailingDisk {
 public:
  struct Folders {
    std::filesystem::path image;       // the disk's image file, outside the mount
    std::filesystem::path mountPoint;  // where the disk is mounted
  };

  // In the child: the disk's image and mount point, mounted. Elsewhere: nullopt.
  static std::optional<Folders> current();
  // In the parent: makes a new disk in `base` and runs the test `childTest` ("Suite.Name") of this
  // program in a child whose private mount namespace has it mounted; nullopt when this machine
  // offers no private mount namespace or loop device (not root), or no mkfs.ext4. The disk holds
  // `megabytes`: room for a few minutes of audio beside the journal by default; the programs start a
  // recording only with a few hundred MB free.
  static std::optional<platform::ProcessResult> runChild(const std::string& childTest,
                                                         const std::filesystem::path& base,
                                                         int megabytes = 96);

  // In the child: the disk goes away as a pulled disk or `umount -l` takes it, its mount point left
  // an empty folder of the system disk; false when it could not.
  static bool detach(const Folders& folders);
  // In the child, once nothing holds the detached disk open: it is mounted again where it was; "" when
  // that worked, else what went wrong.
  static std::string attach(const Folders& folders);
  // In the child: the system's table of mounts (/etc/fstab, replaced in the child's namespace alone)
  // lists the disk's mount point, as it does for a disk given over to recordings; false when it could not.
  static bool listInSystemTable(const Folders& folders);

  // In the child: the disk error; false when the file system could not be made to take one.
  static bool fail(const Folders& folders);
  // In the child: the disk stops answering (frozen: every write waits) while this lives, as an
  // external disk spinning up or resetting, or a busy network share, does; at most `longest`, so
  // that a test that fails meanwhile still lets it go.
  class Frozen {
   public:
    explicit Frozen(const Folders& folders, std::chrono::seconds longest = std::chrono::seconds(30));
    ~Frozen();
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool held() const { return held_; }

   private:
    void thaw();

    std::filesystem::path mountPoint_;
    bool held_ = false;
    std::mutex lock_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread guard_;
  };
  // In the child: unmounted, checked and repaired, mounted again; "" when that worked, else what
  // went wrong.
  static std::string mend(const Folders& folders);

  // In the child, once mended: the seconds of audio the WAV file kept at `bytesPerSecond`; fails the
  // test when its header claims more than the disk holds.
  static double keptSeconds(const std::filesystem::path& wav, double bytesPerSecond);
  // In the child, once mended: waits until the writer's lock beside the health file no longer reads
  // as held. The lock lost its owner's mark with the disk; free, it passes for one being taken until
  // its taking time is over, as it does for any later launch.
  static void expectWriterLockLetGo(const std::filesystem::path& healthFile);
};

}  // namespace murmelvane::testing
