// The tool's entry: the root command, the parse, and the reporting of help, version and failures.
#include "cli/Entry.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string_view>

#include "cli/HelpFormatter.h"
#include "cli/Output.h"
#include "cli/ToolModule.h"
#include "cli/commands/Commands.h"
#include "murmelvane/Version.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/UnreadableInput.h"

namespace murmelvane::cli {

namespace {

constexpr const char* rootAbstract =
    "CLI for the Murmelvane App — manage recordings, transcripts, recaps, and tags";

constexpr const char* rootDiscussion =
    R"(Records meetings, transcribes locally with Whisper, and generates recaps.
Config: ~/.config/murmelvane-app/settings.json (dataDirectory, folders)
Recordings: <dataDirectory>/<folder>/YYYY/MM/DD/<session>/ when a folder is selected,
or <dataDirectory>/YYYY/MM/DD/<session>/ in the main folder, containing:
  YYYY-MM-DD_HH-mm_slug.recap.md, .transcript.md, .metadata.json,
  .tags.txt, and .recording.m4a after rename (legacy plain names still work)

Pipeline (full processing of a recording):
  murmelvane status --json          # Check if meeting is active
  murmelvane record --duration 60m  # Record mic + system audio
  murmelvane transcribe latest      # Whisper local transcription
  murmelvane recap latest           # Generate recap (Codex recommended if ready)
  murmelvane export latest --format pdf # Export recap to PDF/DOCX
  murmelvane drive upload latest       # Retry missing Drive files
  murmelvane drive reprocess latest    # Replace uploaded Drive files in place
  murmelvane calendar link latest      # Link the recording to its meeting
  murmelvane rename latest --apply  # AI-generated descriptive folder name
  murmelvane tag latest --add sales # Add tags

Import an external audio file (e.g. an .m4a from a phone):
  murmelvane import ~/Downloads/meeting.m4a --json  # Create a session from the file
  murmelvane calendar link <path>                   # Match it to a Calendar meeting
  murmelvane transcribe <path>                      # then transcribe + recap as usual

Process every audio file dropped into a folder (import → transcribe → recap → rename → Drive):
  murmelvane watch ~/Recordings-Inbox

Backfill (rename existing sessions):
  murmelvane rename all --apply          # Rename all unnamed sessions
  murmelvane rename all --force --apply  # Re-rename everything
  murmelvane rename all --files-only --apply # Backfill file names only

AI agent usage:
  - All commands but update support --json for machine-readable output
  - Use 'latest' as session path to target most recent recording
  - IMPORTANT: after 'rename', the folder path changes. Use absolute
    paths or re-resolve 'latest' for subsequent commands.
  - status --json returns meeting confidence, active recording pids, and suggestedCommand
  - record --json writes one final JSON object to stdout and status events to stderr every 10s:
    {"event":"recording","elapsedSeconds":10,"audioLevel":0.015,"meetingDetected":true}
  - live --json uses the same stderr event pattern and writes live-transcript.md while recording
  - To stop recording: send SIGINT or SIGTERM (kill <pid>)
  - recap/summarize defaults to provider=auto: Codex when ready (recommended), Gemini fallback
  - recap --provider claude uses Claude Code, signed in with your Claude subscription only
  - recap --provider antigravity uses the Antigravity CLI (agy) sign-in, tools disabled, conversation deleted after
  - recap --text "..." saves without API key (AI generates its own recap)
  - recap --print-prompt shows the rendered prompt without calling any AI provider
  - rename asks Codex for a title, else Gemini (GEMINI_API_KEY or the key set in the app),
    else takes a line of the recap
  - transcribe shares the Whisper models that the Murmelvane app downloaded
  - live transcribes with the same shared Whisper models (nothing extra to install))";

// The command the parse reached: the root, or the deepest subcommand named on the line.
const CLI::App* selectedCommand(const CLI::App& root) {
  const CLI::App* current = &root;
  for (;;) {
    const auto chosen = current->get_subcommands();
    if (chosen.empty()) {
      return current;
    }
    current = chosen.front();
  }
}

int reportParseError(const CLI::App& root, const CLI::Error& error) {
  const CLI::App& command = *selectedCommand(root);
  std::cout << std::flush;
  std::cerr << "Error: " << error.what() << "\n"
            << "Usage: " << HelpFormatter::usage(command) << "\n"
            << "  See '" << HelpFormatter::commandPath(command) << " --help' for more information.\n"
            << std::flush;
  return 1;
}

// An error that leaves a command: "Error: " and its description on standard error, also under
// --json (a command that has a JSON failure form prints it itself and ends with CommandFailure).
int reportFailure(const std::string& message) {
  std::cout << std::flush;
  printError(message);
  return 1;
}

}  // namespace

