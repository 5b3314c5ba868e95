// Facts about the running Linux system for the diagnostics export and telemetry: machine
// architecture, kernel, distribution, memory and processors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murmelvane::app {

struct SystemFacts {
  // uname's machine ("x86_64", "aarch64"); "unknown" when uname fails.
  static std::string architecture();
  // uname's release as the kernel reports it ("6.1.0-18-amd64").
  static std::string kernelRelease();
  // The release's leading numbers as major.minor.patch in decimal ("6.1.0"); missing parts are 0.
  static std::string kernelVersion();
  static std::string kernelVersion(std::string_view release);
  // PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), else NAME, else "Linux".
  static std::string distribution();
  static std::string distribution(std::string_view osRelease);
  // MemTotal of /proc/meminfo in bytes.
  static std::optional<std::uint64_t> physicalMemoryBytes();
  static std::optional<std::uint64_t> physicalMemoryBytes(std::string_view meminfo);
  // Configured processors (at least 1).
  static unsigned processorCount();
};

}  // namespace murmelvane::app
