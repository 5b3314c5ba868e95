// The AI's choice among ambiguous calendar events, checked against the candidates it was offered.
#include "app/pipeline/CalendarMatchResolution.h"

#include "core/calendar/CalendarEvent.h"

namespace murmelvane::app {

CalendarMatchResolution::Outcome CalendarMatchResolution::resolve(const CalendarMatchResult& match,
                                                                  AIProvider provider,
                                                                  const std::optional<std::string>& model,
                                                                  const Ask& ask, const Link& link) {
  Outcome outcome;
  outcome.diagnostics = match.diagnostics;
  if (!match.isAmbiguous()) {
    if (match.event) outcome.linkedEvent = link(*match.event, std::string(LinkedCalendarEvent::automatic));
    return outcome;
  }
  std::vector<CalendarEvent> candidates = match.candidateEvents;
  if (candidates.size() > maximumCandidates) candidates.resize(maximumCandidates);

  CalendarMatchDisambiguation record;
  record.provider = AIProviders::rawValue(provider);
  outcome.diagnostics.selectedEvent.reset();
  if (candidates.empty()) {
    outcome.diagnostics.reason = "ambiguous_no_candidate_events";
    record.status = "skipped_no_candidate_events";
    outcome.diagnostics.disambiguation = record;
    outcome.warning =
        "Calendar match was ambiguous and candidate event details were unavailable, so recap used no "
        "calendar "
        "context.";
    return outcome;
  }
  record.attempted = true;
  record.model = model;
  std::tuple<std::optional<std::string>, double, std::string> reply;
  try {
    if (!ask)
      throw Error("MurmelvaneCalendarMatch", 1, "No AI provider is available to resolve the calendar match.");
    reply = ask(candidates);
  } catch (const std::exception& error) {
    outcome.diagnostics.reason = "ambiguous_resolution_failed";
    record.status = "failed";
    record.error = error.what();
    outcome.diagnostics.disambiguation = record;
    outcome.warning = std::string("Calendar match was ambiguous and AI resolution failed: ") + error.what() +
                      ". Recap used no calendar context.";
    return outcome;
  }
  const auto& [selectedId, confidence, reason] = reply;
  record.selectedEventId = selectedId;
  record.confidence = confidence;
  record.reason = reason;
  if (selectedId && confidence >= minimumConfidence) {
    for (const auto& candidate : candidates) {
      if (candidate.id != *selectedId) continue;
      outcome.linkedEvent = link(candidate, std::string(LinkedCalendarEvent::aiDisambiguated));
      outcome.diagnostics.reason = "matched_ai_disambiguated";
      outcome.diagnostics.selectedEvent = match.diagnostics.selectedEvent;
      for (const auto& scored : match.diagnostics.candidates) {
        if (scored.eventId == candidate.id && scored.accountEmail == candidate.accountEmail &&
            scored.calendarId == candidate.calendarId) {
          outcome.diagnostics.selectedEvent = scored;
          break;
        }
      }
      record.status = "selected";
      outcome.diagnostics.disambiguation = record;
      return outcome;
    }
  }
  outcome.diagnostics.reason = "ambiguous_unresolved";
  record.status = selectedId ? "unresolved_low_confidence" : "unresolved_no_match";
  outcome.diagnostics.disambiguation = record;
  outcome.warning =
      "Calendar match was ambiguous and AI confidence was too low, so recap used no calendar context.";
  return outcome;
}

}  // namespace murmelvane::app
