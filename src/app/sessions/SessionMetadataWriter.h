// The application's writer of a session's metadata.json: it rewrites the whole record, carries over
// the keys other components own, and keeps a stored meeting context in step with the linked event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/transcription/ProcessingMode.h"
#include "core/recap/AIUsageMetadata.h"
#include "core/session/SessionMetadata.h"
#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane::app {

// What one write records. The pipeline's checkpoint passes the recording, its start and duration,
// the calendar link and diagnostics and the mode; the final write adds the AI usage, the Whisper
// record, the processing time and the context revision the recap was written from.
struct SessionMetadataWrite {
  std::filesystem::path recordingURL;  // the session folder is its parent
  std::filesystem::path dataDirectory;  // whose recording folder the session lies in
  platform::TimePoint recordedAt;
  std::optional<AIUsageMetadata> usage;
  // The linked calendar event and the match diagnostics, encoded by the calendar as JSON objects
  // (dates with SessionMetadata::formatDate).
  std::optional<platform::Json> calendarEvent;
  std::optional<platform::Json> calendarMatchDiagnostics;
  ProcessingMode processingMode = ProcessingMode::gemini;
  std::optional<SessionMetadata::WhisperMetadata> whisper;
  std::optional<double> processingTimeSeconds;
  double durationSeconds = 0;
  std::optional<std::int64_t> contextRevision;
};

struct SessionMetadataWriter {
  // Runs on the caller's thread and blocks on the disk. Holds the session's lock from reading the
  // previous file to replacing it, so the tool and the other owners of the file (session people,
  // titles, Drive, automations) never lose a change to this rewrite. Every key of the previous file
  // the record does not own is carried over ("automationRuns", "cloudSync", "meetingContext",
  // "userTitle" and the user's own); its own keys are replaced by the new record. An own member that
  // is not of its type (damaged, or another program's) is never lost: kept as it stands when this
  // write leaves the member out, else moved to "<key>.unreadable" ("<key>.unreadable-2", … when that
  // is taken). A previous file that exists but cannot be read or parsed as an object is left
  // untouched and SessionMetadataError (unreadableFile or notObject) is thrown, since rewriting it
  // would drop those keys; an empty one holds nothing to keep. Other failures (folder, lock,
  // encoding, write) throw murmelvane::Error and leave the previous file as it was. The session
  // folder is never made: one that is not there (its disk unmounted) throws SessionLockError
  // (folderMissing).
  static constexpr const char* unreadableSuffix = ".unreadable";
  static void writeMetadataFile(const SessionMetadataWrite& write);

  // The `gemini` section, for a run of a Gemini model only.
  static std::optional<SessionMetadata::GeminiMetadata> geminiMetadata(const AIUsageMetadata& usage);
  // The "active" template of prompts.json in the Application Support folder when a text stands
  // under that name, else "detailed". Never fails.
  static std::string activeTemplateName();
};

}  // namespace murmelvane::app
