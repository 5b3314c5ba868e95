// A volume that really fills up, for tests of what a full disk does: the test's body runs again in
// a child (the same test program, only that test) inside a private user and mount namespace, where
// a small tmpfs of its own is mounted. Nothing of the machine's own disks is filled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/Process.h"

namespace murmelvane::testing {

class SmallVolume {
 public:
  // In the child: the folder of its volume. Elsewhere: nullopt.
  static std::optional<std::filesystem::path> current();
  // In the parent: runs the current test again in a child with a volume of `bytes`, and returns
  // how the child ended (exit status 0 when the test passed there); nullopt when this machine
  // offers no private namespaces (the test then skips).
  static std::optional<platform::ProcessResult> runCurrentTestInChild(std::uint64_t bytes);
  // Fills the volume that holds `folder` with a file of its own until nothing more fits.
  static void fill(const std::filesystem::path& folder);
};

}  // namespace murmelvane::testing
