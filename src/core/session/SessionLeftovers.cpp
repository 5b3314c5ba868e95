// The launch's removal of what cut runs left in session folders.
#include "core/session/SessionLeftovers.h"

#include <sys/stat.h>

#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionLibraryWalk.h"
#include "core/session/SessionLock.h"
#include "core/session/SessionPath.h"
#include "platform/Json.h"
#include "platform/OwnerLock.h"
#include "platform/TempDir.h"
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

using Writer = platform::RecordingWriterIdentity::Writer;

// The folder's recorder: its lock beside the health file, else the writer the file names.
Writer recorderOf(const fs::path& folder, platform::TimePoint now) {
  const fs::path file = folder / SessionFileNames::recordingHealth;
  const auto health = platform::JsonFile::readObject(file);
  return platform::RecordingWriterIdentity::writerOf(
      file, health.isObject() ? std::optional<platform::Json>(health.object) : std::nullopt, now);
}

bool recorderRuns(const fs::path& folder, platform::TimePoint now) {
  return recorderOf(folder, now) == Writer::writing;
}

// Our writers' WAV header: a file no longer than it holds no audio.
constexpr std::uintmax_t wavHeaderBytes = 44;

bool holdsNoAudio(const fs::path& file) {
  std::error_code error;
  return isPlainFile(file) && fs::file_size(file, error) <= wavHeaderBytes && !error;
}

// ".channels" with nothing but the activity of a recording's first moments and an empty sidecar.
bool holdsNoChannelAudio(const fs::path& channels) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(channels, error))) return false;
  for (fs::directory_iterator it(channels, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const bool empty = name == SessionFileNames::channelActivity   ? isPlainFile(it->path())
                       : name == SessionFileNames::channelsSidecar ? holdsNoAudio(it->path())
                                                                   : false;
    if (!empty) return false;
  }
  return !error;
}

}  // namespace

// What a start and a recording cut before its audio leave, and the order they go in.
void SessionLeftovers::removeEmptySession(const fs::path& folder, std::vector<fs::path>& removed) {
  for (const std::string_view file :
       {std::string_view(SessionFileNames::tags), std::string_view(SessionFileNames::recordingWAV),
        std::string_view(SessionFileNames::captureEvents),
        std::string_view(SessionFileNames::recordingHealth),
        std::string_view(SessionFileNames::recordingReserve),
        std::string_view(SessionFileNames::recordingHealthOwner), SessionLock::fileName,
        SessionHold::fileName})
    removeFile(folder / file, removed);
  const fs::path channels = folder / SessionFileNames::channelsFolder;
  if (holdsNoChannelAudio(channels)) {
    removeFile(channels / SessionFileNames::channelActivity, removed);
    removeFile(channels / SessionFileNames::channelsSidecar, removed);
    std::error_code ignored;
    fs::remove(channels, ignored);
  }
  std::error_code removeError;
  if (fs::remove(folder, removeError)) removed.push_back(folder);
}

bool SessionLeftovers::isConverterTemporary(std::string_view name) {
  return name.size() > converterPrefix.size() + converterSuffix.size() && name.starts_with(converterPrefix) &&
         name.ends_with(converterSuffix);
}

bool SessionLeftovers::isAbandonedTemporary(const fs::path& file, platform::TimePoint now) {
  if (!isConverterTemporary(file.filename().string()) || !isPlainFile(file)) return false;
  switch (platform::OwnerLock::ownerOf(file)) {
    case platform::OwnerLock::Owner::running:
      return false;
    case platform::OwnerLock::Owner::gone:
      return true;
    case platform::OwnerLock::Owner::unknown:
      break;
  }
  // An earlier version's file has no lock, and the process id in its name tells nothing in another
  // process-id namespace (and a reused id kept it for ever): it goes once nothing wrote it for as
  // long as a temporary folder whose owner is gone must wait.
  const auto idle = idleFor(file, now);
  return idle && *idle >= std::chrono::duration<double>(platform::TempDir::abandonedAfter).count();
}

bool SessionLeftovers::isConverterOwnerLock(std::string_view name) {
  const std::string_view suffix = platform::OwnerLock::suffix;
  return name.ends_with(suffix) && isConverterTemporary(name.substr(0, name.size() - suffix.size()));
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
    } else if (name != SessionLock::fileName && name != SessionHold::fileName &&
               name != SessionFileNames::recordingHealth && name != SessionFileNames::recordingReserve &&
               name != SessionFileNames::recordingHealthOwner) {
      return false;
    }
  }
  if (error || !tags) return false;
  if (recorderRuns(folder, now)) return false;
  const auto idle = idleFor(folder / "tags.txt", now);
  return idle && *idle >= idleSeconds;
}

bool SessionLeftovers::isEmptyCutRecording(const fs::path& folder, platform::TimePoint now) {
  std::error_code error;
  bool health = false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& entry = it->path();
    const std::string name = entry.filename().string();
    std::error_code sizeError;
    if (name == SessionFileNames::tags) {
      if (!isPlainFile(entry) || fs::file_size(entry, sizeError) != 0 || sizeError) return false;
    } else if (name == SessionFileNames::recordingWAV) {
      if (!holdsNoAudio(entry)) return false;
    } else if (name == SessionFileNames::channelsFolder) {
      if (!holdsNoChannelAudio(entry)) return false;
    } else if (name == SessionFileNames::recordingHealth) {
      health = isPlainFile(entry);
    } else if (name != SessionFileNames::captureEvents && name != SessionLock::fileName &&
               name != SessionHold::fileName && name != SessionFileNames::recordingReserve &&
               name != SessionFileNames::recordingHealthOwner) {
      return false;
    }
  }
  if (error || !health) return false;
  const auto read = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth);
  if (!read.isObject()) return false;
  const auto recording = read.object.find("isRecording");
  const auto status = read.object.find("status");
  const bool cut = (recording != read.object.end() && recording->is_boolean() && recording->get<bool>()) ||
                   (status != read.object.end() && status->is_string() && status->get<std::string>() == "interrupted");
  if (!cut) return false;
  const fs::path healthFile = folder / SessionFileNames::recordingHealth;
  const Writer writer = platform::RecordingWriterIdentity::writerOf(healthFile, read.object, now);
  if (writer != Writer::unknown) return writer == Writer::gone;
  const auto idle = idleFor(healthFile, now);
  return idle && *idle >= idleSeconds;
}

