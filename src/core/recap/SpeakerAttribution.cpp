// Speaker attribution hints: the local speaker, the remote participants, the identity line and
// the transcript header.
#include "core/recap/SpeakerAttribution.h"

#include <algorithm>

#include "core/people/MeetingParticipants.h"
#include "core/session/SessionContext.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

std::vector<std::string> piecesWithoutEmpty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (auto& piece : Text::split(text, std::string_view(&separator, 1))) {
    if (!piece.empty()) pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

std::optional<std::string> SpeakerAttribution::nameFromEmail(std::string_view email) {
  const auto atPieces = piecesWithoutEmpty(email, '@');
  std::string local = atPieces.empty() ? std::string() : atPieces.front();
  std::replace_if(
      local.begin(), local.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
  const auto words = piecesWithoutEmpty(local, ' ');
  if (words.size() < 2) return std::nullopt;
  std::vector<std::string> capitalised;
  for (const auto& word : words) {
    const std::string first = Text::graphemePrefix(word, 1);
    capitalised.push_back(Text::uppercased(first) +
                          Text::lowercased(std::string_view(word).substr(first.size())));
  }
  return Text::join(capitalised, " ");
}

SpeakerAttribution::LocalSpeaker SpeakerAttribution::LocalSpeaker::inferringName(std::string_view from) {
  return LocalSpeaker{nameFromEmail(from), std::string(from)};
}

std::string SpeakerAttribution::localIdentityLine(const std::optional<LocalSpeaker>& speaker) {
  if (!speaker) {
    return "The recording account is unknown, so `Local` cannot be named. Use the name they are called in "
           "the "
           "conversation if one is used, otherwise a neutral phrasing such as \"the speaker\" \u2014 never "
           "write "
           "\"Local\" as if it were a person's name.";
  }
  if (speaker->name) {
    std::string line = "`Local` is " + *speaker->name;
    if (speaker->email) line += " <" + *speaker->email + ">";
    line += ". Write " + *speaker->name +
            " wherever that speaker is referred to; never write \"Local\" as if it were a person's name.";
    return line;
  }
  return "`Local` is the account " + speaker->email.value_or("recording this meeting") +
         ". Refer to them by the name they are called in the conversation if one is used, otherwise by a "
         "neutral "
         "phrasing such as \"the speaker\" \u2014 never write \"Local\" as if it were a person's name.";
}

std::string SpeakerAttribution::transcriptHeader(const std::optional<LocalSpeaker>& localSpeaker,
                                                 const std::vector<std::string>& remoteNames) {
  std::vector<std::string> lines = {
      "## Speaker Attribution Hints",
      "**Source:** " + std::string(source),
      "**Label meaning:** " + std::string(labelMeaning),
      "**Local identity:** " + localIdentityLine(localSpeaker),
  };
  if (!remoteNames.empty()) {
    lines.push_back(
        "**Other participants:** " + Text::join(remoteNames, ", ") +
        ". Attribute `Remote` speech to one of them only when the transcript makes clear who spoke, or "
        "when they are the only other participant.");
  }
  return Text::join(lines, "\n");
}

// The context's views of the recording account live with these rules.

std::optional<SpeakerAttribution::LocalSpeaker> SessionContext::localSpeaker() const {
  if (!accountEmail) return std::nullopt;
  for (const auto& participant : participants) {
    if (!participant.email) continue;
    if (!MeetingParticipants::textsEqualIgnoringCase(*participant.email, *accountEmail)) continue;
    if (participant.name) return SpeakerAttribution::LocalSpeaker{participant.name, participant.email};
    break;
  }
  return SpeakerAttribution::LocalSpeaker{SpeakerAttribution::nameFromEmail(*accountEmail), accountEmail};
}

std::vector<std::string> SessionContext::remoteParticipants() const {
  const std::string account = accountEmail.value_or("");
  std::vector<std::string> result;
  for (const auto& participant : participants) {
    if (participant.email && MeetingParticipants::textsEqualIgnoringCase(*participant.email, account))
      continue;
    result.push_back(participant.displayValue());
  }
  return result;
}

}  // namespace murmelvane
