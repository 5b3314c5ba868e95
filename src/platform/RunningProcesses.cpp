// The /proc reader behind meeting detection.
#include "platform/RunningProcesses.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/Text.h"

namespace murmelvane::platform {

namespace fs = std::filesystem;

namespace {

// Empty when it cannot be read. A read that fails after the open (ESRCH once the process has
// ended) throws out of the stream buffer even without stream exceptions, so it is caught here.
std::string readSmallFile(const fs::path& path) {
  try {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return {};
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return {};
  }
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
const std::map<std::string, RunningProcesses::MeetingApp>& meetingAppTable() {
  static const std::map<std::string, RunningProcesses::MeetingApp> table{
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

}  // namespace

RunningProcessesError::RunningProcessesError(std::string description)
    : Error("RunningProcesses", 1, std::move(description)) {}

RunningProcesses::RunningProcesses(fs::path procRoot)
    : procRoot_(std::move(procRoot)), deviceRoot_(procRoot_ == "/proc" ? "/dev" : "") {}

RunningProcesses::RunningProcesses(fs::path procRoot, fs::path deviceRoot)
    : procRoot_(std::move(procRoot)), deviceRoot_(std::move(deviceRoot)) {}

std::optional<std::vector<fs::path>> RunningProcesses::videoDevices() const {
  if (deviceRoot_.empty()) return std::nullopt;
  std::vector<fs::path> devices;
  std::error_code error;
  for (fs::directory_iterator it(deviceRoot_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("video")) devices.push_back(it->path());
  }
  if (error) return std::nullopt;
  std::sort(devices.begin(), devices.end());
  return devices;
}

bool RunningProcesses::hasVideoDevice() const {
  // A device folder that cannot be listed proves nothing: look at the processes.
  const auto devices = videoDevices();
  return !devices || !devices->empty();
}

std::optional<std::string> RunningProcesses::executableName(pid_t pid) const {
  const fs::path folder = procRoot_ / std::to_string(pid);
  std::error_code error;
  std::string exe = fs::read_symlink(folder / "exe", error).string();
  if (error) {
    // Gone, or not ours to read (another user's process, a kernel thread): the arguments, else the
    // short name, as process() reads them.
    if (!fs::is_directory(folder, error)) return std::nullopt;
    exe.clear();
  }
  constexpr std::string_view deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  if (exe.empty()) {
    const std::string cmdline = readSmallFile(folder / "cmdline");
    exe = cmdline.substr(0, cmdline.find('\0'));
  }
  if (exe.empty()) exe = Text::trim(readSmallFile(folder / "comm"));
  return fs::path(exe).filename().string();
}

std::vector<RunningProcesses::Listed> RunningProcesses::listed() const {
  DIR* folder = ::opendir(procRoot_.c_str());
  if (folder == nullptr)
    throw RunningProcessesError("Could not list the processes in " + procRoot_.string() + ": " +
                                std::generic_category().message(errno));
  std::vector<Listed> entries;
  while (const dirent* entry = ::readdir(folder)) {
    if (auto pid = parsePid(entry->d_name)) entries.push_back({*pid, entry->d_ino});
  }
  ::closedir(folder);
  std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.pid < b.pid; });
  return entries;
}

std::vector<pid_t> RunningProcesses::processIds() const {
  std::vector<pid_t> pids;
  for (const Listed& entry : listed()) pids.push_back(entry.pid);
  return pids;
}

namespace {

// The parent is the second field after the command name, which is in parentheses and may itself
// hold spaces and parentheses.
std::optional<pid_t> parentInStatus(const std::string& stat, std::istringstream* rest = nullptr) {
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream own;
  std::istringstream& fields = rest ? *rest : own;
  fields.str(stat.substr(close + 1));
  std::string state, parent;
  fields >> state >> parent;
  return parsePid(parent);
}

}  // namespace

std::optional<std::optional<pid_t>> RunningProcesses::parentOf(pid_t pid) const {
  const fs::path folder = procRoot_ / std::to_string(pid);
  const std::string stat = readSmallFile(folder / "stat");
  if (stat.empty()) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;
  }
  return parentInStatus(stat);
}

std::optional<RunningProcess> RunningProcesses::process(pid_t pid) const {
  const fs::path folder = procRoot_ / std::to_string(pid);
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;

  RunningProcess entry;
  entry.pid = pid;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) entry.owner = info.st_uid;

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

  const std::string stat = readSmallFile(folder / "stat");
  if (stat.rfind(')') != std::string::npos) {
    std::istringstream fields;
    entry.parent = parentInStatus(stat, &fields);
    // The start time is the 22nd field: 17 fields lie between it and the parent.
    std::string field;
    for (int index = 0; index < 17 && fields >> field; ++index) {
    }
    unsigned long long ticks = 0;
    if (fields >> ticks) entry.startTime = ticks;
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
    entry.executablePath = Text::trim(readSmallFile(folder / "comm"));
  }
  entry.name = fs::path(entry.executablePath).filename().string();
  return entry;
}

std::vector<fs::path> RunningProcesses::openFiles(pid_t pid) const {
  std::vector<fs::path> files;
  std::error_code error;
  const fs::path fdFolder = procRoot_ / std::to_string(pid) / "fd";
  for (fs::directory_iterator it(fdFolder, error), end; !error && it != end; it.increment(error)) {
    std::error_code linkError;
    fs::path target = fs::read_symlink(it->path(), linkError);
    if (!linkError) files.push_back(std::move(target));
  }
  return files;
}

