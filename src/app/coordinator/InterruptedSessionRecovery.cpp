// The recovery sweep of sessions whose processing never finished.
#include "app/coordinator/InterruptedSessionRecovery.h"

#include <algorithm>
#include <stdexcept>

#include "app/coordinator/InterruptedCaptureFailure.h"
#include "app/pipeline/CoordinatorLog.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/CaptureIntegrity.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/RecordingCategory.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionFolderTimestamp.h"
#include "core/session/SessionLibraryWalk.h"
#include "core/session/SessionPath.h"
#include "platform/FileTimes.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/TaskScope.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

ProcessingPipeline::RecordingRequest InterruptedSessionRecovery::Handover::recordingRequest() const {
  ProcessingPipeline::RecordingRequest request;
  request.audioURL = audioURL;
  request.recordedAt = recordedAt;
  request.captureNotice = captureNotice;
  request.duration = duration;
  return request;
}

ProcessingPipeline::AudioOnlyRequest InterruptedSessionRecovery::Handover::audioOnlyRequest() const {
  return {audioURL, recordedAt, captureFailure, duration};
}

InterruptedSessionRecovery::InterruptedSessionRecovery(Environment environment)
    : env_(std::move(environment)) {
  if (!env_.tasks) throw std::invalid_argument("InterruptedSessionRecovery needs a task scope");
}

InterruptedSessionRecovery::~InterruptedSessionRecovery() {
  lifeline_.end();
}

void InterruptedSessionRecovery::printLine(const std::string& line) const {
  if (env_.printLine) {
    env_.printLine(line);
  } else {
    printCoordinatorLine(line);
  }
}

void InterruptedSessionRecovery::recoverInterruptedSessions(std::function<void()> finished,
                                                            std::shared_ptr<const SessionLibraryWalk> library) {
  if (running_) {
    // The running sweep does not look at the flag; the next end of a recording does.
    pending_ = true;
    if (finished) finished();
    return;
  }
  if (!env_.isRecordingIdle()) {
    pending_ = true;
    printLine("Deferring interrupted session recovery until the recording stops");
    if (finished) finished();
    return;
  }
  running_ = true;
  const Exclusions exclusions = env_.exclusions();
  const platform::Clock* clock = env_.clock;
  const auto alive = lifeline_.ref();
  // The data folder is named by settings.json: read on the worker with the search.
  env_.tasks.run<std::vector<Candidate>>(
      [dataDirectory = env_.dataDirectory, categorySlugs = env_.categorySlugs, exclusions = exclusions, clock,
       library](std::stop_token) mutable {
        if (categorySlugs) {
          for (auto& slug : categorySlugs()) exclusions.categorySlugs.push_back(std::move(slug));
        }
        auto found = library ? candidates(*library, exclusions, clock->now(), recoveryLimit)
                             : candidates(dataDirectory(), exclusions, clock->now(), recoveryLimit);
        std::vector<Candidate> kept;
        for (auto& candidate : found) {
          if (!isStillLive(candidate, clock->now())) kept.push_back(std::move(candidate));
        }
        return kept;
      },
      [this, alive, finished = std::move(finished)](std::vector<Candidate> kept) mutable {
        if (!alive.isAlive()) return;
        if (kept.empty()) {
          finish(std::move(finished));
          return;
        }
        if (env_.postUserNotification) {
          const auto [title, body] = queuedNotice(kept, env_.sendsAudioToGemini && env_.sendsAudioToGemini());
          env_.postUserNotification(title, body);
        }
        processNext(std::move(kept), 0, std::move(finished));
      });
}

std::pair<std::string, std::string> InterruptedSessionRecovery::queuedNotice(
    const std::vector<Candidate>& candidates, bool sendsAudioToGemini) {
  const auto count = [&](Candidate::Origin origin) {
    return static_cast<std::size_t>(std::count_if(candidates.begin(), candidates.end(),
                                                  [origin](const Candidate& c) { return c.origin == origin; }));
  };
  const std::size_t tool = count(Candidate::Origin::recordedByTool);
  const std::size_t imported = count(Candidate::Origin::imported);
  const std::size_t interrupted = candidates.size() - tool - imported;
  const std::string gemini =
      sendsAudioToGemini ? " In Audio Recap their audio is sent to Gemini, which writes the recap." : "";
  if (tool == 0 && imported == 0)
    return {"Recovering Recordings",
            "Queued " + std::to_string(interrupted) + " recent saved audio file(s) for recovery." + gemini};
  // The tool's and the imported recordings were never interrupted: they are processed for the first time.
  std::vector<std::string> parts;
  if (tool > 0)
    parts.push_back(std::to_string(tool) + (tool == 1 ? " recording" : " recordings") +
                    " made with the command-line tool");
  if (imported > 0)
    parts.push_back(std::to_string(imported) + (imported == 1 ? " imported recording" : " imported recordings"));
  std::string body = "Processing " + parts[0];
  if (parts.size() > 1) body += (interrupted > 0 ? ", " : " and ") + parts[1];
  if (interrupted > 0)
    body += " and recovering " + std::to_string(interrupted) +
            (interrupted == 1 ? " interrupted recording" : " interrupted recordings");
  return {"Processing Recordings", body + "." + gemini};
}

