// The record of how a recording was matched to a calendar event, stored in metadata.json under
// "calendarMatchDiagnostics", with its scored candidates and the later AI choice among them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dates.h"
#include "platform/Json.h"

namespace murmelvane {

struct CalendarEvent;

// The outcome of asking an AI provider to choose among ambiguous candidates; the pipeline fills it.
struct CalendarMatchDisambiguation {
  bool attempted = false;
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::string status;
  std::optional<std::string> selectedEventId;
  std::optional<double> confidence;
  std::optional<std::string> reason;
  std::optional<std::string> error;

  platform::Json toJson() const;
  static CalendarMatchDisambiguation fromJson(const platform::Json& value);
  bool operator==(const CalendarMatchDisambiguation&) const = default;
};

struct CalendarMatchDiagnostics {
  // One scored event.
  struct Candidate {
    std::string eventId;
    std::optional<std::string> iCalUID;
    std::string accountEmail;
    std::string calendarId;
    std::string title;
    platform::TimePoint startDate;
    platform::TimePoint endDate;
    std::optional<std::vector<std::string>> attendees;
    bool hasMeetingLink = false;
    double overlapSeconds = 0;
    double recordingOverlap = 0;
    double eventOverlap = 0;
    double score = 0;
    std::optional<std::string> rejectedReason;  // absent for an accepted candidate
    std::optional<std::string> selfResponseStatus;

    // The event's identity and description fields; the measures are the caller's.
    static Candidate from(const CalendarEvent& event);
    bool operator==(const Candidate&) const = default;
  };

  // How the record is written. The application writes dates in the metadata file's form and leaves
  // absent values out. The tool writes dates as ISO 8601 in UTC with whole seconds and "Z", always
  // writes "iCalUID", "rejectedReason" and "disambiguation" (null when absent) and leaves the
  // candidates' response status out.
  enum class Style { application, commandLine };

  bool attempted = false;
  bool calendarConfigured = false;
  std::string reason;
  platform::TimePoint recordingStart;
  platform::TimePoint recordingEnd;
  std::optional<platform::TimePoint> searchStart;
  std::optional<platform::TimePoint> searchEnd;
  std::int64_t accountCount = 0;
  std::int64_t enabledCalendarCount = 0;
  std::int64_t calendarsQueried = 0;
  std::int64_t eventsFetched = 0;
  std::int64_t eventsWithOverlap = 0;
  std::int64_t acceptedCandidateCount = 0;
  std::vector<std::string> errors;
  std::optional<Candidate> selectedEvent;
  std::vector<Candidate> candidates;
  std::optional<CalendarMatchDisambiguation> disambiguation;

  // Two or more candidates without a rejection (the result adds its own condition).
  std::size_t unrejectedCandidateCount() const;

  // Throws CalendarRecordError for a number that is not finite.
  platform::Json toJson(Style style = Style::application) const;
  // Reads either style: keys marked optional may be missing or null; the others are required with
  // their types; dates in the metadata form or ISO 8601. Throws CalendarRecordError.
  static CalendarMatchDiagnostics fromJson(const platform::Json& value);

  bool operator==(const CalendarMatchDiagnostics&) const = default;
};

}  // namespace murmelvane
