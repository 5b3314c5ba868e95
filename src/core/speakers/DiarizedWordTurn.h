// One run of transcript words spoken by one side or one speaker.
#pragma once

#include <optional>
#include <string>

namespace murmelvane {

struct DiarizedWordTurn {
  double start = 0;  // seconds
  double end = 0;
  std::string text;                         // the joined words
  std::optional<std::string> channelLabel;  // "Local", "Remote", "Overlap", a name or a voice label
  bool operator==(const DiarizedWordTurn&) const = default;
};

}  // namespace murmelvane
