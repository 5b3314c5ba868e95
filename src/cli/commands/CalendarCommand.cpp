// The calendar command group: the Google accounts the application connected, unlocking their
// keyring item, a day's meetings, linking and unlinking a session and its meeting, and adding
// attendee names to sessions linked before names were kept.
#include <CLI/CLI.hpp>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "cli/google/CLICalendarService.h"
#include "cli/google/CLIWorkspaceError.h"
#include "cli/google/GoogleWorkspaceCLI.h"
#include "cli/sessions/SessionLookup.h"
#include "core/session/KeyringNames.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SettingsFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Dates.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace {

using platform::Json;
using platform::TimePoint;
using Case = CLIWorkspaceError::Case;

struct DayWindow {
  TimePoint start;
  TimePoint end;
};

// Midnight of the day in the computer's time zone to the next midnight (23 or 25 hours across a
// daylight-saving change).
DayWindow localDayInterval(const std::optional<std::string>& date, TimePoint now) {
  std::optional<TimePoint> start;
  if (date) {
    start = platform::Dates::parse(*date, "yyyy-MM-dd");
    if (!start)
      throw CLIWorkspaceError(Case::invalidConfiguration,
                              "Invalid date '" + *date + "'; expected YYYY-MM-DD.");
  }
  platform::CivilTime day = platform::Dates::civil(start.value_or(now));
  day.hour = day.minute = day.second = day.millisecond = 0;
  start = platform::Dates::fromCivil(day);
  const auto next = std::chrono::year_month_day(
      std::chrono::sys_days(std::chrono::year_month_day(
          std::chrono::year(day.year), std::chrono::month(day.month), std::chrono::day(day.day))) +
      std::chrono::days(1));
  platform::CivilTime following = day;
  following.year = static_cast<int>(next.year());
  following.month = static_cast<int>(static_cast<unsigned>(next.month()));
  following.day = static_cast<int>(static_cast<unsigned>(next.day()));
  const auto end = platform::Dates::fromCivil(following);
  if (!start || !end) throw CLIWorkspaceError(Case::invalidConfiguration, "The local day cannot be formed.");
  return {*start, *end};
}

std::string localDateString(TimePoint time) {
  return platform::Dates::format(time, "yyyy-MM-dd");
}

// Attendees of a linked event as text; anything else counts as none.
std::vector<std::string> storedAttendees(const Json& event) {
  std::vector<std::string> attendees;
  const auto found = event.find("attendees");
  if (found == event.end() || !found->is_array()) return attendees;
  for (const auto& attendee : *found) {
    if (!attendee.is_string()) return {};
    attendees.push_back(attendee.get<std::string>());
  }
  return attendees;
}

// Set once a session's attendees were fetched again and came back unchanged, so attendees whose
// calendar entry has no name are not fetched at every run.
constexpr const char* namesCheckedKey = "attendeeNamesCheckedAt";

bool needsNames(const Json& event) {
  if (event.contains(namesCheckedKey)) return false;
  const auto attendees = storedAttendees(event);
  if (attendees.empty()) return false;
  return std::any_of(attendees.begin(), attendees.end(),
                     [](const std::string& attendee) { return attendee.find('<') == std::string::npos; });
}

// Puts the attendees (and the check mark) into the linked event and rebuilds the meeting context
// from it, keeping what was added or removed by hand and the context's revision.
void writeAttendees(const std::filesystem::path& sessionFolder, const std::vector<std::string>& attendees,
                    const std::string& checkedAt) {
  SessionMetadataFile::update(sessionFolder, [&](Json& metadata) {
    const auto event = metadata.find("calendarEvent");
    if (event == metadata.end() || !event->is_object()) return false;
    (*event)["attendees"] = attendees;
    (*event)[namesCheckedKey] = checkedAt;
    const auto current = SessionContextStore::context(metadata);
    SessionContext fresh = SessionContext::fromCalendarEvent(*event);
    const SessionContext manual = current ? current->removingCalendarContributions() : SessionContext{};
    fresh.excluded = current ? current->excluded : std::vector<std::string>{};
    std::erase_if(fresh.participants, [&fresh](const MeetingParticipant& participant) {
      return std::find(fresh.excluded.begin(), fresh.excluded.end(), participant.identityKey()) !=
             fresh.excluded.end();
    });
    fresh.sources.insert(fresh.sources.end(), manual.sources.begin(), manual.sources.end());
    fresh.absorb(manual);
    fresh.reclassifyUnknownAffiliations();
    SessionContextStore::storePreservingRevision(fresh, metadata);
    return true;
  });
}

