// The calendar choice prompt and reply.
#include "core/recap/CalendarDisambiguation.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Dates.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Json;
using platform::Text;

namespace {

const char* const header =
    "You are matching one recorded meeting transcript to one Google Calendar event.\n"
    "\n"
    "Choose the candidate whose title, attendees, company names, project names, and meeting topic best match "
    "the "
    "transcript. Time overlap already happened upstream; do not choose only by time.\n"
    "\n"
    "Return ONLY valid JSON with this exact shape:\n"
    "{\n"
    "  \"selectedEventId\": \"copy the chosen eventId exactly, or null if none fits\",\n"
    "  \"confidence\": 0.0,\n"
    "  \"reason\": \"short explanation\"\n"
    "}\n"
    "\n"
    "Rules:\n"
    "- If the transcript does not contain enough evidence, return selectedEventId null and confidence below "
    "0.65.\n"
    "- Prefer explicit names, companies, project names, attendee self-introductions, meeting topics, or "
    "meeting "
    "links mentioned in the transcript.\n"
    "- Do not invent a match.\n"
    "\n"
    "<calendar_candidates>\n";

std::string oneLine(std::string_view value) {
  std::string text(value);
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return Text::trim(text);
}

std::string oneLineJoined(const std::vector<std::string>& values) {
  std::vector<std::string> lines;
  for (const auto& value : values) lines.push_back(oneLine(value));
  return Text::join(lines, ", ");
}

std::string internetDate(platform::TimePoint date) {
  return platform::Dates::iso8601(date);
}

}  // namespace

CalendarDisambiguation::ReplyError::ReplyError()
    : Error("CalendarDisambiguation", 1, "Calendar match AI returned invalid JSON") {}

std::string CalendarDisambiguation::matchingTranscript(std::string_view transcript) {
  const std::string trimmed = Text::trim(transcript);
  const std::size_t length = Text::graphemeCount(trimmed);
  if (length <= wholeTranscriptLimit) return trimmed;
  const std::string head = Text::graphemePrefix(trimmed, headLength);
  // The tail: everything after the first length - tailLength characters.
  const std::string skipped = Text::graphemePrefix(trimmed, length - tailLength);
  return head + omissionMarker + trimmed.substr(skipped.size());
}

std::string CalendarDisambiguation::candidateBlock(std::size_t index, const CalendarEvent& event) {
  std::vector<std::string> lines{
      "Candidate " + std::to_string(index + 1) + ":",
      "- eventId: " + event.id,
      "- title: " + oneLine(event.title),
      "- accountEmail: " + event.accountEmail,
      "- calendarId: " + event.calendarId,
      "- start: " + internetDate(event.startDate),
      "- end: " + internetDate(event.endDate),
      "- attendees: " + oneLineJoined(event.attendees),
      std::string("- hasMeetingLink: ") + (event.meetingLink ? "true" : "false"),
  };
  if (event.selfResponseStatus) lines.push_back("- selfResponseStatus: " + *event.selfResponseStatus);
  if (event.organizer && !event.organizer->empty())
    lines.push_back("- organizer: " + oneLine(*event.organizer));
  if (event.meetingLink && !event.meetingLink->empty())
    lines.push_back("- meetingLink: " + oneLine(*event.meetingLink));
  if (!event.attachmentTitles.empty())
    lines.push_back("- attachments: " + oneLineJoined(event.attachmentTitles));
  if (event.description && !event.description->empty()) {
    lines.push_back("- agenda: " + oneLine(Text::graphemePrefix(*event.description, agendaLength)));
  }
  return Text::join(lines, "\n");
}

std::string CalendarDisambiguation::prompt(std::string_view transcript,
                                           const std::vector<CalendarEvent>& candidates) {
  std::vector<std::string> blocks;
  for (std::size_t i = 0; i < candidates.size() && i < maxCandidates; ++i)
    blocks.push_back(candidateBlock(i, candidates[i]));
  return std::string(header) + Text::join(blocks, "\n\n") + "\n</calendar_candidates>\n\n<transcript>\n" +
         matchingTranscript(transcript) + "\n</transcript>";
}

std::optional<std::string> CalendarDisambiguation::extractJSONObjectText(std::string_view reply) {
  const std::string trimmed = Text::trim(reply);
  if (trimmed.starts_with("{") && trimmed.ends_with("}")) return trimmed;
  if (const std::size_t fence = trimmed.find("```"); fence != std::string::npos) {
    std::size_t start = fence + 3;
    const std::size_t lineEnd = trimmed.find('\n', start);
    start = lineEnd == std::string::npos ? start : lineEnd + 1;
    if (const std::size_t close = trimmed.find("```", start); close != std::string::npos) {
      const std::string fenced = Text::trim(std::string_view(trimmed).substr(start, close - start));
      if (fenced.starts_with("{") && fenced.ends_with("}")) return fenced;
    }
  }
  const std::size_t open = trimmed.find('{');
  const std::size_t close = trimmed.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  return trimmed.substr(open, close - open + 1);
}

double CalendarDisambiguation::confidenceValue(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const std::string text = Text::trim(value->get<std::string>());
    if (text.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str() + text.size() && errno != ERANGE) return parsed;
  }
  return 0;
}

CalendarMatchReply CalendarDisambiguation::parse(std::string_view reply) {
  const auto text = extractJSONObjectText(reply);
  if (!text) throw ReplyError();
  const Json object = platform::JsonFile::parse(*text);
  if (object.is_discarded() || !object.is_object()) throw ReplyError();

  CalendarMatchReply result;
  if (const auto selected = object.find("selectedEventId");
      selected != object.end() && selected->is_string()) {
    const std::string id = Text::trim(selected->get<std::string>());
    if (!id.empty() && Text::lowercased(id) != "null") result.selectedEventId = id;
  }
  const auto confidence = object.find("confidence");
  const double value = confidenceValue(confidence == object.end() ? nullptr : &*confidence);
  result.confidence = value <= 0 || !(value == value) ? 0 : std::min(value, 1.0);
  std::string reason;
  if (const auto found = object.find("reason"); found != object.end() && found->is_string())
    reason = found->get<std::string>();
  reason = Text::trim(reason);
  result.reason = reason.empty() ? "No reason provided." : reason;
  return result;
}

CalendarMatchReply CalendarDisambiguation::acceptingOfferedCandidates(
    CalendarMatchReply reply, const std::vector<CalendarEvent>& candidates) {
  if (!reply.selectedEventId) return reply;
  const std::size_t offered = std::min(candidates.size(), maxCandidates);
  for (std::size_t i = 0; i < offered; ++i) {
    if (candidates[i].id == *reply.selectedEventId) return reply;
  }
  reply.reason = "The reply named an event that was not among the candidates (" +
                 oneLine(*reply.selectedEventId) + "); " + reply.reason;
  reply.selectedEventId.reset();
  reply.confidence = 0;
  return reply;
}

}  // namespace murmelvane
