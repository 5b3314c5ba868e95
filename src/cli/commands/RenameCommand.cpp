// The rename command: AI titles for session folders, the matching file stems, and the timing it
// records; a dry run unless --apply is given. A step that fails is reported and makes the run end
// with status 1 once every session had its turn.
#include <CLI/CLI.hpp>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CLIProcessingETA.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/recap/GeminiKeyLookup.h"
#include "cli/rename/RenameOptions.h"
#include "cli/rename/RenameSessions.h"
#include "cli/rename/RenameTitler.h"
#include "cli/sessions/SessionLookup.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionLock.h"
#include "core/session/SettingsFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void say(const RenameOptions& options, const std::string& line) {
  if (!options.json) std::cout << line << '\n' << std::flush;
}

std::string failureText(const std::exception& failure) {
  if (const auto* filesystem = dynamic_cast<const fs::filesystem_error*>(&failure))
    return filesystem->code().message();
  return failure.what();
}

// Records the naming time. The folder and files are renamed by then, which stays true whatever
// happens here: metadata.json that cannot be read is left as it was and said in a warning.
void recordNamingTime(const RenameOptions& options, const SessionLock& lock, double seconds, Json& entry) {
  try {
    RenameSessions::updateFileNamingTiming(lock, seconds);
  } catch (const RenameError& failure) {
    const std::string warning =
        "Renamed, but the session's metadata was left as it was: " + failure.description();
    entry["warning"] = warning;
    say(options, "  WARNING: " + warning);
  }
}

// One run's outcome: the JSON entries and how many sessions failed.
struct RenameRun {
  Json renames = Json::array();
  int failures = 0;

  void fail(const RenameOptions& options, Json& entry, const std::exception& failure) {
    const std::string text = failureText(failure);
    say(options, "  ERROR: " + text);
    entry["error"] = text;
    if (options.apply) entry["applied"] = false;
    ++failures;
  }
};

// Nothing of a session is held, moved or renamed through a link that leads out of the data folder.
void refuseLinkOut(const SessionEntry& session) {
  platform::DataFolderLinks::refuseLinkLeadingOut(session.url, SettingsFile::dataDirectory());
}

// A session the application processes, or the tool transcribes, keeps its names until they are done.
SessionHold::Attempt holdForRename(const RenameOptions& options, const SessionEntry& session) {
  auto hold = SessionHold::attemptBriefly(session.url);
  if (hold.busy)
    throw std::runtime_error(SessionHold::busyText(session.url, session.url.filename().string()));
  if (hold.unheld) say(options, "  WARNING: renamed without holding the session. " + *hold.unheld);
  return hold;
}

void renameFilesOnly(const RenameOptions& options, const SessionEntry& session, RenameRun& run) {
  const std::string name = session.url.filename().string();
  const auto stem = SessionFileNaming::prefixForFolder(session.url);
  if (!stem) {
    say(options, "  SKIP (folder is not named): " + name);
    return;
  }
  Json entry{{"old", name}, {"new", name}, {"prefix", *stem}, {"source", "folder"}};
  if (options.apply) {
    try {
      const auto start = std::chrono::steady_clock::now();
      refuseLinkOut(session);
      const auto hold = holdForRename(options, session);
      const SessionLock lock = SessionLock::acquire(session.url);
      SessionFileNaming::renameFiles(lock.folder(), std::nullopt);
      entry["applied"] = true;
      say(options, "  FILES: " + name + " → " + *stem + ".*");
      recordNamingTime(options, lock, secondsSince(start), entry);
    } catch (const std::exception& failure) {
      run.fail(options, entry, failure);
    }
  } else {
    say(options, "  [files] " + name);
    say(options, "       → " + *stem + ".*");
    say(options, "");
  }
  run.renames.push_back(entry);
}

