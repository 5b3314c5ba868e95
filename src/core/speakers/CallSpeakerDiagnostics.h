// The diagnostics block of .channels/speakers.json: what the call-window reader counted while a
// recording ran, the outcome in one word and in plain sentences, and the bounded list of its events.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/speakers/CallPlatform.h"
#include "platform/Json.h"

namespace murmelvane {

// One entry of the reader's event list.
struct CallSpeakerTrackerEvent {
  double t = 0;  // recording seconds, rounded to tenths
  std::string kind;
  std::optional<std::string> detail;

  bool operator==(const CallSpeakerTrackerEvent&) const = default;
};

// What happened while the reader looked into browser windows.
struct CallSpeakerBrowserProbeDiagnostics {
  std::int64_t windowsChecked = 0;
  std::int64_t titleMatches = 0;
  std::int64_t windowsSkippedWithoutSearch = 0;
  std::int64_t webAreaSearches = 0;
  std::int64_t webAreaSearchesOutOfTime = 0;
  std::int64_t webAreasFound = 0;
  std::map<std::string, std::int64_t> webAreaHosts;
  double maxWebAreaSearchMs = 0;
  std::int64_t maxWebAreaSearchNodes = 0;
  std::int64_t skippedWindowsWithoutWebArea = 0;
  std::int64_t webAreaDumps = 0;
  std::vector<std::string> unmatchedTitleShapes;
  std::optional<std::int64_t> pollsWithBrowserInFront;
  std::optional<std::int64_t> speakerFramesWithBrowserInFront;
  std::optional<std::int64_t> pollsWithBrowserInBackground;
  std::optional<std::int64_t> speakerFramesWithBrowserInBackground;
  std::optional<std::int64_t> floatingWindowReads;
  std::optional<std::int64_t> speakerFramesFromAnotherWindow;
  std::optional<std::int64_t> speakerFramesFromFloatingWindow;
  std::optional<std::vector<std::string>> unreadableWindowShapes;

  bool operator==(const CallSpeakerBrowserProbeDiagnostics&) const = default;
};

// What the reader counts and collects while a recording runs, kept as it goes and reported as it
// stands when the recording ends.
struct CallSpeakerReadCounts {
  std::int64_t totalPolls = 0;
  std::int64_t matchedWindowPolls = 0;
  std::int64_t nonEmptyDumpPolls = 0;
  std::int64_t framesWithParticipants = 0;
  std::int64_t framesWithActiveSpeaker = 0;
  std::int64_t maxNodesDumped = 0;
  double maxPollDurationMs = 0;
  std::int64_t budgetTruncatedPolls = 0;
  std::int64_t backoffEvents = 0;
  std::map<std::string, std::int64_t> axErrorsByCode;
  std::vector<std::string> detectedBundleIDs;
  std::vector<std::string> detectedWindowTitles;
  // Browser windows that matched no call, as application and title shape: never the title itself.
  std::vector<std::string> candidateWindowTitlesWhenUnmatched;
  std::map<std::string, std::string> chromiumEnhancedUIAttempts;
  std::int64_t domClassNodesSeen = 0;
  std::vector<std::string> meetTalkingClassesConfigured;
  std::int64_t meetTalkingClassHits = 0;
  std::vector<std::string> sampleDOMClassesNearParticipants;
  // Roles, text lengths and classes of snapshot nodes: never their text.
  std::vector<std::string> sampleRawNodeHints;

  bool operator==(const CallSpeakerReadCounts&) const = default;
};

// The counts as reported, with the outcome and what the counts alone do not say.
struct CallSpeakerDiagnostics : CallSpeakerReadCounts {
  std::string status;
  bool enabledInSettings = false;
  bool accessibilityTrusted = false;
  std::string startedAtISO;
  std::string stoppedAtISO;
  double elapsedRecordingSeconds = 0;
  double avgPollDurationMs = 0;
  std::optional<std::map<std::string, std::int64_t>> meetTogglingTileClasses;
  std::optional<std::vector<std::string>> meetAutoDiscoveredTalkingClasses;
  std::optional<std::string> appVersion;
  // The running system's version (the key name is what readers of the file know it by).
  std::optional<std::string> macOSVersion;
  std::optional<std::map<std::string, std::string>> browserVersions;
  std::optional<CallSpeakerBrowserProbeDiagnostics> browserProbe;
  std::optional<std::string> explanation;
  std::optional<std::vector<CallSpeakerTrackerEvent>> events;
  std::optional<std::int64_t> droppedEvents;

  bool operator==(const CallSpeakerDiagnostics&) const = default;

  // The outcome: the first rule that holds, settings before permission before what was read.
  static std::string statusFor(bool enabledInSettings, bool accessibilityTrusted,
                               std::int64_t framesWithActiveSpeaker, std::int64_t framesWithParticipants,
                               std::int64_t matchedWindowPolls);
  // The sentences for people. `platform` is the recording's dominant platform: the note on Meet's
  // speaking marker is only written for Meet recordings.
  static std::string explanationText(const std::string& status, std::int64_t matchedWindowPolls,
                                     std::int64_t framesWithActiveSpeaker,
                                     const std::vector<std::string>& detectedBundleIDs,
                                     std::int64_t meetTalkingClassHits,
                                     const std::optional<std::vector<std::string>>& autoDiscoveredClasses,
                                     const std::optional<CallSpeakerBrowserProbeDiagnostics>& browserProbe,
                                     std::optional<CallPlatform> platform);
  // The sentence on how often a speaker was seen with the browser in front and behind; empty unless
  // the browser was behind in at least 30 polls.
  static std::string browserFocusNote(std::int64_t matchedWindowPolls, std::int64_t framesWithActiveSpeaker,
                                      const std::optional<CallSpeakerBrowserProbeDiagnostics>& browserProbe);

  // Completes a block whose counters are filled: the status, the explanation, the probe kept only
  // when a browser window was checked or searched, empty optional lists and maps left out.
  void settle(std::optional<CallPlatform> platform);

  // Halves away from zero.
  static double roundedTo(double value, int decimals);

  platform::Json toJson() const;
  // nullopt when a required key is missing or any value has the wrong type.
  static std::optional<CallSpeakerDiagnostics> fromJson(const platform::Json& json);
};

platform::Json toJson(const CallSpeakerTrackerEvent& event);
platform::Json toJson(const CallSpeakerBrowserProbeDiagnostics& probe);

}  // namespace murmelvane
