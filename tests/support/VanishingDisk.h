// A data folder on a disk that goes away while it is written to, for the tests of a recording whose
// folder vanishes: the test's child half runs again (the same test program, its child test alone)
// in a private mount namespace, where a folder standing for the disk is bind-mounted on a mount
// point. The child unmounts it lazily, as a pulled USB disk or `umount -l` leaves it (the mount
// point empty on the system disk, the files still open writing on into the detached disk), and
// mounts it again, as the disk coming back. Nothing of the machine's own mounts changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Process.h"

namespace murmelvane::testing {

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
  // here), and returns how it ended (exit status 0 when the test passed there); nullopt when this
  // machine offers no private mount namespace (not root, no unshare): the test then says it did not run.
  static std::optional<platform::ProcessResult> runChild(const std::string& childTest,
                                                         const Folders& folders);

  // In the child: the disk goes away (a lazy unmount); false when it could not.
  static bool detach(const Folders& folders);
  // In the child: the disk comes back where it was; false when it could not.
  static bool attach(const Folders& folders);
};

}  // namespace murmelvane::testing