void renameSession(const RenameOptions& options, const SessionEntry& session,
                   const std::optional<std::string>& key, CLIProcessingETAEstimator& estimator,
                   RenameRun& run) {
  const std::string name = session.url.filename().string();
  const auto content = RenameSessions::content(session.url);
  if (!content) {
    say(options, "  SKIP (no content): " + name);
    return;
  }
  const std::string prefix = RenameSessions::timePrefix(name, session.url);
  const auto estimate =
      estimator.estimateFileNaming(static_cast<std::int64_t>(Text::graphemeCount(content->prompt)));
  if (options.apply && !options.json) {
    say(options, "  RENAME: " + name);
    CLIProcessingETA::printLine(estimate, "ETA");
  }

  const auto start = std::chrono::steady_clock::now();
  std::string titleSource = "codex";
  auto title = RenameTitler::codexTitle(content->prompt);
  if (!title && key) {
    titleSource = "gemini";
    title = RenameTitler::geminiTitle(content->prompt, *key);
  }
  if (!title) {
    titleSource = "fallback";
    title = RenameTitler::fallbackTitle(content->meeting);
  }
  const std::string safeTitle = RenameTitler::sanitize(*title);
  const std::string newName = prefix + " - " + safeTitle;
  const fs::path newFolder = session.url.parent_path() / newName;

  Json entry{{"old", name}, {"new", newName}, {"source", content->source}, {"titleSource", titleSource}};
  if (estimate) entry["eta"] = estimate->jsonObject();
  if (options.apply) {
    const bool same =
        fs::absolute(newFolder).lexically_normal() == fs::absolute(session.url).lexically_normal();
    try {
      refuseLinkOut(session);
      auto hold = holdForRename(options, session);
      // Writers of the session's files take the same lock, so none of them writes under a name
      // that this rename is about to move away.
      SessionLock lock = SessionLock::acquire(session.url);
      const std::error_code moved =
          same ? std::error_code() : lock.moveFolder(newFolder, hold.hold ? &*hold.hold : nullptr);
      if (moved == std::errc::file_exists) {
        // Another session holds the name: listed, but marked as not applied, so that no caller
        // takes that session for this one.
        entry["applied"] = false;
        say(options, "  SKIP (exists): " + newName);
      } else {
        if (moved) throw fs::filesystem_error("Could not rename the folder", session.url, newFolder, moved);
        SessionFileNaming::renameFiles(lock.folder(), safeTitle);
        entry["applied"] = true;
        say(options, same ? "  RENAMED FILES: " + newName : "  RENAMED: " + newName);
        recordNamingTime(options, lock, secondsSince(start), entry);
      }
    } catch (const std::exception& failure) {
      run.fail(options, entry, failure);
    }
  } else {
    say(options, "  [" + content->source + "] " + name);
    say(options, "       → " + newName);
    say(options, "");
  }
  run.renames.push_back(entry);
}

void runRename(const RenameOptions& options) {
  const std::optional<std::string> key = options.filesOnly ? std::nullopt : GeminiKeyLookup::find();

  std::vector<SessionEntry> sessions;
  if (options.session == "all") {
    sessions = RenameSessions::allSessions(options);
  } else if (options.session == "latest") {
    const auto latest = SessionLookup::latestSession(options.category);
    if (!latest) {
      std::cout << "No sessions found\n" << std::flush;
      throw CommandFailure{1};
    }
    sessions.push_back(*latest);
  } else {
    const auto folder = SessionLookup::resolveSession(options.session);
    if (!folder) {
      std::cout << "Session not found: " << options.session << '\n' << std::flush;
      throw CommandFailure{1};
    }
    sessions.push_back({SessionLookup::relativeSessionPath(*folder).value_or(options.session), *folder});
  }

  if (sessions.empty()) {
    say(options, options.filesOnly
                     ? "No sessions found for file-name backfill."
                     : "No sessions to rename. Use --force to re-rename already named sessions.");
    return;
  }
  say(options, std::string(options.apply ? "APPLYING" : "DRY RUN") + ": " +
                   (options.filesOnly ? "FILE BACKFILL" : "RENAME") + " for " +
                   std::to_string(sessions.size()) + " session(s)");
  say(options, "");

  CLIProcessingETAEstimator estimator;
  RenameRun run;
  for (const auto& session : sessions) {
    if (options.filesOnly)
      renameFilesOnly(options, session, run);
    else
      renameSession(options, session, key, estimator, run);
  }
  if (options.json)
    printJson(Json{{"dryRun", !options.apply}, {"count", run.renames.size()}, {"renames", run.renames}});
  if (run.failures > 0) {
    printError("Renaming failed for " + std::to_string(run.failures) + " of " +
               std::to_string(sessions.size()) + " session(s).");
    throw CommandFailure{1};
  }
}

}  // namespace

void addRenameCommand(CLI::App& root) {
  auto* command =
      root.add_subcommand("rename", "Rename session folders with AI-generated descriptive titles");
  auto options = std::make_shared<RenameOptions>();
  command
      ->add_option(
          "session", options->session,
          "Session path (e.g. 2026/03/18/10-14-43), 'latest', or 'all' to rename all unnamed sessions")
      ->default_str("latest");
  command->add_flag("--apply", options->apply, "Actually rename (default is dry-run)");
  command->add_flag("--force", options->force, "Re-rename even if already named");
  command->add_flag("--files-only", options->filesOnly,
                    "Only rename files to match the current folder name; do not rename folders or call AI");
  command->add_option("--folder,--category", options->category,
                      "Filter 'all' or 'latest' by folder slug or 'legacy'");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runRename(*options); });
}

}  // namespace murmelvane::cli
