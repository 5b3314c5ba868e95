// Finding, repairing and marking recordings cut by an abrupt end.
#include "core/session/InterruptedRecording.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/session/CaptureEventEntry.h"
#include "core/session/CaptureIntegrity.h"
#include "platform/OwnerLock.h"
#include "platform/audio/RecordingWriterIdentity.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Json;
using platform::TimePoint;

namespace {

struct FileFacts {
  TimePoint modified;
  std::uint64_t size = 0;
};

std::optional<FileFacts> facts(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const auto since =
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return FileFacts{TimePoint(std::chrono::duration_cast<TimePoint::duration>(since)),
                   static_cast<std::uint64_t>(info.st_size)};
}

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::vector<std::string> visibleNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(".")) names.push_back(name);
  }
  if (error) names.clear();
  return names;
}

std::optional<TimePoint> dateValue(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return platform::Dates::parseISO8601(it->get<std::string>());
}

double seconds(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string threeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The file, or the file system it is on, cannot be written (root writes past a file's mode bits,
// never past a read-only mount).
bool refusesWrites(const fs::path& file) {
  struct statvfs info {};
  if (::statvfs(file.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0) return true;
  return ::access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

bool isProcessed(const fs::path& folder, const std::vector<std::string>& names) {
  if (present(folder / SessionFileNames::processingComplete) ||
      present(folder / SessionFileNames::legacyProcessingComplete))
    return true;
  return std::any_of(names.begin(), names.end(), [](const std::string& name) {
    for (const std::string base :
         {SessionFileNames::recap, SessionFileNames::legacyRecap, SessionFileNames::transcript}) {
      if (name == base || name.ends_with("." + base)) return true;
    }
    return false;
  });
}

}  // namespace

std::vector<fs::path> InterruptedRecording::candidateFolders(const fs::path& root, TimePoint now,
                                                             const std::set<std::string>& excluding,
                                                             double maxAge) {
  return candidateFolders(SessionLibraryWalk::walk(root, {SessionFileNames::recordingHealth}), now, excluding,
                          maxAge);
}

std::vector<fs::path> InterruptedRecording::candidateFolders(const SessionLibraryWalk& library, TimePoint now,
                                                             const std::set<std::string>& excluding,
                                                             double maxAge) {
  std::vector<fs::path> candidates;
  library.forEachBelowRoot([&](const SessionLibraryFolder& folder) {
    if (!folder.contains(SessionFileNames::recordingHealth)) return true;
    // A session folder: the walk never enters one.
    if (excluding.contains(folder.path.lexically_normal().string())) return false;
    if (folder.contains(SessionFileNames::discarded)) return false;
    const auto modified = library.modified(folder, SessionFileNames::recordingHealth);
    if (modified && seconds(*modified, now) <= maxAge) candidates.push_back(folder.path);
    return false;
  });
  return candidates;
}

bool InterruptedRecording::isStillBeingWritten(const fs::path& audioPath, const std::optional<Json>& health,
                                               TimePoint now, double settle) {
  // The writer first: a live recording that is paused leaves its file unchanged for as long as
  // the pause lasts, so the file's age alone would let us "repair" a file still being written.
  // Its lock tells in whatever process-id namespace it runs; this process's own lock is held only
  // while it records (and then its recording is left out by the caller).
  const fs::path healthFile = audioPath.parent_path() / SessionFileNames::recordingHealth;
  const auto owner = platform::OwnerLock::ownerOf(healthFile);
  if (owner == platform::OwnerLock::Owner::running) return true;
  if (health && owner == platform::OwnerLock::Owner::unknown) {
    // An earlier version's file: the process it names, unless this one wrote it. One of another
    // namespace, which the id cannot tell, is still told by its audio below.
    const auto writer = platform::RecordingWriterIdentity::from(*health);
    if (writer && writer->pid >= 1 && writer->pid != static_cast<std::int64_t>(::getpid()) &&
        writer->isAlive())
      return true;
  }
  const auto before = facts(audioPath);
  const double age = before ? seconds(before->modified, now) : INFINITY;
  if (!(age < recentWriteSeconds)) return false;
  const std::uint64_t sizeBefore = before ? before->size : 0;
  if (settle > 0) std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const auto after = facts(audioPath);
  return (after ? after->size : 0) != sizeBefore;
}

std::optional<InterruptedRecording> InterruptedRecording::inspect(
    const fs::path& sessionFolder, TimePoint now, bool checkStillBeingWritten, double settle,
    std::optional<TimePoint> folderUnavailableAt, bool folderNotWritable) {
  if (present(sessionFolder / SessionFileNames::discarded)) return std::nullopt;
  const fs::path healthPath = sessionFolder / SessionFileNames::recordingHealth;
  auto read = platform::JsonFile::readObject(healthPath);
  if (!read.isObject()) return std::nullopt;
  Json health = std::move(read.object);
  if (const auto status = health.find("status");
      status != health.end() && status->is_string() && status->get<std::string>() == "interrupted")
    return std::nullopt;
  // A recorder that found its folder gone stopped, and wrote so through the folder it held (a disk
  // unmounted lazily still took it): a stop nobody saw through to its processing.
  const auto gone = health.find("folderUnavailable");
  const bool stoppedByMissingFolder = gone != health.end() && gone->is_boolean() && gone->get<bool>();
  const auto recording = health.find("isRecording");
  const bool stillRecording = recording != health.end() && recording->is_boolean() && recording->get<bool>();
  if (!stillRecording && !stoppedByMissingFolder) return std::nullopt;

  const std::vector<std::string> names = visibleNames(sessionFolder);
  std::vector<std::string> audioNames;
  std::copy_if(names.begin(), names.end(), std::back_inserter(audioNames), [](const std::string& name) {
    return name == SessionFileNames::recordingWAV ||
           name.ends_with(std::string(".") + SessionFileNames::recordingWAV);
  });
  std::sort(audioNames.begin(), audioNames.end());
  std::optional<fs::path> audio;
  if (!audioNames.empty()) audio = sessionFolder / audioNames.front();

  if (checkStillBeingWritten && audio && isStillBeingWritten(*audio, health, now, settle))
    return std::nullopt;

  InterruptedRecording result;
  result.sessionFolder = sessionFolder;
  result.audioURL = audio;
  result.folderUnavailable = stoppedByMissingFolder || folderUnavailableAt.has_value();
  result.folderNotWritable = result.folderUnavailable && !stoppedByMissingFolder && folderNotWritable;
  const auto moved = health.find("folderMoved");
  result.folderMoved = stoppedByMissingFolder && moved != health.end() && moved->is_boolean() && moved->get<bool>();
  if (audio) {
    try {
      result.repair = platform::WavRepair::repair(*audio);
    } catch (const Error& error) {
      result.repairError = error.description();
    } catch (const std::exception& error) {
      result.repairError = error.what();
    }
    if (!result.repair) {
      result.readOnly = refusesWrites(*audio);
      // A repair refused its writes still leaves the data to read: the alarm tells what the file
      // holds, never 0 s for audio that is there.
      try {
        result.audioSeconds = platform::WavRepair::preview(*audio).durationSeconds;
      } catch (const std::exception&) {
      }
    } else {
      result.audioSeconds = result.repair->durationSeconds;
    }
  }
  const auto updatedAt = dateValue(health, "updatedAt");
  result.startedAt = dateValue(health, "recordingStartTime");
  // The writer's own last heartbeat, never the audio's modification time: anything that touches
  // the file later (a repair, a copy, a backup restored) would move the cut to that moment, and a
  // days-old cut would pass for one that just happened and be resumed. "updatedAt" has whole
  // seconds; the instant of the measure, written in the same heartbeat, is exact. Without either,
  // the health file's own time (the writer wrote it last) stands in, though a copy made now moves
  // it: such a cut is told, never resumed.
  const auto measuredAt = dateValue(health, "effectiveDurationMeasuredAt");
  result.cutTimeKnown = updatedAt || measuredAt || folderUnavailableAt;
  if (folderUnavailableAt && !stoppedByMissingFolder) {
    // The health file's last heartbeat came before the disk went; the application saw when.
    result.cutAt = *folderUnavailableAt;
  } else if (updatedAt || measuredAt) {
    result.cutAt = std::max(updatedAt.value_or(TimePoint::min()), measuredAt.value_or(TimePoint::min()));
  } else if (const auto written = facts(healthPath)) {
    result.cutAt = written->modified;
  } else {
    result.cutAt = now;
  }
  const auto paused = health.find("isPaused");
  const bool isPaused = paused != health.end() && paused->is_boolean() && paused->get<bool>();
  const double repairedSeconds = result.audioSeconds.value_or(0);
  const auto effective = health.find("effectiveDurationSeconds");
  if (effective != health.end() && effective->is_number() && std::isfinite(effective->get<double>())) {
    const double base = effective->get<double>();
    const double elapsed = seconds(measuredAt.value_or(updatedAt.value_or(result.cutAt)), result.cutAt);
    result.recordedSeconds = isPaused ? base : (elapsed >= 0 ? base + elapsed : base);
  } else if (result.startedAt) {
    result.recordedSeconds = seconds(*result.startedAt, result.cutAt);
  } else {
    result.recordedSeconds = repairedSeconds;
  }
  // The audio that reached the file ran after the last heartbeat too: the recording ran at least as
  // long as the audio it left.
  if (!(result.recordedSeconds >= repairedSeconds)) result.recordedSeconds = repairedSeconds;
  result.alreadyProcessed = isProcessed(sessionFolder, names);
  result.writtenByTool = platform::RecordingWriterIdentity::writtenByTool(health);

  if (result.repair && result.repair->repaired) {
    CaptureEventEntry repaired{now,
                               "wav-repaired",
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               "Rewrote the WAV header from the file size after an abrupt end.",
                               result.repair->logFields()};
    try {
      CaptureEventEntry::append(repaired, sessionFolder);
    } catch (const Error&) {
      // The interruption is still reported; the log only misses this line.
    }
  }
  CaptureEventEntry interrupted{now,
                                "interrupted",
                                "previousRecordingInterrupted",
                                "critical",
                                "app",
                                result.noticeText(""),
                                {{"cutAt", platform::Dates::iso8601(result.cutAt, true)},
                                 {"recordedSeconds", threeDecimals(result.recordedSeconds)},
                                 {"cause", std::string(result.cause())}}};
  if (result.audioSeconds) interrupted.fields["audioSeconds"] = threeDecimals(*result.audioSeconds);
  if (result.repairError) interrupted.fields["repairError"] = *result.repairError;
  try {
    CaptureEventEntry::append(interrupted, sessionFolder);
  } catch (const Error&) {
  }

  health["isRecording"] = false;
  health["status"] = "interrupted";
  health["interruptedAt"] = platform::Dates::iso8601(result.cutAt, true);
  health["interruptionDetectedAt"] = platform::Dates::iso8601(now, true);
  try {
    platform::JsonFile::writePretty(healthPath, health);
  } catch (const Error&) {
    // The next sweep finds the folder again and reports it once more.
  }
  return result;
}

std::string InterruptedRecording::noticeText(std::string_view timeZone) const {
  const std::string when = cutTimeKnown ? "at " + platform::Dates::format(cutAt, "HH:mm", timeZone)
                                        : std::string("at a time its health file does not tell");
  std::string text =
      folderNotWritable ? "The previous recording stopped " + when +
                              " because its folder could no longer be written (its disk failed or turned read-only)"
      : folderMoved ? "The previous recording stopped " + when + " because its folder was moved or renamed"
      : folderUnavailable
          ? "The previous recording stopped " + when +
                " because its folder was no longer available (its disk was removed or unmounted)"
          : "The previous recording was cut " + when + " (Murmelvane quit unexpectedly)";
  if (removed) return text + " before any audio was saved.";
  const std::string folder = "\u201c" + sessionFolder.filename().string() + "\u201d";
  if (audioSeconds) {
    text += "; " + CaptureIntegrity::formatDuration(*audioSeconds) + " of audio was saved in " + folder + ".";
  } else {
    text += "; how much audio was saved in " + folder + " could not be measured.";
  }
  if (readOnly) text += " " + folder + " is in a read-only folder, so its recording could not be repaired.";
  return text;
}

}  // namespace murmelvane
