// The tag command: shows, adds and removes the tags of one session, kept one per line in its tags file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Config.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/SessionArgument.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

struct TagOptions {
  std::string session;
  std::optional<std::string> category;
  std::vector<std::string> add;
  std::vector<std::string> remove;
  bool json = false;
};

// Lines trimmed of spaces and tabs only (a carriage return stays part of its tag), empty ones
// dropped; case and duplicates are kept. A missing, unreadable or non-UTF-8 file has no tags.
std::vector<std::string> readTags(const fs::path& file) {
  std::vector<std::string> tags;
  std::string text;
  try {
    text = platform::AtomicFile::read(file);
  } catch (const std::exception&) {
    return tags;
  }
  if (!Text::isValidUtf8(text)) return tags;
  for (const auto& line : Text::split(text, "\n")) {
    std::string tag = Text::trim(line, Text::Set::whitespace);
    if (!tag.empty()) tags.push_back(std::move(tag));
  }
  return tags;
}

std::string normalizedTag(const std::string& value) {
  return Text::trim(Text::lowercased(value), Text::Set::whitespace);
}

// Adds before removes. A value that is empty once trimmed names no tag and is passed over: the
// file could not keep an empty line as a tag anyway.
bool applyChanges(std::vector<std::string>& tags, const TagOptions& options) {
  bool changed = false;
  for (const auto& value : options.add) {
    const std::string tag = normalizedTag(value);
    if (tag.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end()) continue;
    tags.push_back(tag);
    changed = true;
  }
  for (const auto& value : options.remove) {
    const std::string tag = normalizedTag(value);
    if (tag.empty()) continue;
    if (const auto found = std::find(tags.begin(), tags.end(), tag); found != tags.end()) {
      tags.erase(found);
      changed = true;
    }
  }
  return changed;
}

void runTag(const TagOptions& options) {
  const auto session = SessionArgument::resolve(options.session, options.category);
  if (!session) {
    std::cout << (options.session == SessionArgument::latest ? std::string("No sessions found")
                                                             : "Session not found: " + options.session)
              << '\n'
              << std::flush;
    throw CommandFailure{1};
  }

  const fs::path file = Config::preferredSessionFile(session->url, SessionFileKind::tags);
  const bool edits = !options.add.empty() || !options.remove.empty();
  // The application edits the same file; the lock keeps either side from losing the other's tags.
  // It is taken only in an existing folder, since taking it would create a missing one.
  std::optional<platform::FileLock> lock;
  std::error_code error;
  if (edits && fs::is_directory(session->url, error)) lock.emplace(platform::FileLock::forFile(file));

  std::vector<std::string> tags = readTags(file);
  bool changed = applyChanges(tags, options);
  if (changed) {
    platform::AtomicFile::write(file, Text::join(tags, "\n"));
  }
  lock.reset();

  if (options.json) {
    printJson(Json{{"path", session->path}, {"tags", tags}, {"changed", changed}});
  } else if (edits) {
    std::cout << "Tags updated: " << Text::join(tags, ", ") << '\n';
  } else if (!tags.empty()) {
    std::cout << "Tags for " << session->path << ": " << Text::join(tags, ", ") << '\n';
  } else {
    std::cout << "No tags for " << session->path << '\n';
  }
  std::cout << std::flush;
}

}  // namespace

void addTagCommand(CLI::App& root) {
  auto* command = root.add_subcommand("tag", "Manage tags for a session");
  auto options = std::make_shared<TagOptions>();
  command->add_option("session", options->session, "Session path (e.g. 2026/03/18/10-14-43) or 'latest'")
      ->required();
  command->add_option("--folder,--category", options->category,
                      "Folder slug to use when resolving 'latest' (or 'legacy')");
  command->add_option("--add", options->add, "Tags to add");
  command->add_option("--remove", options->remove, "Tags to remove");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runTag(*options); });
}

}  // namespace murmelvane::cli
