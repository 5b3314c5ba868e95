// Filters over one window snapshot: areas that hold no participant tiles, control ancestors,
// speaking markers, unlisted participants and guest-list entries.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/speakers/CallSpeakerParser.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

namespace {

const std::unordered_set<std::string>& sidePanelNames() {
  static const std::unordered_set<std::string> names = {"chat",
                                                        "messages",
                                                        "mensajes",
                                                        "notifications",
                                                        "notificaciones",
                                                        "captions",
                                                        "subtitulos",
                                                        "also invited",
                                                        "tambien invitados",
                                                        "invited",
                                                        "invitados",
                                                        "not in the meeting",
                                                        "no estan en la reunion",
                                                        "guest list",
                                                        "lista de invitados"};
  return names;
}

constexpr std::array<std::string_view, 22> sidePanelPhrases = {"in-call messages",
                                                               "meeting chat",
                                                               "chat with everyone",
                                                               "chat messages",
                                                               "mensajes de la llamada",
                                                               "mensajes en la llamada",
                                                               "mensajes del chat",
                                                               "toast",
                                                               "axalert",
                                                               "closed caption",
                                                               "meeting details",
                                                               "detalles de la reunion",
                                                               "joining info",
                                                               "informacion para unirse",
                                                               "also invited",
                                                               "tambien invitados",
                                                               "not in the meeting",
                                                               "no estan en la reunion",
                                                               "guest list",
                                                               "lista de invitados",
                                                               "attachments",
                                                               "archivos adjuntos"};

constexpr std::array<std::string_view, 15> speakingMarkerPhrases = {
    "active speaker",
    "is speaking",
    "speaking",
    "talking",
    "orador activo",
    "hablando",
    "orador ativo",
    "falando",
    "intervenant actif",
    "aktiver sprecher",
    "oratore attivo",
    "\u30a2\u30af\u30c6\u30a3\u30d6\u30b9\u30d4\u30fc\u30ab\u30fc",
    "\ubc1c\uc5b8 \uc911",
    "\u6b63\u5728\u8bb2\u8bdd",
    "\u6b63\u5728\u8aaa\u8a71"};

constexpr std::array<std::string_view, 9> controlRoles = {"AXButton",      "AXMenuButton", "AXPopUpButton",
                                                          "AXTab",         "AXLink",       "AXCheckBox",
                                                          "AXRadioButton", "AXToolbar",    "AXNavigation"};

constexpr std::array<std::string_view, 5> nonTileRoles = {"AXMenu", "AXMenuBar", "AXToolbar", "AXTextField",
                                                          "AXTextArea"};

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool isSidePanelFolded(const std::string& folded) {
  if (sidePanelNames().contains(folded)) return true;
  return std::any_of(sidePanelPhrases.begin(), sidePanelPhrases.end(),
                     [&](std::string_view phrase) { return Text::contains(folded, phrase); });
}

const AXSnapshotNode* parentOf(const AXSnapshotNode& node, const AXSnapshotIndex& nodesByID) {
  if (!node.parentID) return nullptr;
  const auto found = nodesByID.find(*node.parentID);
  return found == nodesByID.end() ? nullptr : found->second;
}

}  // namespace

bool CallSpeakerParser::isInsideNonTileArea(std::int64_t nodeID, const AXSnapshotIndex& nodesByID) {
  const auto start = nodesByID.find(nodeID);
  const AXSnapshotNode* node = start == nodesByID.end() ? nullptr : start->second;
  for (int examined = 0; node && examined < 24; ++examined, node = parentOf(*node, nodesByID)) {
    if (node->role == "AXWindow" || node->role == "AXWebArea") return false;
    if (isOneOf(nonTileRoles, node->role)) return true;
    if (node->subrole == "AXNotification") return true;
    for (const auto* text : {&node->title, &node->description, &node->subrole}) {
      if (*text && isSidePanelFolded(nameKey(**text))) return true;
    }
  }
  return false;
}

bool CallSpeakerParser::hasControlAncestor(std::int64_t nodeID, const AXSnapshotIndex& nodesByID) {
  const auto start = nodesByID.find(nodeID);
  if (start == nodesByID.end()) return false;
  const AXSnapshotNode* node = parentOf(*start->second, nodesByID);
  for (int examined = 0; node && examined < 3; ++examined, node = parentOf(*node, nodesByID)) {
    if (isOneOf(controlRoles, node->role)) return true;
  }
  return false;
}

bool CallSpeakerParser::isSpeakingMarkerText(std::string_view text) {
  const auto lowered = Text::lowercased(Text::trim(text));
  return std::any_of(speakingMarkerPhrases.begin(), speakingMarkerPhrases.end(),
                     [&](std::string_view phrase) { return Text::contains(lowered, phrase); });
}

bool CallSpeakerParser::isSidePanelLabel(const std::optional<std::string>& text) {
  if (!text || text->empty()) return false;
  return isSidePanelFolded(nameKey(*text));
}

bool CallSpeakerParser::hasUnlistedParticipantMarker(const std::vector<AXSnapshotNode>& nodes,
                                                     const AXSnapshotIndex& nodesByID) {
  for (const auto& node : nodes) {
    if (isInsideNonTileArea(node.id, nodesByID)) continue;
    for (const auto* text : {&node.title, &node.description, &node.value}) {
      if (*text && isCountOrPhoneLabel(**text)) return true;
    }
  }
  return false;
}

bool CallSpeakerParser::isInStatusContainer(std::int64_t nodeID, const AXSnapshotIndex& nodesByID,
                                            const NameKeysByAncestor& nameKeysByAncestor,
                                            const std::unordered_set<std::int64_t>& statusContainers) {
  const auto start = nodesByID.find(nodeID);
  if (start == nodesByID.end()) return false;
  const AXSnapshotNode* node = parentOf(*start->second, nodesByID);
  for (int examined = 0; node && examined < 3; ++examined, node = parentOf(*node, nodesByID)) {
    if (const auto keys = nameKeysByAncestor.find(node->id);
        keys != nameKeysByAncestor.end() && keys->second.size() > 1)
      return false;
    if (statusContainers.contains(node->id)) return true;
  }
  return false;
}

}  // namespace murmelvane
