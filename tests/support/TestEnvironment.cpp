// Test helpers for the process environment.
#include "support/TestEnvironment.h"

#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/MainThread.h"

namespace murmelvane::testing {

double machineSlowness() {
  double slowness = 1;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const int cores = ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
  double load[1] = {0};
  if (cores > 0 && ::getloadavg(load, 1) == 1 && load[0] > 0) slowness = std::clamp(load[0] / cores, 1.0, 4.0);
  if (const char* factor = std::getenv("MURMELVANE_TEST_PATIENCE"); factor != nullptr && *factor != '\0') {
    char* end = nullptr;
    const double value = std::strtod(factor, &end);
    if (end != factor && value >= 1 && value <= 100) slowness *= value;
  }
  return slowness;
}

std::chrono::milliseconds patience(std::chrono::milliseconds quiet) {
  using std::chrono::milliseconds;
  const milliseconds ceiling = std::max(quiet, milliseconds(std::chrono::minutes(4)));
  const double stretched = static_cast<double>(quiet.count()) * machineSlowness();
  return std::min(ceiling, milliseconds(static_cast<milliseconds::rep>(stretched)));
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + patience(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  return platform::MainThread::pumpUntil(
      done, static_cast<int>(patience(std::chrono::milliseconds(timeoutMilliseconds)).count()));
}

std::vector<std::string> onOneOfOurCores() {
  return {"taskset", "-c", std::to_string(std::max(0, ::sched_getcpu()))};
}

bool inPrivateTestSession() {
  return std::getenv("MURMELVANE_IN_TEST_SESSION") != nullptr;
}
namespace fs = std::filesystem;

namespace {
std::optional<std::string> currentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

fs::path makeTempFolder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}
}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(currentValue(name_)) {
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

TemporaryHome::TemporaryHome()
    : path_(fs::canonical(makeTempFolder("murmelvane-test-home-"))),
      home_("HOME", path_.string()),
      config_("XDG_CONFIG_HOME", std::nullopt),
      data_("XDG_DATA_HOME", std::nullopt),
      state_("XDG_STATE_HOME", std::nullopt),
      cache_("XDG_CACHE_HOME", std::nullopt) {}

TemporaryHome::~TemporaryHome() {
  std::error_code error;
  fs::remove_all(path_, error);
}

fs::path TemporaryHome::writeFile(const fs::path& relative, const std::string& contents) const {
  const fs::path full = path_ / relative;
  testing::writeFile(full, contents);
  return full;
}

ScriptsOnPath::ScriptsOnPath(bool replacePath)
    : folder_(fs::canonical(makeTempFolder("murmelvane-test-bin-"))) {
  const std::string old = currentValue("PATH").value_or("/usr/bin:/bin");
  path_.emplace("PATH", folder_.string() + ":" + (replacePath ? std::string("/usr/bin:/bin") : old));
}

ScriptsOnPath::~ScriptsOnPath() {
  path_.reset();
  std::error_code error;
  fs::remove_all(folder_, error);
}

fs::path ScriptsOnPath::add(const std::string& name, const std::string& script) const {
  const fs::path path = folder_ / name;
  writeFile(path, script);
  ::chmod(path.c_str(), 0755);
  return path;
}

int spawnChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> argumentCopies = arguments;
  std::vector<char*> argv, envp;
  for (auto& argument : argumentCopies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  if (argv.size() < 2) return -1;
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return child;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::vector<std::string> notPrivate(const fs::path& folder) {
  std::vector<std::string> found;
  const auto check = [&found](const fs::path& path, bool isFolder) {
    const unsigned mode = modeOf(path);
    if (mode == (isFolder ? 0700u : 0600u)) return;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    found.push_back(path.string() + " " + octal);
  };
  check(folder, true);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) continue;
    check(entry.path(), entry.is_directory());
  }
  return found;
}

std::uint64_t peakResidentKiB(bool resetFirst) {
  if (resetFirst) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  return 0;
}

}  // namespace murmelvane::testing
