// Follows one recording at a time and reads, from the call application's or browser's accessibility
// tree, who is on the call and who is speaking; keeps the timeline and writes it to
// .channels/speakers.json every 30 s and when the recording stops.
//
// Threading: start, pause, resume, takeActiveGeneration, stop and cancel may be called from any
// thread (the coordinator calls them on the main thread) and return at once; stopAndFlush blocks
// its caller until the file is written (call it from a worker). All session work runs on the
// tracker's own serial queue; the candidate list and the generation counter sit behind two locks
// that are never held together.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/callspeakers/ActiveCallTarget.h"
#include "app/callspeakers/CallSpeakerApps.h"
#include "app/callspeakers/CallSpeakerSessionState.h"
#include "app/callspeakers/ChromiumAccessibilitySessionState.h"
#include "core/speakers/AXSnapshotNode.h"
#include "core/speakers/CallSpeakerFrame.h"
#include "core/transcription/CallSpeakerFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/accessibility/AccessibilityTree.h"
#include "platform/audio/ChannelActivity.h"

namespace murmelvane::app {

class CallSpeakerTracker {
 public:
  using ActivityProvider = std::function<platform::LiveAudioChannelActivity()>;

  // Switching a browser's enhanced accessibility, per process.
  struct BrowserAccessibility {
    std::function<bool(const platform::ProcessIdentity&)> isOn;     // on without our doing
    std::function<int(const platform::ProcessIdentity&)> switchOn;  // 0 or an error code
    std::function<void(const platform::ProcessIdentity&)> switchOff;
  };

  // What the tracker reads from the system; every member has a working default.
  struct Environment {
    const platform::Clock* clock = nullptr;                  // system clock
    std::shared_ptr<platform::AccessibilityTree> tree;       // AT-SPI
    std::function<std::vector<CandidateApp>()> runningApps;  // desktop windows + /proc
    std::function<bool()> enabledInSettings;                 // the user's setting
    std::function<std::set<std::string>()> configuredMeetTalkingClasses;
    BrowserAccessibility browserAccessibility;  // org.a11y.Status
    // Called between the attempts of the final write (the attempt number from 1); sleeps a moment.
    std::function<void(int)> beforeFinalWriteRetry;
    bool runTimers = true;  // tests drive polls themselves
  };

  // Constants of the tracker.
  static constexpr double pollIntervalSeconds = 0.45;
  static constexpr double idlePollIntervalSeconds = 3.0;
  static constexpr int axMessagingTimeoutMilliseconds = 250;
  static constexpr std::int64_t maxNodesPerPoll = 1200;
  static constexpr std::int64_t maxTreeDepth = 26;
  static constexpr double maxPollDurationSeconds = 0.28;
  static constexpr double checkpointIntervalSeconds = 30.0;
  static constexpr double activeHeartbeatSeconds = 1.0;
  static constexpr double participantHeartbeatSeconds = 5.0;
  static constexpr int finalWriteAttempts = 3;

  CallSpeakerTracker();
  explicit CallSpeakerTracker(Environment environment);
  ~CallSpeakerTracker();
  CallSpeakerTracker(const CallSpeakerTracker&) = delete;
  CallSpeakerTracker& operator=(const CallSpeakerTracker&) = delete;

  // Right after the capture started. `knownParticipantNames`: the local user's names;
  // `liveActivityProvider` is called on the tracker's queue, so it must be safe from any thread.
  void start(const std::filesystem::path& sessionFolder,
             const std::vector<std::string>& knownParticipantNames = {},
             ActivityProvider liveActivityProvider = {});
  void pause();
  void resume();
  // The active generation, which goes back to 0: the first step of every stop.
  std::uint64_t takeActiveGeneration();
  // Ends the recording and writes its timeline (into `destinationFolder` when given).
  void stop(std::optional<std::uint64_t> generation = std::nullopt,
            std::optional<std::filesystem::path> destinationFolder = std::nullopt);
  // As stop, waiting for the write; the file written, or nullopt.
  std::optional<CallSpeakerFile> stopAndFlush(
      std::uint64_t generation, std::optional<std::filesystem::path> destinationFolder = std::nullopt);
  // Discards the recording: nothing is written; browsers get their accessibility back.
  void cancel();

  // One poll of the given generation, on the queue (the timer's work; tests call it directly).
  void poll(std::uint64_t generation);
  // The generation now tracking (0 when none), without taking it.
  std::uint64_t activeGeneration() const;
  // Runs `work` on the queue and waits (for tests: discovery and the walk run only there).
  void onQueue(const std::function<void()>& work);
  // Runs `work` on the queue with the session (nullptr when none) and waits: for tests and the
  // coordinator's status.
  void inspect(const std::function<void(const CallSpeakerSessionState*)>& work);
  double currentPollInterval();
  // The candidate list as last refreshed.
  std::vector<CandidateApp> cachedApps() const;
  void refreshCandidateApps();

