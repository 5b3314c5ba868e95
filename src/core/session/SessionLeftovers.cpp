// The launch's removal of what cut runs left in session folders.
#include "core/session/SessionLeftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionPath.h"
#include "platform/Json.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/M4AConverter.h"
#include "platform/audio/RecordingWriterIdentity.h"

namespace murmelvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view converterPrefix = ".recording-";
constexpr std::string_view converterSuffix = ".m4a";

// Seconds since the entry (not a link's target) was last changed; nullopt when it cannot be read.
std::optional<double> idleFor(const fs::path& path, platform::TimePoint now) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  const auto changed = platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return std::chrono::duration<double>(now - changed).count();
}

bool isPlainFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

bool processRuns(std::int64_t pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool removeFile(const fs::path& path, std::vector<fs::path>& removed) {
  std::error_code error;
  if (!isPlainFile(path) || !fs::remove(path, error)) return false;
  removed.push_back(path);
  return true;
}

bool hasProcessedFiles(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder / ".processing-complete.json", error) ||
         fs::exists(folder / "processing-complete.json", error) ||
         sessionFile(folder, SessionFileKind::transcript) || sessionFile(folder, SessionFileKind::summary);
}

bool recordsOnly(const fs::path& folder) {
  const auto metadata = sessionFile(folder, SessionFileKind::metadata);
  if (!metadata) return false;
  const auto read = platform::JsonFile::readObject(*metadata);
  if (!read.isObject()) return false;
  const auto mode = read.object.find("processingMode");
  return mode != read.object.end() && mode->is_string() && mode->get<std::string>() == "record-only";
}

// The recorder its health file names, when it names one.
std::optional<platform::RecordingWriterIdentity> healthWriter(const fs::path& folder) {
  const auto health = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth);
  if (!health.isObject()) return std::nullopt;
  return platform::RecordingWriterIdentity::from(health.object);
}

bool recorderRuns(const fs::path& folder) {
  const auto writer = healthWriter(folder);
  return writer && writer->isAlive();
}

}  // namespace

bool SessionLeftovers::isConverterTemporary(std::string_view name) {
  return name.size() > converterPrefix.size() + converterSuffix.size() && name.starts_with(converterPrefix) &&
         name.ends_with(converterSuffix);
}

bool SessionLeftovers::isAbandonedTemporary(const fs::path& file, platform::TimePoint now) {
  const std::string name = file.filename().string();
  if (!isConverterTemporary(name) || !isPlainFile(file)) return false;
  const std::string_view id = std::string_view(name).substr(
      converterPrefix.size(), name.size() - converterPrefix.size() - converterSuffix.size());
  const std::size_t dash = id.find('-');
  std::int64_t pid = 0;
  if (dash != std::string_view::npos) {
    const auto [end, error] = std::from_chars(id.data(), id.data() + dash, pid);
    if (error == std::errc() && end == id.data() + dash && pid > 0) return !processRuns(pid);
  }
  const auto idle = idleFor(file, now);
  return idle && *idle >= idleSeconds;
}

std::optional<fs::path> SessionLeftovers::redundantWAV(const fs::path& folder) {
  const auto wav = sessionFile(folder, SessionFileKind::recordingWAV);
  const auto m4a = sessionFile(folder, SessionFileKind::recordingM4A);
  if (!wav || !m4a || !isPlainFile(*wav) || !isPlainFile(*m4a)) return std::nullopt;
  if (!hasProcessedFiles(folder) && !recordsOnly(folder)) return std::nullopt;
  // The M4A is the one the converter checked and named: it still plays as long as the WAV.
  const auto wavSeconds = platform::AudioFileDuration::ofWav(*wav);
  const auto m4aSeconds = platform::AudioFileDuration::of(*m4a);
  if (!wavSeconds || !m4aSeconds || !platform::M4AConverter::durationsAgree(*wavSeconds, *m4aSeconds))
    return std::nullopt;
  return wav;
}

bool SessionLeftovers::isAbandonedStart(const fs::path& folder, platform::TimePoint now) {
  std::error_code error;
  bool tags = false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name == "tags.txt") {
      std::error_code sizeError;
      if (!isPlainFile(it->path()) || fs::file_size(it->path(), sizeError) != 0 || sizeError) return false;
      tags = true;
    } else if (name != SessionLock::fileName && name != SessionFileNames::recordingHealth &&
               name != SessionFileNames::recordingReserve) {
      return false;
    }
  }
  if (error || !tags) return false;
  if (recorderRuns(folder)) return false;
  const auto idle = idleFor(folder / "tags.txt", now);
  return idle && *idle >= idleSeconds;
}

bool SessionLeftovers::isAbandonedReserve(const fs::path& file, platform::TimePoint now) {
  if (file.filename() != SessionFileNames::recordingReserve || !isPlainFile(file)) return false;
  const fs::path folder = file.parent_path();
  if (const auto named = healthWriter(folder)) return !named->isAlive();
  const auto idle = idleFor(file, now);
  return idle && *idle >= idleSeconds;
}

std::vector<fs::path> SessionLeftovers::sweep(const fs::path& root, platform::TimePoint now,
                                              const std::set<std::string>& keeping) {
  std::vector<fs::path> removed;
  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    const fs::path path = walk->path();
    std::error_code kindError;
    const bool folder = walk->is_directory(kindError) && !walk->is_symlink(kindError);
    const std::string name = path.filename().string();
    if (!folder) {
      if (keeping.contains(SessionPath::standardized(path.parent_path()))) continue;
      if (isAbandonedTemporary(path, now) || isAbandonedReserve(path, now)) removeFile(path, removed);
      continue;
    }
    if (name.starts_with(".")) {
      walk.disable_recursion_pending();
      continue;
    }
    if (keeping.contains(SessionPath::standardized(path))) {
      walk.disable_recursion_pending();
      continue;
    }
    if (auto wav = redundantWAV(path)) removeFile(*wav, removed);
    if (isAbandonedStart(path, now)) {
      walk.disable_recursion_pending();
      for (const std::string_view file :
           {std::string_view("tags.txt"), std::string_view(SessionFileNames::recordingHealth),
            std::string_view(SessionFileNames::recordingReserve), std::string_view(SessionLock::fileName)})
        removeFile(path / file, removed);
      std::error_code removeError;
      if (fs::remove(path, removeError)) removed.push_back(path);
    }
  }
  return removed;
}

}  // namespace murmelvane
