// The tool's calendar service: accounts, authorized requests, events, matching and linking.
#include "cli/google/CLICalendarService.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "cli/google/CLIWorkspaceError.h"
#include "cli/google/GoogleWorkspaceCLI.h"
#include "core/calendar/CalendarEventConversion.h"
#include "core/calendar/CalendarMatchDiagnostics.h"
#include "core/calendar/CalendarMatchScoring.h"
#include "core/session/KeyringNames.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionMetadataFile.h"
#include "platform/Text.h"
#include "platform/google/GoogleAuthorizedRequest.h"
#include "platform/google/GoogleCalendarAPIEvent.h"
#include "platform/google/GoogleCalendarEventsRequest.h"
#include "platform/google/GoogleEndpoints.h"

namespace murmelvane::cli {

using platform::GoogleAccount;
using platform::HttpRequest;
using platform::Json;
using platform::Text;
using platform::TimePoint;
using Case = CLIWorkspaceError::Case;

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return Text::lowercased(a) == Text::lowercased(b);
}

double seconds(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

struct Measures {
  double overlap = 0, startDistance = 0, eventDuration = 0, recordingOverlap = 0, eventOverlap = 0, score = 0;
};

Measures measure(const CalendarEvent& event, TimePoint start, TimePoint end) {
  Measures m;
  m.overlap = std::max(0.0, seconds(std::max(start, event.startDate), std::min(end, event.endDate)));
  m.startDistance = std::abs(seconds(start, event.startDate));
  m.eventDuration = seconds(event.startDate, event.endDate);
  m.recordingOverlap = m.overlap / std::max(seconds(start, end), 1.0);
  m.eventOverlap = m.overlap / std::max(m.eventDuration, 1.0);
  m.score = 10 * m.overlap - m.startDistance;
  return m;
}

std::string deduplicationKey(const CalendarEvent& event) {
  const std::string uid = Text::trim(event.iCalUID.value_or(""));
  if (uid.empty()) return event.accountEmail + "|" + event.calendarId + "|" + event.id;
  const auto startSeconds =
      static_cast<long long>(std::round(platform::Dates::secondsSince1970(event.startDate)));
  return "ical|" + Text::lowercased(uid) + "|" + std::to_string(startSeconds);
}

// Not declined, then with a link, then strictly more attendees.
bool preferred(const CalendarEvent& candidate, const CalendarEvent& kept) {
  if (candidate.isDeclined() != kept.isDeclined()) return !candidate.isDeclined();
  if (candidate.meetingLink.has_value() != kept.meetingLink.has_value())
    return candidate.meetingLink.has_value();
  return candidate.attendees.size() > kept.attendees.size();
}

}  // namespace

CLICalendarService::CLICalendarService(const platform::Clock& clock) : clock_(clock) {
  const auto read = GoogleWorkspaceCLI::keychain().read(KeyringNames::calendarGoogleAccounts);
  if (!read.data) {
    keychainLocked_ = read.locked;
    return;
  }
  std::string error;
  auto accounts = GoogleAccount::decodeList(*read.data, &error);
  if (!accounts) {
    throw CLIWorkspaceError(Case::invalidConfiguration,
                            "The stored Google Calendar accounts cannot be read: " + error + ".");
  }
  accounts_ = std::move(*accounts);
}

GoogleAccount* CLICalendarService::storedAccount(const std::string& email) {
  for (auto& account : accounts_) {
    if (account.email == email) return &account;
  }
  return nullptr;
}

GoogleAccount CLICalendarService::refresh(const GoogleAccount& account) {
  const auto token = GoogleWorkspaceCLI::refresh(account.refreshToken);
  GoogleAccount updated = account;
  updated.accessToken = token.accessToken;
  updated.tokenExpiry = clock_.now() + std::chrono::seconds(token.expiresIn);
  if (token.refreshToken && !token.refreshToken->empty()) updated.refreshToken = *token.refreshToken;
  // Google has issued these tokens: later requests of this run use them even if storing fails.
  if (GoogleAccount* stored = storedAccount(updated.email)) *stored = updated;
  GoogleWorkspaceCLI::keychain().update(KeyringNames::calendarGoogleAccounts,
                                        std::string("Murmelvane ") + KeyringNames::calendarGoogleAccounts,
                                        [&updated](const std::optional<std::string>& stored) {
                                          if (!stored) return std::optional<std::string>();
                                          return GoogleAccount::withRefreshedTokens(*stored, updated, false);
                                        });
  return updated;
}

