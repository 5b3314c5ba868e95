// One process named by its pid and its start time, so that a pid reused by a later, unrelated
// process is never taken for the one first seen under it.
#pragma once

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <optional>

namespace murmelvane::platform {

struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long startTime = 0;  // clock ticks since boot (/proc/<pid>/stat)

  auto operator<=>(const ProcessIdentity&) const = default;

  // The process running under `pid` now, or nullopt when there is none.
  static std::optional<ProcessIdentity> of(pid_t pid, const std::filesystem::path& procRoot = "/proc");
  // Whether this very process still runs (same pid, same start time).
  bool isRunning(const std::filesystem::path& procRoot = "/proc") const;
};

}  // namespace murmelvane::platform
