// One poll of the call-speaker tracker: find the call windows, read the best of them within the time
// budget, combine the frames of one call's windows, and record diagnostics, Meet class learning, the
// window to prefer next time, the frame events and the sample.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "core/speakers/CallSpeakerParser.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::ProcessIdentity;
using platform::Text;
using platform::TimePoint;
using SteadyTime = std::chrono::steady_clock::time_point;

struct CallSpeakerTracker::Read {
  ActiveCallTarget target;
  Snapshot snapshot;
  CallSpeakerFrame frame;
};

namespace {

bool anyNodeHasClass(const std::vector<AXSnapshotNode>& nodes, const std::set<std::string>& classes) {
  if (classes.empty()) return false;
  return std::any_of(nodes.begin(), nodes.end(), [&](const AXSnapshotNode& node) {
    return std::any_of(node.domClasses.begin(), node.domClasses.end(),
                       [&](const std::string& name) { return classes.contains(name); });
  });
}

std::optional<std::string> firstTitle(const ActiveCallTarget& target) {
  if (target.windowTitles.empty()) return std::nullopt;
  return target.windowTitles.front();
}

std::string titleShape(const ActiveCallTarget& target) {
  const auto title = firstTitle(target);
  return title ? CallSpeakerParser::windowTitleShape(*title) : "<no title>";
}

void increment(std::optional<std::int64_t>& counter) {
  counter = counter.value_or(0) + 1;
}

// A title as the diagnostics keep it: one line, at most 80 characters.
std::string diagnosticTitle(const std::string& title) {
  std::string line = Text::trim(Text::replaceAll(Text::replaceAll(title, "\r\n", " "), "\n", " "));
  if (Text::graphemeCount(line) > 80) line = Text::graphemePrefix(line, 79) + "\u2026";
  return line;
}

}  // namespace

