// Reads uname, /etc/os-release, /proc/meminfo and the processor count.
#include "app/diagnostics/SystemFacts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <vector>

#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace {

std::string readText(const char* path) {
  return platform::RegularFile::tryRead(path, platform::RegularFile::Links::follow,
                                        platform::RegularFile::textLimit)
      .value_or("");
}

// The value of KEY=value in os-release syntax: optional single or double quotes, backslash escapes.
std::optional<std::string> osReleaseValue(std::string_view osRelease, std::string_view key) {
  for (const std::string& rawLine : platform::Text::splitLines(osRelease)) {
    const std::string line = platform::Text::trim(rawLine);
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      if (quote == '"') {
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
          if (value[i] == '\\' && i + 1 < value.size()) ++i;
          unescaped += value[i];
        }
        value = unescaped;
      }
    }
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string SystemFacts::architecture() {
  struct utsname names {};
  if (::uname(&names) != 0) return "unknown";
  return names.machine;
}

std::string SystemFacts::kernelRelease() {
  struct utsname names {};
  if (::uname(&names) != 0) return "unknown";
  return names.release;
}

std::string SystemFacts::kernelVersion() {
  return kernelVersion(kernelRelease());
}

std::string SystemFacts::kernelVersion(std::string_view release) {
  std::vector<unsigned long> parts;
  std::size_t i = 0;
  while (parts.size() < 3 && i < release.size() && std::isdigit(static_cast<unsigned char>(release[i]))) {
    unsigned long number = 0;
    while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i]))) {
      number = number * 10 + static_cast<unsigned long>(release[i] - '0');
      ++i;
    }
    parts.push_back(number);
    if (i < release.size() && release[i] == '.') {
      ++i;
    } else {
      break;
    }
  }
  parts.resize(3, 0);
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string SystemFacts::distribution() {
  std::string text = readText("/etc/os-release");
  if (text.empty()) text = readText("/usr/lib/os-release");
  return distribution(text);
}

std::string SystemFacts::distribution(std::string_view osRelease) {
  if (auto pretty = osReleaseValue(osRelease, "PRETTY_NAME")) return *pretty;
  if (auto name = osReleaseValue(osRelease, "NAME")) return *name;
  return "Linux";
}

std::optional<std::uint64_t> SystemFacts::physicalMemoryBytes() {
  return physicalMemoryBytes(readText("/proc/meminfo"));
}

std::optional<std::uint64_t> SystemFacts::physicalMemoryBytes(std::string_view meminfo) {
  for (const std::string& line : platform::Text::splitLines(meminfo)) {
    if (!line.starts_with("MemTotal:")) continue;
    std::istringstream fields(line.substr(9));
    std::uint64_t amount = 0;
    std::string unit;
    if (!(fields >> amount)) return std::nullopt;
    fields >> unit;
    if (unit.empty()) return amount;
    if (unit == "kB") return amount * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

unsigned SystemFacts::processorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

}  // namespace murmelvane::app
