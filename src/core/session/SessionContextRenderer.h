// The two texts that carry a session's meeting context into a recap: the calendar section of the
// recap prompt and the header written at the top of recap.md.
#pragma once

#include <optional>
#include <string>

#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContext.h"
#include "platform/Dates.h"

namespace murmelvane {

// Pure. Results are lines joined by "\n" without a final line feed.
struct SessionContextRenderer {
  // The "<calendar_event_info>" block. Without a local speaker, the context's own names Local.
  static std::string promptSection(const SessionContext& context,
                                   const std::optional<SpeakerAttribution::LocalSpeaker>& localSpeaker);
  // "# title", date, internal and external people, closed by "---".
  static std::string recapHeader(const SessionContext& context, std::optional<platform::TimePoint> date,
                                 const std::optional<std::string>& fallbackTitle);
  // "yyyy-MM-dd" in the current time zone, or "not listed".
  static std::string headerDateText(std::optional<platform::TimePoint> date);
};

}  // namespace murmelvane
