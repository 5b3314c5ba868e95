// The command-line tool runner: candidates, trust checks, help probes and runs.
#include "app/tool/MurmelvaneCLIRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "murmelvane/Version.h"
#include "platform/ChildEnvironment.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

std::string withoutColourCodes(std::string_view text) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size() && text[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    result += text[i++];
  }
  return result;
}

}  // namespace

std::string MurmelvaneCLIRunner::Result::combinedOutput() const {
  return platform::Process::combinedOutput(standardOutput, standardError);
}

std::vector<fs::path> MurmelvaneCLIRunner::candidateBinaries() {
  const fs::path executableFolder = platform::Paths::executablePath().parent_path();
  std::vector<fs::path> candidates;
  if (build::sourceTreeBuild) candidates.push_back(executableFolder / "murmelvane-cli");
  candidates.push_back(executableFolder / ".." / "libexec" / "murmelvane" / "murmelvane-cli");
  candidates.push_back("/usr/local/bin/murmelvane");
  if (build::sourceTreeBuild)
    candidates.push_back(fs::path(build::binaryDir) / "src" / "cli" / "murmelvane-cli");

  std::vector<fs::path> unique;
  for (const fs::path& candidate : candidates) {
    const fs::path normal = candidate.lexically_normal();
    if (std::find(unique.begin(), unique.end(), normal) == unique.end()) unique.push_back(normal);
  }
  return unique;
}

bool MurmelvaneCLIRunner::isTrustedExecutable(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return false;
  return platform::Process::isExecutableFile(path);
}

std::optional<fs::path> MurmelvaneCLIRunner::locateBinary(std::string_view subcommand,
                                                          const std::vector<std::string>& requiredFlags) {
  return locateBinary(subcommand, requiredFlags, candidateBinaries());
}

std::optional<fs::path> MurmelvaneCLIRunner::locateBinary(std::string_view subcommand,
                                                          const std::vector<std::string>& requiredFlags,
                                                          const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    if (!isTrustedExecutable(candidate)) continue;
    const Result probe = run(candidate, {std::string(subcommand), "--help"});
    if (probe.status != 0) continue;
    const std::string help = probe.standardOutput + "\n" + probe.standardError;
    const bool supported = std::all_of(requiredFlags.begin(), requiredFlags.end(),
                                       [&](const std::string& flag) { return Text::contains(help, flag); });
    if (supported) return candidate;
  }
  return std::nullopt;
}

MurmelvaneCLIRunner::Result MurmelvaneCLIRunner::run(const fs::path& executable,
                                                     const std::vector<std::string>& arguments,
                                                     std::optional<std::chrono::milliseconds> timeLimit) {
  platform::ProcessOptions options;
  options.timeout = timeLimit;
  options.executable = executable;
  options.arguments = arguments;
  options.environment = platform::ChildEnvironment::forOwnProgram();
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode = platform::ProcessOptions::Output::pipe;
  try {
    platform::ProcessResult result = platform::Process::runForText(options);
    return {static_cast<std::int32_t>(result.exitStatus), std::move(result.standardOutput),
            std::move(result.standardError), result.timedOut};
  } catch (const Error& failure) {
    return {127, "", failure.description()};
  } catch (const std::exception& failure) {
    return {127, "", failure.what()};
  }
}

std::optional<std::string> MurmelvaneCLIRunner::jsonError(std::string_view standardOutput) {
  const platform::Json object = platform::JsonFile::parse(Text::trim(standardOutput));
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  auto error = object.find("error");
  if (error == object.end() || !error->is_string()) return std::nullopt;
  return error->get<std::string>();
}

std::string MurmelvaneCLIRunner::errorMessage(std::string_view output) {
  const std::string trimmed = Text::trim(output);
  if (trimmed.empty()) return "";
  if (auto message = jsonError(trimmed)) return *message;
  return withoutColourCodes(trimmed);
}

std::string MurmelvaneCLIRunner::errorMessage(const Result& result) {
  if (auto message = jsonError(result.standardOutput)) return *message;
  // The tool's progress events (one JSON object with an "event" key per line) precede its
  // "Error: " line on standard error; they are never the message.
  std::vector<std::string> kept;
  for (const std::string& line : Text::splitLines(result.standardError)) {
    const platform::Json event = platform::JsonFile::parse(Text::trim(line));
    if (event.is_object() && event.contains("event")) continue;
    kept.push_back(line);
  }
  return errorMessage(platform::Process::combinedOutput(result.standardOutput, Text::join(kept, "\n")));
}

}  // namespace murmelvane::app
