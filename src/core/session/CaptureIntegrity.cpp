// Rebuilding a session's capture record and rendering its notice.
#include "core/session/CaptureIntegrity.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileNames.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {

namespace {

using platform::TimePoint;

// The whole text must be a decimal number, without surrounding spaces.
std::optional<double> number(const std::map<std::string, std::string>& fields, const char* key) {
  const auto it = fields.find(key);
  if (it == fields.end() || it->second.empty()) return std::nullopt;
  const std::string& text = it->second;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isPointCode(std::string_view name) {
  const auto code = recordingAlarmCodeFromName(name);
  return code && !isLiveRecordingAlarm(*code);
}

std::string withoutLineFeeds(std::string_view text) {
  return platform::Text::replaceAll(text, "\n", " ");
}

double secondsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

// What a disk problem cost: a short loss still shows, however it rounds.
std::string notCapturedText(double seconds) {
  if (!(seconds > 0)) return "no audio lost";
  if (seconds < 0.5) return "under 1 s not captured";
  return CaptureIntegrity::formatDuration(seconds) + " not captured";
}

}  // namespace

CaptureIntegrity::CaptureIntegrity(const std::vector<CaptureEventEntry>& events,
                                   const std::optional<std::string>& recorderOutcome) {
  std::vector<const CaptureEventEntry*> sorted;
  sorted.reserve(events.size());
  for (const auto& entry : events) sorted.push_back(&entry);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->date < b->date; });

  std::map<std::string, std::size_t> open;
  auto closeAll = [&](TimePoint at) {
    for (const auto& [name, index] : open) incidents[index].end = at;
    open.clear();
  };
  auto takeSeconds = [&](const std::map<std::string, std::string>& fields) {
    if (const auto audio = number(fields, "audioSeconds")) outcomeAudioSeconds = audio;
    if (const auto recorded = number(fields, "recordedSeconds")) outcomeRecordedSeconds = recorded;
    if (const auto refused = number(fields, "notWrittenSeconds")) outcomeNotWrittenSeconds = refused;
  };

  for (const CaptureEventEntry* entry : sorted) {
    if (entry->kind == "raised") {
      if (!entry->code) continue;
      const auto severity =
          entry->severity == "critical" ? RecordingAlarmSeverity::critical : RecordingAlarmSeverity::warning;
      if (const auto it = open.find(*entry->code); it != open.end()) {
        Incident& incident = incidents[it->second];
        if (severity == RecordingAlarmSeverity::critical) incident.severity = severity;
        if (entry->detail && !entry->detail->empty()) incident.detail = *entry->detail;
        continue;
      }
      Incident incident{*entry->code, severity, entry->date, std::nullopt, entry->detail.value_or("")};
      if (isPointCode(*entry->code)) {
        incident.end = incident.start;
      } else {
        open[*entry->code] = incidents.size();
      }
      incidents.push_back(std::move(incident));
    } else if (entry->kind == "cleared") {
      if (!entry->code) continue;
      if (const auto it = open.find(*entry->code); it != open.end()) {
        incidents[it->second].end = entry->date;
        open.erase(it);
      }
    } else if (entry->kind == "recording-stopped") {
      closeAll(entry->date);
      if (const auto it = entry->fields.find("outcome"); it != entry->fields.end()) outcome = it->second;
      takeSeconds(entry->fields);
    } else if (entry->kind == "interrupted") {
      TimePoint cutAt = entry->date;
      if (const auto it = entry->fields.find("cutAt"); it != entry->fields.end()) {
        if (const auto parsed = platform::Dates::parseISO8601(it->second)) cutAt = *parsed;
      }
      const auto cause = entry->fields.find("cause");
      const bool notWritable =
          cause != entry->fields.end() && cause->second == InterruptedRecording::folderNotWritableCause;
      interruption = Interruption{
          cutAt, number(entry->fields, "audioSeconds"),
          notWritable || (cause != entry->fields.end() && cause->second == InterruptedRecording::folderUnavailableCause),
          notWritable};
      closeAll(cutAt);
      if (const auto it = entry->fields.find("outcome"); it != entry->fields.end()) {
        if (it->second != "complete" || !outcome) outcome = it->second;
      }
      takeSeconds(entry->fields);
    } else if (entry->kind == "continued-in") {
      const auto it = entry->fields.find("session");
      continuedIn = it != entry->fields.end() ? std::optional<std::string>(it->second) : entry->detail;
    } else if (entry->kind == "continues") {
      const auto it = entry->fields.find("session");
      continues = it != entry->fields.end() ? std::optional<std::string>(it->second) : entry->detail;
    }
  }
  if (recorderOutcome && (!outcome || *outcome == "complete")) outcome = recorderOutcome;
}

bool CaptureIntegrity::hasBlockingIncident() const {
  return std::any_of(incidents.begin(), incidents.end(), [](const Incident& incident) {
    return incident.severity == RecordingAlarmSeverity::critical && incident.codeName != "appUnresponsive";
  });
}

