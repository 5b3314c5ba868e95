// Child steps of the inbox watcher.
#include "cli/watch/WatchStep.h"

#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ChildEnvironment.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// The tool's answers are small; a child that prints more than this is read for its end only, so
// the search for the last object stays bounded.
constexpr std::size_t searchedOutputBytes = 4 * 1024 * 1024;

std::string readText(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return "";
  std::ostringstream contents;
  contents << stream.rdbuf();
  return platform::Process::utf8OrEmpty(contents.str());
}

std::string limitText(std::chrono::seconds limit) {
  if (limit < std::chrono::minutes(1)) return std::to_string(limit.count()) + " seconds";
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

void removeQuietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

Json WatchStep::lastJSONObject(std::string_view output) {
  if (output.size() > searchedOutputBytes) output = output.substr(output.size() - searchedOutputBytes);
  const std::string text = platform::Process::utf8OrEmpty(std::string(output));
  for (auto brace = text.find('{'); brace != std::string::npos; brace = text.find('{', brace + 1)) {
    const Json value = platform::JsonFile::parse(std::string_view(text).substr(brace));
    if (!value.is_discarded() && value.is_object()) return value;
  }
  return Json::object();
}

std::string WatchStep::standardErrorTail(std::string_view text) {
  std::deque<std::string> kept;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (!line.empty() && line.front() != '{') {
      kept.emplace_back(line);
      if (kept.size() > 6) kept.pop_front();
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string joined;
  for (const auto& line : kept) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

WatchStep::Result WatchStep::run(const fs::path& executable, const std::vector<std::string>& arguments,
                                 std::chrono::seconds timeLimit) {
  Result result;
  fs::path log;
  try {
    log = platform::TempDir::createPrivateFile(platform::Paths::temporaryDirectory(), "murmelvane-watch-",
                                               ".log");
  } catch (const Error&) {
  }

  platform::ProcessOptions options;
  options.executable = executable;
  options.arguments = arguments;
  options.environment = platform::ChildEnvironment::forOwnProgram();
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode =
      log.empty() ? platform::ProcessOptions::Output::discard : platform::ProcessOptions::Output::file;
  options.stderrFile = log;
  options.timeout = timeLimit;

  platform::ProcessResult run;
  try {
    run = platform::Process::run(options);
  } catch (const platform::ProcessError& error) {
    result.succeeded = false;
    result.started = false;
    result.message = error.description();
    if (!log.empty()) removeQuietly(log);
    return result;
  }

  result.object = lastJSONObject(run.standardOutput);
  result.succeeded = run.succeeded() && !result.object.contains("error");
  const std::string errorTail = log.empty() ? std::string() : standardErrorTail(readText(log));
  if (!log.empty()) removeQuietly(log);

  const std::string name = arguments.empty() ? std::string("murmelvane") : "murmelvane " + arguments.front();
  if (run.timedOut) {
    result.message = "'" + name + "' did not finish within " + limitText(timeLimit) + " and was stopped";
    return result;
  }
  if (const auto message = result.object.find("message");
      message != result.object.end() && message->is_string())
    result.message = message->get<std::string>();
  else if (const auto error = result.object.find("error"); error != result.object.end() && error->is_string())
    result.message = error->get<std::string>();
  else
    result.message = errorTail;
  if (result.message.empty() && !result.succeeded)
    result.message = "'" + name + "' exited with status " + std::to_string(run.exitStatus);
  return result;
}

}  // namespace murmelvane::cli
