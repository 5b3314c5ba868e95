// Scoring and choosing the calendar event of a recording.
#include "core/calendar/CalendarMatchScoring.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace murmelvane {

using platform::TimePoint;
using Candidate = CalendarMatchDiagnostics::Candidate;

namespace {

double seconds(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

Candidate candidateOf(const CalendarEvent& event, const CalendarMatchScoring::Measures& measures,
                      double score, std::optional<std::string> reason) {
  Candidate candidate = Candidate::from(event);
  candidate.overlapSeconds = measures.overlapSeconds;
  candidate.recordingOverlap = measures.recordingOverlap;
  candidate.eventOverlap = measures.eventOverlap;
  candidate.score = score;
  candidate.rejectedReason = std::move(reason);
  return candidate;
}

struct Entry {
  std::size_t index;
  Candidate candidate;
};

// Accepted before rejected, then higher score; with `byOverlap` ties on score go to the larger
// overlap. Stable, so equal entries keep their event-list order.
void sortEntries(std::vector<Entry>& entries, bool byOverlap) {
  std::stable_sort(entries.begin(), entries.end(), [byOverlap](const Entry& a, const Entry& b) {
    const bool acceptedA = !a.candidate.rejectedReason;
    const bool acceptedB = !b.candidate.rejectedReason;
    if (acceptedA != acceptedB) return acceptedA;
    if (a.candidate.score != b.candidate.score) return a.candidate.score > b.candidate.score;
    if (byOverlap) return a.candidate.overlapSeconds > b.candidate.overlapSeconds;
    return false;
  });
}

std::vector<Candidate> candidatesOf(const std::vector<Entry>& entries) {
  std::vector<Candidate> candidates;
  candidates.reserve(entries.size());
  for (const auto& entry : entries) candidates.push_back(entry.candidate);
  return candidates;
}

}  // namespace

CalendarMatchScoring::Measures CalendarMatchScoring::overlapMeasures(const CalendarEvent& event,
                                                                     TimePoint recordingStart,
                                                                     TimePoint recordingEnd) {
  Measures measures;
  const double recordingLength = std::max(seconds(recordingStart, recordingEnd), 1.0);
  const double eventLength = seconds(event.startDate, event.endDate);
  const TimePoint overlapStart = std::max(recordingStart, event.startDate);
  const TimePoint overlapEnd = std::min(recordingEnd, event.endDate);
  measures.overlapSeconds = std::max(seconds(overlapStart, overlapEnd), 0.0);
  measures.recordingOverlap = measures.overlapSeconds / recordingLength;
  measures.eventOverlap = eventLength <= 1 ? measures.overlapSeconds : measures.overlapSeconds / eventLength;
  if (measures.overlapSeconds == 0) {
    measures.rejectedReason = "no_overlap";
  } else if (eventLength >= 14400 && measures.eventOverlap < 0.2) {
    measures.rejectedReason = "workday_block_low_coverage";
  } else if (measures.recordingOverlap < 0.3 && measures.eventOverlap < 0.5) {
    measures.rejectedReason = "below_overlap_threshold";
  }
  return measures;
}

CalendarMatchScoring::Scored CalendarMatchScoring::scoreEvents(
    const std::vector<CalendarEvent>& events, TimePoint recordingStart, TimePoint recordingEnd,
    const std::optional<std::string>& meetingURL, const std::optional<CalendarEvent>& hintEvent) {
  Scored scored;
  std::vector<Measures> measures;
  measures.reserve(events.size());
  for (const auto& event : events) {
    measures.push_back(overlapMeasures(event, recordingStart, recordingEnd));
    if (measures.back().overlapSeconds > 0) ++scored.eventsWithOverlap;
  }
  const std::optional<std::string> urlKey = CalendarEvent::meetingKey(meetingURL);

  // The meeting-URL path: an event whose link names the call's meeting wins whatever its overlap.
  std::vector<std::size_t> urlMatches;
  if (urlKey) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (CalendarEvent::meetingKey(events[i].meetingLink) == urlKey) urlMatches.push_back(i);
    }
  }
  if (!urlMatches.empty()) {
    std::size_t chosen = urlMatches.front();
    const auto better = [&](std::size_t a, std::size_t b) {
      if (events[a].isDeclined() != events[b].isDeclined()) return !events[a].isDeclined();
      if (measures[a].overlapSeconds != measures[b].overlapSeconds) {
        return measures[a].overlapSeconds > measures[b].overlapSeconds;
      }
      const double distanceA = std::abs(seconds(recordingStart, events[a].startDate));
      const double distanceB = std::abs(seconds(recordingStart, events[b].startDate));
      return distanceA < distanceB;
    };
    for (const std::size_t index : urlMatches) {
      if (better(index, chosen)) chosen = index;
    }
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i == chosen) {
        entries.push_back(
            {i, candidateOf(events[i], measures[i], measures[i].recordingOverlap + 3, std::nullopt)});
      } else {
        const double score = measures[i].recordingOverlap + 0.35 * measures[i].eventOverlap;
        entries.push_back({i, candidateOf(events[i], measures[i], score,
                                          measures[i].rejectedReason.value_or("other_meeting_url_matched"))});
      }
    }
    sortEntries(entries, false);
    scored.acceptedCandidateCount = 1;
    scored.candidates = candidatesOf(entries);
    scored.chosen = events[chosen];
    for (const auto& entry : entries) {
      if (entry.index == chosen) scored.chosenCandidate = entry.candidate;
    }
    scored.status = "matched_meeting_url";
    return scored;
  }

  // The normal path.
  bool eligibleNotDeclined = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (measures[i].rejectedReason) continue;
    if (urlKey) {
      const auto key = CalendarEvent::meetingKey(events[i].meetingLink);
      if (key && key != urlKey) continue;
    }
    if (!events[i].isDeclined()) eligibleNotDeclined = true;
  }
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::optional<std::string> reason = measures[i].rejectedReason;
    if (!reason && urlKey) {
      const auto key = CalendarEvent::meetingKey(events[i].meetingLink);
      if (key && key != urlKey) reason = "meeting_link_mismatch";
    }
    if (!reason && events[i].isDeclined() && eligibleNotDeclined) reason = "declined_in_calendar";
    double score = measures[i].recordingOverlap + 0.35 * measures[i].eventOverlap;
    if (std::abs(seconds(recordingStart, events[i].startDate)) < 300) score += 0.1;
    if (events[i].meetingLink) score += 0.2;
    entries.push_back({i, candidateOf(events[i], measures[i], score, std::move(reason))});
    if (!entries.back().candidate.rejectedReason) ++scored.acceptedCandidateCount;
  }

  std::optional<std::size_t> best;
  double bestScore = 0;
  for (const auto& entry : entries) {
    if (entry.candidate.rejectedReason) continue;
    if (entry.candidate.score > bestScore) {
      bestScore = entry.candidate.score;
      best = entry.index;
    }
  }

  if (hintEvent && scored.acceptedCandidateCount > 1) {
    std::optional<std::size_t> hinted;
    const std::string hintUID = hintEvent->iCalUID.value_or("");
    for (std::size_t i = 0; i < events.size() && !hinted; ++i) {
      if ((events[i].id == hintEvent->id && events[i].accountEmail == hintEvent->accountEmail) ||
          (!hintUID.empty() && events[i].iCalUID == hintUID)) {
        hinted = i;
      }
    }
    if (hinted) {
      const std::string hintedKey = events[*hinted].identityKey();
      bool hintedAccepted = false;
      for (const auto& entry : entries) {
        if (!entry.candidate.rejectedReason && events[entry.index].identityKey() == hintedKey)
          hintedAccepted = true;
      }
      if (hintedAccepted) {
        for (auto& entry : entries) {
          if (!entry.candidate.rejectedReason && events[entry.index].identityKey() != hintedKey) {
            entry.candidate.rejectedReason = "alert_hinted_event_selected";
          }
        }
        scored.acceptedCandidateCount = 1;
        sortEntries(entries, false);
        scored.candidates = candidatesOf(entries);
        scored.chosen = events[*hinted];
        for (const auto& entry : entries) {
          if (entry.index == *hinted) scored.chosenCandidate = entry.candidate;
        }
        scored.status = "matched_alert_hint";
        return scored;
      }
    }
  }

  sortEntries(entries, true);
  scored.candidates = candidatesOf(entries);
  if (best) {
    scored.chosen = events[*best];
    for (const auto& entry : entries) {
      if (entry.index == *best) scored.chosenCandidate = entry.candidate;
    }
  }
  return scored;
}