CLICalendarService::Authorized CLICalendarService::authorized(
    const GoogleAccount& account, const std::function<HttpRequest(const std::string&)>& request) {
  GoogleWorkspaceCLI::requireConfiguredClient();
  Authorized result{{}, account};
  const auto outcome = platform::GoogleAuthorizedRequest::perform(
      GoogleWorkspaceCLI::sender(), GoogleWorkspaceCLI::attempts, {account.accessToken, account.tokenExpiry},
      request,
      [this, &result] {
        result.account = refresh(result.account);
        return platform::GoogleAccessToken{result.account.accessToken, result.account.tokenExpiry};
      },
      clock_);
  result.response = outcome.response;
  return result;
}

Json CLICalendarService::accountsStatus(bool check) {
  Json records = Json::array();
  const auto now = clock_.now();
  const auto loaded = accounts_;
  for (const auto& account : loaded) {
    Json record = {{"email", account.email},
                   {"enabledCalendars", Json(std::vector<std::string>(account.enabledCalendarIds.begin(),
                                                                      account.enabledCalendarIds.end()))},
                   {"tokenExpiresAt", GoogleWorkspaceCLI::formatDate(account.tokenExpiry)},
                   {"needsRefresh", account.needsRefresh(now)}};
    if (check) {
      try {
        const std::string url =
            platform::GoogleEndpoints::calendarBaseURL() + "/users/me/calendarList?maxResults=1";
        const auto answer = authorized(account, [&url](const std::string& token) {
          return platform::GoogleAuthorizedRequest::get(url, token, std::chrono::seconds(60));
        });
        record["ready"] = answer.response.status >= 200 && answer.response.status <= 299;
        record["httpStatus"] = answer.response.status;
      } catch (const std::exception& error) {
        record["ready"] = false;
        record["error"] = error.what();
      }
    }
    records.push_back(std::move(record));
  }
  Json result = {
      {"configured", !accounts_.empty()}, {"accounts", records}, {"keychainLocked", keychainLocked_}};
  if (keychainLocked_) result["suggestedCommand"] = "murmelvane calendar unlock";
  return result;
}

std::vector<CalendarEvent> CLICalendarService::events(const GoogleAccount& account,
                                                      const std::string& calendarId, TimePoint from,
                                                      TimePoint to) {
  const std::string base = platform::GoogleEndpoints::calendarBaseURL();
  GoogleAccount current = account;
  std::vector<CalendarEvent> events;
  const auto paging = platform::GoogleCalendarEventsRequest::page(
      [&](const std::optional<std::string>& pageToken) {
        const std::string url =
            platform::GoogleCalendarEventsRequest::listURL(base, calendarId, from, to, pageSize, pageToken);
        auto answer = authorized(current, [&url](const std::string& token) {
          return platform::GoogleAuthorizedRequest::get(url, token, std::chrono::seconds(60));
        });
        current = answer.account;
        if (answer.response.status < 200 || answer.response.status > 299) {
          throw CLIWorkspaceError(
              Case::api, GoogleWorkspaceCLI::errorMessage(answer.response.body, answer.response.status));
        }
        return std::move(answer.response.body);
      },
      [&](const std::string& body) {
        const auto page = platform::GoogleCalendarEventsPage::fromBody(
            body, platform::GoogleCalendarAPIEvent::Reading::lenient);
        for (const auto& item : page.items) {
          if (auto event =
                  CalendarEventConversion::commandLineEvent(item, account.email, calendarId, false)) {
            events.push_back(std::move(*event));
          }
        }
        return page.nextPageToken;
      },
      maxPages);
  if (paging.truncated) {
    std::cerr << "Warning: calendar " << calendarId << " of " << account.email << " has more than "
              << pageSize * maxPages << " events in the window; the later ones were left out." << std::endl;
  }
  return events;
}

