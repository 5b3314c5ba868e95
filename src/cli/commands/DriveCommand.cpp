// The drive command group: the Drive state of the configuration or of one session, unlocking the
// application's Drive tokens, and uploading (or uploading again) a session.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/google/CLIDriveService.h"
#include "cli/google/GoogleWorkspaceCLI.h"

namespace murmelvane::cli {

namespace {

using platform::Json;

struct SessionOptions {
  std::optional<std::string> session;
  std::optional<std::string> category;
  bool check = false;
  bool json = false;
};

void addUploadCommand(CLI::App& group, const char* name, const char* abstract,
                      CLIDriveService::UploadMode mode, const char* alias) {
  auto options = std::make_shared<SessionOptions>();
  options->session.emplace();
  auto* command = group.add_subcommand(name, abstract);
  if (alias) command->alias(alias);
  command->add_option("session", *options->session, "Session path or 'latest'")->required();
  command->add_option("--folder,--category", options->category, "Folder slug used with 'latest'");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options, mode] {
    GoogleWorkspaceCLI::runReported(options->json, [&] {
      const auto session = GoogleWorkspaceCLI::resolveWritableSession(*options->session, options->category);
      CLIDriveService service;
      printJson(service.upload(session.path, session.url, mode));
    });
  });
}

}  // namespace

void addDriveCommand(CLI::App& root) {
  auto* group = root.add_subcommand("drive", "Inspect and retry Google Drive uploads");
  group->require_subcommand(0, 1);

  auto status = std::make_shared<SessionOptions>();
  auto* statusCommand =
      group->add_subcommand("status", "Show Drive destinations or one session upload state");
  statusCommand->add_option("session", status->session,
                            "Session path or 'latest'. Omit to list configured destinations");
  statusCommand->add_option("--folder,--category", status->category, "Folder slug used with 'latest'");
  statusCommand->add_flag("--check", status->check,
                          "Validate the configured destination against Google Drive");
  statusCommand->add_flag("--json", status->json, "Output as JSON");
  statusCommand->callback([status] {
    GoogleWorkspaceCLI::runReported(status->json, [&] {
      CLIDriveService service;
      if (!status->session) {
        printJson(service.configurationStatus(status->check));
        return;
      }
      const auto session = GoogleWorkspaceCLI::resolveSession(*status->session, status->category);
      printJson(service.sessionStatus(session.path, session.url, status->check));
    });
  });

  auto unlockJson = std::make_shared<bool>(false);
  auto* unlock =
      group->add_subcommand("unlock", "Grant this CLI access to the app's Drive credentials in the keyring");
  unlock->add_flag("--json", *unlockJson, "Output as JSON");
  unlock->callback([unlockJson] {
    GoogleWorkspaceCLI::runReported(*unlockJson, [] {
      printJson(
          {{"unlocked", CLIDriveService::unlockKeychain()}, {"message", GoogleWorkspaceCLI::unlockMessage}});
    });
  });

  addUploadCommand(*group, "upload", "Upload missing files or retry a failed Drive upload",
                   CLIDriveService::UploadMode::retry, "retry");
  addUploadCommand(*group, "reprocess",
                   "Re-upload every configured artifact, updating existing Drive files in place",
                   CLIDriveService::UploadMode::reprocess, nullptr);

  // Without a subcommand the group shows its own help, as an argument parser does for a group.
  group->callback([group] {
    if (group->get_subcommands().empty()) std::cout << group->help() << std::flush;
  });
}

}  // namespace murmelvane::cli
