// The redacted diagnostics archive: logs, system facts and the health of recent sessions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/diagnostics/DiagnosticsRedaction.h"
#include "app/diagnostics/SystemFacts.h"
#include "core/session/SessionFileNames.h"
#include "core/speakers/CallSpeakerAttributionReport.h"
#include "core/transcription/CallSpeakerFile.h"
#include "core/transcription/ChannelActivityFile.h"
#include "core/transcription/VoiceDiarizationFile.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/FileTimes.h"
#include "platform/Log.h"
#include "platform/Zip.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

namespace {

constexpr std::string_view recordingHealthKeys[] = {
    "status",
    "updatedAt",
    "isRecording",
    "isPaused",
    "totalInputBuffers",
    "microphoneBuffersWritten",
    "microphoneConversionErrors",
    "microphoneEmptyConversions",
    "totalWrittenBuffers",
    "totalFramesWritten",
    "audioFileFrames",
    "fileSizeBytes",
    "lastMixedAudioPeak",
    "lastMixedAudioRMS",
    "silenceWarningReported",
    "audioEngineRecoveryAttempts",
    "captureRepairAttempts",
    "engineGeneration",
    "engineRunning",
    "sampleRate",
    "systemAudioEnabled",
    "systemAudioAvailable",
    "systemAudioStarted",
    "totalSystemAudioBuffers",
    "totalSystemAudioFrames",
    "totalSystemAudioFramesMixed",
    "totalSystemAudioFramesDropped",
    "totalSystemAudioFramesWrittenWithoutMicrophone",
    "systemAudioConversionErrors",
    "systemAudioDroppedSampleBuffers",
    "systemAudioPendingFrames",
    "lastSystemAudioPeak",
    "lastSystemAudioRMS",
    "systemAudioStallWarningReported",
    "systemAudioRecoveryAttempts",
    "microphoneConfigurationChanges",
    "writeStallWarningReported",
    "microphoneStallWarningReported",
    "microphoneLossReported",
    "microphoneDeliversOnlyZeros",
    "builtInFallbackRejected",
    "writeFailures",
    "availableDiskBytes",
    "mainThreadSilentSeconds",
    "effectiveDurationSeconds",
};

constexpr std::string_view speakerAttributionKeys[] = {
    "version",
    "generatedAtISO",
    "platform",
    "hasActivityFile",
    "hasSpeakersFile",
    "speakersDiagnosticsStatus",
    "usedOneOnOneShortcut",
    "totalSegments",
    "localSegments",
    "overlapSegments",
    "remoteSegmentsTotal",
    "remoteSegmentsNamed",
    "remoteSegmentsFallbackGeneric",
    "unlabeledSegments",
    "wordSplitSegments",
    "voiceDiarizerSpeakerCount",
    "voiceDiarizerProcessingSeconds",
    "voiceDiarizerStatus",
};

// The call-speaker diagnostics members that hold no text of the meeting. The explanation, the
// event details, the DOM class samples and the window title shapes are reduced separately.
constexpr std::string_view callSpeakerDiagnosticsKeys[] = {
    "status",
    "enabledInSettings",
    "accessibilityTrusted",
    "elapsedRecordingSeconds",
    "totalPolls",
    "matchedWindowPolls",
    "nonEmptyDumpPolls",
    "framesWithParticipants",
    "framesWithActiveSpeaker",
    "maxNodesDumped",
    "avgPollDurationMs",
    "maxPollDurationMs",
    "budgetTruncatedPolls",
    "backoffEvents",
    "axErrorsByCode",
    "detectedBundleIDs",
    "chromiumEnhancedUIAttempts",
    "domClassNodesSeen",
    "meetTalkingClassesConfigured",
    "meetTalkingClassHits",
    "meetTogglingTileClasses",
    "meetAutoDiscoveredTalkingClasses",
    "appVersion",
    "macOSVersion",
    "browserVersions",
    "droppedEvents",
};

constexpr std::string_view voiceDiarizationKeys[] = {
    "version",           "generatedAtISO",       "modelRepo",
    "speakerCount",      "audioDurationSeconds", "maskedLocalSeconds",
    "processingSeconds",
};

template <std::size_t N>
void copyMembers(const Json& from, Json& to, const std::string_view (&keys)[N]) {
  for (std::string_view key : keys) {
    auto found = from.find(std::string(key));
    if (found != from.end()) to[std::string(key)] = *found;
  }
}

void countArray(const Json& from, std::string_view key, Json& to, const std::string& countKey) {
  auto found = from.find(std::string(key));
  if (found != from.end() && found->is_array()) to[countKey] = found->size();
}

std::optional<Json> readObject(const fs::path& path) {
  JsonFile::ReadResult read = JsonFile::readObject(path);
  if (!read.isObject()) return std::nullopt;
  return std::move(read.object);
}

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The non-hidden entries that are folders (symbolic links are not followed), in name order.
std::vector<fs::path> listFolders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return folders;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code typeError;
    if (it->symlink_status(typeError).type() == fs::file_type::directory) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

bool isDigits(const std::string& name, std::size_t count) {
  return name.size() == count &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isYear(const fs::path& folder) {
  return isDigits(folder.filename().string(), 4);
}
bool isMonthOrDay(const fs::path& folder) {
  return isDigits(folder.filename().string(), 2);
}

bool looksLikeSession(const fs::path& folder) {
  return pathExists(folder / SessionFileNames::recordingHealth) || pathExists(folder / SessionFileNames::channelsFolder) ||
         pathExists(folder / SessionFileNames::metadata);
}

std::vector<fs::path> subfolders(const fs::path& folder, bool (*keep)(const fs::path&)) {
  std::vector<fs::path> kept;
  for (fs::path& child : listFolders(folder))
    if (keep(child)) kept.push_back(std::move(child));
  sortFoldersByNameDescending(kept);
  return kept;
}

std::vector<fs::path> datedSessions(const fs::path& root, std::size_t limit) {
  std::vector<fs::path> sessions;
  for (const fs::path& year : subfolders(root, isYear)) {
    for (const fs::path& month : subfolders(year, isMonthOrDay)) {
      for (const fs::path& day : subfolders(month, isMonthOrDay)) {
        for (const fs::path& session : listFolders(day)) {
          if (looksLikeSession(session) && !pathExists(session / SessionFileNames::discarded))
            sessions.push_back(session);
        }
        // The whole last day is kept, so a root may give more than the limit.
        if (sessions.size() >= limit) return sessions;
      }
    }
  }
  return sessions;
}

Json recordingHealthSummary(const Json& health) {
  Json summary = Json::object();
  copyMembers(health, summary, recordingHealthKeys);
  auto alarms = health.find("activeAlarmKinds");
  if (alarms != health.end() && alarms->is_object()) {
    Json names = Json::array();
    for (const auto& [name, value] : alarms->items()) names.push_back(name);  // objects iterate sorted
    summary["activeAlarmKinds"] = std::move(names);
  }
  if (health.contains("microphoneFallback")) summary["hadMicrophoneFallback"] = true;
  return summary;
}

Json speakerAttributionSummary(const Json& report) {
  Json summary = Json::object();
  copyMembers(report, summary, speakerAttributionKeys);
  countArray(report, "calendarRemoteParticipants", summary, "calendarRemoteParticipantCount");
  countArray(report, "discoveredCallParticipants", summary, "discoveredCallParticipantCount");
  auto named = report.find("namedSpeakerSegmentCounts");
  if (named != report.end() && named->is_object()) summary["uniqueNamedSpeakersCount"] = named->size();
  auto calibration = report.find("diarizationCalibration");
  if (calibration != report.end() && calibration->is_object())
    summary["diarizationCalibration"] = *calibration;
  return summary;
}

Json callSpeakerDiagnosticsSummary(const Json& diagnostics) {
  Json summary = Json::object();
  copyMembers(diagnostics, summary, callSpeakerDiagnosticsKeys);
  countArray(diagnostics, "sampleDOMClassesNearParticipants", summary,
             "sampleDOMClassesNearParticipantsCount");
  auto events = diagnostics.find("events");
  if (events != diagnostics.end() && events->is_array()) {
    // Event details quote window title shapes and counts; only the kinds are kept, counted.
    Json counts = Json::object();
    for (const Json& event : *events) {
      auto kind = event.is_object() ? event.find("kind") : event.end();
      const std::string name = (event.is_object() && kind != event.end() && kind->is_string())
                                   ? kind->get<std::string>()
                                   : std::string("unknown");
      counts[name] = counts.value(name, 0) + 1;
    }
    summary["eventCounts"] = std::move(counts);
  }
  auto probe = diagnostics.find("browserProbe");
  if (probe != diagnostics.end() && probe->is_object()) {
    Json reduced = *probe;
    for (const char* shapes : {"unmatchedTitleShapes", "unreadableWindowShapes"}) {
      auto list = reduced.find(shapes);
      if (list == reduced.end()) continue;
      if (list->is_array()) reduced[std::string(shapes) + "Count"] = list->size();
      reduced.erase(shapes);
    }
    summary["browserProbe"] = std::move(reduced);
  }
  return summary;
}

Json callSpeakerSummary(const Json& timeline) {
  Json summary = Json::object();
  for (const char* key : {"version", "platform", "sampleIntervalSeconds"}) {
    auto found = timeline.find(key);
    if (found != timeline.end()) summary[key] = *found;
  }
  countArray(timeline, "participants", summary, "participantCount");
  countArray(timeline, "samples", summary, "sampleCount");
  auto diagnostics = timeline.find("diagnostics");
  if (diagnostics != timeline.end() && diagnostics->is_object())
    summary["diagnostics"] = callSpeakerDiagnosticsSummary(*diagnostics);
  return summary;
}

Json voiceDiarizationSummary(const Json& document) {
  Json summary = Json::object();
  copyMembers(document, summary, voiceDiarizationKeys);
  countArray(document, "segments", summary, "segmentCount");
  return summary;
}

[[noreturn]] void throwFileError(const std::error_code& error, const std::string& context) {
  throw Error::fromErrno(error.value(), context);
}

}  // namespace

AppDiagnosticsLogger::ExportError::ExportError(int status, std::string output)
    : Error(errorDomain, archiveCreationFailed,
            "Could not create diagnostics archive (exit " + std::to_string(status) + "): " + output),
      status_(status),
      output_(std::move(output)) {}

void sortFoldersByNameDescending(std::vector<fs::path>& folders) {
  std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() > b.filename().string();
  });
}

