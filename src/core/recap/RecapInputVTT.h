// The layout of the recap input file ".recap-input.vtt": the WebVTT header, the note block and the
// timed cues, with the shared time format. Each program builds its cues its own way.
#pragma once

#include <string>
#include <vector>

namespace murmelvane {

// Pure; callable from any thread.
struct RecapInputVTT {
  static constexpr const char* fileName = ".recap-input.vtt";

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
};

}  // namespace murmelvane
