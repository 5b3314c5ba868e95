// The parsers of the native call applications, one family over speaking prefixes and suffixes,
// comma-separated participant entries and annotated names; and the dispatch by platform.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/speakers/CallSpeakerParser.h"
#include "core/speakers/CallSpeakerParserWork.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

namespace {

constexpr std::array<std::string_view, 9> speakerLabelPrefixes = {
    "talking:", "speaking:", "active speaker:", "hablando:", "orador activo:",
    "falando:", "parle :",   "parle:",          "spricht:"};

constexpr std::array<std::string_view, 7> speakerLabelSuffixes = {
    " is speaking",   " is talking",        " est\u00e1 hablando",
    " esta hablando", " est\u00e1 falando", " est en train de parler",
    " spricht"};

constexpr std::array<std::string_view, 27> zoomStatusWords = {"audio",
                                                              "muted",
                                                              "unmuted",
                                                              "video",
                                                              "active speaker",
                                                              "speaking",
                                                              "host",
                                                              "co-host",
                                                              "hand raised",
                                                              "silenciado",
                                                              "micr\u00f3fono",
                                                              "microfono",
                                                              "c\u00e1mara",
                                                              "camara",
                                                              "orador activo",
                                                              "anfitri\u00f3n",
                                                              "anfitrion",
                                                              "\u00e1udio",
                                                              "v\u00eddeo",
                                                              "mudo",
                                                              "orador ativo",
                                                              "stumm",
                                                              "mikrofon",
                                                              "aktiver sprecher",
                                                              "intervenant actif",
                                                              "me",
                                                              "yo"};

constexpr std::array<std::string_view, 17> teamsRoleWords = {
    "organizer", "organizador", "presenter",  "presentador",    "attendee",       "asistente",
    "muted",     "unmuted",     "silenciado", "guest",          "invitado",       "external",
    "externo",   "speaking",    "hablando",   "active speaker", "in this meeting"};

// The word must stand on its own: the characters around it are no letters or digits, so "me" does
// not match inside "James" nor "audio" inside "Claudio".
bool containsWord(std::string_view lowered, std::string_view word) {
  const auto text = Text::toUtf32(lowered);
  const auto needle = Text::toUtf32(word);
  for (auto at = text.find(needle); at != std::u32string::npos; at = text.find(needle, at + 1)) {
    const bool before = at == 0 || !Text::isAlphanumeric(text[at - 1]);
    const auto end = at + needle.size();
    const bool after = end >= text.size() || !Text::isAlphanumeric(text[end]);
    if (before && after) return true;
  }
  return false;
}

template <std::size_t N>
bool containsAnyWord(std::string_view text, const std::array<std::string_view, N>& words) {
  const auto lowered = Text::lowercased(text);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return containsWord(lowered, word); });
}

// The text without its first (or last) `count` characters, trimmed.
std::string dropChars(std::string_view text, std::size_t count, bool fromStart) {
  auto u = Text::toUtf32(text);
  count = std::min(count, u.size());
  u = fromStart ? u.substr(count) : u.substr(0, u.size() - count);
  return Text::trim(Text::fromUtf32(u));
}

enum class Family { zoom, teams, webex };

struct FamilyTraits {
  CallPlatform platform;
  bool suffixStep;
};

FamilyTraits traits(Family family) {
  switch (family) {
    case Family::zoom:
      return {CallPlatform::zoom, false};
    case Family::teams:
      return {CallPlatform::teams, true};
    case Family::webex:
      return {CallPlatform::webex, true};
  }
  return {CallPlatform::zoom, false};
}

bool hasEntryWord(Family family, std::string_view piece) {
  switch (family) {
    case Family::zoom:
      return CallSpeakerParser::containsZoomStatusWord(piece);
    case Family::teams:
      return CallSpeakerParser::containsTeamsRoleWord(piece);
    case Family::webex:
      return CallSpeakerParser::containsZoomStatusWord(piece) ||
             CallSpeakerParser::containsTeamsRoleWord(piece);
  }
  return false;
}

enum class Step { done, rejected, noMatch };

// A label that names a speaker by a prefix ("Talking: Ana") or a suffix ("Ana is speaking").
template <std::size_t N>
Step speakingAffix(const std::string& text, const std::string& lowered,
                   const std::array<std::string_view, N>& affixes, bool prefix, CallSpeakerParserWork& work) {
  for (const auto affix : affixes) {
    if (prefix ? !lowered.starts_with(affix) : !lowered.ends_with(affix)) continue;
    const auto rest = dropChars(text, Text::toUtf32(affix).size(), prefix);
    if (rest.empty()) continue;
    const auto cleaned = CallSpeakerParser::cleanParticipantName(rest);
    if (!cleaned) return Step::rejected;
    if (cleaned->isLocalUser) {
      work.noteLocal(cleaned->name);
    } else {
      work.addSpeaker(cleaned->name);
    }
    return Step::done;
  }
  return Step::noMatch;
}

