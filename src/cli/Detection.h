// The tool's probes of what is happening on the machine: a camera in use, running meeting
// applications, the tool's own recorder processes and fresh recording-health files. All read /proc
// (a root tests can replace) and the data directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/RunningProcesses.h"

namespace murmelvane::cli {

struct RecordingProcess {
  std::int32_t pid = 0;
  std::string command;  // the full command line, or the executable path when it cannot be read
  // The session folder it records into (where its open recording.wav lies); none before the
  // recorder opens the file or when the descriptors cannot be read.
  std::optional<std::filesystem::path> sessionFolder;
};

struct RecordingHealthSession {
  std::string path;      // relative to the data directory; absolute for a folder outside it
  std::string fullPath;  // the session folder
  std::string healthFile;
  std::string status;
  platform::TimePoint updatedAt;
  double ageSeconds = 0;  // 0 … 1800
  std::optional<std::string> error;
  // The recorder's lock beside the health file is free (or, for an earlier version's file without
  // one, the writer it names is gone and the file is quiet: RecordingWriterIdentity::writerOf): the
  // recording was cut, however fresh the file still is.
  bool writerGone = false;

  // A live status from a writer that still runs, refreshed within the last 30 s.
  bool isActive() const;
  // A live status whose writer is gone, or that was not refreshed for more than 30 s.
  bool isStale() const;
  platform::Json dictionary() const;
};

// The tool's probes: the checks of the machine report no error (a failure reads as "nothing found").
class Detection {
 public:
  static constexpr double maxHealthAgeSeconds = 1800;
  static constexpr double activeHealthAgeSeconds = 30;

  explicit Detection(std::filesystem::path procRoot = "/proc", std::optional<pid_t> selfPid = std::nullopt,
                     std::optional<uid_t> selfUid = std::nullopt);

  // Whether a camera is in use (platform::CameraUseWatch); false when /proc cannot be read. One
  // thread at a time.
  bool checkCamera() const;
  // The meeting applications running (platform::MeetingAppWatch, which reads again only what
  // changed since the last check); none when /proc cannot be read. One thread at a time.
  std::vector<std::string> checkMeetingApps(bool cameraActive) const;
  // The tool's running `record` and `live` commands of this user, in process order; never this
  // process. Other users' recordings are theirs to report.
  std::vector<RecordingProcess> activeRecordingProcesses() const;
  // Whether a recorder writes into the data directory: its session folder lies inside it, or is not
  // known yet (a recorder that is starting counts where it runs).
  static bool recordsInto(const RecordingProcess& process, const std::filesystem::path& dataDirectory);
  // Health files under `dataDirectory` refreshed at most 1800 s before `now` (none from the future),
  // newest first.
  std::vector<RecordingHealthSession> recordingHealthSessions(
      platform::TimePoint now, const std::filesystem::path& dataDirectory) const;

  // The folder relative to the root when it lies strictly inside it, else the folder as given.
  static std::string relativeSessionPath(const std::filesystem::path& folder,
                                         const std::filesystem::path& root);
  // "recording-started", "recording" and "warning".
  static bool isLiveStatus(const std::string& status);

 private:
  platform::RunningProcesses processes_;
  // Made at the first camera check: a recording's status asks every few seconds.
  mutable std::unique_ptr<platform::CameraUseWatch> camera_;
  mutable std::unique_ptr<platform::MeetingAppWatch> meetingApps_;
  pid_t selfPid_;
  uid_t selfUid_;
};

}  // namespace murmelvane::cli