CalendarEvent CLICalendarService::event(const GoogleAccount& account, const std::string& calendarId,
                                        const std::string& eventId) {
  const std::string url = platform::GoogleCalendarEventsRequest::eventURL(
      platform::GoogleEndpoints::calendarBaseURL(), calendarId, eventId);
  const auto answer = authorized(account, [&url](const std::string& token) {
    return platform::GoogleAuthorizedRequest::get(url, token, std::chrono::seconds(60));
  });
  const auto& response = answer.response;
  if (response.status >= 200 && response.status <= 299) {
    const Json json = platform::JsonFile::parse(response.body);
    if (json.is_discarded())
      throw CLIWorkspaceError(Case::api, "Google returned an event that is not valid JSON.");
    if (json.is_object()) {
      try {
        const auto api = platform::GoogleCalendarAPIEvent::fromJson(
            json, platform::GoogleCalendarAPIEvent::Reading::lenient);
        if (auto event = CalendarEventConversion::commandLineEvent(api, account.email, calendarId, true))
          return *event;
      } catch (const platform::GoogleCalendarPageError&) {
        // An event without an id is reported like any other unusable answer.
      }
    }
  }
  throw CLIWorkspaceError(Case::api, GoogleWorkspaceCLI::errorMessage(response.body, response.status));
}

std::vector<CalendarEvent> CLICalendarService::events(TimePoint from, TimePoint to,
                                                      const std::optional<std::string>& accountEmail) {
  std::vector<std::string> chosen;
  for (const auto& account : accounts_) {
    if (!accountEmail || sameIgnoringCase(account.email, *accountEmail)) chosen.push_back(account.email);
  }
  if (accountEmail && chosen.empty()) throw CLIWorkspaceError(Case::missingCredentials, *accountEmail);

  std::vector<CalendarEvent> gathered;
  for (std::size_t index = 0; index < accounts_.size(); ++index) {
    if (accountEmail && !sameIgnoringCase(accounts_[index].email, *accountEmail)) continue;
    const auto calendars = accounts_[index].enabledCalendarIds;
    for (const auto& calendarId : calendars) {
      // Each calendar starts from the account as the run knows it now, so a token renewed for one
      // calendar serves the next instead of being renewed again.
      const GoogleAccount current = accounts_[index];
      auto found = events(current, calendarId, from, to);
      std::move(found.begin(), found.end(), std::back_inserter(gathered));
    }
  }
  std::stable_sort(gathered.begin(), gathered.end(),
                   [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
  std::vector<CalendarEvent> unique;
  std::unordered_set<std::string> seen;
  for (auto& event : gathered) {
    if (seen.insert(event.identityKey()).second) unique.push_back(std::move(event));
  }
  return unique;
}

std::vector<CalendarEvent> CLICalendarService::deduplicatedCandidates(
    const std::vector<CalendarEvent>& events) {
  std::vector<CalendarEvent> output;
  std::unordered_map<std::string, std::size_t> positions;
  for (const auto& event : events) {
    const auto [it, inserted] = positions.try_emplace(deduplicationKey(event), output.size());
    if (inserted) {
      output.push_back(event);
    } else if (preferred(event, output[it->second])) {
      output[it->second] = event;
    }
  }
  return output;
}

CalendarEvent CLICalendarService::findExact(const std::string& eventId,
                                            const std::optional<std::string>& accountEmail,
                                            const std::optional<std::string>& calendarId) {
  for (std::size_t index = 0; index < accounts_.size(); ++index) {
    if (accountEmail && !sameIgnoringCase(accounts_[index].email, *accountEmail)) continue;
    const std::vector<std::string> calendars =
        calendarId ? std::vector<std::string>{*calendarId}
                   : std::vector<std::string>(accounts_[index].enabledCalendarIds.begin(),
                                              accounts_[index].enabledCalendarIds.end());
    for (const auto& calendar : calendars) {
      try {
        return event(accounts_[index], calendar, eventId);
      } catch (const std::exception&) {
        // Not found there (or unreachable): the next calendar may hold it.
      }
    }
  }
  throw CLIWorkspaceError(Case::api,
                          "Calendar event " + eventId + " was not found in the enabled calendars.");
}

CLICalendarService::Selection CLICalendarService::automaticSelection(
    TimePoint recordingStart, TimePoint recordingEnd, const std::optional<std::string>& accountEmail) {
  const auto margin = std::chrono::seconds(static_cast<long long>(searchMarginSeconds));
  Selection selection;
  selection.candidates =
      deduplicatedCandidates(events(recordingStart - margin, recordingEnd + margin, accountEmail));

  struct Pair {
    const CalendarEvent* event;
    double score;
  };
  std::vector<Pair> pairs;
  for (const auto& event : selection.candidates) {
    const Measures m = measure(event, recordingStart, recordingEnd);
    if (m.overlap == 0 && m.startDistance > 1800) continue;
    if (m.eventDuration >= 14400 && !event.meetingLink && m.overlap / m.eventDuration < 0.25) continue;
    pairs.push_back({&event, m.score});
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.score > b.score; });
  std::vector<Pair> accepted;
  std::copy_if(pairs.begin(), pairs.end(), std::back_inserter(accepted),
               [](const Pair& p) { return !p.event->isDeclined(); });
  if (accepted.empty()) accepted = pairs;

  if (accepted.empty()) {
    throw CLIWorkspaceError(
        Case::api,
        "No plausible Calendar event matched this recording. Run 'murmelvane calendar events "
        "--date YYYY-MM-DD' and pass --event-id.");
  }
  if (accepted.size() >= 2 && accepted[0].score - accepted[1].score < 300) {
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < accepted.size() && i < 5; ++i) {
      listed.push_back(accepted[i].event->id + ": " + accepted[i].event->title);
    }
    throw CLIWorkspaceError(
        Case::api,
        "Calendar match is ambiguous. Choose one with --event-id. Candidates: " + Text::join(listed, "; "));
  }
  selection.selected = *accepted[0].event;
  return selection;
}