bool CaptureIntegrity::isComplete() const {
  return !interruption && (!outcome || *outcome == "complete") && !hasBlockingIncident();
}

std::optional<std::string> CaptureIntegrity::incompleteRecordingNotice(std::string_view documentWord,
                                                                       std::string_view timeZone) const {
  if (isComplete()) return std::nullopt;
  auto clock = [&](TimePoint time) { return platform::Dates::format(time, "HH:mm", timeZone); };
  std::vector<std::string> bullets;
  for (const Incident& incident : incidents) {
    std::string time = clock(incident.start);
    const bool lostAudioKnown =
        outcomeNotWrittenSeconds && incident.codeName == recordingAlarmCodeName(RecordingAlarmCode::diskProblem);
    if (!incident.end) {
      time += " until the end";
    } else if (secondsBetween(incident.start, *incident.end) >= 1) {
      time += "\u2013" + clock(*incident.end);
      if (!lostAudioKnown) time += " (" + formatDuration(secondsBetween(incident.start, *incident.end)) + ")";
    }
    if (lostAudioKnown) time += " (" + notCapturedText(*outcomeNotWrittenSeconds) + ")";
    const auto code = recordingAlarmCodeFromName(incident.codeName);
    const std::string title = code ? std::string(recordingAlarmTitle(*code)) : incident.codeName;
    const std::string detail = platform::Text::trim(incident.detail);
    if (detail.empty() || detail == title) {
      bullets.push_back("- " + time + ": " + title + ".");
    } else {
      bullets.push_back("- " + time + ": " + title + ". " + withoutLineFeeds(detail));
    }
  }
  if (interruption) {
    std::string line = "- " + clock(interruption->cutAt) +
                       (interruption->folderNotWritable
                            ? ": the recording stopped because its folder could no longer be written"
                        : interruption->folderUnavailable
                            ? ": the recording stopped because its folder was no longer available"
                            : ": the recording was cut (Murmelvane quit unexpectedly)");
    if (interruption->audioSeconds) {
      line += "; " + formatDuration(*interruption->audioSeconds) + " of audio was saved";
    } else {
      line += "; how much audio was saved could not be measured";
    }
    if (continuedIn) line += ". It continues in \u201c" + *continuedIn + "\u201d";
    bullets.push_back(line + ".");
  }
  if (continues)
    bullets.push_back("- This recording continues \u201c" + *continues + "\u201d, which was cut.");
  if (outcomeAudioSeconds && outcomeRecordedSeconds && outcome &&
      (*outcome == "partial" || *outcome == "failed")) {
    bullets.push_back("- Only " + formatDuration(*outcomeAudioSeconds) + " of audio was captured in " +
                      formatDuration(*outcomeRecordedSeconds) + " of recording.");
  }
  for (const std::string& note : notes) bullets.push_back("- " + withoutLineFeeds(note));

  std::string notice = "> **Incomplete recording.** Part of this meeting was not captured, so this " +
                       std::string(documentWord) + " covers only what reached the audio file.";
  if (bullets.empty()) return notice;
  notice += "\n>";
  for (const std::string& bullet : bullets) notice += "\n> " + bullet;
  return notice;
}

std::string CaptureIntegrity::insertNotice(std::string_view notice, std::string_view document) {
  if (document.find(notice) != std::string_view::npos) return std::string(document);
  if (document.starts_with("# ")) {
    const auto end = document.find('\n');
    const std::string_view heading = document.substr(0, end);
    std::string result = std::string(heading) + "\n\n" + std::string(notice);
    if (end != std::string_view::npos) result += "\n" + std::string(document.substr(end + 1));
    return result;
  }
  return std::string(notice) + "\n\n" + std::string(document);
}

std::optional<std::string> CaptureIntegrity::captureOutcomeResult(
    const std::filesystem::path& sessionFolder) {
  const auto health = platform::JsonFile::readObject(sessionFolder / SessionFileNames::recordingHealth);
  if (!health.isObject()) return std::nullopt;
  const auto outcome = health.object.find("captureOutcome");
  if (outcome == health.object.end() || !outcome->is_object()) return std::nullopt;
  const auto result = outcome->find("result");
  if (result == outcome->end() || !result->is_string()) return std::nullopt;
  return result->get<std::string>();
}

std::string CaptureIntegrity::formatDuration(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "0 s";
  if (seconds < 60) {
    return std::to_string(static_cast<long long>(std::round(seconds))) + " s";
  }
  const auto minutes = static_cast<long long>(std::round(seconds / 60));
  if (minutes <= 59) return std::to_string(minutes) + " min";
  const long long hours = minutes / 60;
  const long long remainder = minutes % 60;
  if (remainder == 0) return std::to_string(hours) + " h";
  return std::to_string(hours) + " h " + std::to_string(remainder) + " min";
}

}  // namespace murmelvane
