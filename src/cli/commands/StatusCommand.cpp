// The status command: recording, meeting signals, the recommended next step and configuration.
#include "cli/commands/StatusCommand.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <memory>

#include "cli/Output.h"
#include "cli/SessionInfo.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/RecordingFolders.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SettingsFile.h"
#include "murmelvane/Version.h"
#include "platform/Text.h"

namespace murmelvane::cli {

using platform::Json;

std::vector<std::string> MeetingDetection::sources() const {
  std::vector<std::string> list;
  if (cameraActive) list.emplace_back("camera");
  if (!apps.empty()) list.emplace_back("running_meeting_app");
  return list;
}

Json MeetingDetection::dictionary(bool isRecording) const {
  return Json{
      {"detected", cameraActive},
      {"possible", !cameraActive && !apps.empty()},
      {"confidence", cameraActive ? "high" : (!apps.empty() ? "low" : "none")},
      {"reason",
       cameraActive ? "camera_active" : (!apps.empty() ? "meeting_app_running_without_camera" : "no_signal")},
      {"recommendedAction", StatusCommand::recommendedAction(isRecording, cameraActive, apps)},
      {"cameraActive", cameraActive},
      {"apps", apps},
      {"sources", sources()},
  };
}

std::string StatusCommand::recommendedAction(bool isRecording, bool cameraActive,
                                             const std::vector<std::string>& apps) {
  if (isRecording) return "monitor_recording";
  if (cameraActive) return "start_recording";
  if (!apps.empty()) return "verify_with_user";
  return "idle";
}

std::optional<std::string> StatusCommand::suggestedCommand(const std::string& action) {
  if (action == "monitor_recording" || action == "verify_with_user") return "murmelvane status --json";
  if (action == "start_recording") return "murmelvane record --json";
  return std::nullopt;
}

std::string StatusCommand::sessionFlags(const SessionEntry& session) {
  const SessionInfo info(session.path, session.url);
  std::string flags;
  if (info.hasTranscript) flags += "T";
  if (info.hasSummary) flags += "R";
  return flags;
}

void StatusCommand::classify(const std::vector<RecordingHealthSession>& sessions,
                             std::vector<RecordingHealthSession>& active,
                             std::vector<RecordingHealthSession>& stale) {
  for (const auto& session : sessions) {
    if (session.isActive()) {
      active.push_back(session);
    } else if (session.isStale() && session.ageSeconds <= Detection::maxHealthAgeSeconds) {
      stale.push_back(session);
    }
  }
}

StatusCommand::Snapshot StatusCommand::gather(const Detection& detection) {
  Snapshot snapshot;
  snapshot.dataDirectory = SettingsFile::dataDirectory();
  snapshot.latestSession = SessionLookup::latestSession();
  snapshot.meeting.cameraActive = detection.checkCamera();
  snapshot.meeting.apps = detection.checkMeetingApps(snapshot.meeting.cameraActive);
  for (auto& process : detection.activeRecordingProcesses()) {
    (Detection::recordsInto(process, snapshot.dataDirectory) ? snapshot.processes : snapshot.elsewhere)
        .push_back(std::move(process));
  }
  const auto now = std::chrono::system_clock::now();
  const auto health = detection.recordingHealthSessions(now, snapshot.dataDirectory);
  classify(health, snapshot.activeSessions, snapshot.staleSessions);
  // The disk space a killed recorder set aside is ours to give back, as the application's launch does.
  for (const auto& session : health) SessionLeftovers::removeAbandonedReserve(session.fullPath, now);
  if (snapshot.latestSession) SessionLeftovers::removeAbandonedReserve(snapshot.latestSession->url, now);
  snapshot.recording = !snapshot.processes.empty() || !snapshot.activeSessions.empty();
  snapshot.action =
      recommendedAction(snapshot.recording, snapshot.meeting.cameraActive, snapshot.meeting.apps);
  snapshot.folderSlug = RecordingFolders::activeCategorySlug();
  snapshot.folderName = RecordingFolders::categoryName(snapshot.folderSlug);
  return snapshot;
}

Json StatusCommand::json(const Snapshot& snapshot, platform::TimePoint timestamp) {
  auto processList = [&](const std::vector<RecordingProcess>& list) {
    Json processes = Json::array();
    for (const auto& process : list) {
      Json entry{{"pid", process.pid},
                 {"command", process.command},
                 {"stopCommand", "kill -TERM " + std::to_string(process.pid)}};
      if (process.sessionFolder) {
        entry["fullPath"] = process.sessionFolder->string();
        entry["path"] = Detection::relativeSessionPath(*process.sessionFolder, snapshot.dataDirectory);
      }
      processes.push_back(std::move(entry));
    }
    return processes;
  };
  const Json processes = processList(snapshot.processes);
  Json active = Json::array();
  for (const auto& session : snapshot.activeSessions) active.push_back(session.dictionary());
  Json stale = Json::array();
  for (const auto& session : snapshot.staleSessions) stale.push_back(session.dictionary());

  Json object{
      {"timestamp", platform::Dates::iso8601(timestamp)},
      {"cliVersion", std::string(build::version)},
      {"dataDirectory", snapshot.dataDirectory.string()},
      {"activeCategory", snapshot.folderSlug},
      {"activeFolder", snapshot.folderSlug},
      {"activeFolderName", snapshot.folderName},
      {"meeting", snapshot.meeting.dictionary(snapshot.recording)},
      {"recording",
       {{"active", snapshot.recording},
        {"processes", processes},
        {"processesInOtherDataFolders", processList(snapshot.elsewhere)},
        {"sessions", active},
        {"staleSessions", stale}}},
      {"recommendedAction", snapshot.action},
  };
  if (auto command = suggestedCommand(snapshot.action)) object["suggestedCommand"] = *command;
  if (snapshot.latestSession) {
    object["latestSession"] = snapshot.latestSession->path;
    object["latestSessionFullPath"] = snapshot.latestSession->url.string();
  }
  return object;
}

std::string StatusCommand::human(const Snapshot& snapshot) {
  const std::string bold = Style::bold(), dim = Style::dim(), green = Style::green(),
                    yellow = Style::yellow(), cyan = Style::cyan(), reset = Style::reset();
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  auto sessionLines = [&] {
    for (const auto& session : snapshot.activeSessions)
      line("  " + dim + "  Session: " + session.path + reset);
  };
  const auto& apps = snapshot.meeting.apps;

  line(bold + cyan + "Murmelvane CLI" + reset);
  line("");
  if (!snapshot.processes.empty()) {
    std::vector<std::string> pids;
    for (const auto& process : snapshot.processes) pids.push_back(std::to_string(process.pid));
    line("  " + green + bold + "● Recording ACTIVE" + reset + " " + dim + "(pid " +
         platform::Text::join(pids, ", ") + ")" + reset);
    sessionLines();
  } else if (!snapshot.activeSessions.empty()) {
    line("  " + green + bold + "● Recording ACTIVE" + reset);
    sessionLines();
  } else if (snapshot.meeting.cameraActive) {
    line("  " + green + bold + "● Meeting likely ACTIVE" +
         (apps.empty() ? "" : " (" + platform::Text::join(apps, ", ") + ")") + reset);
    line("  " + dim + "  Camera in use" + reset);
  } else if (!apps.empty()) {
    line("  " + yellow + "◐ Meeting app running, camera off" + reset);
    line("  " + dim + "  Verify before recording: " + platform::Text::join(apps, ", ") + reset);
  } else {
    line("  " + dim + "○ No meeting detected" + reset);
  }
  for (const auto& process : snapshot.elsewhere) {
    line("  " + dim + "Also recording into another data folder: " + process.sessionFolder->string() + " (pid " +
         std::to_string(process.pid) + ")" + reset);
  }
  line("  " + dim + "Recommended: " + snapshot.action + reset);
  if (auto command = suggestedCommand(snapshot.action)) line("  " + dim + "Command: " + *command + reset);
  if (!snapshot.staleSessions.empty()) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < snapshot.staleSessions.size() && i < 2; ++i)
      paths.push_back(snapshot.staleSessions[i].path);
    line("  " + yellow + "Stale recording health:" + reset + " " + platform::Text::join(paths, ", "));
  }
  line("");
  line("  " + bold + "Data" + reset + "     " + dim + snapshot.dataDirectory.string() + reset);
  line("  " + bold + "Folder" + reset + "   " + dim + snapshot.folderName +
       (snapshot.folderSlug.empty() ? "" : " (" + snapshot.folderSlug + ")") + reset);
  if (snapshot.latestSession) {
    const std::string flags = sessionFlags(*snapshot.latestSession);
    line("  " + bold + "Latest" + reset + "   " + snapshot.latestSession->path +
         (flags.empty() ? "" : " " + dim + "[" + flags + "]" + reset));
  }
  line("");
  return out;
}

void StatusCommand::run(bool asJson, const Detection& detection) {
  const Snapshot snapshot = gather(detection);
  if (asJson) {
    printJson(json(snapshot, std::chrono::system_clock::now()));
  } else {
    std::cout << human(snapshot) << std::flush;
  }
}

void addStatusCommand(CLI::App& root) {
  auto* command = root.add_subcommand("status", "Show current status, meeting detection, and configuration");
  auto asJson = std::make_shared<bool>(false);
  command->add_flag("--json", *asJson, "Output as JSON");
  command->callback([asJson] { StatusCommand::run(*asJson); });
}

}  // namespace murmelvane::cli