std::vector<RunningProcess> RunningProcesses::list() const {
  std::vector<RunningProcess> entries;
  for (pid_t pid : processIds()) {
    if (auto entry = process(pid)) entries.push_back(std::move(*entry));
  }
  return entries;
}

bool RunningProcesses::cameraInUse() const {
  const std::vector<pid_t> pids = processIds();
  // Most machines have no camera at all; then nothing can hold one, and the open files of every
  // process (most of what a status check costs) need not be read.
  if (!hasVideoDevice()) return false;
  for (pid_t pid : pids) {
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
    const auto name = executableName(pid);
    if (name && mediaServerNames().contains(*name)) continue;
    return true;
  }
  return false;
}

std::optional<RunningProcesses::MeetingApp> RunningProcesses::meetingApp(const std::string& executableName) {
  const auto& table = meetingAppTable();
  const auto found = table.find(executableName);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> RunningProcesses::meetingApps(bool cameraActive) const {
  // One scan of a watch that has seen nothing yet: every process looked at once.
  return MeetingAppWatch(*this).meetingApps(cameraActive);
}

MeetingAppWatch::MeetingAppWatch(RunningProcesses processes) : processes_(std::move(processes)) {}

const MeetingAppWatch::Seen* MeetingAppWatch::find(pid_t pid) const {
  const auto found = std::lower_bound(seen_.begin(), seen_.end(), pid,
                                      [](const Seen& seen, pid_t wanted) { return seen.pid < wanted; });
  return found != seen_.end() && found->pid == pid ? &*found : nullptr;
}

std::vector<std::string> MeetingAppWatch::meetingApps(bool cameraActive) {
  const auto listed = processes_.listed();
  const unsigned turn = scans_++ % rotationScans;
  // Only the names decide, and the parent only of a process that is a meeting application: a
  // process costs a look at its exe link when it is new, and nothing while it stays as it was.
  // Both lists go by ascending pid, so one walk pairs them.
  std::vector<Seen> now;
  now.reserve(listed.size());
  auto known = seen_.begin();
  for (const auto& [pid, node] : listed) {
    while (known != seen_.end() && known->pid < pid) ++known;
    Seen seen;
    seen.pid = pid;
    seen.node = node;
    if (known != seen_.end() && known->pid == pid && known->node == node) {
      seen = std::move(*known);
      const bool rotation = static_cast<unsigned>(pid) % rotationScans == turn;
      if (seen.settled && !rotation) {
        now.push_back(std::move(seen));
        continue;
      }
      seen.settled = true;
    }
    const auto name = processes_.executableName(pid);
    if (!name) continue;  // ended while it was listed
    auto app = RunningProcesses::meetingApp(*name);
    const bool sameApp = app && seen.app && seen.app->name == app->name;
    if (!sameApp) seen.parentRead = false;
    seen.app = std::move(app);
    now.push_back(std::move(seen));
  }
  seen_ = std::move(now);

  std::vector<std::string> apps;
  for (auto& seen : seen_) {
    if (!seen.app) continue;
    // The parent it had may have ended, and the process been handed to another.
    if (seen.parentRead && seen.parent) {
      const Seen* parent = find(*seen.parent);
      if (!parent || parent->node != seen.parentNode) seen.parentRead = false;
    }
    if (!seen.parentRead) {
      const auto parent = processes_.parentOf(seen.pid);
      if (!parent) continue;  // ended since it was listed
      seen.parent = *parent;
      seen.parentNode.reset();
      if (const Seen* found = seen.parent ? find(*seen.parent) : nullptr) seen.parentNode = found->node;
      seen.parentRead = true;
    }
    // Applications run as trees of processes (browsers, Electron, Zoom's web views); only the
    // process that started the tree stands for the running application.
    if (const Seen* parent = seen.parent ? find(*seen.parent) : nullptr;
        parent && parent->app && parent->app->name == seen.app->name)
      continue;
    if (seen.app->isBrowser && !cameraActive) continue;
    apps.push_back(seen.app->name);
  }
  return apps;
}

CameraUseWatch::CameraUseWatch(RunningProcesses processes) : processes_(std::move(processes)) {}

CameraUseWatch::~CameraUseWatch() {
  unwatch();
}

void CameraUseWatch::unwatch() {
  if (notifications_ >= 0) ::close(notifications_);
  notifications_ = -1;
  watched_.clear();
  answer_.reset();
}

bool CameraUseWatch::cameraInUse() {
  const auto devices = processes_.videoDevices();
  if (!devices || devices->empty()) {
    unwatch();
    return processes_.cameraInUse();
  }
  if (*devices != watched_) {
    // Watched before the processes are read, so that no open or close can fall between the two.
    unwatch();
    watched_ = *devices;
    notifications_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const auto& device : watched_) {
      if (notifications_ >= 0 && ::inotify_add_watch(notifications_, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(notifications_);
        notifications_ = -1;
      }
    }
  }
  if (notifications_ < 0) return processes_.cameraInUse();
  // Any event (an open, a close, a device gone, a full queue) may change the answer.
  bool changed = false;
  alignas(inotify_event) char events[4096];
  while (::read(notifications_, events, sizeof events) > 0) changed = true;
  if (changed || !answer_) answer_ = processes_.cameraInUse();
  return *answer_;
}

}  // namespace murmelvane::platform
