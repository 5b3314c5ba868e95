// The update command: a copy installed with the application only gets a notice; a Homebrew copy
// is upgraded through Linuxbrew; a copy built from source says where it came from and how to update
// it. Ends with status 1 whenever nothing was updated for want of a way to do it.
#include "cli/commands/UpdateCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "cli/Executable.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "murmelvane/Version.h"
#include "platform/ChildEnvironment.h"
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
  options.environment = platform::ChildEnvironment::forDesktop();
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

bool UpdateCommand::isHomebrewPath(const std::filesystem::path& executable) {
  return executable.generic_string().find("/Cellar/") != std::string::npos;
}

std::vector<std::string> UpdateCommand::sourceBuildReport(const std::filesystem::path& executable) {
  namespace fs = std::filesystem;
  const std::string version(build::version);
  const fs::path buildFolder = fs::path(build::binaryDir).lexically_normal();
  const fs::path sources = fs::path(build::sourceDir).lexically_normal();
  std::error_code error;
  const fs::path resolvedBuildFolder = fs::weakly_canonical(buildFolder, error);
  const std::string relative =
      executable.lexically_relative(error ? buildFolder : resolvedBuildFolder).generic_string();
  const bool inBuildFolder = !relative.empty() && !relative.starts_with("..");
  std::vector<std::string> lines;
  if (inBuildFolder) {
    lines.push_back(Style::red() + "murmelvane v" + version + " runs from its build folder " +
                    buildFolder.string() + " and cannot update itself." + Style::reset());
    lines.push_back("To update it, bring the sources in " + sources.string() +
                    " up to date (git pull in a clone), then run there:");
    lines.push_back(Style::dim() + "  scripts/setup" + Style::reset());
    return lines;
  }
  lines.push_back(Style::red() + "murmelvane v" + version + " was installed at " + executable.string() +
                  " from the sources in " + sources.string() + " and cannot update itself." + Style::reset());
  lines.push_back("To update it, bring those sources up to date (git pull in a clone), then run there:");
  lines.push_back(Style::dim() + "  scripts/setup" + Style::reset());
  if (executable.parent_path().filename() == "bin") {
    lines.push_back(Style::dim() + "  cmake --install " + shellWord(buildFolder.string()) + " --prefix " +
                    shellWord(executable.parent_path().parent_path().string()) + Style::reset());
  } else {
    lines.push_back(Style::dim() + "  cp " + shellWord((buildFolder / "src/cli/murmelvane-cli").string()) + " " +
                    shellWord(executable.string()) + Style::reset());
  }
  return lines;
}

std::string UpdateCommand::shellWord(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+~=:,@").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void UpdateCommand::run() {
  const std::filesystem::path executable = Executable::current();
  if (isInstalledAppPath({firstProcessArgument(), executable.string()})) {
    outputLine(Style::green() + "Murmelvane CLI v" + std::string(build::version) +
               " is managed by the Murmelvane app." + Style::reset());
    outputLine(Style::dim() +
               "Use Murmelvane → Settings → Advanced → Check for Updates to update the app and bundled CLI "
               "together." +
               Style::reset());
    return;
  }
  if (!isHomebrewPath(executable)) {
    for (const auto& line : sourceBuildReport(executable)) outputLine(line);
    throw CommandFailure{1};
  }
  outputLine(Style::dim() + "Checking for updates..." + Style::reset());

  std::optional<BrewRun> first;
  if (const std::string brew = linuxbrewPath(); platform::Process::isExecutableFile(brew)) first = runBrew(brew);
  if (first) {
    for (const auto& text : upgradeReport(first->status, first->output)) outputLine(text);
    if (first->status != 0) throw CommandFailure{1};
    return;
  }

  outputLine(Style::dim() + "Trying alternative brew path..." + Style::reset());
  const std::string manual = std::string("  brew upgrade ") + formulaName;
  std::optional<BrewRun> second;
  if (const auto brew = platform::Process::findExecutable("brew")) second = runBrew(*brew);
  if (second) {
    if (second->status == 0) {
      outputLine(Style::green() + Style::bold() + "Updated successfully!" + Style::reset());
      return;
    }
    outputLine(Style::red() + "Update failed. Run manually:" + Style::reset());
    outputLine(manual);
    throw CommandFailure{1};
  }
  outputLine(Style::red() + "Homebrew not found. Run manually:" + Style::reset());
  outputLine(manual);
  throw CommandFailure{1};
}

void addUpdateCommand(CLI::App& root) {
  auto* command = root.add_subcommand(
      "update", "Say how to update murmelvane CLI (a copy installed with brew is upgraded)");
  command->callback([] { UpdateCommand::run(); });
}

}  // namespace murmelvane::cli