// "Ana Núñez, Host, muted": a participant entry when a later piece carries an entry word.
void commaEntry(Family family, const std::string& text, CallSpeakerParserWork& work) {
  const auto pieces = CallSpeakerParser::splitTopLevelCommas(text);
  if (pieces.size() < 2) return;
  bool entry = false, self = false, speaking = false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    entry = entry || hasEntryWord(family, pieces[i]);
    self = self || CallSpeakerParser::isSelfLabelWord(pieces[i]);
    speaking = speaking || CallSpeakerParser::isSpeakingMarkerText(pieces[i]);
  }
  if (!entry) return;
  const auto cleaned = CallSpeakerParser::cleanParticipantName(pieces.front());
  if (!cleaned) return;
  if (self || cleaned->isLocalUser) {
    work.noteLocal(cleaned->name);
  } else if (speaking) {
    work.addSpeaker(cleaned->name);
  } else {
    work.addParticipant(cleaned->name);
  }
}

// "Ana Núñez (Guest)": a participant, never a speaker.
void annotatedName(Family family, const AXSnapshotNode& node, const std::string& text,
                   CallSpeakerParserWork& work) {
  if (family == Family::zoom && node.role != "AXStaticText" && node.role != "AXCell" && node.role != "AXRow")
    return;
  if (!Text::contains(text, "(") || !Text::contains(text, ")")) return;
  const auto cleaned = CallSpeakerParser::cleanParticipantName(text);
  if (!cleaned || !cleaned->hadAnnotation) return;
  if (cleaned->isLocalUser) {
    work.noteLocal(cleaned->name);
  } else {
    work.addParticipant(cleaned->name);
  }
}

void readText(Family family, const AXSnapshotNode& node, const std::string& text,
              CallSpeakerParserWork& work) {
  const auto lowered = Text::lowercased(text);
  const auto prefix = speakingAffix(text, lowered, speakerLabelPrefixes, true, work);
  if (prefix == Step::done) return;
  const bool suffixStep = traits(family).suffixStep && !(family == Family::webex && prefix == Step::rejected);
  if (suffixStep && speakingAffix(text, lowered, speakerLabelSuffixes, false, work) == Step::done) return;
  if (Text::contains(text, ",")) {
    commaEntry(family, text, work);
  } else {
    annotatedName(family, node, text, work);
  }
}

CallSpeakerFrame parseFamily(Family family, const std::vector<AXSnapshotNode>& nodes) {
  const auto nodesByID = indexSnapshot(nodes);
  CallSpeakerParserWork work;
  for (const auto& node : nodes) {
    if (CallSpeakerParser::isInsideNonTileArea(node.id, nodesByID)) continue;
    for (const auto* attribute : {&node.description, &node.title, &node.value}) {
      if (!*attribute) continue;
      const auto text = Text::trim(**attribute);
      if (!text.empty()) readText(family, node, text, work);
    }
  }
  return work.frame(traits(family).platform,
                    CallSpeakerParser::hasUnlistedParticipantMarker(nodes, nodesByID));
}

}  // namespace

bool CallSpeakerParser::containsZoomStatusWord(std::string_view text) {
  return containsAnyWord(text, zoomStatusWords);
}

bool CallSpeakerParser::containsTeamsRoleWord(std::string_view text) {
  return containsAnyWord(text, teamsRoleWords);
}

std::vector<std::string> CallSpeakerParser::splitTopLevelCommas(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  int depth = 0;
  const auto finish = [&] {
    auto piece = Text::trim(current);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    current.clear();
  };
  for (const char c : text) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth = std::max(0, depth - 1);
    } else if (c == ',' && depth == 0) {
      finish();
      continue;
    }
    current += c;
  }
  finish();
  return pieces;
}

CallSpeakerFrame CallSpeakerParser::parseZoom(const std::vector<AXSnapshotNode>& nodes) {
  return parseFamily(Family::zoom, nodes);
}

CallSpeakerFrame CallSpeakerParser::parseTeams(const std::vector<AXSnapshotNode>& nodes) {
  return parseFamily(Family::teams, nodes);
}

CallSpeakerFrame CallSpeakerParser::parseWebex(const std::vector<AXSnapshotNode>& nodes) {
  return parseFamily(Family::webex, nodes);
}

CallSpeakerFrame CallSpeakerParser::parse(CallPlatform platform, const std::vector<AXSnapshotNode>& nodes,
                                          const MeetInputs& meet) {
  switch (platform) {
    case CallPlatform::zoom:
      return parseZoom(nodes);
    case CallPlatform::teams:
      return parseTeams(nodes);
    case CallPlatform::webex:
      return parseWebex(nodes);
    case CallPlatform::googleMeet:
      return parseGoogleMeet(nodes, meet.windowTitle, meet.talkingClasses, meet.localIdentityKeys);
  }
  return parseZoom(nodes);
}

}  // namespace murmelvane
