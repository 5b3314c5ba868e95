// The provisional transcript.md a failed run leaves from the live-transcript backup, when the
// session has no transcript of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace murmelvane::app {

// Threading: any thread; blocks on the disk. Never throws.
struct LiveBackupTranscript {
  // Writes transcript.md beside the audio file from the backup and returns it; none when a
  // transcript exists, there is no usable backup (one without a timestamped "[<digit>" line counts
  // as none), or the write failed (logged). `reason` names the stage that failed and why.
  static std::optional<std::filesystem::path> save(const std::filesystem::path& audioFile,
                                                   const std::string& reason,
                                                   const platform::Clock& clock = platform::Clock::system());
  static std::string text(const std::string& folderName, const std::string& liveFileName,
                          const std::string& liveText, const std::string& reason, platform::TimePoint now);
};

}  // namespace murmelvane::app
