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
  // /proc's processes hold the devices of /dev; a tree given for tests has no devices to look at
  // unless `deviceRoot` names a folder of them.
  explicit RunningProcesses(std::filesystem::path procRoot = "/proc");
  RunningProcesses(std::filesystem::path procRoot, std::filesystem::path deviceRoot);

  // Every process, by ascending pid. Throws RunningProcessesError when the root cannot be listed.
  std::vector<RunningProcess> list() const;
  // One process, or nullopt when it is gone (or never was).
  std::optional<RunningProcess> process(pid_t pid) const;

  // Where the process's open file descriptors lead; empty when they cannot be read (another
  // user's process, or one that has ended).
  std::vector<std::filesystem::path> openFiles(pid_t pid) const;

  // True when a process other than the media server's own services holds a /dev/video* device
  // open. Without a video device on the machine, no process is looked at. Throws
  // RunningProcessesError when the root cannot be listed.
  bool cameraInUse() const;
  // The video devices (/dev/video*) by path, sorted; nullopt when that cannot be known (a tree given
  // for tests without a device folder, or one that cannot be listed).
  std::optional<std::vector<std::filesystem::path>> videoDevices() const;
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
  friend class MeetingAppWatch;
  // A pid as the listing gives it, with the inode of its folder: /proc gives each process's folder
  // an inode number of its own, so a pid that was reused between two listings shows a new one.
  struct Listed {
    pid_t pid;
    ino_t node;
  };
  std::vector<Listed> listed() const;
  std::vector<pid_t> processIds() const;
  // The parent from the status line alone; nullopt when the process is gone, a nullopt parent when
  // the line cannot be read.
  std::optional<std::optional<pid_t>> parentOf(pid_t pid) const;
  bool hasVideoDevice() const;
  // A process's executable name as process() gives it (exe link, else argv[0], else the short
  // name), reading no more than it takes; nullopt when the process is gone.
  std::optional<std::string> executableName(pid_t pid) const;

  std::filesystem::path procRoot_;
  std::filesystem::path deviceRoot_;  // empty: no devices to look at
};

// meetingApps() for a caller that asks again and again (a recording's status every 10 s), at a cost
// that follows what changed rather than how many processes run: a process is looked at when it is
// new (a pid the last scan did not list, or listed as another process), once more at the next scan
// (a start script that replaces itself with the application, as the browsers' do, has done so by
// then), and after that only in a slow rotation (each process once in rotationScans scans) that
// catches a later replacement. A process that ended is dropped at once; the parent of a meeting
// application is read again only when the parent it had is gone.
// Threading: one thread at a time.
class MeetingAppWatch {
 public:
  static constexpr unsigned rotationScans = 32;

  explicit MeetingAppWatch(RunningProcesses processes);

  // As RunningProcesses::meetingApps(), and throws as it does.
  std::vector<std::string> meetingApps(bool cameraActive);

 private:
  struct Seen {
    pid_t pid = 0;
    ino_t node = 0;
    std::optional<RunningProcesses::MeetingApp> app;
    bool settled = false;  // looked at twice
    // A meeting application's parent, and that parent's inode when it was read.
    std::optional<pid_t> parent;
    std::optional<ino_t> parentNode;
    bool parentRead = false;
  };

  const Seen* find(pid_t pid) const;

  RunningProcesses processes_;
  std::vector<Seen> seen_;  // by ascending pid
  unsigned scans_ = 0;
};

// cameraInUse() for a caller that asks again and again (a recording's status every few seconds):
// the open files of every process are read again only after a video device was opened or closed,
// which the kernel reports on the device node whoever opens it. Where the devices cannot be watched
// (no read access to them, a tree given for tests without devices) it reads them every time.
// Threading: one thread at a time; it holds a notification descriptor.
class CameraUseWatch {
 public:
  explicit CameraUseWatch(RunningProcesses processes);
  ~CameraUseWatch();
  CameraUseWatch(const CameraUseWatch&) = delete;
  CameraUseWatch& operator=(const CameraUseWatch&) = delete;

  // As RunningProcesses::cameraInUse(), and throws as it does.
  bool cameraInUse();

 private:
  void unwatch();

  RunningProcesses processes_;
  int notifications_ = -1;
  std::vector<std::filesystem::path> watched_;
  std::optional<bool> answer_;
};

}  // namespace murmelvane::platform
