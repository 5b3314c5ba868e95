// What runs on this machine, read from /proc: the processes with their parents, executables and
// arguments, whether a camera is in use, and which meeting applications run. Both programs' meeting
// detection reads it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

// /proc (or the root given for tests) cannot be listed.
class RunningProcessesError : public Error {
 public:
  explicit RunningProcessesError(std::string description);
};

struct RunningProcess {
  pid_t pid = 0;
  std::optional<pid_t> parent;
  std::string executablePath;  // the exe link, else argv[0], else the kernel's short name
  std::string name;            // last component of executablePath
  std::vector<std::string> arguments;
  // Clock ticks since boot at which the process started: with the pid, it names one process, as a
  // pid alone may be reused by an unrelated process once the first one ends.
  std::optional<unsigned long long> startTime;
  // The user the process runs as (the owner of its /proc folder).
  std::optional<uid_t> owner;
};

// Threading: const members may be called from any thread. A process that ends while it is being
// read is skipped; nothing here blocks on anything but /proc.
class RunningProcesses {
 public:
  explicit RunningProcesses(std::filesystem::path procRoot = "/proc");

  // Every process, by ascending pid. Throws RunningProcessesError when the root cannot be listed.
  std::vector<RunningProcess> list() const;
  // One process, or nullopt when it is gone (or never was).
  std::optional<RunningProcess> process(pid_t pid) const;

  // Where the process's open file descriptors lead; empty when they cannot be read (another
  // user's process, or one that has ended).
  std::vector<std::filesystem::path> openFiles(pid_t pid) const;

  // True when a process other than the media server's own services holds a /dev/video* device
  // open. Throws RunningProcessesError when the root cannot be listed.
  bool cameraInUse() const;
  // The meeting applications running, one entry per application in process order (two separate
  // instances give two entries); a process started by another process of the same application
  // belongs to it. Browsers count as "Google Meet" only while `cameraActive`. Throws
  // RunningProcessesError when the root cannot be listed.
  std::vector<std::string> meetingApps(bool cameraActive) const;

  // The meeting application an executable name stands for, or nullopt; `isBrowser` marks the
  // browsers that count only while a camera is in use. Names match exactly.
  struct MeetingApp {
    std::string name;
    bool isBrowser = false;
  };
  static std::optional<MeetingApp> meetingApp(const std::string& executableName);

 private:
  std::vector<pid_t> processIds() const;

  std::filesystem::path procRoot_;
};

}  // namespace murmelvane::platform
