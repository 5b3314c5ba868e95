// A process's CPU time and peak memory, read from /proc while it runs: the benchmarks count the sound
// server's share of a capture beside their own.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace murmelvane::bench {

// CPU seconds (its helpers, such as the M4A converter, included once it has waited for them) and peak
// memory; `status` is the exit status of a process that has ended, else 0.
struct Usage {
  double cpuSeconds = 0;
  double peakMegabytes = 0;
  int status = -1;
};

// A running process's CPU seconds (user and system) and peak memory so far.
inline Usage runningUsage(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto fields = text.find(')');
  if (fields != std::string::npos) {
    std::istringstream rest(text.substr(fields + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; rest >> field && index <= 15; ++index) {
      if (index == 14 || index == 15) ticks += std::atof(field.c_str());
    }
    usage.cpuSeconds = ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) usage.peakMegabytes = std::atof(line.c_str() + 6) / 1024.0;
  }
  usage.status = 0;
  return usage;
}

}  // namespace murmelvane::bench
