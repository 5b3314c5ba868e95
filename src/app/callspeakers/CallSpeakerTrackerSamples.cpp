// What a poll's frame leaves behind: the frame events (window found, participant counts, browser
// focus, speaker seen or gone, learned Meet classes), the timeline sample, and the lost-window rule.
#include <cmath>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "core/speakers/CallSpeakerParser.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::TimePoint;

void CallSpeakerTracker::recordFrameEvents(const ActiveCallTarget& target,
                                           const std::set<std::string>& discoveredBefore,
                                           const CallSpeakerFrame& frame) {
  if (!session_) return;
  std::vector<std::pair<std::string, std::optional<std::string>>> events;
  auto& session = *session_;

  session.missedPollsSinceWindow = 0;
  const std::string key = target.windowKey();
  if (session.currentWindowKey != key) {
    session.currentWindowKey = key;
    const std::string title = target.windowTitles.empty()
                                  ? "<no title>"
                                  : CallSpeakerParser::windowTitleShape(target.windowTitles.front());
    events.emplace_back("call_window_found",
                        key + " title=" + title + " browser=" + (target.isBrowser ? "true" : "false"));
  }

  const auto count = static_cast<std::int64_t>(frame.participants.size());
  if (count != session.lastParticipantCount && session.participantEventCount < 60) {
    session.participantEventCount += 1;
    events.emplace_back("participants",
                        std::to_string(session.lastParticipantCount) + " -> " + std::to_string(count));
  }
  session.lastParticipantCount = count;

  if (target.isBrowser) {
    if (session.lastBrowserWasActive != target.appIsActive && session.browserFocusEventCount < 60) {
      session.browserFocusEventCount += 1;
      std::optional<std::string> detail;
      if (target.isFloatingWindow) detail = "reading the floating window";
      events.emplace_back(target.appIsActive ? "browser_in_front" : "browser_in_background", detail);
    }
    session.lastBrowserWasActive = target.appIsActive;
  }

  const double elapsed = session.elapsed(clock_->now());
  if (!frame.activeSpeaker) {
    if (count > 0 && !session.speakerGapLogged) {
      const double gap = elapsed - session.lastSpeakerSeenAt.value_or(0.0);
      if (gap >= 120.0) {
        session.speakerGapLogged = true;
        events.emplace_back("active_speaker_gone", session.speakerEverSeen
                                                       ? "no one marked speaking for 2 min with " +
                                                             std::to_string(count) + " participants"
                                                       : "never marked anyone speaking in the first 2 min (" +
                                                             std::to_string(count) + " participants)");
      }
    }
  } else {
    if (!session.speakerEverSeen) {
      events.emplace_back("active_speaker_seen", "first time, " + std::to_string(count) + " participants");
    } else if (session.speakerGapLogged) {
      events.emplace_back("active_speaker_seen", "again after a gap");
    }
    session.speakerEverSeen = true;
    session.lastSpeakerSeenAt = elapsed;
    session.speakerGapLogged = false;
  }

  std::vector<std::string> learned;
  for (const auto& name : session.meetDynamicDetector.discoveredTalkingClasses) {
    if (!discoveredBefore.contains(name)) learned.push_back(name);
  }
  if (!learned.empty())
    events.emplace_back("meet_speaking_class_discovered", platform::Text::join(learned, ","));

  for (const auto& [kind, detail] : events) recordEvent(kind, detail);
}

void CallSpeakerTracker::recordSample(double elapsed, const CallSpeakerFrame& frame, TimePoint now) {
  (void)now;
  if (!session_) return;
  if (!frame.activeSpeaker && frame.participants.empty() && !frame.localName) return;
  auto& session = *session_;
  session.platformCounts[frame.platform] += 1;
  if (!session.localParticipantName && frame.localName) session.localParticipantName = frame.localName;

  std::vector<std::string> names = frame.participants;
  if (frame.activeSpeaker) names.push_back(*frame.activeSpeaker);
  for (const auto& name : names) {
    const std::string key = CallSpeakerParser::nameKey(name);
    if (session.participantByKey.emplace(key, name).second) session.participantOrder.push_back(key);
  }

  CallSpeakerFile::Sample sample;
  sample.t = std::round(elapsed * 100) / 100;
  sample.platform = frame.platform;
  sample.activeSpeaker = frame.activeSpeaker;
  sample.participants = frame.participants;
  sample.localName = frame.localName;
  if (frame.hasUnlistedRemoteParticipants) sample.hasUnlistedRemoteParticipants = true;

  bool keep = !session.lastRecordedSample;
  if (!keep) {
    const auto& last = *session.lastRecordedSample;
    const bool changed = last.platform != sample.platform || last.activeSpeaker != sample.activeSpeaker ||
                         last.participants != sample.participants || last.localName != sample.localName ||
                         last.hasUnlistedRemoteParticipants != sample.hasUnlistedRemoteParticipants;
    const double dt = sample.t - last.t;
    keep = changed || (sample.activeSpeaker && dt >= activeHeartbeatSeconds) ||
           (!frame.participants.empty() && dt >= participantHeartbeatSeconds);
  }
  if (!keep) return;
  session.samples.push_back(sample);
  session.lastRecordedSample = std::move(sample);
}

void CallSpeakerTracker::noteWindowMissed() {
  if (!session_ || !session_->currentWindowKey) return;
  session_->missedPollsSinceWindow += 1;
  if (session_->missedPollsSinceWindow < 6) return;
  const std::string key = *session_->currentWindowKey;
  session_->currentWindowKey.reset();
  session_->missedPollsSinceWindow = 0;
  recordEvent("call_window_lost", key + " after 6 polls without it");
}

}  // namespace murmelvane::app
