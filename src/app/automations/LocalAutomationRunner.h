// Runs the user's after-recap script for one session: which script applies, whether it may run,
// the environment that describes the session, the time limit and the captured output.
//
// The script contract: it runs with the session folder as working directory and standard input
// from /dev/null; MURMELVANE_AUTOMATION_TRIGGER ("after_recap"), MURMELVANE_SESSION_DIR,
// MURMELVANE_FOLDER_SLUG, MURMELVANE_FOLDER_NAME, MURMELVANE_APP_VERSION and, as the settings
// choose and the files exist, MURMELVANE_RECAP_PATH, MURMELVANE_TRANSCRIPT_PATH,
// MURMELVANE_METADATA_PATH and MURMELVANE_AUDIO_PATH describe the session. The rest of the
// application's environment passes through except credentials (API keys, tokens, passwords).
// At the time limit the script's whole process group gets SIGTERM, then SIGKILL 2 seconds later,
// and the run ends only when the script is gone. Only the last 4096 bytes of each output stream
// are kept; exit status 0 is success.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/automations/LocalAutomationRunError.h"
#include "app/automations/LocalAutomationSettings.h"
#include "platform/Dates.h"

namespace murmelvane::app {

struct LocalAutomationRunResult {
  std::string scriptPath;
  int exitCode = 0;
  platform::TimePoint startedAt;
  platform::TimePoint finishedAt;
  double durationSeconds = 0;
  std::string standardOutput;  // the trimmed end of each stream
  std::string standardError;
  bool operator==(const LocalAutomationRunResult&) const = default;
};

struct LocalAutomationRunner {
  static constexpr std::size_t outputTailBytes = 4096;

  struct Validation {
    bool runnable = false;
    std::optional<std::string> message;
  };
  // Empty: not runnable, no message. Missing or a folder: "Script file does not exist yet.".
  // A .sh, .zsh or .command file (any letter case) or an executable file: runnable. Otherwise
  // "Use a .sh, .zsh, .command script, or an executable file.".
  static Validation validateScriptPath(std::string_view path);

  // Blocks until the run has ended: call it on a worker (platform::Tasks), never the main thread.
  // nullopt when automations are off or no script applies to the session's folder (of
  // `dataDirectory`). Throws
  // LocalAutomationRunError, or platform::TaskCancelled when `stop` was requested before the script
  // started; a stop request while it runs ends its process group, and the run then ends as the
  // script's exit does (normally failed, with the signal's number as the code).
  static std::optional<LocalAutomationRunResult> run(const LocalAutomationSettings& settings,
                                                     const std::filesystem::path& sessionFolder,
                                                     const std::filesystem::path& dataDirectory,
                                                     std::stop_token stop = {});

  // The script's environment: `inherited` as the user's own commands get it (without secrets), then
  // the session's variables.
  static std::map<std::string, std::string> environment(const LocalAutomationSettings& settings,
                                                        const std::filesystem::path& sessionFolder,
                                                        const std::string& folderSlug,
                                                        const std::string& folderName,
                                                        const std::map<std::string, std::string>& inherited);
  // The trimmed, lossily decoded last `maxBytes` bytes of a file; "" when it cannot be read.
  static std::string readTail(const std::filesystem::path& file, std::size_t maxBytes);
};

}  // namespace murmelvane::app