void markChecked(const std::filesystem::path& sessionFolder, const std::string& checkedAt) {
  SessionMetadataFile::update(sessionFolder, [&](Json& metadata) {
    const auto event = metadata.find("calendarEvent");
    if (event == metadata.end() || !event->is_object()) return false;
    (*event)[namesCheckedKey] = checkedAt;
    return true;
  });
}

void reportBackfill(const Json& result, bool apply) {
  const std::string dim = Style::dim(), green = Style::green(), yellow = Style::yellow(),
                    reset = Style::reset();
  if (result["scanned"].get<int>() == 0) {
    std::cout << dim << "No linked sessions are missing attendee names." << reset << std::endl;
    return;
  }
  const auto& sessions = result["sessions"];
  for (std::size_t i = 0; i < sessions.size() && i < 20; ++i) {
    std::cout << "  " << sessions[i]["path"].get<std::string>() << '\n';
  }
  if (sessions.size() > 20)
    std::cout << dim << "  \u2026 and " << sessions.size() - 20 << " more" << reset << '\n';
  const auto& failures = result["failures"];
  for (std::size_t i = 0; i < failures.size() && i < 5; ++i) {
    std::cout << yellow << "  skipped " << failures[i]["path"].get<std::string>() << ": "
              << failures[i]["error"].get<std::string>() << reset << '\n';
  }
  if (failures.size() > 5)
    std::cout << dim << "  \u2026 and " << failures.size() - 5 << " more skipped" << reset << '\n';
  std::cout << '\n';
  const std::string counts = std::to_string(result["updated"].get<int>()) + " of " +
                             std::to_string(result["scanned"].get<int>()) + " session(s)";
  if (apply) {
    std::cout << green << "Updated " << counts << "." << reset << '\n';
  } else {
    std::cout << yellow << "Dry run: " << counts << " would gain names." << reset << '\n';
    std::cout << dim << "Re-run with --apply to write them." << reset << '\n';
  }
  std::cout << std::flush;
}

struct BackfillOptions {
  std::optional<std::string> category;
  std::optional<int> limit;
  bool apply = false;
  bool json = false;
};