namespace {

// The root without its subcommands.
std::unique_ptr<CLI::App> makeRoot() {
  auto root = std::make_unique<CLI::App>(rootAbstract, "murmelvane");
  root->footer(rootDiscussion);
  root->formatter(std::make_shared<HelpFormatter>());
  root->set_help_flag("-h,--help", "Show help information.");
  root->set_version_flag("--version", std::string(build::version), "Show the version.");
  root->require_subcommand(0, 1);
  return root;
}

struct ModuleFreeCommand {
  std::string_view name;
  void (*add)(CLI::App&);
};
// Commands that read the session folders only. A command added here must not reach the sound server,
// the PDF stack, the network, the keyring or the speech engine: the program is linked without them.
constexpr ModuleFreeCommand moduleFreeCommands[] = {
    {"list", addListCommand},
    {"info", addInfoCommand},
    {"tag", addTagCommand},
};

}  // namespace

bool runsWithoutModule(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") return true;
  if (argc < 2) return false;
  return std::any_of(std::begin(moduleFreeCommands), std::end(moduleFreeCommands),
                     [&](const ModuleFreeCommand& command) { return command.name == argv[1]; });
}

int runWithoutModule(int argc, char** argv) {
  auto root = makeRoot();
  for (const auto& command : moduleFreeCommands) {
    if (argc >= 2 && command.name == argv[1]) command.add(*root);
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return run(*root, std::move(arguments));
}

std::unique_ptr<CLI::App> makeRootCommand() {
  auto root = makeRoot();

  addStatusCommand(*root);
  addRecordCommand(*root);
  addLiveCommand(*root);
  addImportCommand(*root);
  addTranscribeCommand(*root);
  addRecapCommand(*root);
  addExportCommand(*root);
  addListCommand(*root);
  addInfoCommand(*root);
  addTagCommand(*root);
  addConfigCommand(*root);
  addRenameCommand(*root);
  addDriveCommand(*root);
  addCalendarCommand(*root);
  addPeopleCommand(*root);
  addWatchCommand(*root);
  addUpdateCommand(*root);
  return root;
}

int run(std::vector<std::string> arguments) {
  auto root = makeRootCommand();
  return run(*root, std::move(arguments));
}

int run(CLI::App& rootCommand, std::vector<std::string> arguments) {
  CLI::App* root = &rootCommand;
  // No secret the process holds is printed, whichever message would carry it.
  const SecretFilteredOutput filtered;
  // Optional files a command goes on without are named on standard error, never mixed into answers.
  platform::UnreadableInput::setSink([](std::string_view message) { printWarning(message); });
  // A wait for the preferences' lock that goes on is said where the person at the terminal looks.
  platform::FileLock::setWaitNotice([](std::string_view message) { printWarning(message); });
  // The parser's "help <subcommand>" form.
  if (!arguments.empty() && arguments.front() == "help") {
    arguments.erase(arguments.begin());
    arguments.emplace_back("--help");
  }
  // CLI11 takes a vector of arguments last-first.
  std::reverse(arguments.begin(), arguments.end());
  try {
    root->parse(arguments);
    if (root->get_subcommands().empty()) {
      printBanner();
    }
    std::cout << std::flush;
    return 0;
  } catch (const CLI::CallForHelp&) {
    std::cout << root->help() << std::flush;
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << root->help() << std::flush;
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n" << std::flush;
    return 0;
  } catch (const CommandFailure& failure) {
    std::cout << std::flush;
    return failure.exitCode;
  } catch (const CLI::Error& error) {
    return reportParseError(*root, error);
  } catch (const Error& error) {
    return reportFailure(error.description());
  } catch (const std::exception& error) {
    return reportFailure(error.what());
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) {
    arguments.emplace_back(argv[index]);
  }
  return run(std::move(arguments));
}

}  // namespace murmelvane::cli
