// The people command group: lists, attaches and detaches the people of one session's meeting
// context, with one locked read-modify-write of its metadata.json per run.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/sessions/CLIAccountEmail.h"
#include "cli/sessions/SessionArgument.h"
#include "cli/sessions/SessionLookup.h"
#include "core/people/MeetingParticipants.h"
#include "core/session/SessionContext.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/UnreadableInput.h"

namespace murmelvane::cli {

namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

constexpr const char* discussion =
    "A recording does not need a Calendar event to have participants. Attach\n"
    "them by hand and the recap will use them:\n"
    "\n"
    "  murmelvane people add latest \"Dana Whitfield <dana.whitfield@northwind-labs.com>\"\n"
    "  murmelvane people add latest \"Priya\" --internal\n"
    "  murmelvane people list latest\n"
    "  murmelvane recap latest --if-stale\n"
    "\n"
    "Changing participants marks the existing recap as stale; it is not\n"
    "regenerated automatically.";

// A failure of the group, reported with its message as the user sees it.
class PeopleError : public Error {
 public:
  explicit PeopleError(std::string message) : Error("PeopleCommand", 1, std::move(message)) {}
};

struct PeopleOptions {
  std::string session = SessionArgument::latest;
  std::vector<std::string> person;
  std::optional<std::string> category;
  bool internal = false;
  bool external = false;
  bool json = false;

