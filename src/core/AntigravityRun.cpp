// Antigravity agent: the prompt run in a private working folder, the file-backed child runner and
// the removal of the run's conversations from the agent's history.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/AntigravityExec.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

// Creates a new private file holding `contents`; throws when it cannot.
void writePrivateFile(const fs::path& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Error::fromErrno(errno, "Could not create " + path.string());
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      throw Error::fromErrno(saved, "Could not write " + path.string());
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

// The file as UTF-8 text; "" when it cannot be read or is not valid UTF-8.
std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "";
  std::ostringstream text;
  text << file.rdbuf();
  std::string contents = text.str();
  return Text::isValidUtf8(contents) ? contents : std::string();
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// MARK: Command line and input

std::vector<std::string> AntigravityExec::arguments(const Options& options) {
  std::vector<std::string> args{"--input-format=stream-json",   "--output-format=stream-json",
                                "--disable-slash-commands",     "--sandbox",
                                "--settings=" + settingsJSON(), "--print-timeout=" + options.printTimeout()};
  if (options.model()) args.push_back("--model=" + *options.model());
  return args;
}

std::string AntigravityExec::settingsJSON() {
  try {
    Json permissions = Json::object();
    permissions["allow"] = Json::array();
    permissions["ask"] = Json::array();
    permissions["deny"] = deniedPermissions();
    Json settings = Json::object();
    settings["agentMode"] = "";
    settings["allowNonWorkspaceAccess"] = false;
    settings["disableSlashCommands"] = true;
    settings["enableTerminalSandbox"] = true;
    settings["permissions"] = std::move(permissions);
    settings["toolPermission"] = "strict";
    return settings.dump();
  } catch (const std::exception&) {
    return "{}";
  }
}

std::string AntigravityExec::fullPrompt(std::string_view prompt) {
  return std::string(preamble) + "\n\n" + std::string(prompt);
}

std::string AntigravityExec::streamInput(std::string_view prompt) {
  try {
    Json message = Json::object();
    message["content"] = fullPrompt(prompt);
    Json event = Json::object();
    event["event"] = "user";
    event["message"] = std::move(message);
    // Invalid UTF-8 in the prompt becomes U+FFFD rather than losing the whole prompt.
    return event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  } catch (const std::exception&) {
    return "";
  }
}

// MARK: The run

AntigravityExec::Response AntigravityExec::run(const std::string& prompt, const Options& options,
                                               const fs::path& homeDirectory, const RunCallback& runProcess,
                                               std::stop_token stop) {
  // Removed with its contents on every way out of this function.
  platform::TempDir runFolder("murmelvane-antigravity-");
  // A run cancelled before the agent starts does not start it: there is nothing to clean up.
  if (stop.stop_requested()) throw Cancelled();

  const ProcessOutput output = runProcess(arguments(options), streamInput(prompt), runFolder.path(), stop);
  const StreamOutput parsed = parseStreamOutput(output.standardOutput);
  // Not cancellable: a cancelled run must still leave no conversation behind.
  const std::optional<std::string> notice =
      forgetConversations(parsed.conversationIDs, homeDirectory, runProcess);
  if (stop.stop_requested()) throw Cancelled();

  Outcome result = outcome(parsed, output.status, output.standardError, options.model());
  if (auto* failure = std::get_if<RunError>(&result)) throw *failure;
  Response response = std::get<Response>(std::move(result));
  response.cleanupNotice = notice;
  return response;
}

AntigravityExec::ProcessOutput AntigravityExec::runProcess(
    const fs::path& executableURL, const std::vector<std::string>& prefixArguments,
    const std::vector<std::string>& arguments, const std::optional<std::string>& standardInput,
    const std::optional<fs::path>& workingDirectory, const fs::path& homeDirectory, std::stop_token stop) {
  // Files rather than pipes: the agent may write any amount while nobody reads, and the prompt is
  // there in full from the start.
  platform::TempDir exchange("murmelvane-agy-io-");
  const fs::path inputPath = exchange.path() / "stdin";
  const fs::path outputPath = exchange.path() / "stdout";
  const fs::path errorPath = exchange.path() / "stderr";
  writePrivateFile(inputPath, standardInput.value_or(""));
  writePrivateFile(outputPath, "");
  writePrivateFile(errorPath, "");

  std::map<std::string, std::string> environment = platform::Process::currentEnvironment();
  std::string path = searchPath(homeDirectory, environment);
  if (const auto inherited = environment.find("PATH");
      inherited != environment.end() && !inherited->second.empty()) {
    path += ":" + inherited->second;
  }
  environment["PATH"] = path;

  platform::ProcessOptions child;
  child.executable = executableURL;
  child.arguments = prefixArguments;
  child.arguments.insert(child.arguments.end(), arguments.begin(), arguments.end());
  child.environment = std::move(environment);
  child.workingDirectory = workingDirectory.value_or(platform::Paths::temporaryDirectory());
  child.input = platform::ProcessOptions::InputFile{inputPath};
  child.stdoutMode = platform::ProcessOptions::Output::file;
  child.stdoutFile = outputPath;
  child.stderrMode = platform::ProcessOptions::Output::file;
  child.stderrFile = errorPath;

  if (stop.stop_requested()) throw Cancelled();
  const platform::ProcessResult result = platform::Process::run(child, stop);
  return {static_cast<int32_t>(result.exitStatus), readText(outputPath), readText(errorPath)};
}

// MARK: Clean-up

std::optional<std::string> AntigravityExec::forgetConversations(const std::vector<std::string>& ids,
                                                                const fs::path& homeDirectory,
                                                                const RunCallback& runProcess) {
  std::vector<std::string> failed;
  for (const std::string& id : ids) {
    if (!isConversationID(id)) continue;
    bool done = false;
    try {
      const ProcessOutput output =
          runProcess(cleanArguments(id), std::nullopt, std::nullopt, std::stop_token{});
      done = cleanSucceeded(output.status, output.standardOutput + "\n" + output.standardError);
    } catch (const std::exception&) {
      done = false;
    }
    if (const auto folder = conversationArtifactsURL(id, homeDirectory)) {
      std::error_code error;
      if (fs::exists(fs::symlink_status(*folder, error))) {
        fs::remove_all(*folder, error);
        if (error) done = false;
      }
    }
    if (!done) failed.push_back(id);
  }
  if (failed.empty()) return std::nullopt;
  return "Antigravity kept a copy of this run in its history (conversation " + Text::join(failed, ", ") +
         "). Delete it with: agy conversations clean --yes " + Text::join(failed, " ");
}

bool AntigravityExec::isConversationID(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !isHexDigit(id[i])) return false;
  }
  return true;
}

std::vector<std::string> AntigravityExec::cleanArguments(std::string_view conversationID) {
  return {"conversations", "clean", "--yes", std::string(conversationID)};
}

std::optional<fs::path> AntigravityExec::conversationArtifactsURL(std::string_view conversationID,
                                                                  const fs::path& homeDirectory) {
  if (!isConversationID(conversationID)) return std::nullopt;
  return homeDirectory / ".gemini/antigravity-cli/brain" / asciiLowercased(conversationID);
}

bool AntigravityExec::cleanSucceeded(int32_t exitStatus, std::string_view output) {
  return exitStatus == 0 || Text::contains(Text::lowercased(output), "not found");
}

}  // namespace murmelvane
