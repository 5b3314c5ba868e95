// The match diagnostics record and its two written styles.
#include "core/calendar/CalendarMatchDiagnostics.h"

#include <cmath>

#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarRecordError.h"
#include "core/calendar/CalendarRecordReader.h"
#include "core/session/SessionMetadata.h"

namespace murmelvane {

using platform::Json;
using platform::TimePoint;

namespace {

using Style = CalendarMatchDiagnostics::Style;

std::string dateText(TimePoint date, Style style) {
  return style == Style::application ? SessionMetadata::formatDate(date) : platform::Dates::iso8601(date);
}

double finite(double value, const char* key) {
  if (!std::isfinite(value)) {
    throw CalendarRecordError(CalendarRecordError::wrongType, std::string("CalendarMatchDiagnostics: \"") +
                                                                  key + "\" is not a finite number.");
  }
  return value;
}

void putOptional(Json& json, const char* key, const std::optional<std::string>& value, bool nullWhenAbsent) {
  if (value) {
    json[key] = *value;
  } else if (nullWhenAbsent) {
    json[key] = nullptr;
  }
}

Json candidateJson(const CalendarMatchDiagnostics::Candidate& candidate, Style style) {
  const bool tool = style == Style::commandLine;
  Json json = {
      {"eventId", candidate.eventId},
      {"accountEmail", candidate.accountEmail},
      {"calendarId", candidate.calendarId},
      {"title", candidate.title},
      {"startDate", dateText(candidate.startDate, style)},
      {"endDate", dateText(candidate.endDate, style)},
      {"hasMeetingLink", candidate.hasMeetingLink},
      {"overlapSeconds", finite(candidate.overlapSeconds, "overlapSeconds")},
      {"recordingOverlap", finite(candidate.recordingOverlap, "recordingOverlap")},
      {"eventOverlap", finite(candidate.eventOverlap, "eventOverlap")},
      {"score", finite(candidate.score, "score")},
  };
  putOptional(json, "iCalUID", candidate.iCalUID, tool);
  if (candidate.attendees) {
    json["attendees"] = *candidate.attendees;
  } else if (tool) {
    json["attendees"] = Json::array();
  }
  putOptional(json, "rejectedReason", candidate.rejectedReason, tool);
  if (!tool) putOptional(json, "selfResponseStatus", candidate.selfResponseStatus, false);
  return json;
}

std::optional<TimePoint> parseStoredDate(std::string_view text) {
  return SessionMetadata::parseDate(text);
}

CalendarMatchDiagnostics::Candidate candidateFromJson(const Json& value) {
  const CalendarRecordReader reader(value, "CalendarMatchDiagnostics.Candidate");
  CalendarMatchDiagnostics::Candidate candidate;
  candidate.eventId = reader.string("eventId");
  candidate.iCalUID = reader.optionalString("iCalUID");
  candidate.accountEmail = reader.string("accountEmail");
  candidate.calendarId = reader.string("calendarId");
  candidate.title = reader.string("title");
  candidate.startDate = reader.date("startDate", parseStoredDate);
  candidate.endDate = reader.date("endDate", parseStoredDate);
  candidate.attendees = reader.optionalStrings("attendees");
  candidate.hasMeetingLink = reader.boolean("hasMeetingLink");
  candidate.overlapSeconds = reader.number("overlapSeconds");
  candidate.recordingOverlap = reader.number("recordingOverlap");
  candidate.eventOverlap = reader.number("eventOverlap");
  candidate.score = reader.number("score");
  candidate.rejectedReason = reader.optionalString("rejectedReason");
  candidate.selfResponseStatus = reader.optionalString("selfResponseStatus");
  return candidate;
}

}  // namespace

Json CalendarMatchDisambiguation::toJson() const {
  Json json = {{"attempted", attempted}, {"status", status}};
  putOptional(json, "provider", provider, false);
  putOptional(json, "model", model, false);
  putOptional(json, "selectedEventId", selectedEventId, false);
  if (confidence) json["confidence"] = finite(*confidence, "confidence");
  putOptional(json, "reason", reason, false);
  putOptional(json, "error", error, false);
  return json;
}

CalendarMatchDisambiguation CalendarMatchDisambiguation::fromJson(const Json& value) {
  const CalendarRecordReader reader(value, "CalendarMatchDisambiguation");
  CalendarMatchDisambiguation result;
  result.attempted = reader.boolean("attempted");
  result.provider = reader.optionalString("provider");
  result.model = reader.optionalString("model");
  result.status = reader.string("status");
  result.selectedEventId = reader.optionalString("selectedEventId");
  result.confidence = reader.optionalNumber("confidence");
  result.reason = reader.optionalString("reason");
  result.error = reader.optionalString("error");
  return result;
}

CalendarMatchDiagnostics::Candidate CalendarMatchDiagnostics::Candidate::from(const CalendarEvent& event) {
  Candidate candidate;
  candidate.eventId = event.id;
  candidate.iCalUID = event.iCalUID;
  candidate.accountEmail = event.accountEmail;
  candidate.calendarId = event.calendarId;
  candidate.title = event.title;
  candidate.startDate = event.startDate;
  candidate.endDate = event.endDate;
  candidate.attendees = event.attendees;
  candidate.hasMeetingLink = event.meetingLink.has_value();
  candidate.selfResponseStatus = event.selfResponseStatus;
  return candidate;
}

std::size_t CalendarMatchDiagnostics::unrejectedCandidateCount() const {
  std::size_t count = 0;
  for (const auto& candidate : candidates) {
    if (!candidate.rejectedReason) ++count;
  }
  return count;
}

Json CalendarMatchDiagnostics::toJson(Style style) const {
  const bool tool = style == Style::commandLine;
  Json json = {
      {"attempted", attempted},
      {"calendarConfigured", calendarConfigured},
      {"reason", reason},
      {"recordingStart", dateText(recordingStart, style)},
      {"recordingEnd", dateText(recordingEnd, style)},
      {"accountCount", accountCount},
      {"enabledCalendarCount", enabledCalendarCount},
      {"calendarsQueried", calendarsQueried},
      {"eventsFetched", eventsFetched},
      {"eventsWithOverlap", eventsWithOverlap},
      {"acceptedCandidateCount", acceptedCandidateCount},
      {"errors", errors},
      {"candidates", Json::array()},
  };
  if (searchStart) json["searchStart"] = dateText(*searchStart, style);
  if (searchEnd) json["searchEnd"] = dateText(*searchEnd, style);
  if (selectedEvent) json["selectedEvent"] = candidateJson(*selectedEvent, style);
  for (const auto& candidate : candidates) json["candidates"].push_back(candidateJson(candidate, style));
  if (disambiguation) {
    json["disambiguation"] = disambiguation->toJson();
  } else if (tool) {
    json["disambiguation"] = nullptr;
  }
  return json;
}

CalendarMatchDiagnostics CalendarMatchDiagnostics::fromJson(const Json& value) {
  const CalendarRecordReader reader(value, "CalendarMatchDiagnostics");
  CalendarMatchDiagnostics diagnostics;
  diagnostics.attempted = reader.boolean("attempted");
  diagnostics.calendarConfigured = reader.boolean("calendarConfigured");
  diagnostics.reason = reader.string("reason");
  diagnostics.recordingStart = reader.date("recordingStart", parseStoredDate);
  diagnostics.recordingEnd = reader.date("recordingEnd", parseStoredDate);
  diagnostics.searchStart = reader.optionalDate("searchStart", parseStoredDate);
  diagnostics.searchEnd = reader.optionalDate("searchEnd", parseStoredDate);
  diagnostics.accountCount = reader.integer("accountCount");
  diagnostics.enabledCalendarCount = reader.integer("enabledCalendarCount");
  diagnostics.calendarsQueried = reader.integer("calendarsQueried");
  diagnostics.eventsFetched = reader.integer("eventsFetched");
  diagnostics.eventsWithOverlap = reader.integer("eventsWithOverlap");
  diagnostics.acceptedCandidateCount = reader.integer("acceptedCandidateCount");
  diagnostics.errors = reader.strings("errors");
  if (const Json* selected = reader.value("selectedEvent"))
    diagnostics.selectedEvent = candidateFromJson(*selected);
  const Json& candidates = reader.required("candidates");
  if (!candidates.is_array()) {
    throw CalendarRecordError(CalendarRecordError::wrongType,
                              "CalendarMatchDiagnostics: \"candidates\" is not a list.");
  }
  for (const auto& candidate : candidates) diagnostics.candidates.push_back(candidateFromJson(candidate));
  if (const Json* choice = reader.value("disambiguation")) {
    diagnostics.disambiguation = CalendarMatchDisambiguation::fromJson(*choice);
  }
  return diagnostics;
}

}  // namespace murmelvane
