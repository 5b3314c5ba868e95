// The call-speaker tracker's shell: generations, start, pause, resume, stop, flush and cancel, the
// poll and refresh timers, the event list and the timeline writes.
#include "app/callspeakers/CallSpeakerTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "core/preferences/PreferenceKeys.h"
#include "core/session/SessionFileNames.h"
#include "core/speakers/CallSpeakerParser.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/AtomicFile.h"
#include "platform/Preferences.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"
#include "platform/accessibility/AtspiAccessibilityTree.h"
#include "platform/accessibility/BrowserAccessibilitySwitch.h"
#include "platform/accessibility/DesktopWindows.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::TimePoint;

namespace {

double seconds(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

double roundedTo(double value, double unit) {
  return std::round(value / unit) * unit;
}

std::string boolText(bool value) {
  return value ? "true" : "false";
}

// One switch for the whole process: the session-wide value is put back at exit.
std::shared_ptr<platform::BrowserAccessibilitySwitch> sharedSwitch() {
  static const auto instance = std::make_shared<platform::BrowserAccessibilitySwitch>(
      platform::BrowserAccessibilitySwitch::defaultStateFile());
  return instance;
}

}  // namespace

CallSpeakerTracker::CallSpeakerTracker() : CallSpeakerTracker(Environment{}) {}

CallSpeakerTracker::CallSpeakerTracker(Environment environment) : environment_(std::move(environment)) {
  clock_ = environment_.clock != nullptr ? environment_.clock : &platform::Clock::system();
  if (!environment_.tree) environment_.tree = std::make_shared<platform::AtspiAccessibilityTree>();
  if (!environment_.runningApps) {
    environment_.runningApps = [] { return CallSpeakerApps::candidates(platform::DesktopWindows().read()); };
  }
  if (!environment_.enabledInSettings) {
    environment_.enabledInSettings = [] {
      // A missing key, or one that is no Boolean, counts as on.
      return platform::Preferences(platform::Preferences::appDomain)
          .boolValue(PreferenceKeys::callSpeakerIdentificationEnabled)
          .value_or(true);
    };
  }
  if (!environment_.configuredMeetTalkingClasses) {
    // Read afresh each time, so a refresh of the remote list takes effect at the next poll.
    environment_.configuredMeetTalkingClasses = [] {
      return MeetTalkingClassConfig::configuredMeetTalkingClasses(
          platform::Preferences(platform::Preferences::appDomain));
    };
  }
  if (!environment_.browserAccessibility.isOn) {
    auto browserSwitch = sharedSwitch();
    // Whatever an earlier run left switched on goes back first.
    browserSwitch->restorePending();
    environment_.browserAccessibility.isOn = [browserSwitch](const platform::ProcessIdentity& process) {
      return browserSwitch->isOnWithoutUs(process);
    };
    environment_.browserAccessibility.switchOn = [browserSwitch](const platform::ProcessIdentity& process) {
      return browserSwitch->hold(process);
    };
    environment_.browserAccessibility.switchOff = [browserSwitch](const platform::ProcessIdentity& process) {
      browserSwitch->release(process);
    };
  }
  if (!environment_.beforeFinalWriteRetry) {
    environment_.beforeFinalWriteRetry = [](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
  }
}

CallSpeakerTracker::~CallSpeakerTracker() {
  // The queue is destroyed first (it is the last member); end the session on it so that browsers get
  // their accessibility back even when the application quits mid-recording.
  queue_.sync([this] {
    cancelTimers();
    if (session_) resetAfterStop();
  });
}

bool CallSpeakerTracker::generationIsActive(std::uint64_t generation) const {
  std::lock_guard lock(generationMutex_);
  return generation != 0 && generation == activeGeneration_;
}

void CallSpeakerTracker::start(const fs::path& sessionFolder,
                               const std::vector<std::string>& knownParticipantNames,
                               ActivityProvider liveActivityProvider) {
  const bool enabled = environment_.enabledInSettings();
  const std::set<std::string> configured = environment_.configuredMeetTalkingClasses();
  std::vector<std::string> classes(configured.begin(), configured.end());

  std::set<std::string> localKeys;
  for (const auto& name : knownParticipantNames) {
    const std::string trimmed = platform::Text::trim(name);
    if (trimmed.empty() || trimmed.find('@') != std::string::npos) continue;
    localKeys.insert(CallSpeakerParser::nameKey(trimmed));
  }

  std::uint64_t generation = 0;
  {
    std::lock_guard lock(generationMutex_);
    generation = nextGeneration_ == UINT64_MAX ? 1 : nextGeneration_ + 1;
    nextGeneration_ = generation;
    activeGeneration_ = generation;
  }
  queue_.async([this, generation, folder = sessionFolder, enabled, classes = std::move(classes),
                localKeys = std::move(localKeys), provider = std::move(liveActivityProvider)]() mutable {
    // The tree is only ever used from the queue, so whether it can be read is asked here.
    const bool trusted = environment_.tree->isAvailable();
    if (enabled && trusted) refreshCandidateApps();
    beginSession(generation, std::move(folder), enabled, trusted, std::move(classes), std::move(localKeys),
                 std::move(provider));
  });
}

void CallSpeakerTracker::beginSession(std::uint64_t generation, fs::path folder, bool enabled, bool trusted,
                                      std::vector<std::string> classes, std::set<std::string> localKeys,
                                      ActivityProvider provider) {
  if (!generationIsActive(generation)) return;
  cancelTimers();
  // A session still running belongs to a recording that was never stopped: its timeline is
  // written before the new one begins, rather than lost.
  if (session_) {
    log_.info("A new recording started before the last one stopped; writing its timeline first");
    finishSession();
  }
  restoreChromiumAccessibility();
  chromiumAXState_ = {};
  consecutiveFailuresByPID_.clear();
  backoffUntilByPID_.clear();
  lastDiscoveryProbeByPID_.clear();

  const fs::path channels = folder / SessionFileNames::channelsFolder;
  // Only inside the session folder there is; a folder that went away is never made again.
  std::error_code channelsError;
  platform::PrivateFiles::createFolderInside(channels, channelsError);

  const TimePoint now = clock_->now();
  CallSpeakerSessionState session;
  session.generation = generation;
  session.sessionFolder = folder;
  session.channelsDirectory = channels;
  session.enabledInSettings = enabled;
  session.accessibilityTrusted = trusted;
  session.startedAt = now;
  session.segmentStartedAt = now;
  session.lastCheckpointAt = now;
  session.meetTalkingClassesConfigured = classes;
  session.localIdentityKeys = std::move(localKeys);
  session.audioActivityProvider = std::move(provider);
  session_ = std::move(session);

  recordEvent("started", "enabled=" + boolText(enabled) + " accessibility=" + boolText(trusted) +
                             " meetClasses=" + platform::Text::join(classes, ","));
  if (!enabled) {
    log_.info("Disabled in settings; will record diagnostics only");
    return;
  }
  if (!trusted) {
    log_.info("Accessibility permission not granted; will record diagnostics only");
    return;
  }
  currentPollIntervalSeconds_ = idlePollIntervalSeconds;
  lastCallMatchedAt_.reset();
  if (environment_.runTimers) {
    schedulePoll(generation, std::chrono::milliseconds(350));
    scheduleRefresh(std::chrono::seconds(3));
  }
  log_.info("Started Accessibility tracking (meetClasses=" + platform::Text::join(classes, ",") + ")");
}

void CallSpeakerTracker::schedulePoll(std::uint64_t generation, std::chrono::milliseconds delay) {
  timer_ = queue_.after(delay, [this, generation] {
    if (!timer_) return;
    poll(generation);
    // The poll may have changed the interval (and rescheduled), or the session may have ended.
    if (timer_ && !timer_->isCancelled()) {
      const auto period = std::chrono::milliseconds(std::lround(currentPollIntervalSeconds_ * 1000));
      schedulePoll(generation, period);
    }
  });
}

void CallSpeakerTracker::scheduleRefresh(std::chrono::milliseconds delay) {
  appRefreshTimer_ = queue_.after(delay, [this] {
    if (!appRefreshTimer_) return;
    refreshCandidateApps();
    scheduleRefresh(std::chrono::seconds(3));
  });
}

void CallSpeakerTracker::cancelTimers() {
  if (timer_) timer_->cancel();
  if (appRefreshTimer_) appRefreshTimer_->cancel();
  timer_.reset();
  appRefreshTimer_.reset();
}

void CallSpeakerTracker::refreshCandidateApps() {
  std::vector<CandidateApp> apps = environment_.runningApps();
  std::lock_guard lock(cachedAppsMutex_);
  cachedApps_ = std::move(apps);
}

std::vector<CandidateApp> CallSpeakerTracker::cachedApps() const {
  std::lock_guard lock(cachedAppsMutex_);
  return cachedApps_;
}

void CallSpeakerTracker::adjustPollInterval(bool callMatched, TimePoint now) {
  const bool recent = lastCallMatchedAt_ && seconds(*lastCallMatchedAt_, now) < 8.0;
  const double target = callMatched || recent ? pollIntervalSeconds : idlePollIntervalSeconds;
  if (target == currentPollIntervalSeconds_ || !timer_) return;
  // The poll runs inside the timer's work, which schedules the next poll with this period.
  currentPollIntervalSeconds_ = target;
}

double CallSpeakerTracker::currentPollInterval() {
  double value = 0;
  queue_.sync([&] { value = currentPollIntervalSeconds_; });
  return value;
}

void CallSpeakerTracker::recordEvent(const std::string& kind, const std::optional<std::string>& detail) {
  if (!session_) return;
  if (session_->events.size() < 399 || kind == "stopped") {
    CallSpeakerTrackerEvent event;
    event.t = roundedTo(session_->elapsed(clock_->now()), 0.1);
    event.kind = kind;
    if (detail) event.detail = platform::Text::graphemePrefix(*detail, 240);
    session_->events.push_back(std::move(event));
  } else {
    session_->droppedEvents += 1;
  }
}

void CallSpeakerTracker::pause() {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(generationMutex_);
    generation = activeGeneration_;
  }
  if (generation == 0) return;
  queue_.async([this, generation] {
    if (!session_ || session_->generation != generation || session_->isPaused) return;
    const TimePoint now = clock_->now();
    if (session_->segmentStartedAt)
      session_->accumulatedElapsed += std::max(0.0, seconds(*session_->segmentStartedAt, now));
    session_->segmentStartedAt.reset();
    session_->isPaused = true;
    recordEvent("paused");
    restoreChromiumAccessibility();
  });
}

void CallSpeakerTracker::resume() {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(generationMutex_);
    generation = activeGeneration_;
  }
  if (generation == 0) return;
  queue_.async([this, generation] {
    if (!session_ || session_->generation != generation || !session_->isPaused) return;
    session_->segmentStartedAt = clock_->now();
    session_->isPaused = false;
    recordEvent("resumed");
  });
}