bool SessionLeftovers::isAbandonedReserve(const fs::path& file, platform::TimePoint now) {
  if (file.filename() != SessionFileNames::recordingReserve || !isPlainFile(file)) return false;
  const Writer writer = recorderOf(file.parent_path(), now);
  if (writer != Writer::unknown) return writer == Writer::gone;
  const auto idle = idleFor(file, now);
  return idle && *idle >= idleSeconds;
}

bool SessionLeftovers::removeAbandonedReserve(const fs::path& folder, platform::TimePoint now) {
  const fs::path file = folder / SessionFileNames::recordingReserve;
  std::vector<fs::path> removed;
  return isAbandonedReserve(file, now) && removeFile(file, removed);
}

void SessionLeftovers::removeWorkFiles(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> work;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name == SessionHold::fileName || isConverterTemporary(name) || isConverterOwnerLock(name))
      work.push_back(it->path());
  }
  std::vector<fs::path> removed;
  for (const auto& file : work) {
    if (isPlainFile(file)) removeFile(file, removed);
  }
}

std::vector<fs::path> SessionLeftovers::sweep(const fs::path& root, platform::TimePoint now,
                                              const std::set<std::string>& keeping) {
  return sweep(SessionLibraryWalk::walk(root), now, keeping);
}

namespace {

// What the listing must show before a folder is looked at more closely: the rules' own tests
// (which list the folder again, read and stat its files) run for these folders only.
bool mayBeRedundantWAV(const SessionLibraryFolder& folder) {
  const auto names = folder.names();
  return sessionFileName(names, SessionFileKind::recordingWAV) && sessionFileName(names, SessionFileKind::recordingM4A);
}

bool mayBeEmptySession(const SessionLibraryFolder& folder) {
  for (const auto& entry : folder.entries) {
    const std::string& name = entry.name;
    if (name != SessionFileNames::tags && name != SessionFileNames::recordingWAV &&
        name != SessionFileNames::captureEvents && name != SessionFileNames::recordingHealth &&
        name != SessionFileNames::recordingReserve && name != SessionLock::fileName &&
        name != SessionHold::fileName && name != SessionFileNames::recordingHealthOwner &&
        name != SessionFileNames::channelsFolder)
      return false;
  }
  return folder.contains(SessionFileNames::tags) || folder.contains(SessionFileNames::recordingHealth);
}

}  // namespace

std::vector<fs::path> SessionLeftovers::sweep(const SessionLibraryWalk& library, platform::TimePoint now,
                                              const std::set<std::string>& keeping) {
  std::vector<fs::path> removed;
  if (library.folders.empty()) return removed;
  // Only the converter's file with its lock and the reserve are ever removed among a folder's files.
  const auto sweepFiles = [&](const SessionLibraryFolder& folder) {
    if (keeping.contains(SessionPath::standardized(folder.path))) return;
    for (const auto& entry : folder.entries) {
      if (entry.kind == SessionLibraryFolder::Kind::folder) continue;
      const fs::path path = folder.path / entry.name;
      if (isConverterTemporary(entry.name)) {
        if (!isAbandonedTemporary(path, now)) continue;
        // Held while the file goes, and removed with it.
        auto lock = platform::OwnerLock::takeFromGoneOwner(path, std::chrono::seconds(0), false);
        removeFile(path, removed);
        if (lock) {
          lock->release();
          removed.push_back(platform::OwnerLock::of(path));
        }
      } else if (isConverterOwnerLock(entry.name)) {
        // The lock of a run killed after its file was named or removed.
        const fs::path temporary = path.parent_path() / path.stem();
        std::error_code error;
        if (fs::exists(fs::symlink_status(temporary, error))) continue;
        if (auto lock = platform::OwnerLock::takeFromGoneOwner(temporary, std::chrono::seconds(0), false)) {
          lock->release();
          removed.push_back(path);
        }
      } else if (entry.name == SessionFileNames::recordingReserve && isAbandonedReserve(path, now)) {
        removeFile(path, removed);
      }
    }
  };
  sweepFiles(library.folders.front());
  library.forEachBelowRoot([&](const SessionLibraryFolder& folder) {
    // A link is no folder of ours: nothing is removed through it.
    if (folder.isLink) return false;
    if (keeping.contains(SessionPath::standardized(folder.path))) return false;
    if (mayBeRedundantWAV(folder)) {
      if (auto wav = redundantWAV(folder.path)) removeFile(*wav, removed);
    }
    if (mayBeEmptySession(folder) && (isAbandonedStart(folder.path, now) || isEmptyCutRecording(folder.path, now))) {
      removeEmptySession(folder.path, removed);
      return false;
    }
    sweepFiles(folder);
    return true;
  });
  return removed;
}

}  // namespace murmelvane