void InterruptedSessionRecovery::processNext(std::vector<Candidate> candidates, std::size_t index,
                                             std::function<void()> finished) {
  if (index >= candidates.size()) {
    finish(std::move(finished));
    return;
  }
  if (!env_.isRecordingIdle()) {
    printLine("Stopping interrupted session recovery because a new recording started");
    pending_ = true;
    finish(std::move(finished));
    return;
  }
  const Candidate candidate = candidates[index];
  coordinatorLog().info("Recovering interrupted recording " + std::to_string(index + 1) + "/" +
                        std::to_string(candidates.size()) + ": " + candidate.audioURL.string());
  const auto alive = lifeline_.ref();
  auto events = env_.captureEvents;
  const std::string zone = env_.timeZone;
  env_.tasks.run<Handover>(
      [candidate, events, zone](std::stop_token) { return prepare(candidate, events, zone); },
      [this, alive, candidates = std::move(candidates), index,
       finished = std::move(finished)](Handover handover) mutable {
        if (!alive.isAlive()) return;
        env_.process(handover, [this, alive, candidates = std::move(candidates), index,
                                finished = std::move(finished)]() mutable {
          if (!alive.isAlive()) return;
          processNext(std::move(candidates), index + 1, std::move(finished));
        });
      });
}

void InterruptedSessionRecovery::finish(std::function<void()> finished) {
  running_ = false;
  if (finished) finished();
}

void InterruptedSessionRecovery::recordingEnded() {
  if (!pending_) return;
  pending_ = false;
  if (!env_.after) return;
  const auto alive = lifeline_.ref();
  env_.after(retryDelaySeconds, [this, alive] {
    if (!alive.isAlive()) return;
    recoverInterruptedSessions();
  });
}

std::vector<InterruptedSessionRecovery::Candidate> InterruptedSessionRecovery::candidates(
    const fs::path& root, const Exclusions& exclusions, platform::TimePoint now, int limit) {
  std::error_code error;
  if (!fs::exists(root, error)) return {};
  return candidates(SessionLibraryWalk::walk(root), exclusions, now, limit);
}

std::vector<InterruptedSessionRecovery::Candidate> InterruptedSessionRecovery::candidates(
    const SessionLibraryWalk& library, const Exclusions& exclusions, platform::TimePoint now, int limit) {
  std::vector<Candidate> found;
  library.forEachBelowRoot([&](const SessionLibraryFolder& folder) {
    if (folder.depth == 1 && isForeignTopLevelFolder(folder, exclusions.categorySlugs)) return false;
    const auto names = folder.names();
    // The WAV while it exists: a run cut after the conversion but before the transcript still had it,
    // and processing it again as that run would have ends with the WAV removed once both are made.
    auto audioName = sessionFileName(names, SessionFileKind::recordingWAV);
    if (!audioName) audioName = sessionFileName(names, SessionFileKind::recordingM4A);
    if (!audioName) return true;
    // A session: the walk does not go below it. What the listing already tells goes first; the disk
    // is asked for a time only for a folder that could be a candidate, and only a folder inside the
    // window is looked at any further.
    const std::string path = SessionPath::standardized(folder.path);
    if (exclusions.currentAudioURL &&
        SessionPath::standardized(exclusions.currentAudioURL->parent_path()) == path)
      return false;
    if (exclusions.processingSessionFolders.contains(path) || exclusions.discardedKeys.contains(path)) return false;
    if (folder.contains(SessionFileNames::discarded) || folder.contains(SessionFileNames::processingComplete) ||
        folder.contains(SessionFileNames::legacyProcessingComplete) || folder.contains(SessionFileNames::error) ||
        sessionFileName(names, SessionFileKind::summary) || sessionFileName(names, SessionFileKind::transcript))
      return false;
    const platform::TimePoint modifiedAt =
        platform::FileTimes::modificationDate(folder.path).value_or(platform::TimePoint::min());
    if (modifiedAt == platform::TimePoint::min() || platform::secondsBetween(now, modifiedAt) > recoveryMaxAge)
      return false;
    // The listing was a filter: the rules are checked on the disk as they stand now.
    const fs::path audio = folder.path / *audioName;
    if (isRecoveryCandidate(folder.path, audio, modifiedAt, exclusions, now)) {
      const auto health = platform::JsonFile::readObject(folder.path / SessionFileNames::recordingHealth);
      Candidate::Origin origin = Candidate::Origin::interrupted;
      if (health.isObject() && platform::RecordingWriterIdentity::writtenByTool(health.object)) {
        origin = Candidate::Origin::recordedByTool;
      } else if (const auto metadata = platform::JsonFile::readObject(folder.path / SessionFileNames::metadata);
                 metadata.isObject() && metadata.object.contains("imported") &&
                 metadata.object["imported"] == true) {
        origin = Candidate::Origin::imported;
      }
      found.push_back({audio, recordedDate(folder.path, audio, now), modifiedAt, origin});
    }
    return false;
  });
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.modifiedAt > b.modifiedAt; });
  if (limit >= 0 && found.size() > static_cast<std::size_t>(limit))
    found.resize(static_cast<std::size_t>(limit));
  return found;
}

