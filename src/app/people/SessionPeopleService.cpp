// Reading and editing a session's people, and regenerating its recap through the tool.
#include "app/people/SessionPeopleService.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "app/tool/MurmelvaneCLIRunner.h"
#include "core/people/MeetingParticipants.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SettingsFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

std::optional<fs::path> metadataFile(const fs::path& sessionFolder) {
  if (auto found = sessionFile(sessionFolder, SessionFileKind::metadata)) return found;
  std::error_code error;
  const fs::path plain = sessionFolder / SessionFileNames::metadata;
  if (fs::exists(plain, error)) return plain;
  return std::nullopt;
}

std::optional<SessionContext> storedContext(const fs::path& sessionFolder) {
  const std::optional<Json> metadata = SessionPeopleService::metadataDictionary(sessionFolder);
  if (!metadata) return std::nullopt;
  return SessionContextStore::context(*metadata);
}

bool hasName(const MeetingParticipant& participant) {
  return participant.name && !participant.name->empty();
}

// Incoming people the user removed before stay removed; the stored context fills the gaps.
void mergeIncoming(SessionContext& incoming, const SessionContext& stored) {
  incoming.excluded = stored.excluded;
  std::erase_if(incoming.participants, [&](const MeetingParticipant& participant) {
    return std::find(stored.excluded.begin(), stored.excluded.end(), participant.identityKey()) !=
           stored.excluded.end();
  });
  incoming.absorb(stored);
}

// The call-window name key: folded in en_US_POSIX and trimmed.
std::string nameKey(std::string_view name) {
  return Text::trim(Text::fold(name));
}

std::string firstWord(const std::string& key) {
  const std::size_t space = key.find(' ');
  return space == std::string::npos ? key : key.substr(0, space);
}

}  // namespace

SessionPeopleError::SessionPeopleError(Code code, std::string description)
    : Error(errorDomain, code, std::move(description)) {}

SessionPeopleError SessionPeopleError::failed(const std::string& message) {
  return SessionPeopleError(commandFailed, message.empty() ? "The command failed." : message);
}

SessionPeopleError SessionPeopleError::unavailable() {
  return SessionPeopleError(
      cliUnavailable,
      "This app build does not include a Murmelvane CLI that supports people. Reinstall the "
      "CLI from Settings → Advanced.");
}

const std::vector<std::string>& SessionPeopleService::recapProviders() {
  static const std::vector<std::string> providers = {"codex", "claude", "antigravity", "gemini"};
  return providers;
}

std::optional<Json> SessionPeopleService::metadataDictionary(const fs::path& sessionFolder) {
  const std::optional<fs::path> file = metadataFile(sessionFolder);
  if (!file) return std::nullopt;
  JsonFile::ReadResult read = JsonFile::readObject(*file);
  if (!read.isObject()) return std::nullopt;
  return std::move(read.object);
}

std::optional<fs::path> SessionPeopleService::metadataFileForWriting(const fs::path& sessionFolder) {
  if (auto file = metadataFile(sessionFolder)) return file;
  std::error_code error;
  if (fs::is_directory(sessionFolder, error)) return sessionFolder / SessionFileNames::metadata;
  return std::nullopt;
}

std::vector<SessionPerson> SessionPeopleService::people(const fs::path& sessionFolder) {
  std::vector<SessionPerson> rows;
  if (auto context = storedContext(sessionFolder)) {
    for (const MeetingParticipant& participant : context->participants)
      rows.push_back({participant.displayValue(), participant.affiliation, participant.source});
  }
  return rows;
}

