// The tag command: shows, adds and removes the tags of one session, kept one per line in its tags file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/SessionArgument.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionTags.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

using platform::Json;
using platform::Text;

// A tags file the command must not rewrite.
class TagError : public Error {
 public:
  static constexpr const char* errorDomain = "TagCommand";
  explicit TagError(std::string description) : Error(errorDomain, 1, std::move(description)) {}
};

struct TagOptions {
  std::string session;
  std::optional<std::string> category;
  std::vector<std::string> add;
  std::vector<std::string> remove;
  bool json = false;
};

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

  const bool edits = !options.add.empty() || !options.remove.empty();
  std::vector<std::string> tags;
  bool changed = false;
  if (edits) {
    // The application edits the same file, and renames move it: the edit holds the session's lock
    // so that neither side loses the other's tags.
    SessionTags::EditResult edited =
        SessionTags::edit(session->url, [&](std::vector<std::string>& list) { return applyChanges(list, options); });
    if (edited.problem) {
      throw TagError("The tags could not be read, so they were left unchanged: " + *edited.problem + ".");
    }
    tags = std::move(edited.tags);
    changed = edited.changed;
  } else {
    SessionTags::ReadResult read =
        SessionTags::read(preferredSessionFile(session->url, SessionFileKind::tags));
    if (read.problem) printWarning("The tags could not be read: " + *read.problem + ".");
    tags = std::move(read.tags);
  }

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
  SessionArgument::addArgument(*command, options->session)->required();
  SessionArgument::addFolderOption(*command, options->category);
  command->add_option("--add", options->add, "Tags to add");
  command->add_option("--remove", options->remove, "Tags to remove");
  command->add_flag("--json", options->json, "Output as JSON");
  command->callback([options] { runTag(*options); });
}

}  // namespace murmelvane::cli