void CallSpeakerTracker::poll(std::uint64_t generation) {
  if (!queue_.isCurrent()) {
    queue_.sync([this, generation] { poll(generation); });
    return;
  }
  if (!generationIsActive(generation)) return;
  if (!session_ || session_->generation != generation || session_->isPaused) return;

  const TimePoint now = clock_->now();
  const double elapsed = session_->elapsed(now);
  session_->totalPolls += 1;
  const auto sticky = session_->stickyTarget;
  const auto stickyPlatform = session_->stickyTargetPlatform;

  const std::vector<CandidateApp> apps = cachedApps();
  if (apps.empty()) return;

  const SteadyTime pollStart = monotonicNow();
  const SteadyTime deadline = pollStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(maxPollDurationSeconds));
  const std::vector<ActiveCallTarget> targets =
      activeCallTargets(apps, sticky, stickyPlatform, now, generation, deadline);
  if (!session_) return;

  if (targets.empty()) {
    adjustPollInterval(false, now);
    restoreIdleBrowserAccessibility({}, now);
    checkpointIfDue(now);
    return;
  }

  lastCallMatchedAt_ = now;
  std::set<ProcessIdentity> browserProcesses;
  for (const auto& target : targets) {
    if (!target.isBrowser) continue;
    browserProcesses.insert(target.process);
    if (chromiumAXState_.enabledByUs.contains(target.process))
      chromiumAXState_.lastMatchedAtByPID[target.process] = now;
  }
  adjustPollInterval(true, now);
  restoreIdleBrowserAccessibility(browserProcesses, now);

  const std::set<std::string> configuredClasses = environment_.configuredMeetTalkingClasses();
  std::set<std::string> talkingClasses = configuredClasses;
  const auto& discoveredAtStart = session_->meetDynamicDetector.discoveredTalkingClasses;
  talkingClasses.insert(discoveredAtStart.begin(), discoveredAtStart.end());

  const auto localKeys = [this](const std::optional<std::string>& preferredName) {
    std::set<std::string> keys = session_->localIdentityKeys;
    const auto& name = preferredName ? preferredName : session_->localParticipantName;
    if (name) keys.insert(CallSpeakerParser::nameKey(*name));
    return keys;
  };

  std::optional<Read> speakerRead;
  std::optional<Read> bestRead;
  std::optional<Read> fallbackRead;
  bool pageReadable = false;
  bool pageUnreadable = false;

  for (const auto& target : targets) {
    if (!generationIsActive(generation) || monotonicNow() >= deadline) break;
    if (bestRead && target.platform != bestRead->target.platform) continue;
    auto& probe = session_->browserProbe;

    std::vector<platform::AccessibilityElement> roots;
    bool skipBrowserChrome = false;
    if (target.isBrowser) {
      enableEnhancedUserInterface(target.process, target.bundleIdentifier);
      const std::vector<WebAreaHit> hits = findWebAreas(target.windows, generation, deadline);
      const std::vector<WebAreaHit> matching = webAreas(hits, target.platform);
      if (!matching.empty()) {
        probe.webAreaDumps += 1;
        if (!session_->detectedMeetingURL) {
          for (const auto& hit : matching) {
            if (hit.url && CallSpeakerParser::platformFromMeetingURL(*hit.url) == target.platform) {
              session_->detectedMeetingURL = *hit.url;
              break;
            }
          }
        }
        if (!session_->detectedMeetingTitle && target.platform == CallPlatform::googleMeet) {
          std::vector<std::string> titles;
          for (const auto& hit : matching) {
            if (hit.title) titles.push_back(*hit.title);
          }
          titles.insert(titles.end(), target.windowTitles.begin(), target.windowTitles.end());
          for (const auto& title : titles) {
            if (auto name = CallSpeakerParser::meetingTitle(title)) {
              session_->detectedMeetingTitle = std::move(name);
              break;
            }
          }
        }
        for (const auto& hit : matching) roots.push_back(hit.element);
        pageReadable = true;
      } else if (target.isFloatingWindow) {
        increment(probe.floatingWindowReads);
        const bool logged = session_->floatingReadLogged;
        session_->floatingReadLogged = true;
        if (!logged) {
          recordEvent("floating_window_read", target.bundleIdentifier + " title=" + titleShape(target) +
                                                  " pagesFound=" + std::to_string(hits.size()));
        }
        roots = target.windows;
        skipBrowserChrome = true;
      } else {
        probe.skippedWindowsWithoutWebArea += 1;
        pageUnreadable = true;
        const bool logged = session_->pageUnreadableLogged;
        session_->pageUnreadableLogged = true;
        if (!logged) {
          const std::string shape =
              target.windows.empty()
                  ? "<no window>"
                  : windowShape(target.windows.front(), generation,
                                std::min(monotonicNow() + std::chrono::milliseconds(50), deadline));
          auto& shapes = session_->browserProbe.unreadableWindowShapes;
          if (!shapes) shapes.emplace();
          appendBounded(shape, *shapes, 6);
          recordEvent("call_page_unreadable",
                      target.bundleIdentifier + " " + std::string(CallPlatforms::text(target.platform)) +
                          " title=" + titleShape(target) + " pagesFound=" + std::to_string(hits.size()) +
                          " hosts=" + Text::join(webAreaHostClasses(hits), ","));
        }
        continue;
      }
    } else {
      roots = target.windows;
    }

    Snapshot snap = snapshot(roots, generation, deadline, skipBrowserChrome);
    if (snap.nodes.empty()) {
      noteEmptyRead(target.process, now);
      continue;
    }
    consecutiveFailuresByPID_.erase(target.process);

    CallSpeakerFrame frame;
    switch (target.platform) {
      case CallPlatform::zoom:
        frame = CallSpeakerParser::parseZoom(snap.nodes);
        break;
      case CallPlatform::teams:
        frame = CallSpeakerParser::parseTeams(snap.nodes);
        break;
      case CallPlatform::webex:
        frame = CallSpeakerParser::parseWebex(snap.nodes);
        break;
      case CallPlatform::googleMeet:
        frame = CallSpeakerParser::parseGoogleMeet(snap.nodes, firstTitle(target), talkingClasses,
                                                   localKeys(std::nullopt));
        break;
    }

    Read read{target, std::move(snap), std::move(frame)};
    if (read.frame.activeSpeaker) {
      if (bestRead) {
        read.frame = bestRead->frame.merged(read.frame);
        increment(probe.speakerFramesFromAnotherWindow);
        if (target.isFloatingWindow) increment(probe.speakerFramesFromFloatingWindow);
        const bool logged = session_->speakerFromAnotherWindowLogged;
        session_->speakerFromAnotherWindowLogged = true;
        if (!logged) {
          recordEvent("speaker_from_another_window",
                      std::string(target.isFloatingWindow ? "floating window" : "another window") +
                          " while the main one marked nobody");
        }
      }
      speakerRead = std::move(read);
      break;
    }
    if (!read.frame.participants.empty() || read.frame.localName) {
      if (!bestRead) {
        bestRead = std::move(read);
      } else {
        const auto& best = bestRead->frame;
        const bool readIsPrimary = read.frame.participants.size() > best.participants.size() ||
                                   (read.frame.participants.size() >= best.participants.size() &&
                                    read.frame.localName && !best.localName);
        if (readIsPrimary) {
          read.frame = read.frame.merged(best);
          bestRead = std::move(read);
        } else {
          bestRead->frame = best.merged(read.frame);
        }
      }
      continue;
    }
    if (!fallbackRead) fallbackRead = std::move(read);
  }

  if (pageReadable && !pageUnreadable) session_->pageUnreadableLogged = false;

  Read* chosen = speakerRead    ? &*speakerRead
                 : bestRead     ? &*bestRead
                 : fallbackRead ? &*fallbackRead
                                : nullptr;
  if (chosen == nullptr) {
    noteWindowMissed();
    checkpointIfDue(now);
    return;
  }
  const ActiveCallTarget& target = chosen->target;
  const Snapshot& snap = chosen->snapshot;

  // Diagnostics of the chosen read.
  const double ms = std::chrono::duration<double, std::milli>(monotonicNow() - pollStart).count();
  const std::set<std::string> discoveredBefore = session_->meetDynamicDetector.discoveredTalkingClasses;
  session_->matchedWindowPolls += 1;
  appendBounded(target.bundleIdentifier, session_->detectedBundleIDs, 10);
  for (const auto& title : target.windowTitles) {
    appendBounded(diagnosticTitle(title), session_->detectedWindowTitles, 10);
    if (target.platform != CallPlatform::googleMeet) continue;
    if (!session_->detectedMeetingURL) {
      // Only a code standing on its own: one glued into a longer word invents no meeting.
      if (const auto code = CallSpeakerParser::meetCode(Text::lowercased(title)))
        session_->detectedMeetingURL = CallSpeakerParser::meetURL(*code);
    }
    if (!session_->detectedMeetingTitle)
      session_->detectedMeetingTitle = CallSpeakerParser::meetingTitle(title);
  }
  session_->totalPollDurationMs += ms;
  session_->timedPollCount += 1;
  session_->maxPollDurationMs = std::max(session_->maxPollDurationMs, ms);
  session_->maxNodesDumped = std::max(session_->maxNodesDumped, static_cast<std::int64_t>(snap.nodes.size()));
  session_->domClassNodesSeen += snap.domClassNodeCount;
  if (snap.truncated) session_->budgetTruncatedPolls += 1;
  if (!snap.nodes.empty()) session_->nonEmptyDumpPolls += 1;

  if (target.platform == CallPlatform::googleMeet) {
    if (anyNodeHasClass(snap.nodes, configuredClasses)) session_->configuredTalkingClassHits += 1;
    const auto tiles = CallSpeakerParser::meetTileClassesByParticipant(snap.nodes, firstTitle(target));
    const platform::LiveAudioChannelActivity live = session_->audioActivityProvider
                                                        ? session_->audioActivityProvider()
                                                        : platform::LiveAudioChannelActivity::unknown;
    std::set<std::string> detectorKeys = localKeys(chosen->frame.localName);
    for (const auto word : MeetTalkingClassConfig::localIdentityWords) detectorKeys.insert(std::string(word));
    auto& detector = session_->meetDynamicDetector;
    const std::set<std::string> heldBefore = detector.discoveredTalkingClasses;
    detector.observe(tiles, detectorKeys, live, session_->configuredTalkingClassHits > 1);
    std::set<std::string> classes = configuredClasses;
    classes.insert(detector.discoveredTalkingClasses.begin(), detector.discoveredTalkingClasses.end());
    if (detector.discoveredTalkingClasses != heldBefore) {
      // The page is read again with what was just learned.
      CallSpeakerFrame reread = CallSpeakerParser::parseGoogleMeet(snap.nodes, firstTitle(target), classes,
                                                                   localKeys(chosen->frame.localName));
      if (speakerRead && chosen == &*speakerRead && bestRead) {
        chosen->frame = bestRead->frame.merged(reread);
      } else {
        chosen->frame = std::move(reread);
      }
    }
    if (anyNodeHasClass(snap.nodes, classes)) session_->meetTalkingClassHits += 1;
  }

  const CallSpeakerFrame& frame = chosen->frame;
  recordFrameEvents(target, discoveredBefore, frame);

  if (!frame.participants.empty()) {
    session_->framesWithParticipants += 1;
    session_->stickyTarget = target.process;
    session_->stickyTargetPlatform = target.platform;
  }
  if (frame.activeSpeaker) {
    session_->framesWithActiveSpeaker += 1;
    session_->stickyTarget = target.process;
    session_->stickyTargetPlatform = target.platform;
  }
  if (target.isBrowser) {
    auto& probe = session_->browserProbe;
    if (target.appIsActive) {
      increment(probe.pollsWithBrowserInFront);
      if (frame.activeSpeaker) increment(probe.speakerFramesWithBrowserInFront);
    } else {
      increment(probe.pollsWithBrowserInBackground);
      if (frame.activeSpeaker) increment(probe.speakerFramesWithBrowserInBackground);
    }
  }
  if (target.platform == CallPlatform::googleMeet && !frame.participants.empty() &&
      session_->meetTalkingClassHits == 0 && session_->sampleDOMClassesNearParticipants.size() < 25) {
    for (const auto& name : CallSpeakerParser::sampleTileClasses(snap.nodes, 25))
      appendBounded(name, session_->sampleDOMClassesNearParticipants, 25);
  }
  // Roles, text lengths and classes only: the page's texts (chat lines, names) stay out of the file.
  if (session_->framesWithParticipants == 0 && session_->sampleRawNodeHints.empty())
    session_->sampleRawNodeHints = CallSpeakerParser::rawNodeHints(snap.nodes, 20);

  recordSample(elapsed, frame, now);
  checkpointIfDue(now);
}

}  // namespace murmelvane::app
