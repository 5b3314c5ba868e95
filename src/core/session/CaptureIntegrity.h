// Whether a finished session's capture is complete, rebuilt from its capture-event log and the
// recorder's outcome: the problem intervals, a crash cut and its continuation links, and the
// incomplete-recording notice a transcript or recap carries when part of the meeting was lost.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/alarms/RecordingAlarmCode.h"
#include "core/session/CaptureEventEntry.h"
#include "platform/Dates.h"

namespace murmelvane {

struct CaptureIntegrity {
  struct Incident {
    std::string codeName;  // as the log holds it; it need not be a known code
    RecordingAlarmSeverity severity = RecordingAlarmSeverity::warning;  // only ever rises
    platform::TimePoint start;
    std::optional<platform::TimePoint> end;  // none while still open when the log ends
    std::string detail;                      // the latest non-empty detail of its raises
    bool operator==(const Incident&) const = default;
  };
  struct Interruption {
    platform::TimePoint cutAt;
    std::optional<double> audioSeconds;
    // The recording stopped because its session folder went away, not by a crash ("cause" of the
    // "interrupted" entry).
    bool folderUnavailable = false;
    // Of those, one whose folder could no longer be written (its disk failed or turned read-only).
    bool folderNotWritable = false;
    bool operator==(const Interruption&) const = default;
  };

  std::vector<Incident> incidents;  // in the order they began
  std::optional<Interruption> interruption;
  std::optional<std::string> outcome;  // "complete", "partial", "failed", or any text as written
  std::optional<double> outcomeAudioSeconds;
  std::optional<double> outcomeRecordedSeconds;
  // The audio the disk refused, as the recorder counted it ("notWrittenSeconds" of its stop): a
  // disk problem's line tells that, not how long the problem's alarm stood, which also covers the
  // warnings while the disk still took everything.
  std::optional<double> outcomeNotWrittenSeconds;
  std::optional<std::string> continuedIn;  // folder name of the session this cut one continues in
  std::optional<std::string> continues;    // folder name of the cut session this one continues
  std::vector<std::string> notes;

  // Entries in any order (sorted by date, ties kept in their given order) and the recorder's
  // outcome from the health file.
  CaptureIntegrity(const std::vector<CaptureEventEntry>& events,
                   const std::optional<std::string>& recorderOutcome);
  CaptureIntegrity() = default;

  // No interruption, the outcome absent or "complete", and no blocking incident.
  bool isComplete() const;
  // A critical incident of any code but appUnresponsive (unknown codes block too).
  bool hasBlockingIncident() const;

  // The Markdown block quote for the document word ("transcript" or "recap"), clock times in the
  // zone ("" for the current one); nullopt when the capture is complete. No final line feed.
  std::optional<std::string> incompleteRecordingNotice(std::string_view documentWord,
                                                       std::string_view timeZone) const;
  // The document with the notice after a first-level heading (and a blank line), else in front;
  // unchanged when it already holds the notice.
  static std::string insertNotice(std::string_view notice, std::string_view document);
  // "result" of "captureOutcome" in the folder's .recording-health.json; nullopt for anything else.
  static std::optional<std::string> captureOutcomeResult(const std::filesystem::path& sessionFolder);
  // "0 s", "59 s", "2 min", "1 h", "1 h 30 min" (halves rounded away from zero); "0 s" for a value
  // that is negative or not finite.
  static std::string formatDuration(double seconds);

  bool operator==(const CaptureIntegrity&) const = default;
};

}  // namespace murmelvane
