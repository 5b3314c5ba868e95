// The update command: a copy installed with the application only gets a notice; a Homebrew copy
// is upgraded through Linuxbrew; anything else gets a hint. Always ends with status 0.
#include "cli/commands/UpdateCommand.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <optional>

#include "cli/Executable.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "murmelvane/Version.h"
#include "platform/Process.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

std::string firstProcessArgument() {
  const std::string arguments =
      platform::RegularFile::tryRead("/proc/self/cmdline", platform::RegularFile::Links::follow,
                                     platform::RegularFile::textLimit)
          .value_or("");
  return arguments.substr(0, arguments.find('\0'));
}

struct BrewRun {
  int status = 0;
  std::string output;
};

// nullopt when the program cannot be started. No time limit: brew runs as long as it needs.
std::optional<BrewRun> runBrew(const std::filesystem::path& brew) {
  platform::ProcessOptions options;
  options.executable = brew;
  options.arguments = {"upgrade", UpdateCommand::formulaName};
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  auto result = platform::Process::tryRunForText(options);
  if (!result) return std::nullopt;
  BrewRun run;
  run.status = result->exitStatus;
  run.output = std::move(result->standardOutput);
  return run;
}

void outputLine(const std::string& text) {
  std::cout << text << '\n' << std::flush;
}

}  // namespace

std::string UpdateCommand::linuxbrewPath() {
  const char* prefix = std::getenv("HOMEBREW_PREFIX");
  return std::string(prefix != nullptr && *prefix != '\0' ? prefix : linuxbrewPrefix) + "/bin/brew";
}

bool UpdateCommand::isInstalledAppPath(const std::vector<std::string>& candidates) {
  for (const auto& candidate : candidates) {
    if (candidate.find("/libexec/murmelvane/murmelvane-cli") != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> UpdateCommand::upgradeReport(int status, const std::string& output) {
  const std::string version(build::version);
  const std::string trimmed = platform::Text::trim(output);
  if (status != 0) {
    std::vector<std::string> lines{Style::yellow() + "brew upgrade returned status " +
                                   std::to_string(status) + Style::reset()};
    if (!output.empty()) lines.push_back(Style::dim() + trimmed + Style::reset());
    return lines;
  }
  if (output.find("already installed") != std::string::npos ||
      output.find("up-to-date") != std::string::npos) {
    return {Style::green() + "Already up to date (v" + version + ")" + Style::reset()};
  }
  return {Style::green() + Style::bold() + "Updated successfully!" + Style::reset(),
          Style::dim() + trimmed + Style::reset()};
}

void UpdateCommand::run() {
  if (isInstalledAppPath({firstProcessArgument(), Executable::current().string()})) {
    outputLine(Style::green() + "Murmelvane CLI v" + std::string(build::version) +
               " is managed by the Murmelvane app." + Style::reset());
    outputLine(Style::dim() +
               "Use Murmelvane → Settings → Advanced → Check for Updates to update the app and bundled CLI "
               "together." +
               Style::reset());
    return;
  }
  outputLine(Style::dim() + "Checking for updates..." + Style::reset());

  std::optional<BrewRun> first;
  if (const std::string brew = linuxbrewPath(); platform::Process::isExecutableFile(brew)) first = runBrew(brew);
  if (first) {
    for (const auto& text : upgradeReport(first->status, first->output)) outputLine(text);
    return;
  }

  outputLine(Style::dim() + "Trying alternative brew path..." + Style::reset());
  const std::string manual = std::string("  brew upgrade ") + formulaName;
  std::optional<BrewRun> second;
  if (const auto brew = platform::Process::findExecutable("brew")) second = runBrew(*brew);
  if (second) {
    if (second->status == 0) {
      outputLine(Style::green() + Style::bold() + "Updated successfully!" + Style::reset());
    } else {
      outputLine(Style::red() + "Update failed. Run manually:" + Style::reset());
      outputLine(manual);
    }
    return;
  }
  outputLine(Style::red() + "Homebrew not found." + Style::reset());
  outputLine(Style::dim() +
             "Update murmelvane with the package manager you installed it with, or with Homebrew on Linux:" +
             Style::reset());
  outputLine(manual);
}

void addUpdateCommand(CLI::App& root) {
  auto* command = root.add_subcommand("update", "Update murmelvane CLI to the latest version");
  command->callback([] { UpdateCommand::run(); });
}

}  // namespace murmelvane::cli
