// The recovery sweep: finds the most recent sessions whose processing never finished (the
// application quit while recording or processing) and hands them, one after another, to the same
// processing a freshly stopped recording gets. It never competes with a live recording: it does
// not start while one runs, it stops between sessions when one starts, and it runs again 3 s
// after that recording ends.
//
// Threading: the object and its callbacks belong to the main thread. The scan, the liveness
// check and the per-session preparation (header repair, duration, capture integrity) run on
// worker threads and report back through MainThread::post; the static rules may run anywhere.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/pipeline/ProcessingPipeline.h"
#include "app/pipeline/RecordingChecks.h"
#include "core/session/SessionLibraryWalk.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/Lifeline.h"
#include "platform/Log.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class InterruptedSessionRecovery {
 public:
  static constexpr int recoveryLimit = 3;
  static constexpr double recoveryMaxAge = 604'800;  // 7 days
  static constexpr double retryDelaySeconds = 3;
  static constexpr double livenessWindowSeconds = 15;
  static constexpr double livenessSettleSeconds = 2;
  static constexpr long long minimumAudioBytes = 4096;

  struct Candidate {
    std::filesystem::path audioURL;
    platform::TimePoint recordedAt;
    platform::TimePoint modifiedAt;
    // Where the folder came from. Recorded with the command-line tool (its health file says so) or
    // brought in with its import (its metadata says so): never interrupted here, only never
    // processed by the application.
    enum class Origin { interrupted, recordedByTool, imported };
    Origin origin = Origin::interrupted;
    bool operator==(const Candidate&) const = default;
  };

  // What the coordinator knows that decides whether a folder may be recovered, read on the main
  // thread just before a scan.
  struct Exclusions {
    std::optional<std::filesystem::path> currentAudioURL;  // the recording under way or last stopped
    std::set<std::string> processingSessionFolders;        // standardised paths
    std::set<std::string> discardedKeys;
    bool geminiKeyUsable = false;  // the key passed its check and a stored key exists
    std::vector<std::string> categorySlugs;  // with those categorySlugs() below adds on the worker
  };

  // One session made ready for processing: which road it takes and what it carries.
  struct Handover {
    enum class Road { fullProcessing, audioOnly };
    Road road = Road::fullProcessing;
    std::filesystem::path audioURL;
    platform::TimePoint recordedAt;
    double duration = 0;
    std::optional<std::string> captureNotice;     // full processing of a cut session
    std::shared_ptr<const Error> captureFailure;  // audio-only road of a cut session

    // What the pipeline gets on each road (no end date, meeting link or calendar hint).
    ProcessingPipeline::RecordingRequest recordingRequest() const;
    ProcessingPipeline::AudioOnlyRequest audioOnlyRequest() const;
  };

  struct Environment {
    std::function<std::filesystem::path()> dataDirectory;  // required; called on a worker
    std::function<bool()> isRecordingIdle;                 // required
    std::function<Exclusions()> exclusions;                // required
    // The recording folders' slugs from settings.json; called on a worker.
    std::function<std::vector<std::string>()> categorySlugs;
    // The coordinator's guarded hand-over (processing guard, one task per folder, end of
    // processing). It calls `done` on the main thread once the session's task has finished, or at
    // once when the guard refuses the folder.
    std::function<void(const Handover&, std::function<void()> done)> process;  // required
    std::function<void(const std::string& title, const std::string& body)> postUserNotification;
    // Whether the recordings now processed send their audio to Gemini (Audio Recap with a usable key);
    // read on the main thread for the notification. Never when empty.
    std::function<bool()> sendsAudioToGemini;
    // Runs `work` on the main thread after `seconds`; the coordinator's timer. Required for retries.
    std::function<void(double seconds, std::function<void()> work)> after;
    // Where the header repair records a "wav-repaired" event.
    RecordingChecks::CaptureEventSink captureEvents;
    // Lines written to standard output ("Deferring …"); stdout when empty.
    std::function<void(const std::string&)> printLine;
    const platform::Clock* clock = &platform::Clock::system();
    std::string timeZone;  // "" = the current zone
    // The scope the search and the repairs run in (required): its owner stops and joins them
    // before what they write to goes.
    platform::TaskScope tasks;
  };

  explicit InterruptedSessionRecovery(Environment environment);
  ~InterruptedSessionRecovery();
  InterruptedSessionRecovery(const InterruptedSessionRecovery&) = delete;
  InterruptedSessionRecovery& operator=(const InterruptedSessionRecovery&) = delete;

  // The sweep. `finished` runs on the main thread when this call is done with (at once when it
  // was put off). The candidates come from the launch's walk of the library when given, else from
  // a walk of its own (a sweep run again after a recording walks afresh).
  void recoverInterruptedSessions(std::function<void()> finished = {},
                                  std::shared_ptr<const SessionLibraryWalk> library = nullptr);
  // The notification of a sweep that found `candidates`: what is processed (interrupted recordings,
  // the tool's recordings) and, when it does, that their audio goes to Gemini.
  static std::pair<std::string, std::string> queuedNotice(const std::vector<Candidate>& candidates,
                                                          bool sendsAudioToGemini);
  // The end of a recording (stop, discard, recorder error): a sweep that was put off runs 3 s later.
  void recordingEnded();

  bool isRunning() const { return running_; }
  bool isPending() const { return pending_; }

  // The scan: the sessions that need recovery, newest first, at most `limit`. Blocking; any thread.
  static std::vector<Candidate> candidates(const std::filesystem::path& root, const Exclusions& exclusions,
                                           platform::TimePoint now, int limit = recoveryLimit);
  // The same from the launch's one walk of the library: what its listings tell decides first, the
  // folder's time next (the 7 days), and only then the rules on the disk.
  static std::vector<Candidate> candidates(const SessionLibraryWalk& library, const Exclusions& exclusions,
                                           platform::TimePoint now, int limit = recoveryLimit);
  static bool isRecoveryCandidate(const std::filesystem::path& folder, const std::filesystem::path& audioURL,
                                  platform::TimePoint modifiedAt, const Exclusions& exclusions,
                                  platform::TimePoint now);
  // Whether a sweep at `now` would take the session as it stands, by the rules above with nothing
  // else under way (and the Gemini key taken as usable, which is not known ahead): what a run
  // stopped at the application's end tells of the next launch. Blocking; any thread.
  static bool recoveredAsItStands(const std::filesystem::path& folder, const std::filesystem::path& audioURL,
                                  platform::TimePoint now);
  // "record-only" always; "gemini" while the Gemini key is not usable; nothing else.
  static bool processingModeSkipsRecovery(const std::filesystem::path& folder, bool geminiKeyUsable);
  // A folder right below the data directory that is neither a year, nor a recording folder, nor
  // holds a year folder; the scan skips it with everything in it.
  static bool isForeignTopLevelFolder(const std::filesystem::path& folder, const std::filesystem::path& root,
                                      const std::vector<std::string>& categorySlugs);
  // The same for a folder right below the root, from its listing.
  static bool isForeignTopLevelFolder(const SessionLibraryFolder& folder,
                                      const std::vector<std::string>& categorySlugs);
  static bool hasProcessingCompleteMarker(const std::filesystem::path& folder);
  // The folder's date-tree time, else the audio's creation time, else its modification time, else now.
  static platform::TimePoint recordedDate(const std::filesystem::path& folder,
                                          const std::filesystem::path& audioURL, platform::TimePoint now,
                                          std::string_view timeZone = "");
  // Whether the sweep must drop a candidate because its audio may still be growing (modified
  // within 15 s and its writer still at work). Blocks up to the settle time.
  static bool isStillLive(const Candidate& candidate, platform::TimePoint now);
  // Repairs the header and picks the road (the rules of a freshly stopped recording, with the
  // crash cut in place of the recorder's capture summary). Blocking; never on the main thread.
  static Handover prepare(const Candidate& candidate, const RecordingChecks::CaptureEventSink& captureEvents,
                          std::string_view timeZone = "");

 private:
  void processNext(std::vector<Candidate> candidates, std::size_t index, std::function<void()> finished);
  void finish(std::function<void()> finished);
  void printLine(const std::string& line) const;

  Environment env_;
  bool running_ = false;
  bool pending_ = false;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