void sortFoldersByModificationDateDescending(std::vector<fs::path>& folders) {
  std::vector<std::pair<platform::TimePoint, fs::path>> dated;
  dated.reserve(folders.size());
  for (fs::path& folder : folders)
    dated.emplace_back(platform::FileTimes::modificationDate(folder).value_or(platform::TimePoint::min()), std::move(folder));
  std::stable_sort(dated.begin(), dated.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  folders.clear();
  for (auto& [date, folder] : dated) folders.push_back(std::move(folder));
}

AppDiagnosticsLogger::Fields AppDiagnosticsLogger::systemInfo() {
  Fields info;
  info["appVersion"] = currentAppVersion().value_or("unknown");
  info["arch"] = SystemFacts::architecture();
  info["distribution"] = SystemFacts::distribution();
  info["kernelRelease"] = SystemFacts::kernelRelease();
  info["kernelVersion"] = SystemFacts::kernelVersion();
  if (auto memory = SystemFacts::physicalMemoryBytes()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(*memory) / 1073741824.0);
    info["physicalMemoryGB"] = text;
  }
  info["processorCount"] = std::to_string(SystemFacts::processorCount());
  return info;
}

std::vector<fs::path> AppDiagnosticsLogger::recentSessionFolders(const fs::path& root, int limit) {
  const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 1));
  std::vector<fs::path> result;
  std::vector<fs::path> roots{root};
  for (fs::path& folder : listFolders(root)) {
    const std::string name = folder.filename().string();
    if (name == "whisper-models" || name == "diarization-models" || name == "config") continue;
    if (isYear(folder)) continue;
    // A session lying directly in the root is listed without the discard check, as found.
    if (looksLikeSession(folder)) {
      result.push_back(std::move(folder));
    } else {
      roots.push_back(std::move(folder));
    }
  }
  for (const fs::path& scanned : roots) {
    for (fs::path& session : datedSessions(scanned, wanted)) result.push_back(std::move(session));
  }
  sortFoldersByModificationDateDescending(result);
  if (result.size() > wanted) result.resize(wanted);
  return result;
}