std::uint64_t CallSpeakerTracker::takeActiveGeneration() {
  std::lock_guard lock(generationMutex_);
  const std::uint64_t generation = activeGeneration_;
  activeGeneration_ = 0;
  return generation;
}

void CallSpeakerTracker::finishOnQueue(std::uint64_t generation, const std::optional<fs::path>& destination,
                                       std::optional<CallSpeakerFile>* result) {
  if (!session_ || session_->generation != generation) return;
  cancelTimers();
  if (destination) {
    session_->sessionFolder = *destination;
    session_->channelsDirectory = *destination / SessionFileNames::channelsFolder;
  }
  auto written = finishSession();
  if (result != nullptr) *result = std::move(written);
  resetAfterStop();
}

void CallSpeakerTracker::stop(std::optional<std::uint64_t> generation,
                              std::optional<fs::path> destinationFolder) {
  const std::uint64_t taken = generation ? *generation : takeActiveGeneration();
  if (taken == 0) return;
  queue_.async([this, taken, destination = std::move(destinationFolder)] {
    finishOnQueue(taken, destination, nullptr);
  });
}

std::optional<CallSpeakerFile> CallSpeakerTracker::stopAndFlush(std::uint64_t generation,
                                                                std::optional<fs::path> destinationFolder) {
  std::optional<CallSpeakerFile> result;
  if (generation == 0) return result;
  queue_.sync([&] { finishOnQueue(generation, destinationFolder, &result); });
  return result;
}

