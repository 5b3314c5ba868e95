// The three files a session folder keeps about how its processing went: warning.txt (one timestamped
// line per warning, only ever appended), error.txt (the last failure) and .processing-complete.json
// (the marker of a finished job), with the note appended to old error files after a later success.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/transcription/ProcessingMode.h"
#include "platform/Clock.h"
#include "platform/Error.h"

namespace murmelvane::app {

// Threading: any thread; each call blocks on the disk. None of them throws: a failure is logged
// under the coordinator's tag, so a failing outcome file never stops a job.
struct SessionOutcomeFiles {
  // Appends "[<ISO time>] <text>\n" to the session's warning file (a titled copy ending in
  // "warning.txt" counts), else creates warning.txt. `insideSession` is a file in the folder.
  static void writeWarningFile(const std::filesystem::path& insideSession, const std::string& text,
                               const platform::Clock& clock = platform::Clock::system());
  // Adds the line to the run's accumulated text (joined by one line break) and appends it to the
  // warning file, so every warning of a run stays in the file.
  static void appendWarning(const std::string& text, std::optional<std::string>& accumulated,
                            const std::filesystem::path& insideSession,
                            const platform::Clock& clock = platform::Clock::system());
  // Replaces error.txt beside the audio file with the failure report.
  static void writeErrorFile(const std::filesystem::path& audioFile, const Error& error,
                             const platform::Clock& clock = platform::Clock::system());
  static std::string errorFileText(const std::filesystem::path& audioFile, const Error& error,
                                   const platform::Clock& clock);
  // Appends the "Processed afterwards" note to the session's existing error files (once per file).
  static void markEarlierProblemFilesProcessed(const std::filesystem::path& sessionFolder,
                                               const platform::Clock& clock = platform::Clock::system());
  // Writes .processing-complete.json atomically, replacing an older marker.
  static void writeProcessingCompleteMarker(const std::filesystem::path& sessionFolder,
                                            const std::filesystem::path& audioFile,
                                            const std::optional<std::filesystem::path>& outputFile,
                                            ProcessingMode mode,
                                            const platform::Clock& clock = platform::Clock::system());
  // Either marker name present.
  static bool isProcessed(const std::filesystem::path& sessionFolder);
};

}  // namespace murmelvane::app
