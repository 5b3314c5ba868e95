// Process identities from /proc.
#include "platform/accessibility/ProcessIdentity.h"

#include "platform/RunningProcesses.h"

namespace murmelvane::platform {

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid, const std::filesystem::path& procRoot) {
  if (pid <= 0) return std::nullopt;
  const auto process = RunningProcesses(procRoot).process(pid);
  if (!process || !process->startTime) return std::nullopt;
  return ProcessIdentity{pid, *process->startTime};
}

bool ProcessIdentity::isRunning(const std::filesystem::path& procRoot) const {
  const auto now = of(pid, procRoot);
  return now && *now == *this;
}

}  // namespace murmelvane::platform
