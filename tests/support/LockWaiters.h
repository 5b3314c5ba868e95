// Ordering a test's steps around a flock without depending on timing: the kernel lists the
// processes and threads queued for a lock in /proc/locks.
#pragma once

#include <filesystem>

namespace murmelvane::testing {

// Returns once some thread or process waits for the flock on `file` (the file must exist).
void waitForLockWaiter(const std::filesystem::path& file);

}  // namespace murmelvane::testing