void runBackfill(const BackfillOptions& options) {
  GoogleWorkspaceCLI::runReported(options.json, [&] {
    CLICalendarService service;
    struct Candidate {
      SessionEntry session;
      Json event;
    };
    std::vector<Candidate> candidates;
    for (const auto& session : SessionLookup::allSessions(options.category)) {
      const auto metadata = SessionMetadataFile::readOptional(session.url);
      if (!metadata) continue;
      const auto event = metadata->find("calendarEvent");
      if (event == metadata->end() || event->is_null()) continue;
      if (!event->is_object()) {
        SessionMetadataFile::reportUnusableValue(session.url, "calendarEvent", "is not an object");
        continue;
      }
      const auto eventId = event->find("eventId");
      if (eventId == event->end() || !eventId->is_string()) continue;
      if (needsNames(*event)) candidates.push_back({session, *event});
    }
    if (options.limit && candidates.size() > static_cast<std::size_t>(*options.limit)) {
      candidates.resize(static_cast<std::size_t>(*options.limit));
    }

    Json sessions = Json::array();
    Json failures = Json::array();
    const std::string checkedAt = GoogleWorkspaceCLI::formatDate(platform::Clock::system().now());
    for (const auto& candidate : candidates) {
      try {
        // A session the walk of the library found behind a link out of the data folder is no
        // session of it: refused and told among the failures, before anything is asked or written.
        if (options.apply)
          platform::DataFolderLinks::refuseLinkLeadingOut(candidate.session.url, SettingsFile::dataDirectory());
        const auto attendees = service.attendees(candidate.event);
        if (attendees == storedAttendees(candidate.event)) {
          if (options.apply) markChecked(candidate.session.url, checkedAt);
          continue;
        }
        if (options.apply) writeAttendees(candidate.session.url, attendees, checkedAt);
        sessions.push_back({{"path", candidate.session.path}, {"attendees", attendees}});
      } catch (const Error& error) {
        failures.push_back({{"path", candidate.session.path}, {"error", error.description()}});
      } catch (const std::exception& error) {
        failures.push_back({{"path", candidate.session.path}, {"error", error.what()}});
      }
    }
    const Json result = {{"scanned", candidates.size()}, {"updated", sessions.size()},
                         {"failed", failures.size()},    {"applied", options.apply},
                         {"sessions", sessions},         {"failures", failures}};
    if (options.json) {
      printJson(result);
    } else {
      reportBackfill(result, options.apply);
    }
  });
}

struct LinkOptions {
  std::string session;
  std::optional<std::string> category;
  std::optional<std::string> eventId;
  std::optional<std::string> account;
  std::optional<std::string> calendarId;
  bool force = false;
  bool json = false;
};

// Linking and unlinking name a metadata file that is no JSON object in their own words.
void runReportedLinkWork(bool json, const std::function<void()>& work) {
  GoogleWorkspaceCLI::runReported(json, [&] {
    try {
      work();
    } catch (const SessionMetadataError& error) {
      if (error.code() != SessionMetadataError::notObject) throw;
      throw CLIWorkspaceError(Case::invalidConfiguration, "Session metadata is not a JSON object.");
    }
  });
}

void runLink(const LinkOptions& options) {
  runReportedLinkWork(options.json, [&] {
    const auto session = GoogleWorkspaceCLI::resolveWritableSession(options.session, options.category);
    CLICalendarService service;
    printJson(service.link(session.path, session.url, options.eventId, options.account, options.calendarId,
                           options.force));
  });
}

void runUnlink(const LinkOptions& options) {
  runReportedLinkWork(options.json, [&] {
    const auto session = GoogleWorkspaceCLI::resolveWritableSession(options.session, options.category);
    bool unlinked = false;
    SessionMetadataFile::update(session.url, [&unlinked](Json& metadata) {
      unlinked = metadata.contains("calendarEvent");
      metadata.erase("calendarEvent");
      metadata.erase("calendarMatchDiagnostics");
      if (const auto context = SessionContextStore::context(metadata)) {
        const SessionContext reduced = context->removingCalendarContributions();
        if (reduced.isEmpty()) {
          metadata.erase(std::string(SessionContextStore::metadataKey));
        } else {
          SessionContextStore::store(reduced, metadata);
        }
      }
      return true;
    });
    printJson({{"path", session.path}, {"unlinked", unlinked}});
  });
}

}  // namespace

