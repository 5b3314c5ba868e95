// A fake /proc tree for the process probes.
#include "support/FakeProc.h"

#include "support/TestEnvironment.h"

namespace murmelvane::testing {

namespace fs = std::filesystem;

void FakeProc::add(int pid, const std::string& exe, const std::vector<std::string>& arguments, int parent,
                   const std::vector<std::string>& fds, std::string comm,
                   unsigned long long startTime) const {
  const fs::path folder = root() / std::to_string(pid);
  fs::create_directories(folder / "fd");
  if (!exe.empty()) fs::create_symlink(exe, folder / "exe");
  std::string cmdline;
  for (const auto& argument : arguments) cmdline += argument + std::string(1, '\0');
  writeFile(folder / "cmdline", cmdline);
  if (comm.empty()) comm = fs::path(exe.empty() ? "unknown" : exe).filename().string().substr(0, 15);
  writeFile(folder / "comm", comm + "\n");
  std::string stat = std::to_string(pid) + " (" + comm + ") S " + std::to_string(parent) + " 1 1 0 -1";
  // The fields up to the start time (the 22nd): flags, faults, times, priority, threads.
  if (startTime != 0) stat += " 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(startTime);
  writeFile(folder / "stat", stat + "\n");
  int fd = 3;
  for (const auto& target : fds) fs::create_symlink(target, folder / "fd" / std::to_string(fd++));
}

}  // namespace murmelvane::testing
