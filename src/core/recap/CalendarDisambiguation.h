// Asking an AI which of several candidate calendar events a recording was: the prompt with each
// candidate's block and the shortened transcript, the reading of the reply, and the check that a
// choice names one of the candidates offered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar/CalendarEvent.h"
#include "core/recap/CalendarMatchReply.h"
#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

// Pure; callable from any thread.
struct CalendarDisambiguation {
  CalendarDisambiguation() = delete;

  static constexpr std::size_t maxCandidates = 6;
  static constexpr std::size_t wholeTranscriptLimit = 16000;
  static constexpr std::size_t headLength = 10000;
  static constexpr std::size_t tailLength = 5500;
  static constexpr std::size_t agendaLength = 400;
  static constexpr const char* omissionMarker = "\n\n[...middle omitted for calendar matching...]\n\n";

  // A reply without a JSON object, or whose JSON is not an object (or not JSON at all).
  class ReplyError : public Error {
   public:
    ReplyError();
  };

  static std::string prompt(std::string_view transcript, const std::vector<CalendarEvent>& candidates);
  // Trimmed; beyond 16,000 characters its head and tail around the omission marker.
  static std::string matchingTranscript(std::string_view transcript);
  static std::string candidateBlock(std::size_t index, const CalendarEvent& event);
  // Throws ReplyError.
  static CalendarMatchReply parse(std::string_view reply);
  // The object text of a reply: the whole trimmed reply when braced, a fenced object, else from the
  // first "{" to the last "}".
  static std::optional<std::string> extractJSONObjectText(std::string_view reply);
  static double confidenceValue(const platform::Json* value);

  // The reply with its choice kept only when it is the id of one of the candidates offered (the
  // first six); any other id is dropped and the reason says so, since the reply is outside input.
  static CalendarMatchReply acceptingOfferedCandidates(CalendarMatchReply reply,
                                                       const std::vector<CalendarEvent>& candidates);
};

}  // namespace murmelvane