void CallSpeakerTracker::cancel() {
  const std::uint64_t taken = takeActiveGeneration();
  queue_.async([this, taken] {
    if (!session_) return;
    // After the coordinator took the generation (taken is 0) the session is the handed-over one:
    // a discard still ends it, so its timers and the browsers' accessibility do not outlive it.
    if (taken != 0 && session_->generation != taken) return;
    if (taken == 0 && generationIsActive(session_->generation)) return;
    cancelTimers();
    resetAfterStop();
    log_.info("Cancelled tracking for discarded recording");
  });
}

std::optional<CallSpeakerFile> CallSpeakerTracker::finishSession() {
  if (!session_) return std::nullopt;
  recordEvent("stopped");
  std::optional<CallSpeakerFile> written;
  // The last write carries the whole recording: a failure is tried again before giving up.
  for (int attempt = 1; attempt <= finalWriteAttempts; ++attempt) {
    if (attempt > 1) environment_.beforeFinalWriteRetry(attempt - 1);
    written = writeTimeline(*session_, clock_->now());
    if (written) break;
  }
  if (!written) return std::nullopt;
  const CallSpeakerDiagnostics& diagnostics = *written->diagnostics;
  std::string platformText =
      written->platform ? std::string(CallPlatforms::text(*written->platform)) : "none";
  log_.info("Finished status=" + diagnostics.status + " platform=" + platformText +
            " polls=" + std::to_string(diagnostics.totalPolls) +
            " matched=" + std::to_string(diagnostics.matchedWindowPolls) +
            " participants=" + std::to_string(written->participants ? written->participants->size() : 0) +
            " activeFrames=" + std::to_string(diagnostics.framesWithActiveSpeaker) +
            " samples=" + std::to_string(written->samples.size()) +
            " domClassNodes=" + std::to_string(diagnostics.domClassNodesSeen) +
            " meetHits=" + std::to_string(diagnostics.meetTalkingClassHits) +
            " avgMs=" + std::to_string(static_cast<long long>(diagnostics.avgPollDurationMs)) +
            " maxMs=" + std::to_string(static_cast<long long>(diagnostics.maxPollDurationMs)));
  if (diagnostics.explanation) log_.info(*diagnostics.explanation);
  return written;
}