bool InterruptedSessionRecovery::isRecoveryCandidate(const fs::path& folder, const fs::path& audioURL,
                                                     platform::TimePoint modifiedAt,
                                                     const Exclusions& exclusions, platform::TimePoint now) {
  const std::string path = SessionPath::standardized(folder);
  if (exclusions.currentAudioURL &&
      SessionPath::standardized(exclusions.currentAudioURL->parent_path()) == path)
    return false;
  if (exclusions.processingSessionFolders.contains(path)) return false;
  if (exclusions.discardedKeys.contains(path)) return false;
  std::error_code error;
  if (fs::exists(folder / SessionFileNames::discarded, error)) return false;
  if (modifiedAt == platform::TimePoint::min() || platform::secondsBetween(now, modifiedAt) > recoveryMaxAge)
    return false;
  const auto size = fs::file_size(audioURL, error);
  if (error || size <= static_cast<std::uintmax_t>(minimumAudioBytes)) return false;
  if (hasProcessingCompleteMarker(folder)) return false;
  if (sessionFile(folder, SessionFileKind::summary) || sessionFile(folder, SessionFileKind::transcript))
    return false;
  if (fs::exists(folder / SessionFileNames::error, error)) return false;
  return !processingModeSkipsRecovery(folder, exclusions.geminiKeyUsable);
}

bool InterruptedSessionRecovery::recoveredAsItStands(const fs::path& folder, const fs::path& audioURL,
                                                     platform::TimePoint now) {
  Exclusions none;
  none.geminiKeyUsable = true;
  const auto modifiedAt = platform::FileTimes::modificationDate(folder).value_or(platform::TimePoint::min());
  return isRecoveryCandidate(folder, audioURL, modifiedAt, none, now);
}

bool InterruptedSessionRecovery::processingModeSkipsRecovery(const fs::path& folder, bool geminiKeyUsable) {
  const auto metadata = sessionFile(folder, SessionFileKind::metadata);
  if (!metadata) return false;
  const auto read = platform::JsonFile::readObject(*metadata);
  if (!read.isObject()) return false;
  const auto mode = read.object.find("processingMode");
  if (mode == read.object.end() || !mode->is_string()) return false;
  const std::string value = mode->get<std::string>();
  if (value == "record-only") return true;
  if (value == "gemini") return !geminiKeyUsable;
  return false;
}

bool InterruptedSessionRecovery::isForeignTopLevelFolder(const fs::path& folder, const fs::path& root,
                                                         const std::vector<std::string>& categorySlugs) {
  if (SessionPath::standardized(folder.parent_path()) != SessionPath::standardized(root)) return false;
  const std::string name = folder.filename().string();
  if (SessionPath::isYear(name)) return false;
  const std::string slug = RecordingCategory::normalizedSlug(name);
  if (std::find(categorySlugs.begin(), categorySlugs.end(), slug) != categorySlugs.end()) return false;
  std::error_code error;
  fs::directory_iterator list(folder, error);
  if (error) return true;
  for (auto it = list; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return true;
    std::error_code kindError;
    if (it->is_directory(kindError) && SessionPath::isYear(it->path().filename().string())) return false;
  }
  return true;
}

