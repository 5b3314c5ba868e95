// What the call-speaker tracker knows about the one recording it follows: folders, recording time,
// the timeline being built, the diagnostics counters and the poll's bookkeeping. A plain value,
// changed only on the tracker's queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/speakers/CallPlatform.h"
#include "core/speakers/CallSpeakerDiagnostics.h"
#include "core/speakers/MeetDynamicTalkingClassDetector.h"
#include "core/transcription/CallSpeakerFile.h"
#include "platform/Dates.h"
#include "platform/accessibility/ProcessIdentity.h"
#include "platform/audio/ChannelActivity.h"

namespace murmelvane::app {

struct CallSpeakerSessionState : CallSpeakerReadCounts {
  // Identity and folders.
  std::uint64_t generation = 0;
  std::filesystem::path sessionFolder;
  std::filesystem::path channelsDirectory;
  bool enabledInSettings = true;
  bool accessibilityTrusted = false;

  // Recording time.
  platform::TimePoint startedAt;
  std::optional<platform::TimePoint> segmentStartedAt;
  double accumulatedElapsed = 0;
  bool isPaused = false;

  // Timeline content.
  std::vector<CallSpeakerFile::Sample> samples;
  std::map<CallPlatform, std::int64_t> platformCounts;
  std::vector<std::string> participantOrder;            // name keys, first seen first
  std::map<std::string, std::string> participantByKey;  // first display form of each key
  std::optional<std::string> localParticipantName;
  std::optional<std::string> detectedMeetingURL;
  std::optional<std::string> detectedMeetingTitle;
  std::optional<CallSpeakerFile::Sample> lastRecordedSample;
  platform::TimePoint lastCheckpointAt;
  std::optional<platform::ProcessIdentity> stickyTarget;
  std::optional<CallPlatform> stickyTargetPlatform;

  // Diagnostics beyond the reported counts (CallSpeakerReadCounts).
  double totalPollDurationMs = 0;
  std::int64_t timedPollCount = 0;
  std::int64_t configuredTalkingClassHits = 0;
  std::set<std::string> localIdentityKeys;
  std::function<platform::LiveAudioChannelActivity()> audioActivityProvider;
  MeetDynamicTalkingClassDetector meetDynamicDetector;
  CallSpeakerBrowserProbeDiagnostics browserProbe;
  std::map<std::string, std::string> appVersions;
  std::vector<CallSpeakerTrackerEvent> events;
  std::int64_t droppedEvents = 0;

  // Poll bookkeeping; the ...Logged flags report a condition once per recording.
  std::optional<std::string> currentWindowKey;
  std::int64_t missedPollsSinceWindow = 0;
  std::int64_t lastParticipantCount = 0;
  std::int64_t participantEventCount = 0;
  bool speakerEverSeen = false;
  std::optional<double> lastSpeakerSeenAt;
  bool speakerGapLogged = false;
  bool pageUnreadableLogged = false;
  std::set<std::string> loggedAXErrorCodes;
  std::optional<bool> lastBrowserWasActive;
  std::int64_t browserFocusEventCount = 0;
  bool floatingReadLogged = false;
  bool speakerFromAnotherWindowLogged = false;

  // Recording time at `now`: pauses left out.
  double elapsed(platform::TimePoint now) const;
  // The platform of the most frames; among equal counts the first declared; none without frames.
  std::optional<CallPlatform> dominantPlatform() const;
};

}  // namespace murmelvane::app
