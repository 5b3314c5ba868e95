// Stand-ins for the commands that are not built yet: each is listed in help with its abstract and
// fails when run. A command's real file replaces its stand-in here.
#include <CLI/CLI.hpp>

#include <string>

#include "cli/Output.h"
#include "cli/commands/Commands.h"

namespace murmelvane::cli {

CLI::App* addPendingCommand(CLI::App& root, const char* name, const char* abstract) {
  auto* command = root.add_subcommand(name, abstract);
  // Whatever follows the name belongs to the real command; the stand-in must still answer.
  command->allow_extras();
  command->positionals_at_end(false);
  const std::string commandName = name;
  command->callback([commandName] {
    printError("murmelvane " + commandName + " is not available yet.");
    throw CommandFailure{1};
  });
  return command;
}

void addRecordCommand(CLI::App& root) { addPendingCommand(root, "record", "Record microphone + system audio"); }
void addLiveCommand(CLI::App& root) {
  addPendingCommand(root, "live", "Record with live transcription (writes live-transcript.md in real time)");
}
void addImportCommand(CLI::App& root) {
  addPendingCommand(root, "import", "Import an existing audio file as a new session (e.g. a Google Recorder .m4a)");
}
void addTranscribeCommand(CLI::App& root) {
  addPendingCommand(root, "transcribe", "Transcribe audio locally with whisper.cpp, sharing Murmelvane app models");
}
void addRecapCommand(CLI::App& root) {
  addPendingCommand(root, "recap",
                    "Generate or save a recap for a session. Codex is recommended for transcript-based recaps; "
                    "Claude Code and Antigravity are available as explicit providers.")
      ->alias("summarize");
}
void addExportCommand(CLI::App& root) { addPendingCommand(root, "export", "Export a session recap to PDF or DOCX"); }
void addListCommand(CLI::App& root) { addPendingCommand(root, "list", "List recording sessions"); }
void addInfoCommand(CLI::App& root) { addPendingCommand(root, "info", "Show detailed info about a session"); }
void addTagCommand(CLI::App& root) { addPendingCommand(root, "tag", "Manage tags for a session"); }
void addRenameCommand(CLI::App& root) {
  addPendingCommand(root, "rename", "Rename session folders with AI-generated descriptive titles");
}
void addDriveCommand(CLI::App& root) { addPendingCommand(root, "drive", "Inspect and retry Google Drive uploads"); }
void addCalendarCommand(CLI::App& root) {
  addPendingCommand(root, "calendar", "Inspect Calendar connections and link recordings to meetings");
}
void addPeopleCommand(CLI::App& root) {
  addPendingCommand(root, "people", "Attach people to a session, with or without a Calendar event");
}
void addWatchCommand(CLI::App& root) {
  addPendingCommand(root, "watch",
                    "Process every audio file dropped into a folder (import → transcribe → recap → rename → Drive)");
}

}  // namespace murmelvane::cli
