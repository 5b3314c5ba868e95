// The update command: a copy installed with the application only gets a notice; a Homebrew copy
// is upgraded through Linuxbrew; anything else gets a hint. Always ends with status 0.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Executable.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "murmelvane/Version.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

// Where the application installs its copy of the tool: <prefix>/libexec/murmelvane/murmelvane-cli.
constexpr const char* installedAppFragment = "/libexec/murmelvane/murmelvane-cli";
constexpr const char* linuxbrewPath = "/home/linuxbrew/.linuxbrew/bin/brew";
constexpr const char* formulaName = "quillhaven/tap/murmelvane";

std::string firstProcessArgument() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  return first;
}

bool isRunningFromInstalledApp() {
  for (const std::string& candidate : {firstProcessArgument(), Executable::current().string()}) {
    if (candidate.find(installedAppFragment) != std::string::npos) return true;
  }
  return false;
}

struct BrewRun {
  int status = 0;
  std::string output;
};

// nullopt when the program cannot be started. No time limit: brew runs as long as it needs.
std::optional<BrewRun> runBrew(const std::filesystem::path& brew) {
  platform::ProcessOptions options;
  options.executable = brew;
  options.arguments = {"upgrade", formulaName};
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  try {
    const auto result = platform::Process::run(options);
    BrewRun run;
    run.status = result.exitStatus;
    if (platform::Text::isValidUtf8(result.standardOutput)) run.output = result.standardOutput;
    return run;
  } catch (const platform::ProcessError&) {
    return std::nullopt;
  }
}

void line(const std::string& text) {
  std::cout << text << '\n' << std::flush;
}

void runUpdate() {
  const std::string version(build::version);
  if (isRunningFromInstalledApp()) {
    line(Style::green() + "Murmelvane CLI v" + version + " is managed by the Murmelvane app." +
         Style::reset());
    line(Style::dim() +
         "Use Murmelvane → Settings → Advanced → Check for Updates to update the app and bundled CLI "
         "together." +
         Style::reset());
    return;
  }
  line(Style::dim() + "Checking for updates..." + Style::reset());

  std::optional<BrewRun> first;
  if (platform::Process::isExecutableFile(linuxbrewPath)) first = runBrew(linuxbrewPath);
  if (first) {
    const std::string output = platform::Text::trim(first->output);
    if (first->status != 0) {
      line(Style::yellow() + "brew upgrade returned status " + std::to_string(first->status) +
           Style::reset());
      if (!first->output.empty()) line(Style::dim() + output + Style::reset());
    } else if (first->output.find("already installed") != std::string::npos ||
               first->output.find("up-to-date") != std::string::npos) {
      line(Style::green() + "Already up to date (v" + version + ")" + Style::reset());
    } else {
      line(Style::green() + Style::bold() + "Updated successfully!" + Style::reset());
      line(Style::dim() + output + Style::reset());
    }
    return;
  }

  line(Style::dim() + "Trying alternative brew path..." + Style::reset());
  const std::string manual = std::string("  brew upgrade ") + formulaName;
  std::optional<BrewRun> second;
  if (const auto brew = platform::Process::findExecutable("brew")) second = runBrew(*brew);
  if (second) {
    if (second->status == 0) {
      line(Style::green() + Style::bold() + "Updated successfully!" + Style::reset());
    } else {
      line(Style::red() + "Update failed. Run manually:" + Style::reset());
      line(manual);
    }
    return;
  }
  line(Style::red() + "Homebrew not found." + Style::reset());
  line(Style::dim() +
       "Update murmelvane with the package manager you installed it with, or with Homebrew on Linux:" +
       Style::reset());
  line(manual);
}

}  // namespace

void addUpdateCommand(CLI::App& root) {
  auto* command = root.add_subcommand("update", "Update murmelvane CLI to the latest version");
  command->callback([] { runUpdate(); });
}

}  // namespace murmelvane::cli
