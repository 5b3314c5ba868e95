// The root command's banner: logo, live recording and meeting status, the latest session and an
// overview of the main commands.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Detection.h"
#include "cli/Output.h"
#include "cli/commands/Banner.h"
#include "cli/commands/Commands.h"
#include "cli/commands/StatusCommand.h"
#include "cli/sessions/SessionLookup.h"
#include "core/session/SettingsFile.h"
#include "murmelvane/Version.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

const char* const logo =
    "\n"
    " ███╗   ███╗██╗   ██╗██████╗ ███╗   ███╗███████╗██╗     ██╗   ██╗ █████╗ ███╗   ██╗███████╗\n"
    " ████╗ ████║██║   ██║██╔══██╗████╗ ████║██╔════╝██║     ██║   ██║██╔══██╗████╗  ██║██╔════╝\n"
    " ██╔████╔██║██║   ██║██████╔╝██╔████╔██║█████╗  ██║     ██║   ██║███████║██╔██╗ ██║█████╗\n"
    " ██║╚██╔╝██║██║   ██║██╔══██╗██║╚██╔╝██║██╔══╝  ██║     ╚██╗ ██╔╝██╔══██║██║╚██╗██║██╔══╝\n"
    " ██║ ╚═╝ ██║╚██████╔╝██║  ██║██║ ╚═╝ ██║███████╗███████╗ ╚████╔╝ ██║  ██║██║ ╚████║███████╗\n"
    " ╚═╝     ╚═╝ ╚═════╝ ╚═╝  ╚═╝╚═╝     ╚═╝╚══════╝╚══════╝  ╚═══╝  ╚═╝  ╚═╝╚═╝  ╚═══╝╚══════╝\n";

struct CommandLine {
  const char* command;
  const char* description;
};

const std::vector<CommandLine>& commandOverview() {
  static const std::vector<CommandLine> lines{
      {"$ murmelvane status", "Check meeting & config"},
      {"$ murmelvane record", "Record audio (Ctrl+C to stop)"},
      {"$ murmelvane live", "Record + live transcription"},
      {"$ murmelvane import", "Import an existing audio file as a session"},
      {"$ murmelvane watch", "Process every audio file dropped into a folder"},
      {"$ murmelvane transcribe", "Transcribe with Whisper (local)"},
      {"$ murmelvane recap", "Generate or save a recap"},
      {"$ murmelvane export", "Export recap to PDF/DOCX"},
      {"$ murmelvane list", "List sessions"},
      {"$ murmelvane info", "Session details"},
      {"$ murmelvane tag", "Manage tags"},
      {"$ murmelvane drive", "Inspect, retry, and reprocess Drive uploads"},
      {"$ murmelvane calendar", "Inspect accounts and link meetings"},
      {"$ murmelvane update", "How to update to the latest version"},
  };
  return lines;
}

constexpr std::size_t commandColumnWidth = 26;

}  // namespace

std::string bannerStatusLine(const Detection& detection) {
  const bool camera = detection.checkCamera();
  const auto apps = detection.checkMeetingApps(camera);
  const std::filesystem::path dataDirectory = SettingsFile::dataDirectory();
  auto processes = detection.activeRecordingProcesses();
  std::erase_if(processes, [&](const auto& process) { return !Detection::recordsInto(process, dataDirectory); });
  const auto health = detection.recordingHealthSessions(std::chrono::system_clock::now(), dataDirectory);
  bool recordingHealth = false;
  for (const auto& session : health) {
    if (session.isActive()) recordingHealth = true;
  }

  const std::string bold = Style::bold(), dim = Style::dim(), green = Style::green(),
                    yellow = Style::yellow(), reset = Style::reset();
  if (!processes.empty()) {
    std::vector<std::string> pids;
    for (const auto& process : processes) pids.push_back(std::to_string(process.pid));
    return "  " + green + bold + "● Recording ACTIVE" + reset + " " + dim + "(pid " +
           platform::Text::join(pids, ", ") + ")" + reset;
  }
  if (recordingHealth) return "  " + green + bold + "● Recording ACTIVE" + reset;
  if (camera) {
    return "  " + green + bold + "● Meeting likely ACTIVE" +
           (apps.empty() ? "" : " (" + platform::Text::join(apps, ", ") + ")") + reset;
  }
  if (apps.empty()) return "  " + dim + "○ No meeting detected" + reset;
  return "  " + yellow + "◐ Meeting app running, camera off" + reset;
}

std::string bannerText(const Detection& detection) {
  std::string out;
  auto print = [&out](const std::string& text) { out += text + "\n"; };

  print(Style::bold() + Style::cyan() + logo + Style::reset() + "\n\n" + Style::dim() + "  " +
        "Record, transcribe, and recap meeting notes" + " — v" + std::string(build::version) +
        Style::reset() + "\n");
  print(bannerStatusLine(detection));
  if (const auto latest = SessionLookup::latestSession()) {
    const std::string flags = StatusCommand::sessionFlags(*latest);
    const std::string badge = flags.empty() ? "" : " " + Style::dim() + "[" + flags + "]" + Style::reset();
    print("  " + Style::dim() + "Latest: " + latest->path + badge + Style::reset());
  }
  print("");
  for (const auto& line : commandOverview()) {
    const std::string command = line.command;
    const std::string padding(commandColumnWidth > command.size() ? commandColumnWidth - command.size() : 1,
                              ' ');
    print("  " + Style::bold() + Style::white() + command + Style::reset() + padding + Style::dim() +
          line.description + Style::reset());
  }
  print("");
  print("  " + Style::dim() + "All commands but update support --json. Use 'latest' as session path." +
        Style::reset());
  print("  " + Style::dim() + "Run murmelvane <command> --help for details." + Style::reset());
  print("");
  return out;
}

void printBanner() {
  try {
    std::cout << bannerText(Detection()) << std::flush;
  } catch (...) {
    // The banner has no failure path: whatever a probe could not read simply shows as absent.
    std::cout << std::flush;
  }
}

}  // namespace murmelvane::cli