Json CLICalendarService::diagnostics(const CalendarEvent& selected,
                                     const std::vector<CalendarEvent>& candidates, TimePoint recordingStart,
                                     TimePoint recordingEnd, const std::string& reason) const {
  const auto candidateOf = [&](const CalendarEvent& event) {
    const Measures m = measure(event, recordingStart, recordingEnd);
    auto candidate = CalendarMatchDiagnostics::Candidate::from(event);
    candidate.overlapSeconds = m.overlap;
    candidate.recordingOverlap = m.recordingOverlap;
    candidate.eventOverlap = m.eventOverlap;
    candidate.score = m.score;
    return candidate;
  };
  const auto margin = std::chrono::seconds(static_cast<long long>(searchMarginSeconds));
  CalendarMatchDiagnostics diagnostics;
  diagnostics.attempted = true;
  diagnostics.calendarConfigured = true;
  diagnostics.reason = reason;
  diagnostics.recordingStart = recordingStart;
  diagnostics.recordingEnd = recordingEnd;
  diagnostics.searchStart = recordingStart - margin;
  diagnostics.searchEnd = recordingEnd + margin;
  diagnostics.accountCount = static_cast<std::int64_t>(accounts_.size());
  for (const auto& account : accounts_)
    diagnostics.enabledCalendarCount += static_cast<std::int64_t>(account.enabledCalendarIds.size());
  std::set<std::string> calendars;
  for (const auto& event : candidates) {
    calendars.insert(event.accountEmail + "|" + event.calendarId);
    diagnostics.candidates.push_back(candidateOf(event));
    if (diagnostics.candidates.back().overlapSeconds > 0) ++diagnostics.eventsWithOverlap;
  }
  diagnostics.calendarsQueried = static_cast<std::int64_t>(calendars.size());
  diagnostics.eventsFetched = static_cast<std::int64_t>(candidates.size());
  diagnostics.acceptedCandidateCount = diagnostics.eventsFetched;
  diagnostics.selectedEvent = candidateOf(selected);
  return diagnostics.toJson(CalendarMatchDiagnostics::Style::commandLine);
}

Json CLICalendarService::eventDictionary(const CalendarEvent& event) {
  Json json = {{"id", event.id},
               {"accountEmail", event.accountEmail},
               {"calendarId", event.calendarId},
               {"title", event.title},
               {"startDate", GoogleWorkspaceCLI::formatDate(event.startDate)},
               {"endDate", GoogleWorkspaceCLI::formatDate(event.endDate)},
               {"attendees", event.attendees}};
  if (event.iCalUID) json["iCalUID"] = *event.iCalUID;
  if (event.meetingLink) json["meetingLink"] = *event.meetingLink;
  if (event.selfResponseStatus) json["selfResponseStatus"] = *event.selfResponseStatus;
  return json;
}