bool InterruptedSessionRecovery::isForeignTopLevelFolder(const SessionLibraryFolder& folder,
                                                         const std::vector<std::string>& categorySlugs) {
  const std::string name = folder.path.filename().string();
  if (SessionPath::isYear(name)) return false;
  const std::string slug = RecordingCategory::normalizedSlug(name);
  if (std::find(categorySlugs.begin(), categorySlugs.end(), slug) != categorySlugs.end()) return false;
  if (folder.isLink) {
    // Listed through the link: its kinds are the link's own entries'.
    return isForeignTopLevelFolder(folder.path, folder.path.parent_path(), categorySlugs);
  }
  for (const auto& entry : folder.entries) {
    if (entry.kind == SessionLibraryFolder::Kind::folder && SessionPath::isYear(entry.name)) return false;
    if (entry.kind == SessionLibraryFolder::Kind::link && SessionPath::isYear(entry.name)) {
      std::error_code error;
      if (fs::is_directory(folder.path / entry.name, error)) return false;
    }
  }
  return true;
}

bool InterruptedSessionRecovery::hasProcessingCompleteMarker(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder / SessionFileNames::processingComplete, error) ||
         fs::exists(folder / SessionFileNames::legacyProcessingComplete, error);
}

platform::TimePoint InterruptedSessionRecovery::recordedDate(const fs::path& folder, const fs::path& audioURL,
                                                             platform::TimePoint now,
                                                             std::string_view timeZone) {
  if (auto stamped = SessionFolderTimestamp::date(folder, timeZone)) return *stamped;
  if (auto created = platform::FileTimes::creationDate(audioURL)) return *created;
  if (auto modified = platform::FileTimes::modificationDate(audioURL)) return *modified;
  return now;
}

bool InterruptedSessionRecovery::isStillLive(const Candidate& candidate, platform::TimePoint now) {
  if (platform::secondsBetween(now, candidate.modifiedAt) >= livenessWindowSeconds) return false;
  std::optional<platform::Json> health;
  const auto read =
      platform::JsonFile::readObject(candidate.audioURL.parent_path() / SessionFileNames::recordingHealth);
  if (read.isObject()) health = read.object;
  return InterruptedRecording::isStillBeingWritten(candidate.audioURL, health, now, livenessSettleSeconds);
}

InterruptedSessionRecovery::Handover InterruptedSessionRecovery::prepare(
    const Candidate& candidate, const RecordingChecks::CaptureEventSink& captureEvents,
    std::string_view timeZone) {
  const fs::path folder = candidate.audioURL.parent_path();
  RecordingChecks::repairWAVHeaderIfNeeded(candidate.audioURL, captureEvents);
  const double duration = platform::AudioFileDuration::of(candidate.audioURL).value_or(0);
  const double span = platform::secondsBetween(candidate.modifiedAt, candidate.recordedAt);
  const CaptureIntegrity integrity(CaptureEventEntry::readAll(folder),
                                   CaptureIntegrity::captureOutcomeResult(folder));

  Handover handover;
  handover.audioURL = candidate.audioURL;
  handover.recordedAt = candidate.recordedAt;
  if (!integrity.interruption) {
    const double seconds = duration > 0 ? duration : (span > 0 ? span : 0);
    handover.duration = seconds;
    handover.road = seconds < 3 ? Handover::Road::audioOnly : Handover::Road::fullProcessing;
    return handover;
  }
  // The seconds the launch's alarm told, measured once when it found the cut: the notice says the
  // same, and says it could not be measured where that measure failed (another reader's 0 s for a
  // header it cannot read would contradict the alarm).
  const std::optional<double> audio = integrity.interruption->audioSeconds;
  const double known = audio.value_or(0);
  const double recorded = std::max(known, integrity.outcomeRecordedSeconds.value_or(known));
  auto failure = std::make_shared<InterruptedCaptureFailure>(
      integrity.interruption->cutAt, audio, recorded, timeZone, integrity.interruption->folderUnavailable,
      integrity.interruption->folderNotWritable);
  if (audio && recorded >= 10 && *audio < std::min(30.0, 0.1 * recorded)) {
    handover.road = Handover::Road::audioOnly;
    handover.captureFailure = failure;
    handover.duration = *audio;
    return handover;
  }
  handover.road = Handover::Road::fullProcessing;
  handover.captureNotice = failure->cutNotice(timeZone);
  handover.duration = known > 0 ? known : (duration > 0 ? duration : (span > 0 ? span : 0));
  return handover;
}

}  // namespace murmelvane::app
