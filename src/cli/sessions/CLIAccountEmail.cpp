// The recording account's e-mail from recent sessions' metadata.
#include "cli/sessions/CLIAccountEmail.h"

#include <algorithm>

#include "cli/sessions/SessionDates.h"
#include "cli/sessions/SessionLookup.h"
#include "core/people/ParticipantDirectory.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/Json.h"

namespace murmelvane::cli {

namespace {

// The newest sessions first. The session walk lists root after root, so the order across the main
// folder and the recording folders comes from the date in each path; paths without one go last.
std::vector<SessionEntry> newestSessions(std::size_t count) {
  struct Dated {
    std::optional<platform::TimePoint> date;
    SessionEntry entry;
  };
  std::vector<Dated> sessions;
  for (auto& entry : SessionLookup::allSessions()) {
    sessions.push_back({SessionDates::parseDateFromSessionPath(entry.path), std::move(entry)});
  }
  std::stable_sort(sessions.begin(), sessions.end(), [](const Dated& a, const Dated& b) {
    if (a.date && b.date) return *a.date > *b.date;
    return a.date.has_value() && !b.date.has_value();
  });
  std::vector<SessionEntry> newest;
  for (auto& session : sessions) {
    if (newest.size() == count) break;
    newest.push_back(std::move(session.entry));
  }
  return newest;
}

}  // namespace

std::optional<std::string> CLIAccountEmail::lookUp() {
  for (const auto& session : newestSessions(lookUpSessionCount)) {
    const auto metadata = SessionMetadataFile::readOptional(session.url);
    if (!metadata) continue;
    if (const auto context = SessionContextStore::contextReporting(*metadata, session.url);
        context && context->accountEmail) {
      return context->accountEmail;
    }
    const auto event = metadata->find(SessionContextStore::legacyCalendarKey);
    if (event != metadata->end() && event->is_object()) {
      const auto email = event->find("accountEmail");
      if (email != event->end() && email->is_string()) return email->get<std::string>();
    }
  }
  return std::nullopt;
}

std::optional<std::string> CLIAccountEmail::knownName(std::string_view email) {
  ParticipantDirectory directory;
  for (const auto& session : newestSessions(knownNameSessionCount)) {
    if (const auto metadata = SessionMetadataFile::readOptional(session.url)) directory.add(*metadata);
  }
  return directory.name(email);
}

const std::optional<std::string>& CLIAccountEmail::resolved() {
  static const std::optional<std::string> value = lookUp();
  return value;
}

}  // namespace murmelvane::cli