std::optional<SessionPeopleService::PreviousRecapRun> SessionPeopleService::previousRecapRun(
    const fs::path& sessionFolder) {
  const std::optional<Json> metadata = metadataDictionary(sessionFolder);
  if (!metadata) return std::nullopt;
  auto ai = metadata->find("ai");
  if (ai == metadata->end() || !ai->is_object()) return std::nullopt;
  auto seconds = ai->find("processingTimeSeconds");
  if (seconds == ai->end() || !seconds->is_number() || seconds->get<double>() <= 0) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto found = ai->find(key);
    if (found == ai->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  return PreviousRecapRun{seconds->get<double>(), text("provider"), text("model"), text("reasoningEffort"),
                          text("serviceTier")};
}

std::optional<double> SessionPeopleService::recordedDurationSeconds(const fs::path& sessionFolder) {
  const std::optional<Json> metadata = metadataDictionary(sessionFolder);
  if (!metadata) return std::nullopt;
  auto duration = metadata->find("durationSeconds");
  if (duration == metadata->end() || !duration->is_number() || duration->get<double>() <= 0)
    return std::nullopt;
  return duration->get<double>();
}

std::optional<SessionContext> SessionPeopleService::mergedSessionContext(
    const fs::path& sessionFolder, const std::optional<SessionContext>& inMemory) {
  const std::optional<SessionContext> stored = storedContext(sessionFolder);
  if (!inMemory) return stored;
  if (!stored) return inMemory;
  SessionContext merged = *inMemory;
  merged.revision = std::max(merged.revision, stored->revision);
  mergeIncoming(merged, *stored);
  merged.reclassifyUnknownAffiliations();
  return merged;
}

void SessionPeopleService::updateContext(const fs::path& sessionFolder,
                                         const std::function<void(SessionContext&)>& edit) {
  platform::DataFolderLinks::refuseLinkLeadingOut(sessionFolder, SettingsFile::dataDirectory());
  if (!metadataFileForWriting(sessionFolder))
    throw SessionPeopleError::failed("This session has no metadata to write to.");
  SessionContextStore::updateContext(
      sessionFolder,
      [&](SessionContext& context) {
        edit(context);
        return true;
      },
      false, SessionMetadataFile::NewFile::plain);
}

void SessionPeopleService::addPerson(std::string_view text, std::optional<ParticipantAffiliation> affiliation,
                                     const fs::path& sessionFolder,
                                     const std::optional<std::string>& accountEmail) {
  updateContext(sessionFolder, [&](SessionContext& context) {
    const std::optional<MeetingParticipant> participant =
        MeetingParticipant::parse(text, context.accountDomain(), affiliation, ParticipantSource::manual);
    if (!participant)
      throw SessionPeopleError::failed("Could not read a person from \"" + std::string(text) + "\".");
    context.upsert(*participant);
    context.adoptAccountEmail(accountEmail);
  });
}

void SessionPeopleService::removePerson(std::string_view named, const fs::path& sessionFolder) {
  updateContext(sessionFolder, [&](SessionContext& context) {
    if (!context.detach(named))
      throw SessionPeopleError::failed("No participant matching \"" + std::string(named) + "\".");
  });
}

void SessionPeopleService::storeContext(const std::optional<SessionContext>& context,
                                        const fs::path& sessionFolder) {
  if (!context) return;
  try {
    updateContext(sessionFolder, [&](SessionContext& stored) {
      SessionContext incoming = *context;
      incoming.revision = stored.revision;
      mergeIncoming(incoming, stored);
      incoming.reclassifyUnknownAffiliations();
      stored = std::move(incoming);
    });
  } catch (...) {
    // The calendar context is a refinement; a session that cannot take it keeps what it has.
  }
}

void SessionPeopleService::mergeMeetingParticipants(SessionContext& stored,
                                                    const std::optional<SessionContext>& calendarContext,
                                                    const std::optional<std::string>& callTitle,
                                                    const std::vector<std::string>& callParticipantNames,
                                                    const ParticipantDirectory& directory,
                                                    const std::vector<std::string>& accountEmails,
                                                    const std::optional<std::string>& primaryAccountEmail) {
  // 1. The calendar event, only while no calendar source is stored.
  const bool hasCalendarSource =
      std::any_of(stored.sources.begin(), stored.sources.end(),
                  [](const ContextSource& s) { return s.kind == ParticipantSource::calendar; });
  if (calendarContext && !hasCalendarSource) {
    SessionContext calendar = *calendarContext;
    calendar.revision = stored.revision;
    mergeIncoming(calendar, stored);
    stored = std::move(calendar);
  }

  // 2. The call window's title fills an empty one.
  if (stored.title.empty() && callTitle && !callTitle->empty()) stored.title = *callTitle;

  // 3. Addresses the directory knows for the call window's names.
  std::map<std::string, std::string> directoryEmails;
  for (const std::string& name : callParticipantNames)
    if (auto email = directory.email(name)) directoryEmails[name] = *email;

  // 4. The recording account: the first connected account whose domain is internal to a
  //    directory address, else the first account.
  if (!stored.accountEmail || stored.accountEmail->empty()) {
    std::vector<std::string> candidates = accountEmails;
    if (candidates.empty() && primaryAccountEmail) candidates.push_back(*primaryAccountEmail);
    bool adopted = false;
    for (const std::string& candidate : candidates) {
      const std::optional<std::string> domain = MeetingParticipants::emailDomain(candidate);
      if (!domain) continue;
      const bool internal = std::any_of(
          directoryEmails.begin(), directoryEmails.end(),
          [&](const auto& entry) { return MeetingParticipants::isInternal(entry.second, domain); });
      if (internal) {
        stored.adoptAccountEmail(candidate);
        adopted = true;
        break;
      }
    }
    if (!adopted) stored.adoptAccountEmail(primaryAccountEmail);
  }

  // 5. How often each first name occurs among everyone known for this call.
  std::map<std::string, int> firstNameCounts;
  auto count = [&](std::string_view name) {
    const std::vector<std::string> tokens = MeetingParticipants::normalizedNameTokens(name);
    if (!tokens.empty()) ++firstNameCounts[tokens.front()];
  };
  for (const MeetingParticipant& participant : stored.participants)
    if (participant.name) count(*participant.name);
  if (calendarContext) {
    for (const MeetingParticipant& participant : calendarContext->participants)
      if (participant.name) count(*participant.name);
  }
  for (const std::string& name : callParticipantNames) count(name);

  // 6. Each call-window name names a nameless address, merges into a person, or joins the list.
  for (const std::string& name : callParticipantNames) {
    const std::string key = nameKey(name);
    const std::vector<std::string> tokens = MeetingParticipants::normalizedNameTokens(name);
    const std::string firstName = tokens.empty() ? std::string() : tokens.front();
    const bool uniqueFirstName = firstNameCounts[firstName] < 2;

    std::vector<std::size_t> nameless;
    for (std::size_t i = 0; i < stored.participants.size(); ++i) {
      const MeetingParticipant& participant = stored.participants[i];
      if (participant.email && !hasName(participant) &&
          MeetingParticipants::nameMatchesEmailLocalPart(name, *participant.email, uniqueFirstName)) {
        nameless.push_back(i);
      }
    }
    if (nameless.size() == 1) {
      stored.participants[nameless.front()].name = name;
      continue;
    }

    const auto email = directoryEmails.find(name);
    const std::optional<std::string> display = CalendarAttendeeFormatting::display(
        email == directoryEmails.end() ? std::nullopt : std::optional<std::string>(email->second), name);
    const std::optional<MeetingParticipant> candidate = MeetingParticipant::parse(
        display.value_or(name), stored.accountDomain(), std::nullopt, ParticipantSource::manual);
    if (!candidate || stored.excludes(*candidate)) continue;

    const bool known = std::any_of(
        stored.participants.begin(), stored.participants.end(),
        [&](const MeetingParticipant& participant) { return participant.isSamePerson(*candidate); });
    if (known) {
      stored.upsert(*candidate);
      continue;
    }

    std::vector<std::string> existingKeys;
    for (const MeetingParticipant& participant : stored.participants)
      if (participant.name) existingKeys.push_back(nameKey(*participant.name));
    if (std::find(existingKeys.begin(), existingKeys.end(), key) != existingKeys.end()) continue;
    if (key.find(' ') == std::string::npos) {
      const bool firstWordOfSomeone =
          std::any_of(existingKeys.begin(), existingKeys.end(),
                      [&](const std::string& existing) { return firstWord(existing) == key; });
      if (firstWordOfSomeone) continue;
    }
    stored.upsert(*candidate);
  }

  // 7.
  stored.reclassifyUnknownAffiliations();
}

bool SessionPeopleService::regenerateRecap(const fs::path& sessionFolder,
                                           const std::optional<std::string>& provider) {
  return regenerateRecap(sessionFolder, provider, MurmelvaneCLIRunner::candidateBinaries());
}

bool SessionPeopleService::regenerateRecap(const fs::path& sessionFolder,
                                           const std::optional<std::string>& provider,
                                           const std::vector<fs::path>& candidates,
                                           std::chrono::milliseconds timeLimit) {
  // The tool refuses it too; said here in the application's words, before any tool is looked for.
  platform::DataFolderLinks::refuseLinkLeadingOut(sessionFolder, SettingsFile::dataDirectory());
  std::optional<std::string> chosen;
  if (provider &&
      std::find(recapProviders().begin(), recapProviders().end(), *provider) != recapProviders().end())
    chosen = provider;

  std::vector<std::string> requiredFlags = {"--if-stale"};
  if (chosen == "antigravity") requiredFlags.push_back("antigravity");
  const std::optional<fs::path> tool = MurmelvaneCLIRunner::locateBinary("recap", requiredFlags, candidates);
  if (!tool) throw SessionPeopleError::unavailable();

  std::vector<std::string> arguments = {"recap", fs::absolute(sessionFolder).string(), "--if-stale",
                                        "--json"};
  if (chosen) {
    arguments.push_back("--provider");
    arguments.push_back(*chosen);
  }
  const MurmelvaneCLIRunner::Result result = MurmelvaneCLIRunner::run(*tool, arguments, timeLimit);
  if (result.timedOut) throw SessionPeopleError::failed("The recap regeneration timed out and was stopped.");
  if (result.status != 0) throw SessionPeopleError::failed(MurmelvaneCLIRunner::errorMessage(result));
  // Only standard output is the answer; progress on standard error never changes it.
  if (auto message = MurmelvaneCLIRunner::jsonError(result.standardOutput))
    throw SessionPeopleError::failed(*message);
  const Json answer = JsonFile::parse(Text::trim(result.standardOutput));
  if (answer.is_object()) {
    auto regenerated = answer.find("regenerated");
    if (regenerated != answer.end() && regenerated->is_boolean()) return regenerated->get<bool>();
  }
  throw SessionPeopleError::failed("The recap command did not say whether it wrote a new recap.");
}

}  // namespace murmelvane::app