std::vector<CalendarEvent> CalendarMatchScoring::candidateEvents(const std::vector<CalendarEvent>& events,
                                                                 const std::vector<Candidate>& candidates) {
  const auto groups = CalendarEvent::groupedByIdentity(events);
  std::vector<CalendarEvent> result;
  for (const auto& candidate : candidates) {
    if (candidate.rejectedReason) continue;
    const auto group =
        groups.find(candidate.accountEmail + "|" + candidate.calendarId + "|" + candidate.eventId);
    if (group != groups.end() && !group->second.empty()) result.push_back(group->second.front());
  }
  return result;
}

std::string CalendarMatchScoring::status(const Scored& scored, const Fetched& fetched) {
  if (scored.status) return *scored.status;
  if (scored.chosen) return "matched";
  if (!fetched.events.empty()) {
    return scored.eventsWithOverlap > 0 ? "no_events_passed_overlap_threshold" : "no_events_with_overlap";
  }
  if (fetched.anyLastingFailure) return "calendar_fetch_error";
  if (fetched.anyTemporaryFailure) return "calendar_temporarily_unavailable";
  return "no_events_found";
}

CalendarMatchResult CalendarMatchScoring::result(const Fetched& fetched, TimePoint recordingStart,
                                                 TimePoint recordingEnd,
                                                 const std::optional<std::string>& meetingURL,
                                                 const std::optional<CalendarEvent>& hintEvent,
                                                 std::int64_t accountCount, std::int64_t enabledCalendarCount,
                                                 std::int64_t calendarsQueried,
                                                 std::vector<std::string> errors) {
  const Scored scored = scoreEvents(fetched.events, recordingStart, recordingEnd, meetingURL, hintEvent);
  CalendarMatchResult result;
  result.event = scored.chosen;
  result.candidateEvents = candidateEvents(fetched.events, scored.candidates);
  CalendarMatchDiagnostics& diagnostics = result.diagnostics;
  diagnostics.attempted = true;
  diagnostics.calendarConfigured = true;
  diagnostics.reason = status(scored, fetched);
  diagnostics.recordingStart = recordingStart;
  diagnostics.recordingEnd = recordingEnd;
  diagnostics.searchStart = recordingStart - std::chrono::seconds(static_cast<long long>(searchLeadSeconds));
  diagnostics.searchEnd = recordingEnd + std::chrono::seconds(static_cast<long long>(searchTrailSeconds));
  diagnostics.accountCount = accountCount;
  diagnostics.enabledCalendarCount = enabledCalendarCount;
  diagnostics.calendarsQueried = calendarsQueried;
  diagnostics.eventsFetched = static_cast<std::int64_t>(fetched.events.size());
  diagnostics.eventsWithOverlap = scored.eventsWithOverlap;
  diagnostics.acceptedCandidateCount = scored.acceptedCandidateCount;
  diagnostics.errors = std::move(errors);
  diagnostics.selectedEvent = scored.chosenCandidate;
  diagnostics.candidates = scored.candidates;
  if (diagnostics.candidates.size() > 10) diagnostics.candidates.resize(10);
  return result;
}

CalendarMatchResult CalendarMatchScoring::notAttempted(std::string reason, bool calendarConfigured,
                                                       TimePoint recordingStart, TimePoint recordingEnd,
                                                       std::int64_t accountCount,
                                                       std::int64_t enabledCalendarCount) {
  CalendarMatchResult result;
  result.diagnostics.attempted = false;
  result.diagnostics.calendarConfigured = calendarConfigured;
  result.diagnostics.reason = std::move(reason);
  result.diagnostics.recordingStart = recordingStart;
  result.diagnostics.recordingEnd = recordingEnd;
  result.diagnostics.accountCount = accountCount;
  result.diagnostics.enabledCalendarCount = enabledCalendarCount;
  return result;
}

}  // namespace murmelvane
