// The launch-time repair of captures cut by a crash and the automatic resume.
#include "app/coordinator/InterruptedCaptureRepair.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/pipeline/CoordinatorLog.h"
#include "core/session/SessionContinuation.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SessionPath.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

namespace {

std::string repairText(const InterruptedRecording& record) {
  if (record.repair && record.repair->repaired) return "header repaired";
  if (record.repair) return "header was fine";
  return record.repairError.value_or("no WAV");
}

}  // namespace

InterruptedCaptureRepair::InterruptedCaptureRepair(Environment environment) : env_(std::move(environment)) {
  if (!env_.tasks) throw std::invalid_argument("InterruptedCaptureRepair needs a task scope");
}

InterruptedCaptureRepair::~InterruptedCaptureRepair() {
  lifeline_.end();
}

InterruptedCaptureRepair::UnavailableFolders InterruptedCaptureRepair::unavailableFolders(
    const platform::Preferences& preferences) {
  return StoppedRecordingFolders::read(preferences);
}

std::vector<InterruptedRecording> InterruptedCaptureRepair::scan(const fs::path& root,
                                                                 platform::TimePoint now,
                                                                 const std::set<std::string>& excluding,
                                                                 const UnavailableFolders& unavailable) {
  return scan(SessionLibraryWalk::walk(root), now, excluding, unavailable);
}

std::vector<InterruptedRecording> InterruptedCaptureRepair::scan(const SessionLibraryWalk& library,
                                                                 platform::TimePoint now,
                                                                 const std::set<std::string>& excluding,
                                                                 const UnavailableFolders& unavailable) {
  std::vector<InterruptedRecording> records;
  for (const auto& folder : InterruptedRecording::candidateFolders(library, now, excluding, maxAgeSeconds)) {
    // Whether the cut left nothing is decided once, on what its writer left: such a folder goes now,
    // with what the start left, so that nothing later names or links to a folder that is gone.
    const bool empty = SessionLeftovers::isEmptyCutRecording(folder, now);
    // A folder whose writer still runs (another instance, the command-line recorder) is left alone.
    // One whose disk went away while it recorded is told as such, not as a crash.
    const auto gone = unavailable.find(SessionPath::standardized(folder));
    auto record = InterruptedRecording::inspect(
        folder, now, true, InterruptedRecording::defaultSettleSeconds,
        gone != unavailable.end() ? std::optional<platform::TimePoint>(gone->second.at) : std::nullopt,
        gone != unavailable.end() && gone->second.cause == StoppedRecordingFolders::Cause::notWritable);
    if (!record) continue;
    if (empty) {
      std::vector<fs::path> removed;
      SessionLeftovers::removeEmptySession(folder, removed);
      std::error_code error;
      record->removed = !fs::exists(fs::symlink_status(folder, error));
    }
    records.push_back(std::move(*record));
  }
  std::stable_sort(
      records.begin(), records.end(),
      [](const InterruptedRecording& a, const InterruptedRecording& b) { return a.cutAt > b.cutAt; });
  return records;
}

std::string InterruptedCaptureRepair::noticeText(const std::vector<InterruptedRecording>& unprocessed,
                                                 std::string_view timeZone) {
  if (unprocessed.empty()) return "";
  std::string notice = unprocessed.front().noticeText(timeZone);
  // Only what stays is counted: an earlier cut that left nothing is gone.
  std::size_t earlier = 0;
  std::size_t unrepaired = 0;
  for (auto record = unprocessed.begin() + 1; record != unprocessed.end(); ++record) {
    if (record->removed) continue;
    ++earlier;
    if (record->repairError) ++unrepaired;
  }
  if (earlier > 0 && unrepaired == 0) {
    notice += " " + std::to_string(earlier) + " earlier cut recording(s) were repaired as well.";
  } else if (earlier > 0) {
    notice += " " + std::to_string(earlier) + " earlier cut recording(s) were found as well; " +
              std::to_string(unrepaired) + " of them could not be repaired.";
  }
  return notice;
}

