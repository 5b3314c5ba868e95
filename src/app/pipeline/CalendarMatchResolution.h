// The choice among ambiguous calendar events that a Transcript + Recap run asks of the AI once
// its transcript exists, and the diagnostics and warning each outcome leaves.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/calendar/CalendarMatchResult.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "core/recap/AIProvider.h"

namespace murmelvane::app {

struct CalendarMatchResolution {
  static constexpr double minimumConfidence = 0.65;
  static constexpr std::size_t maximumCandidates = 6;

  struct Outcome {
    std::optional<LinkedCalendarEvent> linkedEvent;
    CalendarMatchDiagnostics diagnostics;
    std::optional<std::string> warning;
  };
  // The AI's reply: the selected event id, the confidence and the reason; throws on failure.
  using Ask = std::function<std::tuple<std::optional<std::string>, double, std::string>(
      const std::vector<CalendarEvent>& candidates)>;
  using Link = std::function<LinkedCalendarEvent(const CalendarEvent& event, const std::string& linkMethod)>;

  // Never throws: a failing or missing provider becomes the "failed" outcome. Only an id among the
  // offered candidates is ever linked. `model` is what the provider is set to use.
  static Outcome resolve(const CalendarMatchResult& match, AIProvider provider,
                         const std::optional<std::string>& model, const Ask& ask, const Link& link);
};

}  // namespace murmelvane::app