void addCalendarCommand(CLI::App& root) {
  auto* group =
      root.add_subcommand("calendar", "Inspect Calendar connections and link recordings to meetings");
  group->require_subcommand(0, 1);

  auto accountsJson = std::make_shared<bool>(false);
  auto check = std::make_shared<bool>(false);
  auto* accounts = group->add_subcommand("accounts", "List Calendar OAuth connections");
  accounts->add_flag("--check", *check, "Validate each account against Google Calendar");
  accounts->add_flag("--json", *accountsJson, "Output as JSON");
  accounts->callback([accountsJson, check] {
    GoogleWorkspaceCLI::runReported(*accountsJson, [&] {
      CLICalendarService service;
      printJson(service.accountsStatus(*check));
    });
  });

  auto unlockJson = std::make_shared<bool>(false);
  auto* unlock = group->add_subcommand("unlock", "Grant this CLI access to Calendar credentials in the keyring");
  unlock->add_flag("--json", *unlockJson, "Output as JSON");
  unlock->callback([unlockJson] {
    GoogleWorkspaceCLI::runReported(*unlockJson, [&] {
      const auto read =
          GoogleWorkspaceCLI::keychain().readAllowingPrompt(KeyringNames::calendarGoogleAccounts);
      printJson({{"unlocked", read.data.has_value()}, {"message", GoogleWorkspaceCLI::unlockMessage}});
    });
  });

  struct EventsOptions {
    std::optional<std::string> date;
    std::optional<std::string> account;
    bool json = false;
  };
  auto eventsOptions = std::make_shared<EventsOptions>();
  auto* events = group->add_subcommand("events", "List Calendar meetings in a date window");
  events->add_option("--date", eventsOptions->date, "Date in YYYY-MM-DD (local timezone). Defaults to today");
  events->add_option("--account", eventsOptions->account, "Calendar account email");
  events->add_flag("--json", eventsOptions->json, "Output as JSON");
  events->callback([eventsOptions] {
    GoogleWorkspaceCLI::runReported(eventsOptions->json, [&] {
      const TimePoint now = platform::Clock::system().now();
      const DayWindow window = localDayInterval(eventsOptions->date, now);
      CLICalendarService service;
      Json list = Json::array();
      for (const auto& event : service.events(window.start, window.end, eventsOptions->account)) {
        list.push_back(CLICalendarService::eventDictionary(event));
      }
      printJson({{"date", eventsOptions->date.value_or(localDateString(now))}, {"events", list}});
    });
  });

  auto link = std::make_shared<LinkOptions>();
  auto* linkCommand = group->add_subcommand("link", "Link a recording session to its Calendar meeting");
  linkCommand->add_option("session", link->session, "Session path or 'latest'")->required();
  linkCommand->add_option("--folder,--category", link->category, "Folder slug used with 'latest'");
  linkCommand->add_option("--event-id", link->eventId,
                          "Exact Google Calendar event id. Omit for automatic matching");
  linkCommand->add_option("--account", link->account, "Calendar account email");
  linkCommand->add_option("--calendar-id", link->calendarId, "Calendar id when --event-id is supplied");
  linkCommand->add_flag("--force", link->force, "Allow replacing an existing calendar link");
  linkCommand->add_flag("--json", link->json, "Output as JSON");
  linkCommand->callback([link] { runLink(*link); });

  auto unlink = std::make_shared<LinkOptions>();
  auto* unlinkCommand = group->add_subcommand("unlink", "Remove the Calendar link from a recording");
  unlinkCommand->add_option("session", unlink->session, "Session path or 'latest'")->required();
  unlinkCommand->add_option("--folder,--category", unlink->category, "Folder slug used with 'latest'");
  unlinkCommand->add_flag("--json", unlink->json, "Output as JSON");
  unlinkCommand->callback([unlink] { runUnlink(*unlink); });

  auto backfill = std::make_shared<BackfillOptions>();
  auto* backfillCommand = group->add_subcommand(
      "backfill-names", "Add attendee names to sessions linked before names were captured");
  backfillCommand->add_option("--folder,--category", backfill->category, "Only sessions in this folder slug");
  backfillCommand->add_option("--limit", backfill->limit, "Stop after this many sessions")
      ->check(CLI::NonNegativeNumber);
  backfillCommand->add_flag("--apply", backfill->apply, "Actually write the changes (default is a dry run)");
  backfillCommand->add_flag("--json", backfill->json, "Output as JSON");
  backfillCommand->callback([backfill] { runBackfill(*backfill); });

  // Without a subcommand the group shows its own help, as an argument parser does for a group.
  group->callback([group] {
    if (group->get_subcommands().empty()) std::cout << group->help() << std::flush;
  });
}

}  // namespace murmelvane::cli
