// The info command: what one session folder holds, as labelled lines or one JSON object.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CLIFormat.h"
#include "cli/Output.h"
#include "cli/SessionInfo.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/SessionArgument.h"
#include "cli/sessions/SessionLookup.h"
#include "cli/sessions/SessionRecord.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SessionPath.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;

struct InfoOptions {
  std::string session;
  std::optional<std::string> category;
  bool json = false;
};

// The folder's absolute path as it is named, without resolving links.
std::string absolutePath(const fs::path& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  return SessionPath::standardized(error ? folder : absolute);
}

void runInfo(const InfoOptions& options) {
  const auto session = SessionArgument::resolve(options.session, options.category);
  if (!session) {
    // Plain text also with --json: scripts read the exit status.
    std::cout << (options.session == SessionArgument::latest ? std::string("No sessions found")
                                                             : "Session not found: " + options.session)
              << '\n'
              << std::flush;
    throw CommandFailure{1};
  }

  // The disk space a killed recorder set aside is ours to give back, as the application's launch does.
  SessionLeftovers::removeAbandonedReserve(session->url, std::chrono::system_clock::now());
  const SessionInfo info(session->path, session->url);
  const auto folder = SessionLookup::categoryForSessionPath(info.path);
  const auto duration = SessionRecord::knownDuration(info);
  const std::string fullPath = absolutePath(info.url);

  if (options.json) {
    Json object = SessionRecord::json(info);
    object["fullPath"] = fullPath;
    if (folder) object["folderName"] = folder->name;
    if (info.metadata) object["metadata"] = *info.metadata;
    printJson(object);
    return;
  }

  std::cout << "Session: " << info.path << '\n';
  std::cout << "Path:    " << fullPath << '\n';
  if (folder)
    std::cout << "Folder: " << folder->name << (folder->slug.empty() ? "" : " (" + folder->slug + ")")
              << '\n';
  if (info.audioFile) {
    std::cout << "Audio:   " << *info.audioFile << " (" << CLIFormat::fileSize(info.audioSizeMB) << ")\n";
  }
  if (duration) std::cout << "Duration: " << CLIFormat::duration(*duration) << '\n';
  if (const auto mode = SessionRecord::metadataString(info, "processingMode"))
    std::cout << "Mode:    " << *mode << '\n';
  if (const auto recorded = SessionRecord::metadataString(info, "recordedAt")) {
    std::cout << "Recorded: " << *recorded << '\n';
  }
  std::cout << "Recap:      " << (info.hasSummary ? "yes" : "no") << '\n';
  std::cout << "Transcript: " << (info.hasTranscript ? "yes" : "no") << '\n';
  if (!info.tags.empty()) std::cout << "Tags:    " << platform::Text::join(info.tags, ", ") << '\n';
  std::cout << std::flush;
}

}  // namespace

void addInfoCommand(CLI::App& root) {
  auto* command = root.add_subcommand("info", "Show detailed info about a session");
  auto options = std::make_shared<InfoOptions>();
  SessionArgument::addArgument(*command, options->session)->required();
  SessionArgument::addFolderOption(*command, options->category);
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runInfo(*options); });
}

}  // namespace murmelvane::cli
