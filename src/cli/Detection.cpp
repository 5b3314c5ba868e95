// The tool's probes over /proc and the data directory.
#include "cli/Detection.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <sstream>

#include "cli/sessions/SessionDates.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

namespace {

std::string readSmallFile(const fs::path& path) {
  return platform::RegularFile::tryRead(path, platform::RegularFile::Links::follow,
                                        platform::RegularFile::textLimit)
      .value_or("");
}

std::optional<pid_t> parsePid(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<pid_t>(value);
}

// The executables whose open video devices belong to the media server itself: it keeps cameras
// open to watch them, which says nothing about a meeting.
const std::set<std::string>& mediaServerNames() {
  static const std::set<std::string> names{"pipewire", "wireplumber", "pipewire-media-session"};
  return names;
}

// Linux executable names standing for the meeting applications.
const std::map<std::string, Detection::MeetingApp>& meetingAppTable() {
  static const std::map<std::string, Detection::MeetingApp> table{
      {"zoom", {"Zoom", false}},
      {"zoom.real", {"Zoom", false}},
      {"ZoomWebviewHost", {"Zoom", false}},
      {"teams", {"Teams", false}},
      {"teams-for-linux", {"Teams", false}},
      {"webex", {"Webex", false}},
      {"CiscoCollabHost", {"Webex", false}},
      {"chrome", {"Google Meet", true}},
      {"google-chrome", {"Google Meet", true}},
      {"chromium", {"Google Meet", true}},
      {"chromium-browser", {"Google Meet", true}},
      {"firefox", {"Google Meet", true}},
      {"firefox-esr", {"Google Meet", true}},
      {"brave", {"Google Meet", true}},
      {"brave-browser", {"Google Meet", true}},
      {"msedge", {"Google Meet", true}},
  };
  return table;
}

std::string withoutTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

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
  return object;
}

Detection::Detection(fs::path procRoot, std::optional<pid_t> selfPid)
    : procRoot_(std::move(procRoot)), selfPid_(selfPid.value_or(::getpid())) {}

std::vector<pid_t> Detection::processIds() const {
  std::vector<pid_t> pids;
  std::error_code error;
  for (fs::directory_iterator it(procRoot_, error), end; !error && it != end; it.increment(error)) {
    if (auto pid = parsePid(it->path().filename().string())) pids.push_back(*pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::optional<Detection::ProcessEntry> Detection::processEntry(pid_t pid) const {
  const fs::path folder = procRoot_ / std::to_string(pid);
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;

  ProcessEntry entry;
  entry.pid = pid;

  const std::string cmdline = readSmallFile(folder / "cmdline");
  std::string argument;
  for (char c : cmdline) {
    if (c == '\0') {
      entry.arguments.push_back(std::move(argument));
      argument.clear();
    } else {
      argument.push_back(c);
    }
  }
  if (!argument.empty()) entry.arguments.push_back(std::move(argument));

  // The parent is the second field after the command name, which is in parentheses and may itself
  // hold spaces and parentheses.
  const std::string stat = readSmallFile(folder / "stat");
  if (const auto close = stat.rfind(')'); close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 1));
    std::string state, parent;
    fields >> state >> parent;
    entry.parent = parsePid(parent);
  }

  std::string exe = fs::read_symlink(folder / "exe", error).string();
  if (error) exe.clear();
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  if (!exe.empty()) {
    entry.executablePath = exe;
  } else if (!entry.arguments.empty() && !entry.arguments.front().empty()) {
    entry.executablePath = entry.arguments.front();
  } else {
    entry.executablePath = platform::Text::trim(readSmallFile(folder / "comm"));
  }
  entry.name = fs::path(entry.executablePath).filename().string();
  return entry;
}

bool Detection::checkCamera() const {
  for (pid_t pid : processIds()) {
    std::error_code error;
    const fs::path fdFolder = procRoot_ / std::to_string(pid) / "fd";
    bool holdsCamera = false;
    for (fs::directory_iterator it(fdFolder, error), end; !error && it != end; it.increment(error)) {
      std::error_code linkError;
      const std::string target = fs::read_symlink(it->path(), linkError).string();
      if (!linkError && target.starts_with("/dev/video")) {
        holdsCamera = true;
        break;
      }
    }
    if (!holdsCamera) continue;
    const auto entry = processEntry(pid);
    if (entry && mediaServerNames().contains(entry->name)) continue;
    return true;
  }
  return false;
}

std::optional<Detection::MeetingApp> Detection::meetingApp(const std::string& executableName) {
  const auto& table = meetingAppTable();
  const auto found = table.find(executableName);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> Detection::checkMeetingApps(bool cameraActive) const {
  std::vector<ProcessEntry> entries;
  std::map<pid_t, std::string> appOf;
  for (pid_t pid : processIds()) {
    auto entry = processEntry(pid);
    if (!entry) continue;
    if (auto app = meetingApp(entry->name)) appOf[pid] = app->name;
    entries.push_back(std::move(*entry));
  }
  std::vector<std::string> apps;
  for (const auto& entry : entries) {
    const auto app = meetingApp(entry.name);
    if (!app) continue;
    // Applications run as trees of processes (browsers, Electron, Zoom's web views); only the
    // process that started the tree stands for the running application.
    if (entry.parent) {
      const auto parentApp = appOf.find(*entry.parent);
      if (parentApp != appOf.end() && parentApp->second == app->name) continue;
    }
    if (app->isBrowser && !cameraActive) continue;
    apps.push_back(app->name);
  }
  return apps;
}

std::vector<RecordingProcess> Detection::activeRecordingProcesses() const {
  std::vector<RecordingProcess> processes;
  for (pid_t pid : processIds()) {
    if (pid == selfPid_) continue;
    const auto entry = processEntry(pid);
    if (!entry || (entry->name != "murmelvane" && entry->name != "murmelvane-cli")) continue;
    const std::string command =
        entry->arguments.empty() ? entry->executablePath : platform::Text::join(entry->arguments, " ");
    const bool records =
        command.find(" record") != std::string::npos || command.find(" live") != std::string::npos;
    if (!records || command.find(" status") != std::string::npos) continue;
    processes.push_back({static_cast<std::int32_t>(pid), command});
  }
  return processes;
}

bool Detection::isLiveStatus(const std::string& status) {
  return status == "recording-started" || status == "recording" || status == "warning";
}

std::string Detection::relativeSessionPath(const fs::path& folder, const fs::path& root) {
  const std::string folderPath = withoutTrailingSlashes(folder.lexically_normal().string());
  const std::string rootPath = withoutTrailingSlashes(root.lexically_normal().string());
  const std::string prefix = rootPath == "/" ? rootPath : rootPath + "/";
  if (folderPath.size() > prefix.size() && folderPath.starts_with(prefix))
    return folderPath.substr(prefix.size());
  return folder.string();
}

std::vector<RecordingHealthSession> Detection::recordingHealthSessions(platform::TimePoint now,
                                                                       const fs::path& dataDirectory) const {
  std::vector<RecordingHealthSession> sessions;
  std::error_code error;
  fs::recursive_directory_iterator it(dataDirectory, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != ".recording-health.json" && name != "recording-health.json") continue;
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
    sessions.push_back(std::move(session));
  }
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
  return sessions;
}

}  // namespace murmelvane::cli
