// The answer of matching a recording to a calendar event: the chosen event, the events still in
// question and the diagnostics record.
#pragma once

#include <optional>
#include <vector>

#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarMatchDiagnostics.h"

namespace murmelvane {

struct CalendarMatchResult {
  std::optional<CalendarEvent> event;
  std::vector<CalendarEvent> candidateEvents;  // the accepted candidates' events
  CalendarMatchDiagnostics diagnostics;

  // At least two candidates without a rejection, and more than one candidate event: only then
  // does the pipeline ask an AI provider to choose.
  bool isAmbiguous() const {
    return diagnostics.unrejectedCandidateCount() >= 2 && candidateEvents.size() > 1;
  }
};

}  // namespace murmelvane