InterruptedCaptureRepair::ResumeDecision InterruptedCaptureRepair::resumeDecision(
    platform::TimePoint cutAt, platform::TimePoint now,
    const std::optional<platform::TimePoint>& lastResume) {
  const double elapsed = platform::secondsBetween(now, cutAt);
  if (elapsed < 0 || elapsed > resumeWindowSeconds) return ResumeDecision::outsideWindow;
  if (lastResume && platform::secondsBetween(now, *lastResume) < resumeSpacingSeconds)
    return ResumeDecision::refusedBySpacing;
  return ResumeDecision::resume;
}

void InterruptedCaptureRepair::recordContinuationEvents(const InterruptedRecording& interrupted,
                                                        const fs::path& newSessionFolder,
                                                        platform::TimePoint now,
                                                        const CaptureEventAppender& append) {
  // A cut that left nothing was removed: there is nothing to continue, nor to point back at.
  if (interrupted.removed) return;
  const fs::path newFolder = fs::path(SessionPath::standardized(newSessionFolder));
  const fs::path oldFolder = fs::path(SessionPath::standardized(interrupted.sessionFolder));
  // The entries name each other's folder; SessionContinuation keeps them true when either moves.
  const auto naming = [now](const char* kind, const char* detail, const fs::path& folder) {
    return CaptureEventEntry{now,
                             kind,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             detail,
                             {{"session", folder.filename().string()}, {"path", folder.string()}}};
  };
  append(naming(SessionContinuation::continuesKind, continuesDetail, oldFolder), newFolder);
  append(naming(SessionContinuation::continuedInKind, continuedInDetail, newFolder), oldFolder);
}

void InterruptedCaptureRepair::repairInterruptedCaptures(std::function<void()> finished,
                                                         std::shared_ptr<const SessionLibraryWalk> library) {
  std::set<std::string> excluding;
  if (env_.currentAudioURL) {
    if (auto current = env_.currentAudioURL())
      excluding.insert(SessionPath::standardized(current->parent_path()));
  }
  const platform::Clock* clock = env_.clock;
  const auto alive = lifeline_.ref();
  const UnavailableFolders unavailable =
      env_.preferences ? unavailableFolders(*env_.preferences) : UnavailableFolders{};
  // The data folder is named by settings.json, read on the worker with the scan.
  env_.tasks.run<std::vector<InterruptedRecording>>(
      [dataDirectory = env_.dataDirectory, clock, excluding, library, unavailable](std::stop_token) {
        return library ? scan(*library, clock->now(), excluding, unavailable)
                       : scan(dataDirectory(), clock->now(), excluding, unavailable);
      },
      [this, alive, finished = std::move(finished)](std::vector<InterruptedRecording> records) mutable {
        if (!alive.isAlive()) {
          if (finished) finished();
          return;
        }
        handle(std::move(records), std::move(finished));
      });
}

void InterruptedCaptureRepair::forgetUnavailableFolders(const std::vector<InterruptedRecording>& records) {
  if (!env_.preferences) return;
  const UnavailableFolders noted = unavailableFolders(*env_.preferences);
  if (noted.empty()) return;
  const platform::TimePoint now = env_.clock->now();
  UnavailableFolders kept;
  for (const auto& entry : noted) {
    // Named, not bound: clang's C++20 lets no lambda capture a structured binding.
    const auto& path = entry.first;
    const auto& note = entry.second;
    // Told now, or too old for any launch to find: the note has done its work.
    const bool found = std::any_of(records.begin(), records.end(), [&](const InterruptedRecording& record) {
      return SessionPath::standardized(record.sessionFolder) == path;
    });
    if (found || platform::secondsBetween(now, note.at) > maxAgeSeconds) continue;
    kept[path] = note;
  }
  if (kept.size() == noted.size()) return;
  try {
    StoppedRecordingFolders::write(*env_.preferences, kept);
  } catch (const std::exception& error) {
    coordinatorLog().error(std::string("Could not update the folders that went away: ") + error.what());
  }
}

