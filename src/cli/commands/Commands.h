// The tool's subcommands: each command file adds its command to the root, and the entry calls these
// in the order the root's help lists them.
//
// How a command file is written:
//   - `auto* command = root.add_subcommand("name", "<abstract>");` and, for a discussion text,
//     `command->footer("<discussion>")`. The root's help formatter and help flag are inherited.
//   - The option's value name in help and usage is taken from its type name when that is of the
//     form "<name>" (`->type_name("<output-path>")`), else from its first long name ("--format" →
//     "<format>"). Help texts are printed verbatim, never wrapped. A default set with
//     `->default_str("pdf")` shows as " (default: pdf)".
//   - The work runs in `command->callback(...)` after the whole command line has parsed. A failure
//     the command reports itself (in the form its own conventions give, JSON under --json where
//     they ask for it) is printed first and then signalled by throwing `CommandFailure{code}`
//     (Output.h; `reportFailure(message, json)` does both). Any other error that leaves the
//     callback is reported by the entry as "Error: " and its description on standard error,
//     status 1, with no JSON form even under --json.
//   - JSON answers and events go through Output.h's writer (printJson, printJsonLine, jsonText).
#pragma once

namespace CLI {
class App;
}

namespace murmelvane::cli {

void addStatusCommand(CLI::App& root);
void addRecordCommand(CLI::App& root);
void addLiveCommand(CLI::App& root);
void addImportCommand(CLI::App& root);
void addTranscribeCommand(CLI::App& root);
void addRecapCommand(CLI::App& root);  // alias "summarize"
void addExportCommand(CLI::App& root);
void addListCommand(CLI::App& root);
void addInfoCommand(CLI::App& root);
void addTagCommand(CLI::App& root);
void addConfigCommand(CLI::App& root);
void addRenameCommand(CLI::App& root);
void addDriveCommand(CLI::App& root);
void addCalendarCommand(CLI::App& root);
void addPeopleCommand(CLI::App& root);
void addWatchCommand(CLI::App& root);
void addUpdateCommand(CLI::App& root);

// The root command's output when it is run without a subcommand: a live status summary and an
// overview of the commands. Always succeeds.
void printBanner();

}  // namespace murmelvane::cli
