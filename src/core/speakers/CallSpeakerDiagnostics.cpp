// The diagnostics block: status rule, explanation texts, and its strict JSON form.
#include "core/speakers/CallSpeakerDiagnostics.h"

#include <algorithm>
#include <cmath>

#include "core/transcription/ChannelFileFields.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Json;
using platform::Text;
using F = ChannelFileFields;

namespace {

template <typename T>
void putOptional(Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

std::string number(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace

double CallSpeakerDiagnostics::roundedTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string CallSpeakerDiagnostics::statusFor(bool enabledInSettings, bool accessibilityTrusted,
                                              std::int64_t framesWithActiveSpeaker,
                                              std::int64_t framesWithParticipants,
                                              std::int64_t matchedWindowPolls) {
  if (!enabledInSettings) return "disabled_in_settings";
  if (!accessibilityTrusted) return "accessibility_denied";
  if (framesWithActiveSpeaker > 0) return "ok_active_speakers";
  if (framesWithParticipants > 0) return "ok_participants_only";
  if (matchedWindowPolls > 0) return "call_window_no_participants";
  return "no_call_window_found";
}

std::string CallSpeakerDiagnostics::browserFocusNote(
    std::int64_t matchedWindowPolls, std::int64_t framesWithActiveSpeaker,
    const std::optional<CallSpeakerBrowserProbeDiagnostics>& browserProbe) {
  if (!browserProbe || !browserProbe->pollsWithBrowserInBackground ||
      *browserProbe->pollsWithBrowserInBackground < 30)
    return {};
  const auto& probe = *browserProbe;
  const auto backPolls = *probe.pollsWithBrowserInBackground;
  const auto frontPolls =
      probe.pollsWithBrowserInFront.value_or(std::max<std::int64_t>(0, matchedWindowPolls - backPolls));
  const auto backSpeakers = probe.speakerFramesWithBrowserInBackground.value_or(0);
  const auto frontSpeakers = probe.speakerFramesWithBrowserInFront.value_or(
      std::max<std::int64_t>(0, framesWithActiveSpeaker - backSpeakers));
  std::string note = " Someone was marked speaking in " + number(frontSpeakers) + " of " +
                     number(frontPolls) + " checks with the browser in front and " + number(backSpeakers) +
                     " of " + number(backPolls) + " with it in the background";
  if (probe.speakerFramesFromFloatingWindow && *probe.speakerFramesFromFloatingWindow >= 1) {
    note +=
        ", including " + number(*probe.speakerFramesFromFloatingWindow) + " from the call's floating window";
  } else if (probe.speakerFramesFromAnotherWindow && *probe.speakerFramesFromAnotherWindow >= 1) {
    note += ", including " + number(*probe.speakerFramesFromAnotherWindow) + " from a second call window";
  }
  return note + ".";
}

std::string CallSpeakerDiagnostics::explanationText(
    const std::string& status, std::int64_t matchedWindowPolls, std::int64_t framesWithActiveSpeaker,
    const std::vector<std::string>& detectedBundleIDs, std::int64_t meetTalkingClassHits,
    const std::optional<std::vector<std::string>>& autoDiscoveredClasses,
    const std::optional<CallSpeakerBrowserProbeDiagnostics>& browserProbe,
    std::optional<CallPlatform> platform) {
  (void)detectedBundleIDs;  // the "no window looked like a call" case cannot arise under the status rule
  if (status == "disabled_in_settings") return "Call speaker identification is off in Settings.";
  if (status == "accessibility_denied")
    return "Murmelvane has no Accessibility permission, so it cannot read the call window.";
  const auto focus = [&] {
    return browserFocusNote(matchedWindowPolls, framesWithActiveSpeaker, browserProbe);
  };
  if (status == "ok_active_speakers") {
    return "Found the call window and who was speaking in " + number(framesWithActiveSpeaker) + " checks." +
           focus();
  }
  if (status == "ok_participants_only") {
    std::string text = "Found the call window and its participants, but never saw who was speaking";
    const bool learned = autoDiscoveredClasses && !autoDiscoveredClasses->empty();
    if (platform == CallPlatform::googleMeet && meetTalkingClassHits == 0 && !learned) {
      text +=
          " (Meet's speaking marker never appeared: its CSS class probably changed; see "
          "meetTogglingTileClasses)";
    }
    return text + "." + focus();
  }
  if (status == "call_window_no_participants") {
    return "Found the call window in " + number(matchedWindowPolls) +
           " checks but read no participants from it: the call page layout may have changed (see "
           "sampleRawNodeHints).";
  }
  if (browserProbe && browserProbe->windowsChecked >= 1) {
    const auto& probe = *browserProbe;
    std::vector<std::string> firstShapes(
        probe.unmatchedTitleShapes.begin(),
        probe.unmatchedTitleShapes.begin() + std::min<std::size_t>(5, probe.unmatchedTitleShapes.size()));
    std::vector<std::string> pieces = {"No browser window looked like a call (" +
                                       number(probe.windowsChecked) +
                                       " window checks, titles: " + Text::join(firstShapes, ", ") + ")"};
    if (probe.webAreaSearches < 1) {
      pieces.emplace_back("the page inside was never searched");
    } else {
      std::vector<std::string> hosts;
      for (const auto& [host, count] : probe.webAreaHosts) hosts.push_back(host + "\u00d7" + number(count));
      pieces.push_back("searching inside the page " + number(probe.webAreaSearches) + " times found pages: " +
                       (hosts.empty() ? std::string("none") : Text::join(hosts, ", ")) + "; " +
                       number(probe.webAreaSearchesOutOfTime) + " searches ran out of time");
    }
    if (probe.skippedWindowsWithoutWebArea >= 1) {
      pieces.push_back(number(probe.skippedWindowsWithoutWebArea) + " matched windows had no readable page");
    }
    return Text::join(pieces, "; ") + ".";
  }
  return "No supported call app or browser window was open while recording.";
}

void CallSpeakerDiagnostics::settle(std::optional<CallPlatform> platform) {
  status = statusFor(enabledInSettings, accessibilityTrusted, framesWithActiveSpeaker, framesWithParticipants,
                     matchedWindowPolls);
  if (meetTogglingTileClasses && meetTogglingTileClasses->empty()) meetTogglingTileClasses.reset();
  if (meetAutoDiscoveredTalkingClasses) {
    std::sort(meetAutoDiscoveredTalkingClasses->begin(), meetAutoDiscoveredTalkingClasses->end());
    if (meetAutoDiscoveredTalkingClasses->empty()) meetAutoDiscoveredTalkingClasses.reset();
  }
  if (browserVersions && browserVersions->empty()) browserVersions.reset();
  if (browserProbe && browserProbe->windowsChecked <= 0 && browserProbe->webAreaSearches < 1)
    browserProbe.reset();
  if (events && events->empty()) events.reset();
  if (droppedEvents && *droppedEvents < 1) droppedEvents.reset();
  explanation =
      explanationText(status, matchedWindowPolls, framesWithActiveSpeaker, detectedBundleIDs,
                      meetTalkingClassHits, meetAutoDiscoveredTalkingClasses, browserProbe, platform);
}

Json toJson(const CallSpeakerTrackerEvent& event) {
  Json json = {{"t", event.t}, {"kind", event.kind}};
  putOptional(json, "detail", event.detail);
  return json;
}

Json toJson(const CallSpeakerBrowserProbeDiagnostics& p) {
  Json json = {{"windowsChecked", p.windowsChecked},
               {"titleMatches", p.titleMatches},
               {"windowsSkippedWithoutSearch", p.windowsSkippedWithoutSearch},
               {"webAreaSearches", p.webAreaSearches},
               {"webAreaSearchesOutOfTime", p.webAreaSearchesOutOfTime},
               {"webAreasFound", p.webAreasFound},
               {"webAreaHosts", p.webAreaHosts},
               {"maxWebAreaSearchMs", p.maxWebAreaSearchMs},
               {"maxWebAreaSearchNodes", p.maxWebAreaSearchNodes},
               {"skippedWindowsWithoutWebArea", p.skippedWindowsWithoutWebArea},
               {"webAreaDumps", p.webAreaDumps},
               {"unmatchedTitleShapes", p.unmatchedTitleShapes}};
  putOptional(json, "pollsWithBrowserInFront", p.pollsWithBrowserInFront);
  putOptional(json, "speakerFramesWithBrowserInFront", p.speakerFramesWithBrowserInFront);
  putOptional(json, "pollsWithBrowserInBackground", p.pollsWithBrowserInBackground);
  putOptional(json, "speakerFramesWithBrowserInBackground", p.speakerFramesWithBrowserInBackground);
  putOptional(json, "floatingWindowReads", p.floatingWindowReads);
  putOptional(json, "speakerFramesFromAnotherWindow", p.speakerFramesFromAnotherWindow);
  putOptional(json, "speakerFramesFromFloatingWindow", p.speakerFramesFromFloatingWindow);
  putOptional(json, "unreadableWindowShapes", p.unreadableWindowShapes);
  return json;
}

Json CallSpeakerDiagnostics::toJson() const {
  Json json = {{"status", status},
               {"enabledInSettings", enabledInSettings},
               {"accessibilityTrusted", accessibilityTrusted},
               {"startedAtISO", startedAtISO},
               {"stoppedAtISO", stoppedAtISO},
               {"elapsedRecordingSeconds", elapsedRecordingSeconds},
               {"totalPolls", totalPolls},
               {"matchedWindowPolls", matchedWindowPolls},
               {"nonEmptyDumpPolls", nonEmptyDumpPolls},
               {"framesWithParticipants", framesWithParticipants},
               {"framesWithActiveSpeaker", framesWithActiveSpeaker},
               {"maxNodesDumped", maxNodesDumped},
               {"avgPollDurationMs", avgPollDurationMs},
               {"maxPollDurationMs", maxPollDurationMs},
               {"budgetTruncatedPolls", budgetTruncatedPolls},
               {"backoffEvents", backoffEvents},
               {"axErrorsByCode", axErrorsByCode},
               {"detectedBundleIDs", detectedBundleIDs},
               {"detectedWindowTitles", detectedWindowTitles},
               {"candidateWindowTitlesWhenUnmatched", candidateWindowTitlesWhenUnmatched},
               {"chromiumEnhancedUIAttempts", chromiumEnhancedUIAttempts},
               {"domClassNodesSeen", domClassNodesSeen},
               {"meetTalkingClassesConfigured", meetTalkingClassesConfigured},
               {"meetTalkingClassHits", meetTalkingClassHits},
               {"sampleDOMClassesNearParticipants", sampleDOMClassesNearParticipants},
               {"sampleRawNodeHints", sampleRawNodeHints}};
  putOptional(json, "meetTogglingTileClasses", meetTogglingTileClasses);
  putOptional(json, "meetAutoDiscoveredTalkingClasses", meetAutoDiscoveredTalkingClasses);
  putOptional(json, "appVersion", appVersion);
  putOptional(json, "macOSVersion", macOSVersion);
  putOptional(json, "browserVersions", browserVersions);
  if (browserProbe) json["browserProbe"] = murmelvane::toJson(*browserProbe);
  putOptional(json, "explanation", explanation);
  if (events) {
    Json list = Json::array();
    for (const auto& event : *events) list.push_back(murmelvane::toJson(event));
    json["events"] = std::move(list);
  }
  putOptional(json, "droppedEvents", droppedEvents);
  return json;
}

namespace {

std::optional<CallSpeakerBrowserProbeDiagnostics> probeFromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CallSpeakerBrowserProbeDiagnostics p;
  p.windowsChecked = F::requiredInteger(json, "windowsChecked", ok);
  p.titleMatches = F::requiredInteger(json, "titleMatches", ok);
  p.windowsSkippedWithoutSearch = F::requiredInteger(json, "windowsSkippedWithoutSearch", ok);
  p.webAreaSearches = F::requiredInteger(json, "webAreaSearches", ok);
  p.webAreaSearchesOutOfTime = F::requiredInteger(json, "webAreaSearchesOutOfTime", ok);
  p.webAreasFound = F::requiredInteger(json, "webAreasFound", ok);
  const auto hosts = F::optionalIntegerMap(json, "webAreaHosts", ok);
  ok = ok && hosts.has_value();
  if (hosts) p.webAreaHosts = *hosts;
  p.maxWebAreaSearchMs = F::requiredNumber(json, "maxWebAreaSearchMs", ok);
  p.maxWebAreaSearchNodes = F::requiredInteger(json, "maxWebAreaSearchNodes", ok);
  p.skippedWindowsWithoutWebArea = F::requiredInteger(json, "skippedWindowsWithoutWebArea", ok);
  p.webAreaDumps = F::requiredInteger(json, "webAreaDumps", ok);
  p.unmatchedTitleShapes = F::requiredStrings(json, "unmatchedTitleShapes", ok);
  p.pollsWithBrowserInFront = F::optionalInteger(json, "pollsWithBrowserInFront", ok);
  p.speakerFramesWithBrowserInFront = F::optionalInteger(json, "speakerFramesWithBrowserInFront", ok);
  p.pollsWithBrowserInBackground = F::optionalInteger(json, "pollsWithBrowserInBackground", ok);
  p.speakerFramesWithBrowserInBackground =
      F::optionalInteger(json, "speakerFramesWithBrowserInBackground", ok);
  p.floatingWindowReads = F::optionalInteger(json, "floatingWindowReads", ok);
  p.speakerFramesFromAnotherWindow = F::optionalInteger(json, "speakerFramesFromAnotherWindow", ok);
  p.speakerFramesFromFloatingWindow = F::optionalInteger(json, "speakerFramesFromFloatingWindow", ok);
  p.unreadableWindowShapes = F::optionalStrings(json, "unreadableWindowShapes", ok);
  if (!ok) return std::nullopt;
  return p;
}

}  // namespace

std::optional<CallSpeakerDiagnostics> CallSpeakerDiagnostics::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CallSpeakerDiagnostics d;
  d.status = F::requiredString(json, "status", ok);
  d.enabledInSettings = F::requiredBool(json, "enabledInSettings", ok);
  d.accessibilityTrusted = F::requiredBool(json, "accessibilityTrusted", ok);
  d.startedAtISO = F::requiredString(json, "startedAtISO", ok);
  d.stoppedAtISO = F::requiredString(json, "stoppedAtISO", ok);
  d.elapsedRecordingSeconds = F::requiredNumber(json, "elapsedRecordingSeconds", ok);
  d.totalPolls = F::requiredInteger(json, "totalPolls", ok);
  d.matchedWindowPolls = F::requiredInteger(json, "matchedWindowPolls", ok);
  d.nonEmptyDumpPolls = F::requiredInteger(json, "nonEmptyDumpPolls", ok);
  d.framesWithParticipants = F::requiredInteger(json, "framesWithParticipants", ok);
  d.framesWithActiveSpeaker = F::requiredInteger(json, "framesWithActiveSpeaker", ok);
  d.maxNodesDumped = F::requiredInteger(json, "maxNodesDumped", ok);
  d.avgPollDurationMs = F::requiredNumber(json, "avgPollDurationMs", ok);
  d.maxPollDurationMs = F::requiredNumber(json, "maxPollDurationMs", ok);
  d.budgetTruncatedPolls = F::requiredInteger(json, "budgetTruncatedPolls", ok);
  d.backoffEvents = F::requiredInteger(json, "backoffEvents", ok);
  const auto errors = F::optionalIntegerMap(json, "axErrorsByCode", ok);
  ok = ok && errors.has_value();
  if (errors) d.axErrorsByCode = *errors;
  d.detectedBundleIDs = F::requiredStrings(json, "detectedBundleIDs", ok);
  d.detectedWindowTitles = F::requiredStrings(json, "detectedWindowTitles", ok);
  d.candidateWindowTitlesWhenUnmatched = F::requiredStrings(json, "candidateWindowTitlesWhenUnmatched", ok);
  const auto attempts = F::optionalStringMap(json, "chromiumEnhancedUIAttempts", ok);
  ok = ok && attempts.has_value();
  if (attempts) d.chromiumEnhancedUIAttempts = *attempts;
  d.domClassNodesSeen = F::requiredInteger(json, "domClassNodesSeen", ok);
  d.meetTalkingClassesConfigured = F::requiredStrings(json, "meetTalkingClassesConfigured", ok);
  d.meetTalkingClassHits = F::requiredInteger(json, "meetTalkingClassHits", ok);
  d.sampleDOMClassesNearParticipants = F::requiredStrings(json, "sampleDOMClassesNearParticipants", ok);
  d.sampleRawNodeHints = F::requiredStrings(json, "sampleRawNodeHints", ok);
  d.meetTogglingTileClasses = F::optionalIntegerMap(json, "meetTogglingTileClasses", ok);
  d.meetAutoDiscoveredTalkingClasses = F::optionalStrings(json, "meetAutoDiscoveredTalkingClasses", ok);
  d.appVersion = F::optionalString(json, "appVersion", ok);
  d.macOSVersion = F::optionalString(json, "macOSVersion", ok);
  d.browserVersions = F::optionalStringMap(json, "browserVersions", ok);
  if (const auto probe = json.find("browserProbe"); probe != json.end() && !probe->is_null()) {
    d.browserProbe = probeFromJson(*probe);
    ok = ok && d.browserProbe.has_value();
  }
  d.explanation = F::optionalString(json, "explanation", ok);
  if (const auto events = json.find("events"); events != json.end() && !events->is_null()) {
    if (!events->is_array()) return std::nullopt;
    d.events.emplace();
    for (const auto& item : *events) {
      if (!item.is_object()) return std::nullopt;
      CallSpeakerTrackerEvent event;
      event.t = F::requiredNumber(item, "t", ok);
      event.kind = F::requiredString(item, "kind", ok);
      event.detail = F::optionalString(item, "detail", ok);
      d.events->push_back(std::move(event));
    }
  }
  d.droppedEvents = F::optionalInteger(json, "droppedEvents", ok);
  if (!ok) return std::nullopt;
  return d;
}

}  // namespace murmelvane