Json AppDiagnosticsLogger::sessionSummary(const fs::path& folder, int index) {
  Json summary = Json::object();
  summary["sessionIndex"] = index;
  summary["hasTranscript"] = pathExists(folder / SessionFileNames::transcript);
  summary["hasSummary"] = pathExists(folder / SessionFileNames::legacyRecap);
  summary["hasActivityFile"] = pathExists(folder / ChannelActivityFile::relativePath);
  summary["hasSpeakersFile"] = pathExists(folder / CallSpeakerFile::relativePath);
  summary["hasVoiceDiarizationFile"] = pathExists(folder / VoiceDiarizationFile::relativePath);
  if (auto modified = platform::FileTimes::modificationDate(folder))
    summary["modifiedAt"] = platform::Dates::iso8601(std::chrono::floor<std::chrono::seconds>(*modified), true);
  if (auto health = readObject(folder / SessionFileNames::recordingHealth))
    summary["recordingHealth"] = recordingHealthSummary(*health);
  if (auto report = readObject(folder / CallSpeakerAttributionReport::relativePath))
    summary["speakerAttribution"] = speakerAttributionSummary(*report);
  if (auto timeline = readObject(folder / CallSpeakerFile::relativePath))
    summary["callSpeakerDiagnostics"] = callSpeakerSummary(*timeline);
  if (auto document = readObject(folder / VoiceDiarizationFile::relativePath))
    summary["voiceDiarization"] = voiceDiarizationSummary(*document);
  return summary;
}

