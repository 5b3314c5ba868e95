// Rendering of the meeting context for recap prompts and recap headers.
#include "core/session/SessionContextRenderer.h"

#include <vector>

#include "core/people/MeetingParticipants.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

std::string SessionContextRenderer::promptSection(
    const SessionContext& context, const std::optional<SpeakerAttribution::LocalSpeaker>& localSpeaker) {
  std::vector<std::string> lines;
  lines.emplace_back("<calendar_event_info>");
  lines.push_back("- Event title: " + context.title);
  lines.push_back("- Calendar account domain: " + context.accountDomain().value_or("unknown"));
  lines.push_back("- Same-domain attendees: " + Text::join(context.internalParticipants(), ", "));
  lines.push_back("- Other attendees: " + Text::join(context.externalParticipants(), ", "));
  lines.emplace_back(
      "- Organization guidance: Murmelvane does not know the user's company. Infer company/client names only "
      "from "
      "explicit transcript text, event title, attendee emails, or email domains. If the company is unclear, "
      "leave it "
      "unnamed.");
  lines.push_back("- Speaker naming: " + SpeakerAttribution::localIdentityLine(
                                             localSpeaker ? localSpeaker : context.localSpeaker()));
  if (context.organizer && !context.organizer->empty()) {
    lines.push_back("- Organizer: " + MeetingParticipants::singleLine(*context.organizer));
  }
  std::vector<std::string> attachments;
  for (const auto& title : context.attachmentTitles) {
    std::string line = MeetingParticipants::singleLine(title);
    if (!line.empty()) attachments.push_back(std::move(line));
  }
  if (!attachments.empty()) lines.push_back("- Attached documents: " + Text::join(attachments, ", "));
  if (context.agenda && !Text::trim(*context.agenda).empty()) {
    lines.push_back(
        "- Scheduled agenda (from invite; treat as pre-meeting context only and verify against the "
        "transcript before "
        "stating it was discussed): " +
        MeetingParticipants::singleLine(*context.agenda));
  }
  lines.emplace_back("</calendar_event_info>");
  return Text::join(lines, "\n");
}

std::string SessionContextRenderer::recapHeader(const SessionContext& context,
                                                std::optional<platform::TimePoint> date,
                                                const std::optional<std::string>& fallbackTitle) {
  const std::string title = context.title.empty() ? fallbackTitle.value_or("") : context.title;
  const std::vector<std::string> lines = {
      "# " + title,
      "",
      "- Date: " + headerDateText(date),
      "- Internal: " + MeetingParticipants::joined(context.internalParticipants()),
      "- External: " + MeetingParticipants::joined(context.externalParticipants()),
      "",
      "---",
  };
  return Text::join(lines, "\n");
}

std::string SessionContextRenderer::headerDateText(std::optional<platform::TimePoint> date) {
  if (!date) return "not listed";
  // Fixed POSIX locale so both programs write the same digits whatever the user's locale.
  return platform::Dates::format(*date, "yyyy-MM-dd", "", "en_US_POSIX");
}

}  // namespace murmelvane
