// Whether a process still runs, read from /proc, for tests that check a child was ended.
#pragma once

#include <sys/types.h>

namespace murmelvane::testing {

// Gone, or a zombie nobody has reaped yet: either way it no longer runs.
bool isRunning(pid_t pid);

}  // namespace murmelvane::testing
