// Participant-name rules for labels read from call windows: cleaning a label into a display name
// (annotations, self words and interface captions), the name key names are compared by, and the
// meeting title of a Meet window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmelvane {

struct CallSpeakerParser {
  struct CleanedLabel {
    std::string name;  // cleaned and collapsed
    bool isLocalUser = false;
    bool hadAnnotation = false;
  };

  // Trimmed, every run of white space one space.
  static std::string collapsed(std::string_view text);
  // Folded for case and diacritics (en_US_POSIX), then trimmed: names are compared by it.
  static std::string nameKey(std::string_view text);

  static std::optional<CleanedLabel> cleanParticipantName(std::string_view label);
  static bool isPlausibleParticipantName(std::string_view label);
  static bool isClockTimeLabel(std::string_view folded);
  static bool isOverflowCountLabel(std::string_view folded);
  static bool isMeetCode(std::string_view text);
  static std::optional<std::string> meetingTitle(std::string_view windowTitle);
  static bool isBrowserChromeTitleSegment(std::string_view segment);
};

}  // namespace murmelvane
