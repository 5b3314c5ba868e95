// The tool's calendar service, one per command run: the Google accounts the application connected
// (read from the keyring without prompting), authorized Calendar requests with token refresh,
// event listing and lookup, the tool's own matching of a recording to an event with its
// diagnostics, linking and unlinking sessions, and the attendees of a linked event.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar/CalendarEvent.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/google/GoogleAccount.h"

namespace murmelvane::cli {

class CLICalendarService {
 public:
  static constexpr int pageSize = 250;
  static constexpr int maxPages = 10;

  // Loads the accounts. Throws a keyring failure other than "no item / locked / no service", or
  // CLIWorkspaceError(invalidConfiguration) when the stored accounts do not decode.
  explicit CLICalendarService(const platform::Clock& clock = platform::Clock::system());

  const std::vector<platform::GoogleAccount>& accounts() const { return accounts_; }
  // No readable accounts, but the item exists: the keyring is locked.
  bool keychainLocked() const { return keychainLocked_; }

  struct Authorized {
    platform::HttpResponse response;
    platform::GoogleAccount account;  // after any refresh
  };
  // Refreshes first when 60 s or less remain, sends with four attempts, and after a 401 refreshes
  // and sends once more. Statuses other than 401 are the caller's to judge.
  Authorized authorized(const platform::GoogleAccount& account,
                        const std::function<platform::HttpRequest(const std::string& accessToken)>& request);
  // New tokens for the account. The list in memory keeps them even when storing them fails; the
  // stored item gets only this account's token fields, re-read under the item's lock.
  platform::GoogleAccount refresh(const platform::GoogleAccount& account);

  // The `accounts` report; with `check`, one calendar-list request per account.
  platform::Json accountsStatus(bool check);

  // Events of one calendar in a window (listing rules), or one event by id (any kind of event).
  std::vector<CalendarEvent> events(const platform::GoogleAccount& account, const std::string& calendarId,
                                    platform::TimePoint from, platform::TimePoint to);
  CalendarEvent event(const platform::GoogleAccount& account, const std::string& calendarId,
                      const std::string& eventId);
  // All accounts (or those with the e-mail, ignoring case) and their enabled calendars, sorted by
  // start and without repeats of account, calendar and id.
  std::vector<CalendarEvent> events(platform::TimePoint from, platform::TimePoint to,
                                    const std::optional<std::string>& accountEmail);

  // Matching a recording (the tool's rules).
  static constexpr double searchMarginSeconds = 7200;
  static std::vector<CalendarEvent> deduplicatedCandidates(const std::vector<CalendarEvent>& events);
  CalendarEvent findExact(const std::string& eventId, const std::optional<std::string>& accountEmail,
                          const std::optional<std::string>& calendarId);
  struct Selection {
    CalendarEvent selected;
    std::vector<CalendarEvent> candidates;
  };
  Selection automaticSelection(platform::TimePoint recordingStart, platform::TimePoint recordingEnd,
                               const std::optional<std::string>& accountEmail);
  platform::Json diagnostics(const CalendarEvent& selected, const std::vector<CalendarEvent>& candidates,
                             platform::TimePoint recordingStart, platform::TimePoint recordingEnd,
                             const std::string& reason) const;

  // Links a session to an event (by id, or chosen automatically) under the metadata file's lock.
  platform::Json link(const std::string& path, const std::filesystem::path& sessionURL,
                      const std::optional<std::string>& eventId,
                      const std::optional<std::string>& accountEmail,
                      const std::optional<std::string>& calendarId, bool force);
  // The attendees of a linked event ("calendarEvent" of metadata.json) as Google has them now.
  std::vector<std::string> attendees(const platform::Json& calendarEvent);

  // The event's JSON form in the tool's output.
  static platform::Json eventDictionary(const CalendarEvent& event);

 private:
  platform::GoogleAccount* storedAccount(const std::string& email);

  const platform::Clock& clock_;
  std::vector<platform::GoogleAccount> accounts_;
  bool keychainLocked_ = false;
};

}  // namespace murmelvane::cli
