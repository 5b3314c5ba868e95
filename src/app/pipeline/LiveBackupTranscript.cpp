// The fallback transcript written from the live-transcript backup.
#include "app/pipeline/LiveBackupTranscript.h"

#include <iostream>

#include "app/pipeline/CoordinatorLog.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/transcription/LiveTranscript.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

std::string LiveBackupTranscript::text(const std::string& folderName, const std::string& liveFileName,
                                       const std::string& liveText, const std::string& reason,
                                       platform::TimePoint now) {
  return "# Transcript - " + folderName + "\n\n**Generated:** " + platform::Dates::iso8601(now) +
         "\n**Source:** Live transcript backup (provisional)\n**Reason:** " + reason + "\n**Live File:** " +
         liveFileName + "\n\n---\n\n" + liveText;
}

std::optional<fs::path> LiveBackupTranscript::save(const fs::path& audioFile, const std::string& reason,
                                                   const platform::Clock& clock) {
  const fs::path folder = audioFile.parent_path();
  // A transcript is never replaced.
  if (sessionFile(folder, SessionFileKind::transcript)) return std::nullopt;
  const auto live = sessionFile(folder, SessionFileKind::liveTranscript);
  if (!live) return std::nullopt;
  std::string liveText;
  try {
    liveText = platform::AtomicFile::read(*live);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!LiveTranscript::hasSegmentLines(liveText)) return std::nullopt;
  const fs::path target = folder / SessionFileNames::transcript;
  try {
    // The folder is not made again: a session moved away meanwhile must not be split.
    platform::AtomicFile::write(
        target, text(folder.filename().string(), live->filename().string(), liveText, reason, clock.now()));
  } catch (const std::exception& error) {
    coordinatorLog().error(std::string("Failed to save fallback transcript from live backup: ") +
                           error.what());
    return std::nullopt;
  }
  std::cout << "Saved fallback transcript from live backup: " << target.filename().string() << std::endl;
  return target;
}

}  // namespace murmelvane::app
