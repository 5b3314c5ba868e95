// The automation runner: checks, environment, one supervised child and its output tails.
#include "app/automations/LocalAutomationRunner.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "app/categories/CategoryManager.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "core/session/RecordingCategory.h"
#include "core/session/SessionFileKind.h"
#include "platform/ChildEnvironment.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Tasks.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/UserShell.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

void setPath(std::map<std::string, std::string>& environment, const char* name, bool wanted,
             const fs::path& folder, std::initializer_list<SessionFileKind> kinds) {
  if (!wanted) return;
  for (const auto kind : kinds) {
    if (const auto file = sessionFile(folder, kind)) {
      environment[name] = file->string();
      return;
    }
  }
}

}  // namespace

LocalAutomationRunner::Validation LocalAutomationRunner::validateScriptPath(std::string_view path) {
  const std::string normalized = LocalAutomationSettings::normalizedScriptPath(path);
  if (normalized.empty()) return {};
  std::error_code error;
  const auto status = fs::status(normalized, error);
  if (error || !fs::exists(status) || fs::is_directory(status))
    return {false, "Script file does not exist yet."};
  const std::string extension = Text::lowercased(fs::path(normalized).extension().string());
  if (extension == ".sh" || extension == ".zsh" || extension == ".command") return {true, std::nullopt};
  if (::access(normalized.c_str(), X_OK) == 0) return {true, std::nullopt};
  return {false, "Use a .sh, .zsh, .command script, or an executable file."};
}

std::map<std::string, std::string> LocalAutomationRunner::environment(
    const LocalAutomationSettings& settings, const fs::path& sessionFolder, const std::string& folderSlug,
    const std::string& folderName, const std::map<std::string, std::string>& inherited) {
  auto base = platform::ChildEnvironment::of(platform::ChildEnvironment::Kind::userCommand, inherited);
  base["MURMELVANE_AUTOMATION_TRIGGER"] = "after_recap";
  base["MURMELVANE_SESSION_DIR"] = sessionFolder.string();
  base["MURMELVANE_FOLDER_SLUG"] = folderSlug;
  base["MURMELVANE_FOLDER_NAME"] = folderName;
  if (const auto version = AppDiagnosticsLogger::currentAppVersion())
    base["MURMELVANE_APP_VERSION"] = *version;
  else
    base.erase("MURMELVANE_APP_VERSION");
  setPath(base, "MURMELVANE_RECAP_PATH", settings.includeRecapPath, sessionFolder,
          {SessionFileKind::summary});
  setPath(base, "MURMELVANE_TRANSCRIPT_PATH", settings.includeTranscriptPath, sessionFolder,
          {SessionFileKind::transcript});
  setPath(base, "MURMELVANE_METADATA_PATH", settings.includeMetadataPath, sessionFolder,
          {SessionFileKind::metadata});
  setPath(base, "MURMELVANE_AUDIO_PATH", settings.includeAudioPath, sessionFolder,
          {SessionFileKind::recordingM4A, SessionFileKind::recordingWAV});
  return base;
}

std::string LocalAutomationRunner::readTail(const fs::path& file, std::size_t maxBytes) {
  std::ifstream stream(file, std::ios::binary | std::ios::ate);
  if (!stream) return "";
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(stream.tellg(), 0));
  if (size == 0) return "";
  const std::size_t count = std::min(size, std::max<std::size_t>(maxBytes, 1));
  std::string bytes(count, '\0');
  stream.seekg(static_cast<std::streamoff>(size - count));
  if (!stream.read(bytes.data(), static_cast<std::streamsize>(count))) return "";
  return Text::trim(Text::sanitizeUtf8(bytes));
}

std::optional<LocalAutomationRunResult> LocalAutomationRunner::run(const LocalAutomationSettings& settings,
                                                                   const fs::path& sessionFolder,
                                                                   const fs::path& dataDirectory,
                                                                   std::stop_token stop) {
  if (!settings.isEnabled) return std::nullopt;
  const auto category = CategoryManager::category(sessionFolder, dataDirectory);
  const std::string slug = category ? category->slug : "";
  const std::string folderName = category ? category->name : std::string(RecordingCategory::mainFolderName);
  const auto configured = settings.scriptPath(slug);
  if (!configured) return std::nullopt;

  // Only an absolute path names the file the user chose; relative to the session folder it could
  // name one that arrived with the session's files.
  const fs::path script = *configured;
  std::error_code error;
  if (!script.is_absolute() || !fs::exists(script, error))
    throw LocalAutomationRunError::missingScript(*configured);
  if (!validateScriptPath(script.string()).runnable)
    throw LocalAutomationRunError::unsupportedScript(*configured);

  const auto timeout = std::max<std::int64_t>(settings.timeoutSeconds, 1);
  const auto startedAt = std::chrono::system_clock::now();
  const auto steadyStart = std::chrono::steady_clock::now();
  if (stop.stop_requested()) throw platform::TaskCancelled();

  std::optional<platform::TempDir> outputFolder;
  try {
    outputFolder.emplace("murmelvane-automation-");
  } catch (const Error& failure) {
    throw LocalAutomationRunError::launchFailed(script.string(), failure.description());
  }
  platform::ProcessOptions options;
  if (platform::Process::isExecutableFile(script)) {
    options.executable = script;
  } else {
    options.executable = platform::UserShell::path();  // runs a script that is not executable itself
    options.arguments = {script.string()};
  }
  options.workingDirectory = sessionFolder;
  options.environment =
      environment(settings, sessionFolder, slug, folderName, platform::Process::currentEnvironment());
  options.stdoutMode = platform::ProcessOptions::Output::file;
  options.stderrMode = platform::ProcessOptions::Output::file;
  options.stdoutFile = outputFolder->path() / "stdout.log";
  options.stderrFile = outputFolder->path() / "stderr.log";
  options.timeout = std::chrono::seconds(timeout);

  platform::ProcessResult result;
  try {
    result = platform::Process::run(options, stop);
  } catch (const platform::ProcessError& failure) {
    throw LocalAutomationRunError::launchFailed(script.string(), failure.description());
  }
  if (result.timedOut) throw LocalAutomationRunError::timedOut(script.string(), timeout);

  LocalAutomationRunResult run;
  run.scriptPath = script.string();
  // The tails end up in the history and in warnings: no known secret is kept in them.
  run.standardOutput = platform::Log::redact(readTail(options.stdoutFile, outputTailBytes));
  run.standardError = platform::Log::redact(readTail(options.stderrFile, outputTailBytes));
  outputFolder->remove();
  run.exitCode = result.terminatingSignal ? *result.terminatingSignal : result.exitStatus;
  run.startedAt = startedAt;
  run.finishedAt = startedAt + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   std::chrono::steady_clock::now() - steadyStart);
  run.durationSeconds = std::chrono::duration<double>(run.finishedAt - run.startedAt).count();
  if (run.exitCode != 0)
    throw LocalAutomationRunError::failed(run.scriptPath, run.exitCode, run.standardOutput,
                                          run.standardError);
  return run;
}

}  // namespace murmelvane::app
