// A process's CPU time and peak memory, read from /proc while it runs: the benchmarks count the sound
// server's share of a capture beside their own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace murmelvane::bench {

// Starts `command` (its first word a path) with this process's environment, its standard output
// discarded and its standard error added to `standardError`; the process id, or -1.
inline pid_t spawnQuietly(std::vector<std::string> command, const std::filesystem::path& standardError) {
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, standardError.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// CPU seconds (its helpers, such as the M4A converter, included once it has waited for them) and peak
// memory; `status` is the exit status of a process that has ended, else 0.
struct Usage {
  double cpuSeconds = 0;
  double peakMegabytes = 0;
  int status = -1;
};

// The CPU seconds (user and system) of a /proc stat file (a process's or a thread's), and the name
// it gives; 0 when it cannot be read.
inline double statCpuSeconds(const std::filesystem::path& file, std::string* name = nullptr) {
  std::ifstream stat(file);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto opens = text.find('(');
  const auto fields = text.rfind(')');
  if (fields == std::string::npos || opens == std::string::npos || opens > fields) return 0;
  if (name) *name = text.substr(opens + 1, fields - opens - 1);
  std::istringstream rest(text.substr(fields + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; rest >> field && index <= 15; ++index) {
    if (index == 14 || index == 15) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The CPU seconds so far of a running process's threads named `name`.
inline double threadCpuSeconds(pid_t pid, const std::string& name) {
  double total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string named;
    const double seconds = statCpuSeconds(task.path() / "stat", &named);
    if (named == name) total += seconds;
  }
  return total;
}

// A running process's CPU seconds (user and system) and peak memory so far.
inline Usage runningUsage(pid_t pid) {
  Usage usage;
  usage.cpuSeconds = statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) usage.peakMegabytes = std::atof(line.c_str() + 6) / 1024.0;
  }
  usage.status = 0;
  return usage;
}

// A running process's resident memory now (VmRSS), in MiB; 0 once it has ended.
inline double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// A running process's private dirty memory now (what it wrote and only it holds: its heaps, its
// stacks), in MiB; 0 once it has ended.
inline double privateDirtyMegabytes(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0) return std::atof(line.c_str() + 14) / 1024.0;
  }
  return 0;
}

// A running process's resident memory by what is mapped (a file, or "[anon]", "[heap]", …), in MiB,
// largest first.
inline std::vector<std::pair<std::string, double>> residentByMapping(pid_t pid) {
  std::map<std::string, double> kilobytes;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  std::string name;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 5; ++i) fields >> field;
      // A mapping without a name ends at its inode: the read finds nothing and must not leave the
      // previous mapping's name in place (the first thread arenas would count as the heap).
      name.clear();
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "[anon]";
    } else if (line.rfind("Rss:", 0) == 0) {
      kilobytes[name] += std::atof(line.c_str() + 4);
    }
  }
  std::vector<std::pair<std::string, double>> sorted;
  for (const auto& [mapping, size] : kilobytes) sorted.emplace_back(mapping, size / 1024.0);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return sorted;
}

}  // namespace murmelvane::bench
