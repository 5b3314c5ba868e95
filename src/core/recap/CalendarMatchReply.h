// The parsed answer of an AI's choice between candidate calendar events.
#pragma once

#include <optional>
#include <string>

namespace murmelvane {

struct CalendarMatchReply {
  std::optional<std::string> selectedEventId;  // absent when the AI chose none
  double confidence = 0;                       // clamped to 0…1
  std::string reason;                          // never empty
  bool operator==(const CalendarMatchReply&) const = default;
};

}  // namespace murmelvane
