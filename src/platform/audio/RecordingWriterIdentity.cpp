// Process identity from /proc.
#include "platform/audio/RecordingWriterIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace murmelvane::platform {

std::optional<std::uint64_t> RecordingWriterIdentity::startTicksOf(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name (field 2) is in parentheses and may itself hold spaces and parentheses;
  // the fields after the last ")" are plain numbers and letters.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 3 (state) is the first after the name; start time is field 22.
  for (int index = 3; index < 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  std::uint64_t ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

std::string RecordingWriterIdentity::currentBootID() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

RecordingWriterIdentity RecordingWriterIdentity::current() {
  RecordingWriterIdentity identity;
  identity.pid = static_cast<std::int64_t>(::getpid());
  identity.startTicks = startTicksOf(identity.pid).value_or(0);
  identity.bootID = currentBootID();
  return identity;
}

bool RecordingWriterIdentity::isAlive() const {
  if (!bootID.empty() && bootID != currentBootID()) return false;
  const auto ticks = startTicksOf(pid);
  if (!ticks) return false;
  return startTicks == 0 || *ticks == startTicks;
}

std::optional<OwnerLock> RecordingWriterIdentity::holdWhileWriting(const std::filesystem::path& healthFile) {
  return OwnerLock::take(healthFile);
}

RecordingWriterIdentity::Writer RecordingWriterIdentity::writerOf(const std::filesystem::path& healthFile,
                                                                  const std::optional<Json>& health,
                                                                  TimePoint now) {
  switch (OwnerLock::ownerOf(healthFile)) {
    case OwnerLock::Owner::running:
      return Writer::writing;
    case OwnerLock::Owner::gone:
      return Writer::gone;
    case OwnerLock::Owner::unknown:
      break;
  }
  const auto named = health ? from(*health) : std::nullopt;
  if (!named) return Writer::unknown;
  if (named->isAlive()) return Writer::writing;
  // The id names no such process here; in another namespace it may still run, and write.
  struct stat info {};
  if (::stat(healthFile.c_str(), &info) != 0) return Writer::gone;
  const auto changed = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  std::chrono::seconds quiet = unlockedQuietTime;
  if (const auto heartbeat = health->find(heartbeatKey);
      heartbeat != health->end() && heartbeat->is_number()) {
    const double seconds = heartbeat->get<double>();
    if (std::isfinite(seconds) && seconds > 0 && seconds < 3600)
      quiet = std::max(quiet, std::chrono::seconds(static_cast<long long>(std::ceil(seconds * 6))));
  }
  return now - changed >= quiet ? Writer::gone : Writer::writing;
}

void RecordingWriterIdentity::addTo(Json& document, const std::string& writer,
                                    double heartbeatIntervalSeconds) const {
  document[pidKey] = pid;
  document[startTicksKey] = startTicks;
  document[bootIDKey] = bootID;
  document[writerKey] = writer;
  document[heartbeatKey] = heartbeatIntervalSeconds;
}

std::optional<RecordingWriterIdentity> RecordingWriterIdentity::from(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  const auto pid = document.find(pidKey);
  if (pid == document.end() || !pid->is_number_integer()) return std::nullopt;
  RecordingWriterIdentity identity;
  identity.pid = pid->get<std::int64_t>();
  const auto ticks = document.find(startTicksKey);
  if (ticks != document.end() && ticks->is_number_unsigned())
    identity.startTicks = ticks->get<std::uint64_t>();
  const auto boot = document.find(bootIDKey);
  if (boot != document.end() && boot->is_string()) identity.bootID = boot->get<std::string>();
  return identity;
}

bool RecordingWriterIdentity::writtenByTool(const Json& document) {
  const auto writer = document.find(writerKey);
  return writer != document.end() && writer->is_string() && writer->get<std::string>() == toolWriter;
}

}  // namespace murmelvane::platform