  // The discovery step of a poll and the tree walk, on the queue (public for tests).
  std::vector<ActiveCallTarget> activeCallTargets(const std::vector<CandidateApp>& apps,
                                                  const std::optional<platform::ProcessIdentity>& sticky,
                                                  std::optional<CallPlatform> stickyPlatform,
                                                  platform::TimePoint now, std::uint64_t generation,
                                                  std::chrono::steady_clock::time_point deadline);
  struct Snapshot {
    std::vector<AXSnapshotNode> nodes;
    bool truncated = false;
    std::int64_t domClassNodeCount = 0;
  };
  Snapshot snapshot(const std::vector<platform::AccessibilityElement>& roots, std::uint64_t generation,
                    std::chrono::steady_clock::time_point deadline, bool skipBrowserChrome);
  std::string windowShape(const platform::AccessibilityElement& window, std::uint64_t generation,
                          std::chrono::steady_clock::time_point deadline);

  // Appends `text` when it is not empty, the list is below `limit` and does not hold it yet.
  static void appendBounded(const std::string& text, std::vector<std::string>& list, std::size_t limit);

 private:
  struct Read;

  bool generationIsActive(std::uint64_t generation) const;
  void beginSession(std::uint64_t generation, std::filesystem::path folder, bool enabled, bool trusted,
                    std::vector<std::string> classes, std::set<std::string> localKeys,
                    ActivityProvider provider);
  void schedulePoll(std::uint64_t generation, std::chrono::milliseconds delay);
  void scheduleRefresh(std::chrono::milliseconds delay);
  void cancelTimers();
  void restoreChromiumAccessibility();
  std::optional<CallSpeakerFile> finishSession();
  void resetAfterStop();
  void finishOnQueue(std::uint64_t generation, const std::optional<std::filesystem::path>& destination,
                     std::optional<CallSpeakerFile>* result);

  void recordEvent(const std::string& kind, const std::optional<std::string>& detail = std::nullopt);
  void adjustPollInterval(bool callMatched, platform::TimePoint now);
  std::optional<CallSpeakerFile> writeTimeline(const CallSpeakerSessionState& session,
                                               platform::TimePoint now);
  CallSpeakerDiagnostics makeDiagnostics(const CallSpeakerSessionState& session,
                                         platform::TimePoint now) const;
  void checkpointIfDue(platform::TimePoint now);

  // Discovery helpers.
  void recordAppVersions(const std::vector<CandidateApp>& apps);
  std::vector<WebAreaHit> findWebAreas(const std::vector<platform::AccessibilityElement>& windows,
                                       std::uint64_t generation,
                                       std::chrono::steady_clock::time_point deadline);
  static std::vector<WebAreaHit> webAreas(const std::vector<WebAreaHit>& hits, CallPlatform platform);
  static std::vector<std::string> webAreaHostClasses(const std::vector<WebAreaHit>& hits);
  void noteEmptyRead(const platform::ProcessIdentity& process, platform::TimePoint now);
  void recordAXError(int code);
  platform::MinimizeButtonState minimizeButtonState(const platform::AccessibilityWindow& window);

  // Browser accessibility.
  bool enableEnhancedUserInterface(const platform::ProcessIdentity& process,
                                   const std::string& bundleIdentifier);
  void restoreIdleBrowserAccessibility(const std::set<platform::ProcessIdentity>& matched,
                                       platform::TimePoint now);

  // Samples and frame events.
  void recordFrameEvents(const ActiveCallTarget& target, const std::set<std::string>& discoveredBefore,
                         const CallSpeakerFrame& frame);
  void recordSample(double elapsed, const CallSpeakerFrame& frame, platform::TimePoint now);
  void noteWindowMissed();

  std::chrono::steady_clock::time_point monotonicNow() const { return clock_->monotonicNow(); }

  Environment environment_;
  const platform::Clock* clock_;
  platform::Log log_{"callspeakers", "CallSpeaker"};

  mutable std::mutex generationMutex_;
  std::uint64_t nextGeneration_ = 0;
  std::uint64_t activeGeneration_ = 0;

  mutable std::mutex cachedAppsMutex_;
  std::vector<CandidateApp> cachedApps_;

  // Owned by the queue.
  std::optional<platform::SerialQueue::Cancellable> timer_;
  std::optional<platform::SerialQueue::Cancellable> appRefreshTimer_;
  std::optional<CallSpeakerSessionState> session_;
  ChromiumAccessibilitySessionState chromiumAXState_;
  double currentPollIntervalSeconds_ = idlePollIntervalSeconds;
  std::optional<platform::TimePoint> lastCallMatchedAt_;
  std::map<platform::ProcessIdentity, int> consecutiveFailuresByPID_;
  std::map<platform::ProcessIdentity, platform::TimePoint> backoffUntilByPID_;
  std::map<platform::ProcessIdentity, platform::TimePoint> lastDiscoveryProbeByPID_;

  // Last member: destroyed first, so queued work never outlives what it touches.
  platform::SerialQueue queue_{"murmelvane.call-speaker-tracker"};
};

}  // namespace murmelvane::app