Json AppDiagnosticsLogger::recentSessionSummaries(const fs::path& root, int limit) {
  Json summaries = Json::array();
  int index = 1;
  for (const fs::path& folder : recentSessionFolders(root, limit))
    summaries.push_back(sessionSummary(folder, index++));
  return summaries;
}

void AppDiagnosticsLogger::exportDiagnostics(const fs::path& destination,
                                             const std::optional<fs::path>& sessionsRoot,
                                             const Fields& summary, int recentSessionLimit) {
  waitForPendingWrites();

  // The archive is assembled in memory, so no copy of the logs ever lies in a shared folder.
  std::vector<platform::ZipWriter::Entry> entries;
  for (const char* name : {currentFileName, previousFileName, updatesLogFileName}) {
    const fs::path source = logsDirectory_ / name;
    if (!pathExists(source)) continue;
    try {
      std::string contents = platform::AtomicFile::read(source);
      contents = std::string_view(name) != updatesLogFileName ? DiagnosticsRedaction::redactedLog(contents)
                                                              : platform::Log::redact(contents);
      entries.push_back({name, std::move(contents)});
    } catch (const std::exception&) {
      // A log that cannot be read is left out of the archive.
    }
  }

  Json info = Json::object();
  for (const auto& [key, value] : systemInfo()) info[key] = value;
  for (const auto& [key, value] : sanitizedFields(summary)) info[key] = value;
  const platform::TimePoint now = std::chrono::system_clock::now();
  info["exportedAt"] = platform::Dates::iso8601(now, true);
  // The caller's summary pairs are free text like any event's fields: a key in one never leaves.
  entries.push_back({"system-info.json", JsonFile::pretty(DiagnosticsRedaction::withoutSecrets(info)) + "\n"});

  if (sessionsRoot && pathExists(*sessionsRoot)) {
    const Json summaries = recentSessionSummaries(*sessionsRoot, recentSessionLimit);
    entries.push_back({"recent-sessions.json", JsonFile::pretty(DiagnosticsRedaction::withoutSecrets(summaries)) + "\n"});
  }

  std::error_code error;
  if (fs::exists(fs::symlink_status(destination, error))) {
    fs::remove_all(destination, error);
    if (error) throwFileError(error, "Could not remove " + destination.string());
  }

  std::string archive;
  try {
    archive = platform::ZipWriter::archive(entries, now);
  } catch (const Error& failure) {
    throw ExportError(1, failure.description());
  }
  platform::AtomicFile::write(destination, archive, 0600);
}

}  // namespace murmelvane::app