Json CLICalendarService::link(const std::string& path, const std::filesystem::path& sessionURL,
                              const std::optional<std::string>& eventId,
                              const std::optional<std::string>& accountEmail,
                              const std::optional<std::string>& calendarId, bool force) {
  // The checks and the Calendar requests work on a first read; the write happens under the file's
  // lock on a fresh read, so nothing another program wrote meanwhile is lost.
  const Json before = SessionMetadataFile::readObject(sessionURL);
  const auto hasLink = [](const Json& metadata) { return metadata.contains("calendarEvent"); };
  if (hasLink(before) && !force) {
    throw CLIWorkspaceError(Case::api,
                            "This session already has a Calendar link. Use --force to replace it.");
  }
  const auto recordedAt = before.contains("recordedAt") && before["recordedAt"].is_string()
                              ? GoogleWorkspaceCLI::parseDate(before["recordedAt"].get<std::string>())
                              : std::nullopt;
  if (!recordedAt) throw CLIWorkspaceError(Case::api, "Session metadata has no valid recordedAt timestamp.");
  double length = before.contains("durationSeconds") && before["durationSeconds"].is_number()
                      ? before["durationSeconds"].get<double>()
                      : 0;
  if (!std::isfinite(length) || length <= 60) length = 60;
  const TimePoint start = *recordedAt;
  // A duration no recording has would carry the end past what a time point holds.
  if (!platform::Dates::isSupported(platform::Dates::secondsSince1970(start) + length)) {
    throw CLIWorkspaceError(Case::api, "Session metadata has an implausible durationSeconds.");
  }
  const TimePoint end =
      start + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(length));

  CalendarEvent chosen;
  std::vector<CalendarEvent> candidates;
  std::string method;
  std::string reason;
  if (eventId) {
    chosen = findExact(*eventId, accountEmail, calendarId);
    candidates = {chosen};
    method = "manual_cli";
    reason = "matched_manual_cli";
  } else {
    auto selection = automaticSelection(start, end, accountEmail);
    chosen = selection.selected;
    candidates = std::move(selection.candidates);
    method = "automatic_cli";
    reason = "matched_automatic_cli";
  }

  Json linked = eventDictionary(chosen);
  linked.erase("id");
  linked["eventId"] = chosen.id;
  linked["linkedAt"] = GoogleWorkspaceCLI::formatDate(clock_.now());
  linked["linkMethod"] = method;
  const Json record = diagnostics(chosen, candidates, start, end, reason);

  SessionMetadataFile::update(sessionURL, [&](Json& metadata) {
    if (hasLink(metadata) && !hasLink(before) && !force) {
      throw CLIWorkspaceError(Case::api,
                              "This session already has a Calendar link. Use --force to replace it.");
    }
    metadata["calendarEvent"] = linked;
    metadata["calendarMatchDiagnostics"] = record;

    const auto current = SessionContextStore::context(metadata);
    const SessionContext base = current ? current->removingCalendarContributions() : SessionContext{};
    const SessionContext calendar =
        SessionContext::fromCalendar(chosen.title, chosen.accountEmail, chosen.attendees, chosen.startDate,
                                     chosen.id, std::nullopt, std::nullopt, {});
    SessionContext rebuilt = calendar;
    rebuilt.excluded = base.excluded;
    std::erase_if(rebuilt.participants, [&base](const MeetingParticipant& participant) {
      return std::find(base.excluded.begin(), base.excluded.end(), participant.identityKey()) !=
             base.excluded.end();
    });
    rebuilt.sources = calendar.sources;
    rebuilt.sources.insert(rebuilt.sources.end(), base.sources.begin(), base.sources.end());
    rebuilt.absorb(base);
    rebuilt.reclassifyUnknownAffiliations();
    SessionContextStore::store(rebuilt, metadata);
    return true;
  });
  return {{"path", path}, {"linked", true}, {"method", method}, {"event", eventDictionary(chosen)}};
}

std::vector<std::string> CLICalendarService::attendees(const Json& calendarEvent) {
  const auto eventId = calendarEvent.find("eventId");
  if (eventId == calendarEvent.end() || !eventId->is_string()) {
    throw CLIWorkspaceError(Case::invalidConfiguration, "Session has no eventId.");
  }
  std::optional<std::string> accountEmail;
  if (const auto it = calendarEvent.find("accountEmail"); it != calendarEvent.end() && it->is_string()) {
    accountEmail = it->get<std::string>();
  }
  std::string calendarId = "primary";
  if (const auto it = calendarEvent.find("calendarId"); it != calendarEvent.end() && it->is_string()) {
    calendarId = it->get<std::string>();
  }
  return findExact(eventId->get<std::string>(), accountEmail, calendarId).attendees;
}

}  // namespace murmelvane::cli
