// The session title prompt and reply cleaning.
#include "core/recap/SessionTitlePrompt.h"

#include "core/people/MeetingParticipants.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

const char* const instructions =
    "Generate a short, descriptive folder name for this meeting recording.\n"
    "\n"
    "Rules:\n"
    "- Max 60 characters\n"
    "- CRITICAL: Extract company/client names ONLY from what is explicitly mentioned in the text or "
    "metadata. "
    "NEVER invent or guess company names.\n"
    "- For external meetings: start with the client/company name exactly as mentioned (e.g. \"Harbor Freight "
    "Lines - \", \"Veltrix Insurance - \", \"Orchard Health - \")\n"
    "- For internal meetings: start with the context (e.g. \"Sales Sync - \", \"Monday Huddle - \", "
    "\"Pipeline Review - \")\n"
    "- After the prefix, describe the KEY topics discussed\n"
    "- Use + to separate multiple topics\n"
    "- Use English, but keep company/product names as-is\n"
    "- No quotes, no dates, no times\n"
    "- NEVER hallucinate company names that don't appear in the text\n"
    "- The recorder's company is unknown. If metadata includes attendee emails or domains, use them only as "
    "evidence; do not assume any specific default company.\n"
    "\n"
    "Examples of GOOD titles:\n"
    "- Harbor Freight Lines - Conversational Agent PoC Kick Off\n"
    "- Veltrix Insurance - AI Cell Structure + Org Design\n"
    "- Nimbus Data - Partnership Pricing + Nimbus Vault Costs + OSL Visit\n"
    "- Sales Q1 OKRs Review + Q2 Planning\n"
    "- Orchard Health - Conversational Analytics Agent Demo\n"
    "- Monday Huddle - Brightwave Prep + Semantic Layer\n"
    "\n";

const char* const badExamples =
    "Examples of BAD titles:\n"
    "- Meeting with Company (invented or too generic)\n"
    "- Daily Check-in (no topic)\n"
    "- Sales Sync (what was discussed?)\n"
    "\n";

const char* const contentLead = "Here is the meeting content:\n\n";
const char* const closing = "\n\nReply with ONLY the title, nothing else.";

std::string trimQuotes(std::string text) {
  const auto isQuote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && isQuote(text.front())) text.erase(text.begin());
  while (!text.empty() && isQuote(text.back())) text.pop_back();
  return text;
}

}  // namespace

std::string SessionTitlePrompt::forContent(std::string_view content) {
  return std::string(instructions) + contentLead + Text::graphemePrefix(content, contentLimit) + closing;
}

std::string SessionTitlePrompt::forTranscript(std::string_view transcript,
                                              const std::optional<SessionContext>& context) {
  std::string prompt = std::string(instructions) + badExamples + contentLead;
  if (context) {
    prompt += "Calendar event title: " + context->title + "\n";
    prompt += "Calendar account domain: " + context->accountDomain().value_or("unknown") + "\n";
    prompt += "Same-domain attendees: " + MeetingParticipants::joined(context->internalParticipants()) + "\n";
    prompt += "Other attendees: " + MeetingParticipants::joined(context->externalParticipants()) + "\n";
    prompt +=
        "Organization guidance: The recorder's company is unknown; infer company/client names only from "
        "explicit "
        "text, event title, attendee emails, or domains.\n";
  }
  return prompt + "\n" + Text::graphemePrefix(transcript, contentLimit) + closing;
}

std::optional<std::string> SessionTitlePrompt::cleanTitle(const std::optional<std::string>& reply,
                                                          QuoteTrimming trimming) {
  if (!reply) return std::nullopt;
  const auto lines = Text::splitLines(*reply);
  const std::string first = lines.empty() ? std::string() : lines.front();
  std::string cleaned = trimQuotes(Text::trim(first));
  if (trimming == QuoteTrimming::untilStable) {
    // Quotes and white space are trimmed together, so a reply of only quotes and spaces is no title.
    for (std::string previous; previous != cleaned;) {
      previous = cleaned;
      cleaned = trimQuotes(Text::trim(cleaned));
    }
  }
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

}  // namespace murmelvane