void CallSpeakerTracker::resetAfterStop() {
  restoreChromiumAccessibility();
  session_.reset();
  chromiumAXState_ = {};
  lastCallMatchedAt_.reset();
  currentPollIntervalSeconds_ = idlePollIntervalSeconds;
  consecutiveFailuresByPID_.clear();
  backoffUntilByPID_.clear();
  lastDiscoveryProbeByPID_.clear();
}

void CallSpeakerTracker::restoreChromiumAccessibility() {
  for (const auto& process : chromiumAXState_.takeAllEnabledPIDs())
    environment_.browserAccessibility.switchOff(process);
}

std::uint64_t CallSpeakerTracker::activeGeneration() const {
  std::lock_guard lock(generationMutex_);
  return activeGeneration_;
}

void CallSpeakerTracker::onQueue(const std::function<void()>& work) {
  queue_.sync(work);
}

void CallSpeakerTracker::inspect(const std::function<void(const CallSpeakerSessionState*)>& work) {
  queue_.sync([&] { work(session_ ? &*session_ : nullptr); });
}

std::optional<CallSpeakerFile> CallSpeakerTracker::writeTimeline(const CallSpeakerSessionState& session,
                                                                 TimePoint now) {
  CallSpeakerFile file;
  file.version = 1;
  file.source = CallSpeakerFile::sourceText;
  file.containsAudio = false;
  file.platform = session.dominantPlatform();
  std::optional<std::string> localKey;
  if (session.localParticipantName) localKey = CallSpeakerParser::nameKey(*session.localParticipantName);
  std::vector<std::string> participants;
  for (const auto& key : session.participantOrder) {
    if (localKey && key == *localKey) continue;
    if (auto name = session.participantByKey.find(key); name != session.participantByKey.end())
      participants.push_back(name->second);
  }
  file.localParticipantName = session.localParticipantName;
  file.participants = std::move(participants);
  file.samples = session.samples;
  file.diagnostics = makeDiagnostics(session, now);
  file.meetingURL = session.detectedMeetingURL;
  file.meetingTitle = session.detectedMeetingTitle;

  std::string bytes;
  try {
    bytes = file.serialized();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  try {
    platform::PrivateFiles::createFolderInsideOrThrow(session.channelsDirectory);
    platform::AtomicFile::write(session.channelsDirectory / SessionFileNames::callSpeakers, bytes);
  } catch (const std::exception& error) {
    log_.error(std::string("Failed to write speakers.json: ") + error.what());
    return std::nullopt;
  }
  return file;
}

void CallSpeakerTracker::checkpointIfDue(TimePoint now) {
  if (!session_ || seconds(session_->lastCheckpointAt, now) < checkpointIntervalSeconds) return;
  session_->lastCheckpointAt = now;
  writeTimeline(*session_, now);
}

void CallSpeakerTracker::appendBounded(const std::string& text, std::vector<std::string>& list,
                                       std::size_t limit) {
  if (text.empty() || list.size() >= limit) return;
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(text);
}

}  // namespace murmelvane::app
