// The tool's probes over /proc and the data directory.
#include "cli/Detection.h"

#include <unistd.h>

#include <algorithm>

#include "cli/sessions/SessionDates.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionPath.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/audio/RecordingWriterIdentity.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

Json RecordingHealthSession::dictionary() const {
  Json object{
      {"path", path},
      {"fullPath", fullPath},
      {"healthFile", healthFile},
      {"status", status},
      {"updatedAt", platform::Dates::iso8601(updatedAt)},
      {"ageSeconds", static_cast<std::int64_t>(ageSeconds)},
  };
  if (error) object["error"] = *error;
  if (writerGone) object["interrupted"] = true;
  return object;
}

bool RecordingHealthSession::isActive() const {
  return Detection::isLiveStatus(status) && !writerGone && ageSeconds <= Detection::activeHealthAgeSeconds;
}

bool RecordingHealthSession::isStale() const {
  return Detection::isLiveStatus(status) && !isActive();
}

Detection::Detection(fs::path procRoot, std::optional<pid_t> selfPid, std::optional<uid_t> selfUid)
    : processes_(std::move(procRoot)),
      selfPid_(selfPid.value_or(::getpid())),
      selfUid_(selfUid.value_or(::getuid())) {}

bool Detection::checkCamera() const {
  try {
    if (!camera_) camera_ = std::make_unique<platform::CameraUseWatch>(processes_);
    return camera_->cameraInUse();
  } catch (const platform::RunningProcessesError&) {
    return false;
  }
}

std::vector<std::string> Detection::checkMeetingApps(bool cameraActive) const {
  try {
    if (!meetingApps_) meetingApps_ = std::make_unique<platform::MeetingAppWatch>(processes_);
    return meetingApps_->meetingApps(cameraActive);
  } catch (const platform::RunningProcessesError&) {
    return {};
  }
}

std::vector<RecordingProcess> Detection::activeRecordingProcesses() const {
  std::vector<platform::RunningProcess> entries;
  try {
    entries = processes_.list();
  } catch (const platform::RunningProcessesError&) {
    return {};
  }
  std::vector<RecordingProcess> processes;
  for (const auto& entry : entries) {
    if (entry.pid == selfPid_) continue;
    if (entry.name != "murmelvane" && entry.name != "murmelvane-cli") continue;
    const std::string command =
        entry.arguments.empty() ? entry.executablePath : platform::Text::join(entry.arguments, " ");
    const bool records =
        command.find(" record") != std::string::npos || command.find(" live") != std::string::npos;
    if (!records || command.find(" status") != std::string::npos) continue;
    if (entry.owner != selfUid_) continue;
    RecordingProcess process{static_cast<std::int32_t>(entry.pid), command, std::nullopt};
    for (const auto& file : processes_.openFiles(entry.pid)) {
      if (file.filename() == SessionFileNames::recordingWAV) {
        process.sessionFolder = file.parent_path();
        break;
      }
    }
    processes.push_back(std::move(process));
  }
  return processes;
}

bool Detection::recordsInto(const RecordingProcess& process, const fs::path& dataDirectory) {
  if (!process.sessionFolder) return true;
  return SessionPath::relative(*process.sessionFolder, dataDirectory, SessionPath::Links::resolved).has_value();
}

bool Detection::isLiveStatus(const std::string& status) {
  return status == "recording-started" || status == "recording" || status == "warning";
}

std::string Detection::relativeSessionPath(const fs::path& folder, const fs::path& root) {
  // The data directory itself is no session: it keeps its full path, as any folder outside does.
  const auto relative = SessionPath::relative(folder, root);
  return relative && !relative->empty() ? *relative : folder.string();
}

std::vector<RecordingHealthSession> Detection::recordingHealthSessions(platform::TimePoint now,
                                                                       const fs::path& dataDirectory) const {
  std::vector<RecordingHealthSession> sessions;
  std::error_code error;
  fs::recursive_directory_iterator it(dataDirectory, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != SessionFileNames::recordingHealth && name != SessionFileNames::legacyRecordingHealth) continue;
    const auto read = platform::JsonFile::readObject(it->path());
    if (!read.isObject()) continue;
    const Json& object = read.object;
    const auto status = object.find("status");
    const auto updated = object.find("updatedAt");
    if (status == object.end() || !status->is_string() || updated == object.end() || !updated->is_string())
      continue;
    const auto updatedAt = SessionDates::parseDate(updated->get<std::string>());
    if (!updatedAt) continue;
    const double age = std::chrono::duration<double>(now - *updatedAt).count();
    if (age < 0 || age > maxHealthAgeSeconds) continue;

    RecordingHealthSession session;
    const fs::path folder = it->path().parent_path();
    session.path = relativeSessionPath(folder, dataDirectory);
    session.fullPath = folder.string();
    session.healthFile = it->path().string();
    session.status = status->get<std::string>();
    session.updatedAt = *updatedAt;
    session.ageSeconds = age;
    if (const auto e = object.find("error"); e != object.end() && e->is_string()) {
      session.error = e->get<std::string>();
    } else if (const auto failure = object.find("recordingHealthFailure");
               failure != object.end() && failure->is_string()) {
      session.error = failure->get<std::string>();
    }
    // The heartbeat alone calls a killed recorder active for 30 s; the lock it held beside the file
    // tells at once, in whatever process-id namespace it ran.
    session.writerGone = platform::RecordingWriterIdentity::writerOf(it->path(), object, now) ==
                         platform::RecordingWriterIdentity::Writer::gone;
    sessions.push_back(std::move(session));
  }
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
  return sessions;
}

}  // namespace murmelvane::cli
