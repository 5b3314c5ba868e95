// The pipeline's speaker work over the session's channel files and the shared diarization service.
#include "app/speakers/CallSpeakerAttributionStage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>

#include "app/ai/RecapPromptBuilder.h"
#include "app/people/ParticipantDirectoryLoader.h"
#include "app/people/SessionPeopleService.h"
#include "app/speakers/VoiceDiarizationService.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/DataDirectoryReader.h"
#include "core/speakers/CallSpeakerAttributionReport.h"
#include "core/speakers/CallSpeakerAttributor.h"
#include "core/speakers/ChannelDiarizer.h"
#include "core/speakers/RemoteVoiceClusterAttributor.h"
#include "core/transcription/ChannelFileFields.h"
#include "platform/Dates.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Text;

namespace {

constexpr double gatePadding = 0.08;
constexpr double gateFade = 0.005;
constexpr double turnWordMargin = 0.05;

std::string shortest(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string formatted(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// What one attribution run reads of a session.
struct SessionSpeakers {
  std::optional<SessionContext> merged;
  std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker;
  std::optional<std::string> localName;
  std::vector<std::string> remoteParticipants;
};

// Shared by every call of a context's functions; immutable once built.
struct AttributionRecord {
  ChannelDiarizer diarizer;
  std::optional<CallSpeakerAttributor> attributor;
  std::optional<RemoteVoiceClusterAttributor> voices;
  std::optional<std::string> localName;

  bool splits() const { return attributor ? !attributor->isOneOnOne() : voices.has_value(); }
  const CallSpeakerNaming* naming() const { return attributor ? &*attributor : nullptr; }
  const RemoteVoiceClusterAttributor* voiceAttributor() const { return voices ? &*voices : nullptr; }

  std::string localLabel() const { return localName && !localName->empty() ? *localName : "Local"; }

  std::string remoteLabel(double start, double end) const {
    if (attributor) {
      if (auto name = attributor->namedSpeaker(start, end)) return *name;
    }
    if (voices) {
      if (auto label = voices->dominantLabel(start, end)) return *label;
    }
    return "Remote";
  }

  // The remote turns of a stretch as pieces, or nullopt when the stretch is not split.
  std::optional<std::vector<AttributedSegment>> remotePieces(const std::vector<TimedTranscriptWord>& words,
                                                             double start, double end) const {
    auto turns = diarizer.remoteTurns(words, naming(), voiceAttributor(), start, end);
    if (!turns) return std::nullopt;
    std::vector<AttributedSegment> pieces;
    for (const auto& turn : *turns) {
      WhisperTranscriptionResult::Segment piece;
      piece.start = turn.start;
      piece.end = turn.end;
      piece.text = turn.text;
      piece.channelSource = "Remote";
      pieces.push_back({piece, turn.channelLabel.value_or("Remote")});
    }
    return pieces;
  }

  std::vector<AttributedSegment> resolve(const WhisperTranscriptionResult::Segment& segment) const {
    const bool split = splits();
    if (segment.channelSource == "Local") return {{segment, localLabel()}};
    if (segment.channelSource == "Remote") {
      if (split && !segment.words.empty()) {
        if (auto pieces = remotePieces(segment.words, segment.start, segment.end)) return *pieces;
      }
      return {{segment, remoteLabel(segment.start, segment.end)}};
    }
    const auto turns = diarizer.turns(segment.words, segment.text, segment.start, segment.end);
    std::vector<AttributedSegment> pieces;
    for (const auto& turn : turns) {
      WhisperTranscriptionResult::Segment piece;
      piece.start = turn.start;
      piece.end = turn.end;
      piece.text = turn.text;
      if (!turn.channelLabel) {
        pieces.push_back({piece, std::nullopt});
      } else if (*turn.channelLabel == "Local") {
        pieces.push_back({piece, localLabel()});
      } else if (*turn.channelLabel == "Remote") {
        if (split && !segment.words.empty()) {
          std::vector<TimedTranscriptWord> words;
          if (turns.size() == 1) {
            words = segment.words;
          } else {
            for (const auto& word : segment.words) {
              if (word.end > turn.start - turnWordMargin && word.start < turn.end + turnWordMargin)
                words.push_back(word);
            }
          }
          if (auto remote = remotePieces(words, turn.start, turn.end)) {
            pieces.insert(pieces.end(), remote->begin(), remote->end());
            continue;
          }
        }
        pieces.push_back({piece, remoteLabel(turn.start, turn.end)});
      } else {
        pieces.push_back({piece, *turn.channelLabel});
      }
    }
    return pieces;
  }
};

// What the call-window reader's diagnostics add to the attribution summary event.
void addTimelineFields(const CallSpeakerDiagnostics& d, std::map<std::string, std::string>& fields) {
  fields["meetTalkingClassHits"] = std::to_string(d.meetTalkingClassHits);
  fields["matchedWindowPolls"] = std::to_string(d.matchedWindowPolls);
  fields["framesWithActiveSpeaker"] = std::to_string(d.framesWithActiveSpeaker);
  if (d.explanation) fields["explanation"] = *d.explanation;
  if (d.browserProbe) {
    fields["browserWindowChecks"] = std::to_string(d.browserProbe->windowsChecked);
    fields["browserPageSearches"] = std::to_string(d.browserProbe->webAreaSearches);
    fields["browserPageSearchesOutOfTime"] = std::to_string(d.browserProbe->webAreaSearchesOutOfTime);
    fields["browserPagesUnreadable"] = std::to_string(d.browserProbe->skippedWindowsWithoutWebArea);
  }
  if (d.browserVersions && !d.browserVersions->empty()) {
    std::vector<std::string> versions;
    for (const auto& [browser, version] : *d.browserVersions) versions.push_back(browser + "=" + version);
    fields["browserVersions"] = Text::join(versions, ",");
  }
  if (d.meetAutoDiscoveredTalkingClasses && !d.meetAutoDiscoveredTalkingClasses->empty()) {
    auto classes = *d.meetAutoDiscoveredTalkingClasses;
    std::sort(classes.begin(), classes.end());
    fields["meetAutoClasses"] = Text::join(classes, ",");
  }
  if (d.meetTogglingTileClasses && !d.meetTogglingTileClasses->empty()) {
    std::vector<std::pair<std::string, std::int64_t>> toggling(d.meetTogglingTileClasses->begin(),
                                                               d.meetTogglingTileClasses->end());
    std::stable_sort(toggling.begin(), toggling.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> top;
    for (std::size_t i = 0; i < toggling.size() && i < 5; ++i)
      top.push_back(toggling[i].first + ":" + std::to_string(toggling[i].second));
    fields["meetTopTogglingClasses"] = Text::join(top, ",");
  }
}

std::string platformDisplayName(const std::optional<std::string>& platform) {
  if (!platform) return "video call";
  if (*platform == "zoom") return "Zoom";
  if (*platform == "googleMeet") return "Google Meet";
  if (*platform == "teams") return "Microsoft Teams";
  if (*platform == "webex") return "Webex";
  return "video call";
}

}  // namespace

CallSpeakerAttributionStage::Dependencies CallSpeakerAttributionStage::defaultDependencies(
    platform::Preferences& preferences, std::function<std::filesystem::path()> dataDirectory) {
  Dependencies dependencies;
  dependencies.preferences = &preferences;
  dependencies.dataDirectory = dataDirectoryReader(std::move(dataDirectory));
  const auto sources = RecapPromptBuilder::defaultSources(dependencies.dataDirectory);
  dependencies.directoryName = sources.directoryName;
  dependencies.systemUserFullName = sources.systemUserFullName;
  return dependencies;
}

CallSpeakerAttributionStage::CallSpeakerAttributionStage(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

bool CallSpeakerAttributionStage::channelActivityEnabled() const {
  return dependencies_.preferences->boolValue(PreferenceKeys::audioChannelActivityEnabled).value_or(true);
}

std::optional<ChannelActivityFile> CallSpeakerAttributionStage::usableActivity(
    const fs::path& sessionFolder) {
  auto reading =
      ChannelFileFields::read<ChannelActivityFile>(sessionFolder / ChannelActivityFile::relativePath);
  if (!reading.record || reading.record->containsAudio != false || reading.record->bins.empty())
    return std::nullopt;
  return std::move(reading.record);
}

std::optional<CallSpeakerFile> CallSpeakerAttributionStage::usableTimeline(const fs::path& sessionFolder) {
  auto timeline = CallSpeakerFile::readFull(sessionFolder);
  if (!timeline || timeline->containsAudio != false) return std::nullopt;
  return timeline;
}

std::optional<VoiceDiarizationDocument> CallSpeakerAttributionStage::usableDiarization(
    const fs::path& sessionFolder) {
  auto document = VoiceDiarizationDocument::load(sessionFolder);
  if (!document || !document->isUsable()) return std::nullopt;
  return document;
}

VoiceDiarizationFile CallSpeakerAttributionStage::fileOf(const VoiceDiarizationDocument& document) {
  VoiceDiarizationFile file;
  file.containsAudio = document.containsAudio;
  file.speakerCount = document.speakerCount;
  for (const auto& segment : document.segments)
    file.segments.push_back({segment.start, segment.end, segment.clusterId});
  return file;
}

VoiceDiarizationDocument CallSpeakerAttributionStage::documentOf(const VoiceDiarizationFile& file) {
  VoiceDiarizationDocument document;
  document.containsAudio = file.containsAudio.value_or(false);
  document.speakerCount = file.speakerCount.value_or(0);
  for (const auto& segment : file.segments)
    document.segments.push_back({segment.start, segment.end, segment.clusterId});
  return document;
}

std::vector<std::string> CallSpeakerAttributionStage::localNames() const {
  std::vector<std::string> names;
  std::set<std::string> keys;
  const auto offer = [&](const std::string& offered) {
    const std::string name = Text::trim(offered);
    if (name.empty() || name.find('@') != std::string::npos) return;
    const std::string key = Text::trim(CallSpeakerAttributor::nameKey(name));
    if (keys.insert(key).second) names.push_back(name);
  };
  if (dependencies_.systemUserFullName) offer(dependencies_.systemUserFullName());
  if (dependencies_.accountEmails && dependencies_.directoryName) {
    for (const auto& email : dependencies_.accountEmails()) {
      if (auto name = dependencies_.directoryName(email)) offer(*name);
    }
  }
  return names;
}

std::optional<SpeakerAttribution::LocalSpeaker> CallSpeakerAttributionStage::localSpeaker(
    const std::optional<SessionContext>& context) const {
  const auto own = context ? context->localSpeaker() : std::nullopt;
  if (own && own->name) return own;
  std::optional<std::string> email = context ? context->accountEmail : std::nullopt;
  if (!email && dependencies_.accountEmails) {
    const auto accounts = dependencies_.accountEmails();
    if (!accounts.empty()) email = accounts.front();
  }
  std::optional<SpeakerAttribution::LocalSpeaker> inferred;
  if (email) {
    if (dependencies_.directoryName) {
      if (auto name = dependencies_.directoryName(*email))
        return SpeakerAttribution::LocalSpeaker{*name, email};
    }
    inferred = SpeakerAttribution::LocalSpeaker::inferringName(*email);
    if (inferred->name) return inferred;
  }
  const std::string fullName =
      dependencies_.systemUserFullName ? Text::trim(dependencies_.systemUserFullName()) : std::string();
  if (!fullName.empty()) return SpeakerAttribution::LocalSpeaker{fullName, email};
  if (email) return inferred;
  return own;
}

namespace {

SessionSpeakers readSpeakers(const CallSpeakerAttributionStage& stage, const fs::path& sessionFolder,
                             const std::optional<LinkedCalendarEvent>& linkedEvent) {
  SessionSpeakers speakers;
  speakers.merged = SessionPeopleService::mergedSessionContext(
      sessionFolder, LinkedCalendarEvent::sessionContext(linkedEvent));
  speakers.localSpeaker = stage.localSpeaker(speakers.merged);
  if (speakers.localSpeaker) speakers.localName = speakers.localSpeaker->name;
  if (speakers.merged) speakers.remoteParticipants = speakers.merged->remoteParticipants();
  return speakers;
}

std::optional<CallSpeakerAttributor> attributorFor(const CallSpeakerAttributionStage& stage,
                                                   const std::optional<CallSpeakerFile>& timeline,
                                                   const SessionSpeakers& speakers,
                                                   const std::optional<std::string>& ignoredTitle,
                                                   std::optional<std::int64_t> detectedVoices) {
  if (!timeline) return std::nullopt;
  return CallSpeakerAttributor(*timeline, speakers.remoteParticipants, speakers.localName, stage.localNames(),
                               ignoredTitle, detectedVoices);
}

std::optional<std::string> eventTitle(const std::optional<LinkedCalendarEvent>& event) {
  if (!event) return std::nullopt;
  return event->title;
}

}  // namespace

void CallSpeakerAttributionStage::prepareSpeakerAttribution(
    const fs::path& sessionFolder, const std::optional<LinkedCalendarEvent>& linkedEvent) {
  const auto timeline = usableTimeline(sessionFolder);
  if (!timeline) return;
  const auto speakers = readSpeakers(*this, sessionFolder, linkedEvent);
  // Without a calendar event the call window's meeting title names the meeting, and is no person.
  const std::optional<std::string> callTitle = linkedEvent ? std::nullopt : timeline->meetingTitle;
  const auto ignoredTitle = linkedEvent ? eventTitle(linkedEvent) : timeline->meetingTitle;
  const auto attributor = attributorFor(*this, timeline, speakers, ignoredTitle, std::nullopt);
  const auto& stable = attributor->stableParticipantsForMetadata();
  const std::string title = callTitle ? Text::trim(*callTitle) : std::string();
  if (stable.empty() && title.empty()) return;
  const auto eventContext = LinkedCalendarEvent::sessionContext(linkedEvent);
  const auto accounts =
      dependencies_.accountEmails ? dependencies_.accountEmails() : std::vector<std::string>();
  const std::optional<std::string> primary =
      accounts.empty() ? std::nullopt : std::optional(accounts.front());
  const auto directory = ParticipantDirectoryLoader::cachedDirectory(dataDirectoryReader(dependencies_.dataDirectory)());
  const std::optional<std::string> mergedTitle = callTitle ? std::optional(title) : std::nullopt;
  try {
    SessionPeopleService::updateContext(sessionFolder, [&](SessionContext& stored) {
      SessionPeopleService::mergeMeetingParticipants(stored, eventContext, mergedTitle, stable, directory,
                                                     accounts, primary);
    });
  } catch (const std::exception&) {
    // A session without metadata to write to keeps its context as it is.
  }
}

std::optional<double> CallSpeakerAttributionStage::gateLocalTrack(const fs::path& sessionFolder,
                                                                  std::vector<float>& localSamples,
                                                                  int sampleRate) {
  if (!channelActivityEnabled()) return std::nullopt;
  const auto activity = usableActivity(sessionFolder);
  if (!activity) return std::nullopt;
  const ChannelDiarizer diarizer(*activity);
  if (!diarizer.hasRemoteSpeech()) return std::nullopt;
  return diarizer.maskSamples(localSamples, sampleRate, gatePadding, gateFade);
}

std::optional<SpeakerAttributionContext> CallSpeakerAttributionStage::attributionContext(
    const fs::path& sessionAudio, const std::optional<LinkedCalendarEvent>& linkedEvent,
    const std::optional<VoiceDiarizationFile>& diarization) {
  if (!channelActivityEnabled()) return std::nullopt;
  const fs::path sessionFolder = sessionAudio.parent_path();
  const auto activity = usableActivity(sessionFolder);
  if (!activity) return std::nullopt;
  auto record =
      std::make_shared<AttributionRecord>(AttributionRecord{ChannelDiarizer(*activity), {}, {}, {}});
  const auto speakers = readSpeakers(*this, sessionFolder, linkedEvent);
  record->localName = speakers.localName;
  const auto timeline = usableTimeline(sessionFolder);
  std::optional<VoiceDiarizationDocument> document =
      diarization ? std::optional(documentOf(*diarization)) : usableDiarization(sessionFolder);
  record->attributor = attributorFor(*this, timeline, speakers, eventTitle(linkedEvent),
                                     document ? std::optional(document->speakerCount) : std::nullopt);
  if (document) record->voices.emplace(*document, record->naming());

  SpeakerAttributionContext context;
  context.headerMarkdown =
      SpeakerAttribution::transcriptHeader(speakers.localSpeaker, speakers.remoteParticipants);
  if (timeline && record->attributor && !record->attributor->resolvedRemoteParticipants().empty()) {
    const auto platform = timeline->platform
                              ? std::optional(std::string(CallPlatforms::text(*timeline->platform)))
                              : std::nullopt;
    context.headerMarkdown +=
        "\n**Call speaker detection:** Named remote speakers were matched from the live " +
        platformDisplayName(platform) + " window in `.channels/speakers.json` (remote participants seen: " +
        Text::join(record->attributor->resolvedRemoteParticipants(), ", ") +
        "). Segments still labeled `Remote` had no single confident active speaker.";
  }
  if (record->voices && !record->voices->resolvedLabels().empty()) {
    context.headerMarkdown +=
        "\n**Voice speaker diarization:** Local Pyannote acoustic diarization separated remote voices (" +
        Text::join(record->voices->resolvedLabels(), ", ") +
        ") in `.channels/voice-diarization.json`. Generic labels like `Remote 1` / `Remote 2` represent "
        "consistent individual voices across the call; resolve them to participant names only when clear "
        "from "
        "context, and never write \"Remote 1\" or \"Remote 2\" literally as a person's name in the recap.";
  }
  context.resolveSegment = [record](const WhisperTranscriptionResult::Segment& segment) {
    return record->resolve(segment);
  };
  context.labelForSegment = [record](double start, double end) -> std::optional<std::string> {
    WhisperTranscriptionResult::Segment segment;
    segment.start = start;
    segment.end = end;
    const auto pieces = record->resolve(segment);
    if (pieces.empty()) return std::nullopt;
    return pieces.front().label;
  };
  return context;
}

std::optional<VoiceDiarizationFile> CallSpeakerAttributionStage::identifyRemoteSpeakers(
    const RemoteSpeakersRequest& request) {
  if (!channelActivityEnabled()) return std::nullopt;
  const auto activity = usableActivity(request.sessionFolder);
  if (!activity) return std::nullopt;
  ChannelDiarizer diarizer(*activity);
  const auto speakers = readSpeakers(*this, request.sessionFolder, request.linkedEvent);
  const auto timeline = usableTimeline(request.sessionFolder);
  const auto attributor =
      attributorFor(*this, timeline, speakers, eventTitle(request.linkedEvent), std::nullopt);
  const bool oneOnOne = attributor && attributor->isOneOnOne();

  VoiceDiarizationService* service = dependencies_.diarization;
  if (service == nullptr) return std::nullopt;
  VoiceDiarizationService::Request serviceRequest{request.audioFile, request.sessionFolder, diarizer,
                                                  oneOnOne,          request.remoteTrack,   request.durationSeconds};
  const auto document = service->diarizeRemoteChannel(std::move(serviceRequest), request.stop, [&request] {
    if (request.showStage) request.showStage("Identifying remote speakers");
  });
  if (!document) return std::nullopt;
  return fileOf(*document);
}

void CallSpeakerAttributionStage::recordAttributionSummary(
    const WhisperTranscriptionResult& result, const fs::path& sessionFolder,
    const std::optional<LinkedCalendarEvent>& linkedEvent,
    const std::optional<SpeakerAttributionContext>& context) {
  CallSpeakerAttributionReport report;
  const auto activity = usableActivity(sessionFolder);
  std::optional<ChannelDiarizer> diarizer;
  if (activity) diarizer.emplace(*activity);
  std::error_code ignored;
  report.hasActivityFile = activity || fs::exists(sessionFolder / ChannelActivityFile::relativePath, ignored);
  const auto timeline = usableTimeline(sessionFolder);
  const auto speakers = readSpeakers(*this, sessionFolder, linkedEvent);
  const auto document = usableDiarization(sessionFolder);
  const auto attributor = attributorFor(*this, timeline, speakers, eventTitle(linkedEvent),
                                        document ? std::optional(document->speakerCount) : std::nullopt);
  const bool oneOnOne = attributor && attributor->isOneOnOne();

  std::vector<std::vector<std::optional<std::string>>> labels;
  for (const auto& segment : result.segments) {
    std::vector<std::optional<std::string>> pieceLabels;
    if (context && context->resolveSegment) {
      for (const auto& piece : context->resolveSegment(segment)) pieceLabels.push_back(piece.label);
    } else {
      pieceLabels.push_back(std::nullopt);
    }
    if (!pieceLabels.empty()) labels.push_back(std::move(pieceLabels));
  }
  report.localSpeakerName = speakers.localName;
  report.countSegments(labels);

  bool modelDownloaded = false;
  bool enabled = false;
  if (!document) {
    if (const VoiceDiarizationService* service = dependencies_.diarization) {
      modelDownloaded = service->isModelDownloaded();
      enabled = service->isEnabled();
    }
  }
  const std::string voiceStatus = CallSpeakerAttributionReport::voiceDiarizerStatusFor(
      document.has_value(), modelDownloaded, enabled, oneOnOne);

  report.generatedAtISO = platform::Dates::iso8601(dependencies_.clock->now());
  const auto diagnostics = timeline ? timeline->diagnostics : std::nullopt;
  if (timeline && timeline->platform) report.platform = std::string(CallPlatforms::text(*timeline->platform));
  if (diagnostics) report.speakersDiagnosticsStatus = diagnostics->status;
  report.hasSpeakersFile = timeline.has_value();
  report.usedOneOnOneShortcut = oneOnOne;
  if (const auto eventContext = LinkedCalendarEvent::sessionContext(linkedEvent))
    report.calendarRemoteParticipants = eventContext->remoteParticipants();
  if (attributor) report.discoveredCallParticipants = attributor->resolvedRemoteParticipants();
  if (diarizer) report.diarizationCalibration = diarizer->calibration();
  if (voiceStatus == "used") {
    report.voiceDiarizerSpeakerCount = document->speakerCount;
    report.voiceDiarizerProcessingSeconds = document->processingSeconds;
  }
  report.voiceDiarizerStatus = voiceStatus;
  if (!report.save(sessionFolder)) log_.warning("Could not save .channels/speaker-attribution.json");

  const std::string speakersStatus = diagnostics ? diagnostics->status
                                     : timeline  ? "unknown"
                                                 : "no_speakers_file";
  const std::string platformName = report.platform.value_or("none");
  const auto uniqueNamed = report.namedSpeakerSegmentCounts.size();
  std::string summary =
      "status=" + speakersStatus + " platform=" + platformName +
      " segments=" + std::to_string(report.totalSegments) +
      " wordSplits=" + std::to_string(report.wordSplitSegments.value_or(0)) +
      " local=" + std::to_string(report.localSegments) +
      " remoteNamed=" + std::to_string(report.remoteSegmentsNamed) + "/" +
      std::to_string(report.remoteSegmentsTotal) + " overlap=" + std::to_string(report.overlapSegments) +
      " oneOnOne=" + (oneOnOne ? "true" : "false") + " uniqueNamed=" + std::to_string(uniqueNamed);
  Fields fields{{"speakersStatus", speakersStatus},
                {"platform", platformName},
                {"totalSegments", std::to_string(report.totalSegments)},
                {"wordSplitSegments", std::to_string(report.wordSplitSegments.value_or(0))},
                {"localSegments", std::to_string(report.localSegments)},
                {"remoteNamed", std::to_string(report.remoteSegmentsNamed)},
                {"remoteTotal", std::to_string(report.remoteSegmentsTotal)},
                {"overlapSegments", std::to_string(report.overlapSegments)},
                {"oneOnOne", oneOnOne ? "true" : "false"},
                {"uniqueNamedSpeakers", std::to_string(uniqueNamed)},
                {"voiceDiarizerStatus", voiceStatus}};
  if (voiceStatus == "used") {
    summary += " voiceSpeakers=" + std::to_string(document->speakerCount) +
               " voiceSec=" + shortest(document->processingSeconds);
    fields["voiceDiarizerSpeakers"] = std::to_string(document->speakerCount);
    fields["voiceDiarizerSeconds"] = formatted("%.2f", document->processingSeconds);
  }
  if (diarizer) {
    const auto& calibration = diarizer->calibration();
    summary += " floor=" + shortest(calibration.localNoiseFloor) +
               " bleed=" + shortest(calibration.appliedBleedGain) +
               " boost=" + shortest(calibration.localGainBoost) +
               "x echo=" + (calibration.usedWaveformEchoCancellation ? "true" : "false") +
               " bin=" + shortest(calibration.binSeconds) + "s";
    fields["usedEchoCancellation"] = calibration.usedWaveformEchoCancellation ? "true" : "false";
    fields["bleedGain"] = shortest(calibration.appliedBleedGain);
  }
  if (diagnostics) addTimelineFields(*diagnostics, fields);
  log_.info("[CallSpeaker] Attribution summary: " + summary);
  if (dependencies_.diagnostics)
    dependencies_.diagnostics("diarization", "attribution_summary", "info", fields);
  if (dependencies_.captureEvent) {
    dependencies_.captureEvent(sessionFolder, "processing",
                               "Speaker attribution completed (" + platformName + ", " +
                                   std::to_string(report.remoteSegmentsNamed) + "/" +
                                   std::to_string(report.remoteSegmentsTotal) + " remote segments named).",
                               fields);
  }
}

}  // namespace murmelvane::app
