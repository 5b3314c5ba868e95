// The status command: a snapshot of recording, meeting signals and configuration, for a person or a
// script. The banner shares its verdicts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/Detection.h"
#include "cli/sessions/SessionLookup.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::cli {

struct MeetingDetection {
  bool cameraActive = false;
  std::vector<std::string> apps;

  // "camera" when a camera is in use, then "running_meeting_app" when an application runs.
  std::vector<std::string> sources() const;
  platform::Json dictionary(bool isRecording) const;
};

struct StatusCommand {
  // "monitor_recording", "start_recording", "verify_with_user" or "idle", the first that applies.
  static std::string recommendedAction(bool isRecording, bool cameraActive,
                                       const std::vector<std::string>& apps);
  // The command that goes with an action; nullopt for "idle" and anything unknown.
  static std::optional<std::string> suggestedCommand(const std::string& action);
  // "T" when the session has a transcript, then "R" when it has a recap.
  static std::string sessionFlags(const SessionEntry& session);

  struct Snapshot {
    std::filesystem::path dataDirectory;
    std::optional<SessionEntry> latestSession;
    MeetingDetection meeting;
    std::vector<RecordingProcess> processes;  // this user's recorders writing into the data directory
    std::vector<RecordingProcess> elsewhere;  // this user's recorders writing into other data folders
    std::vector<RecordingHealthSession> activeSessions;
    std::vector<RecordingHealthSession> staleSessions;
    bool recording = false;
    std::string action;
    std::string folderSlug;
    std::string folderName;
  };
  // Runs every probe, in the order the report needs them.
  static Snapshot gather(const Detection& detection);
  // Splits live health sessions into active (age ≤ 30 s) and stale (30 s < age ≤ 1800 s).
  static void classify(const std::vector<RecordingHealthSession>& sessions,
                       std::vector<RecordingHealthSession>& active,
                       std::vector<RecordingHealthSession>& stale);

  static platform::Json json(const Snapshot& snapshot, platform::TimePoint timestamp);
  // The styled report, each line ending in a newline.
  static std::string human(const Snapshot& snapshot);

  static void run(bool json, const Detection& detection = Detection());
};

}  // namespace murmelvane::cli
