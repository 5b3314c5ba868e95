// The layout of the recap input file ".recap-input.vtt": the WebVTT header, the note block and the
// timed cues, with the shared time format, and the grouping of a speaker's consecutive lines into
// one cue. Each program builds its cues its own way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/session/SessionFileNames.h"

namespace murmelvane {

// Pure; callable from any thread.
struct RecapInputVTT {
  static constexpr const char* fileName = SessionFileNames::recapInput;

  struct Cue {
    double start = 0;
    double end = 0;  // written as given: the caller makes it no earlier than the start
    std::string text;
  };

  // "HH:MM:SS.mmm" after rounding to whole milliseconds (halves away from zero); hours are not
  // wrapped. A negative or non-finite time is written as zero.
  static std::string formatTimestamp(double seconds);

  // "WEBVTT" and an empty line; "NOTE", the note lines and an empty line when there are any; then
  // per cue its time line, its text and an empty line. Without cues the text is "WEBVTT" and one
  // line break.
  static std::string document(const std::vector<std::string>& noteLines, const std::vector<Cue>& cues);

  // One timed line of a transcript before grouping.
  struct Line {
    double start = 0;
    double end = 0;
    std::optional<std::string> label;  // the speaker
    std::string text;
    bool operator==(const Line&) const = default;
  };
  // Whether a group's length counts its speaker label and the ": " after it as well as its texts
  // (the application's grouping does; the tool's does not).
  enum class LabelLength { counted, notCounted };
  // Consecutive lines of one speaker (equal labels) form a group while the span from the group's
  // first start to a line's end stays within `maxSeconds` (at least 0.25 s) and the group's length
  // in user-perceived characters, a space between its texts, within `maxCharacters` (at least 1).
  // The first line of a group is always taken.
  static std::vector<std::vector<Line>> groupLines(const std::vector<Line>& lines, double maxSeconds,
                                                   std::size_t maxCharacters, LabelLength labelLength);
};

}  // namespace murmelvane