  std::string personText() const { return platform::Text::join(person, " "); }
};

SessionEntry resolvedSession(const PeopleOptions& options) {
  auto session = SessionArgument::resolve(options.session, options.category);
  if (!session) throw PeopleError("Session not found: " + options.session);
  return std::move(*session);
}

// A session whose meeting context is written: never through a link out of the data folder.
SessionEntry writableSession(const PeopleOptions& options) {
  SessionEntry session = resolvedSession(options);
  platform::DataFolderLinks::refuseLinkLeadingOut(session.url, SettingsFile::dataDirectory());
  return session;
}

// The stored context for showing it. The command goes on past a metadata.json or a meeting
// context it cannot read (nothing is written on this path), but says so.
std::optional<SessionContext> readableContext(const fs::path& folder) {
  const JsonFile::ReadResult read = SessionMetadataFile::read(folder);
  const fs::path file = SessionMetadataFile::path(folder, SessionMetadataFile::NewFile::plain);
  if (!read.isObject()) {
    if (read.status != JsonFile::Status::missing)
      platform::UnreadableInput::report(
          file, "The session metadata could not be read, so it is shown as empty: " + read.error, "");
    return std::nullopt;
  }
  try {
    return SessionContextStore::checkedContext(read.object);
  } catch (const Error& damage) {
    platform::UnreadableInput::report(file, damage.description(), "");
    return SessionContextStore::context(read.object);
  }
}

Json describe(const std::optional<SessionContext>& context) {
  Json result = Json::object();
  Json participants = Json::array();
  if (!context) {
    result["participants"] = participants;
    result["revision"] = 0;
    return result;
  }
  for (const auto& participant : context->participants) {
    participants.push_back({{"display", participant.displayValue()},
                            {"affiliation", rawValue(participant.affiliation)},
                            {"source", rawValue(participant.source)}});
  }
  result["title"] = context->title;
  result["revision"] = context->revision;
  result["participants"] = participants;
  return result;
}

std::string textValue(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void printPeople(const Json& result, bool json) {
  if (json) {
    printJson(result);
    return;
  }
  const std::string dim = Style::dim(), bold = Style::bold(), reset = Style::reset();
  const auto participants = result.find("participants");
  if (participants == result.end() || !participants->is_array() || participants->empty()) {
    const std::string path = result.contains("path") ? textValue(result, "path") : SessionArgument::latest;
    std::cout << dim << "No people attached to this session." << reset << '\n'
              << dim << "Add one with: murmelvane people add " << path << " \"Name <email>\"" << reset << '\n'
              << std::flush;
    return;
  }
  if (const std::string title = textValue(result, "title"); !title.empty()) {
    std::cout << bold << title << reset << '\n';
  }
  for (const auto& participant : *participants) {
    std::cout << "  " << textValue(participant, "display") << "  " << dim
              << textValue(participant, "affiliation") << " \u00b7 " << textValue(participant, "source")
              << reset << '\n';
  }
  if (const auto revision = result.find("revision");
      revision != result.end() && revision->is_number_integer()) {
    std::cout << dim << "context revision " << revision->get<std::int64_t>() << reset << '\n';
  }
  std::cout << std::flush;
}

// Every failure of a run: {"error": …} on standard output with --json, else "Error: …" on
// standard error; status 1, no result printed.
void runReporting(bool json, const std::function<void()>& work) {
  try {
    work();
  } catch (const Error& error) {
    reportFailure(error.description(), json);
  } catch (const fs::filesystem_error& error) {
    reportFailure(error.what(), json);
  }
}

void runList(const PeopleOptions& options) {
  runReporting(options.json, [&] {
    const SessionEntry session = resolvedSession(options);
    Json result = describe(readableContext(session.url));
    result["path"] = session.path;
    printPeople(result, options.json);
  });
}

void runAdd(const PeopleOptions& options) {
  runReporting(options.json, [&] {
    if (options.internal && options.external)
      throw PeopleError("Pass either --internal or --external, not both.");
    std::optional<ParticipantAffiliation> affiliation;
    if (options.internal) affiliation = ParticipantAffiliation::internal;
    if (options.external) affiliation = ParticipantAffiliation::external;
    const std::string text = options.personText();

    const SessionEntry session = writableSession(options);
    std::string added;
    const bool changed = SessionContextStore::updateContext(session.url, [&](SessionContext& context) {
      const auto domain =
          context.accountEmail ? MeetingParticipants::emailDomain(*context.accountEmail) : std::nullopt;
      const auto person = MeetingParticipant::parse(text, domain, affiliation, ParticipantSource::manual);
      if (!person) throw PeopleError("Could not read a person from \"" + text + "\".");
      added = person->displayValue();
      context.upsert(*person);
      if (!context.accountEmail) context.adoptAccountEmail(CLIAccountEmail::resolved());
      return true;
    });
    Json result = describe(readableContext(session.url));
    result["path"] = session.path;
    result["added"] = added;
    result["changed"] = changed;
    if (!options.json)
      std::cout << Style::green() << "Added " << textValue(result, "added") << Style::reset() << '\n';
    printPeople(result, options.json);
  });
}

void runRemove(const PeopleOptions& options) {
  runReporting(options.json, [&] {
    const std::string text = options.personText();
    const SessionEntry session = writableSession(options);
    std::string removed;
    SessionContextStore::updateContext(session.url, [&](SessionContext& context) {
      // The store hands an empty context to a session that has none; this command needs one.
      if (!SessionContextStore::context(SessionMetadataFile::read(session.url).object))
        throw PeopleError("This session has no people attached.");
      const std::string noMatch = "No participant matching \"" + text + "\".";
      const auto match =
          std::find_if(context.participants.begin(), context.participants.end(),
                       [&](const MeetingParticipant& participant) { return participant.matches(text); });
      if (match == context.participants.end()) throw PeopleError(noMatch);
      removed = match->displayValue();
      if (!context.detach(text)) throw PeopleError(noMatch);
      return true;
    });
    Json result = describe(readableContext(session.url));
    result["path"] = session.path;
    result["removed"] = removed;
    if (!options.json) {
      std::cout << Style::green() << "Removed " << textValue(result, "removed") << Style::reset() << '\n';
    }
    printPeople(result, options.json);
  });
}

void addCommonOptions(CLI::App& command, PeopleOptions& options) {
  command.add_option("--folder,--category", options.category, "Folder slug used with 'latest'");
}

}  // namespace

void addPeopleCommand(CLI::App& root) {
  auto* group = root.add_subcommand("people", "Attach people to a session, with or without a Calendar event");
  group->footer(discussion);
  group->require_subcommand(0, 1);

  auto list = std::make_shared<PeopleOptions>();
  auto* listCommand = group->add_subcommand("list", "Show the people attached to a session");
  listCommand->footer("");
  listCommand->add_option("session", list->session, "Session path or 'latest'")
      ->default_str(SessionArgument::latest);
  addCommonOptions(*listCommand, *list);
  listCommand->add_flag("--json", list->json, "Output as JSON");
  listCommand->callback([list] { runList(*list); });

  auto add = std::make_shared<PeopleOptions>();
  auto* addCommand = group->add_subcommand("add", "Attach a person to a session");
  addCommand->footer("");
  addCommand->add_option("session", add->session, "Session path or 'latest'")->required();
  addCommand->add_option("person", add->person, "\"Name <email>\", a bare email, or just a name")->required();
  addCommonOptions(*addCommand, *add);
  addCommand->add_flag("--internal", add->internal, "Treat as someone from your own organization");
  addCommand->add_flag("--external", add->external, "Treat as someone outside your organization");
  addCommand->add_flag("--json", add->json, "Output as JSON");
  addCommand->callback([add] { runAdd(*add); });

  auto remove = std::make_shared<PeopleOptions>();
  auto* removeCommand = group->add_subcommand("remove", "Detach a person from a session");
  removeCommand->footer("");
  removeCommand->add_option("session", remove->session, "Session path or 'latest'")->required();
  removeCommand->add_option("person", remove->person, "Email or name to remove")->required();
  addCommonOptions(*removeCommand, *remove);
  removeCommand->add_flag("--json", remove->json, "Output as JSON");
  removeCommand->callback([remove] { runRemove(*remove); });

  // Without a subcommand the group shows its own help, as an argument parser does for a group.
  group->callback([group] {
    if (group->get_subcommands().empty()) std::cout << group->help() << std::flush;
  });
}

}  // namespace murmelvane::cli
