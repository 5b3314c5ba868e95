// The application's rules for matching a recording to a calendar event: overlap measures,
// rejection reasons, scores, the meeting-URL and meeting-alert shortcuts, the order of candidates
// and the final status. Pure functions; fetching the events is the caller's part.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarMatchDiagnostics.h"
#include "core/calendar/CalendarMatchResult.h"

namespace murmelvane {

struct CalendarMatchScoring {
  // Search window: 1800 s before the recording's start to 900 s after its end.
  static constexpr double searchLeadSeconds = 1800;
  static constexpr double searchTrailSeconds = 900;

  struct Measures {
    double overlapSeconds = 0;
    double recordingOverlap = 0;
    double eventOverlap = 0;
    // "no_overlap", "workday_block_low_coverage" or "below_overlap_threshold".
    std::optional<std::string> rejectedReason;
  };
  static Measures overlapMeasures(const CalendarEvent& event, platform::TimePoint recordingStart,
                                  platform::TimePoint recordingEnd);

  struct Scored {
    std::vector<CalendarMatchDiagnostics::Candidate> candidates;  // sorted, all of them
    std::int64_t eventsWithOverlap = 0;
    std::int64_t acceptedCandidateCount = 0;
    std::optional<std::string> status;  // "matched_meeting_url" or "matched_alert_hint"
    std::optional<CalendarEvent> chosen;
    std::optional<CalendarMatchDiagnostics::Candidate> chosenCandidate;
  };
  static Scored scoreEvents(const std::vector<CalendarEvent>& events, platform::TimePoint recordingStart,
                            platform::TimePoint recordingEnd, const std::optional<std::string>& meetingURL,
                            const std::optional<CalendarEvent>& hintEvent);

  // The events of the accepted candidates, in candidate order, one per identity key (the first
  // event of the key in `events`).
  static std::vector<CalendarEvent> candidateEvents(
      const std::vector<CalendarEvent>& events,
      const std::vector<CalendarMatchDiagnostics::Candidate>& candidates);

  // What the fetch stage found, for the final status.
  struct Fetched {
    std::vector<CalendarEvent> events;  // already de-duplicated
    bool anyLastingFailure = false;
    bool anyTemporaryFailure = false;
  };
  // The status scoring set, else "matched", "no_events_passed_overlap_threshold",
  // "no_events_with_overlap", "calendar_fetch_error", "calendar_temporarily_unavailable" or
  // "no_events_found".
  static std::string status(const Scored& scored, const Fetched& fetched);

  // The whole result after a fetch: scores, status, candidate events, and the diagnostics with
  // the window, counts and errors the caller passes (at most 10 candidates are kept).
  static CalendarMatchResult result(const Fetched& fetched, platform::TimePoint recordingStart,
                                    platform::TimePoint recordingEnd,
                                    const std::optional<std::string>& meetingURL,
                                    const std::optional<CalendarEvent>& hintEvent, std::int64_t accountCount,
                                    std::int64_t enabledCalendarCount, std::int64_t calendarsQueried,
                                    std::vector<std::string> errors);
  // The result when nothing was searched: "calendar_not_configured", "no_calendar_accounts" or
  // "no_enabled_calendars".
  static CalendarMatchResult notAttempted(std::string reason, bool calendarConfigured,
                                          platform::TimePoint recordingStart,
                                          platform::TimePoint recordingEnd, std::int64_t accountCount,
                                          std::int64_t enabledCalendarCount);
};

}  // namespace murmelvane