void InterruptedCaptureRepair::handle(std::vector<InterruptedRecording> records, std::function<void()> finished) {
  forgetUnavailableFolders(records);
  for (const auto& record : records) {
    char seconds[64] = "an unmeasured length";
    if (record.audioSeconds) std::snprintf(seconds, sizeof seconds, "%f s", *record.audioSeconds);
    coordinatorLog().info("Interrupted recording " + record.sessionFolder.filename().string() +
                          (record.writtenByTool ? " (the command-line tool's)" : "") + ": cut at " +
                          platform::Dates::iso8601(record.cutAt) +
                          (record.cutTimeKnown ? "" : " (no heartbeat)") + ", " + seconds + " saved, " +
                          repairText(record) + (record.readOnly ? ", read-only" : "") +
                          (record.folderNotWritable    ? ", stopped because its folder could no longer be written"
                           : record.folderUnavailable ? ", stopped because its folder went away"
                                                      : "") +
                          (record.removed ? ", removed as it held no audio" : ""));
  }
  // Only the application's own recordings: a killed tool is no crash of ours, and its meeting is not
  // ours to go on recording.
  std::vector<InterruptedRecording> unprocessed;
  std::copy_if(records.begin(), records.end(), std::back_inserter(unprocessed), [](const InterruptedRecording& record) {
    return !record.alreadyProcessed && !record.writtenByTool;
  });
  if (unprocessed.empty()) {
    if (finished) finished();
    return;
  }

  const InterruptedRecording& latest = unprocessed.front();
  std::string notice = noticeText(unprocessed, env_.timeZone);
  // One report with the whole story: a second report of the same alarm inside the notification's
  // quiet period would reach the screens only, and the user would never learn that the microphone
  // is live again.
  auto report = [this](const std::string& detail) {
    if (env_.reportAlarm)
      env_.reportAlarm(RecordingAlarmEvent::raised(RecordingAlarmCode::previousRecordingInterrupted,
                                                   RecordingAlarmSeverity::critical, detail,
                                                   env_.clock->now()));
  };

  const platform::TimePoint now = env_.clock->now();
  std::optional<platform::TimePoint> last;
  try {
    last = env_.preferences->dateValue(lastResumeKey);
  } catch (const std::exception&) {
  }
  // Without the writer's own heartbeat the cut's time is the health file's, which a copy made now
  // moves: such a cut is told as an old one, never resumed. Nor is a recording stopped because its
  // disk went away: it did not break off, and the meeting is not known to go on.
  const bool resumable = latest.cutTimeKnown && !latest.folderUnavailable;
  switch (resumable ? resumeDecision(latest.cutAt, now, last) : ResumeDecision::outsideWindow) {
    case ResumeDecision::resume: {
      // Stamped before anything starts, so that an attempt that fails also counts.
      try {
        env_.preferences->setDate(lastResumeKey, now);
      } catch (const std::exception& error) {
        coordinatorLog().error(std::string("Could not store the automatic resume time: ") + error.what());
      }
      // The report waits for the start's answer (the sound server is asked off the main thread).
      auto resumed = [report, notice, finished](bool started) {
        report(notice + (started ? " Recording resumed automatically in a new session."
                                 : " It could not be resumed automatically: start a new recording if the "
                                   "meeting is still going on."));
        if (finished) finished();
      };
      if (!env_.resumeInterruptedRecording) {
        resumed(false);
      } else {
        env_.resumeInterruptedRecording(latest, [alive = lifeline_.ref(), resumed, finished](bool started) {
          if (alive.isAlive()) {
            resumed(started);
          } else if (finished) {
            finished();
          }
        });
      }
      return;
    }
    case ResumeDecision::refusedBySpacing:
      notice +=
          " It was not resumed automatically because Murmelvane already did that less than 10 minutes ago. "
          "Start a new recording if the meeting is still going on.";
      break;
    case ResumeDecision::outsideWindow:
      break;
  }
  report(notice);
  if (finished) finished();
}

}  // namespace murmelvane::app
