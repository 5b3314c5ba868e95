// The Meet page parser and the readers of Meet participant tiles: names are static texts, a tile is
// the largest ancestor above one name only, and a speaking marker (a talking class or phrase) inside
// a name's own tile makes that name the speaker.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/speakers/CallSpeakerParser.h"
#include "core/speakers/CallSpeakerParserWork.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

namespace {

constexpr std::array<std::string_view, 13> leftMeetingTexts = {"you left the meeting",
                                                               "you've left the meeting",
                                                               "you left the call",
                                                               "returning to home screen",
                                                               "return to home screen",
                                                               "rejoin",
                                                               "abandonaste la reunion",
                                                               "saliste de la reunion",
                                                               "saliste de la llamada",
                                                               "volviendo a la pantalla principal",
                                                               "volver a la pantalla principal",
                                                               "volver a unirse",
                                                               "voce saiu da reuniao"};

constexpr std::array<std::string_view, 5> leftMeetingPrefixes = {"you left the ", "abandonaste la ",
                                                                 "saliste de la ", "returning to home screen",
                                                                 "volviendo a la pantalla principal"};

constexpr std::array<std::string_view, 15> invitationStatusWords = {"optional",
                                                                    "opcional",
                                                                    "required",
                                                                    "obligatorio",
                                                                    "awaiting",
                                                                    "sin respuesta",
                                                                    "no response",
                                                                    "declined",
                                                                    "rechazo",
                                                                    "maybe",
                                                                    "quizas",
                                                                    "also invited",
                                                                    "tambien invitados",
                                                                    "not in the meeting",
                                                                    "no estan en la reunion"};

template <std::size_t N>
bool isListed(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Collapsed, then folded.
std::string foldedText(std::string_view text) {
  return CallSpeakerParser::nameKey(CallSpeakerParser::collapsed(text));
}

std::optional<std::string> textOf(const std::optional<std::string>& attribute) {
  if (!attribute) return std::nullopt;
  auto text = Text::trim(*attribute);
  if (text.empty()) return std::nullopt;
  return text;
}

const AXSnapshotNode* nodeAt(const AXSnapshotIndex& nodesByID, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  const auto found = nodesByID.find(*id);
  return found == nodesByID.end() ? nullptr : found->second;
}

struct Candidate {
  std::int64_t nodeID = 0;
  std::string name;
  std::string key;
  bool isSelf = false;
};

// What the parser and the tile readers find the same way.
struct MeetPage {
  const std::vector<AXSnapshotNode>& nodes;
  AXSnapshotIndex nodesByID;
  std::unordered_set<std::string> titleKeys;
  std::vector<Candidate> candidates;
  std::vector<std::int64_t> statusLabels;
  CallSpeakerParser::NameKeysByAncestor nameKeysByAncestor;
  std::unordered_set<std::int64_t> statusContainers;

  explicit MeetPage(const std::vector<AXSnapshotNode>& snapshot)
      : nodes(snapshot), nodesByID(indexSnapshot(snapshot)) {}

  // The page shows the screen after leaving the call.
  bool leftMeeting() const {
    for (const auto& node : nodes) {
      if (node.role != "AXStaticText" && node.role != "AXHeading") continue;
      for (const auto* attribute : {&node.value, &node.title}) {
        const auto text = textOf(*attribute);
        if (!text) continue;
        const auto folded = foldedText(*text);
        if (isListed(leftMeetingTexts, folded)) return true;
        if (std::any_of(leftMeetingPrefixes.begin(), leftMeetingPrefixes.end(),
                        [&](std::string_view prefix) { return folded.starts_with(prefix); }))
          return true;
      }
    }
    return false;
  }

  void findTitleKeys(const std::optional<std::string>& windowTitle) {
    const auto add = [&](const std::optional<std::string>& title) {
      if (!title) return;
      if (const auto name = CallSpeakerParser::meetingTitle(*title))
        titleKeys.insert(CallSpeakerParser::nameKey(*name));
    };
    add(windowTitle);
    for (const auto& node : nodes) {
      if (node.role == "AXWindow" || node.role == "AXWebArea") add(node.title);
    }
  }

  // A static text outside non-tile areas and controls.
  bool isNameLabel(const AXSnapshotNode& node) const {
    return node.role == "AXStaticText" && !CallSpeakerParser::isInsideNonTileArea(node.id, nodesByID) &&
           !CallSpeakerParser::hasControlAncestor(node.id, nodesByID);
  }

  void findCandidates() {
    for (const auto& node : nodes) {
      if (!isNameLabel(node)) continue;
      auto text = textOf(node.value);
      if (!text) text = textOf(node.title);
      if (!text) continue;
      if (isListed(invitationStatusWords, foldedText(*text))) {
        statusLabels.push_back(node.id);
        continue;
      }
      const auto cleaned = CallSpeakerParser::cleanParticipantName(*text);
      if (!cleaned) continue;
      auto key = CallSpeakerParser::nameKey(cleaned->name);
      if (!cleaned->isLocalUser && titleKeys.contains(key)) continue;
      candidates.push_back({node.id, cleaned->name, std::move(key), cleaned->isLocalUser});
    }
  }

  void findNamesByAncestor() {
    for (const auto& candidate : candidates) addNameAbove(candidate.nodeID, candidate.key);
  }

  void addNameAbove(std::int64_t nodeID, const std::string& key) {
    const auto* node = nodeAt(nodesByID, nodeID);
    std::optional<std::int64_t> ancestor = node ? node->parentID : std::nullopt;
    for (int level = 0; ancestor && level < 7; ++level) {
      nameKeysByAncestor[*ancestor].insert(key);
      const auto* above = nodeAt(nodesByID, ancestor);
      if (!above) break;
      ancestor = above->parentID;
    }
  }

  std::size_t namesBelow(std::int64_t id) const {
    const auto found = nameKeysByAncestor.find(id);
    return found == nameKeysByAncestor.end() ? 0 : found->second.size();
  }

  void findStatusContainers() {
    for (const auto label : statusLabels) {
      const auto* node = nodeAt(nodesByID, label);
      const AXSnapshotNode* ancestor = node ? nodeAt(nodesByID, node->parentID) : nullptr;
      for (int level = 0; ancestor && level < 3; ++level) {
        if (namesBelow(ancestor->id) >= 2) break;
        statusContainers.insert(ancestor->id);
        ancestor = nodeAt(nodesByID, ancestor->parentID);
      }
    }
  }

  bool isGuestListEntry(std::int64_t nodeID) const {
    return CallSpeakerParser::isInStatusContainer(nodeID, nodesByID, nameKeysByAncestor, statusContainers);
  }

  // The highest ancestor of a label that still holds at most one name, or none.
  std::optional<std::int64_t> tileRoot(std::int64_t labelID) const {
    const auto* label = nodeAt(nodesByID, labelID);
    if (!label || !label->parentID) return std::nullopt;
    if (namesBelow(*label->parentID) >= 2) return std::nullopt;
    std::int64_t root = *label->parentID;
    for (int step = 0; step < 6; ++step) {
      const auto* node = nodeAt(nodesByID, root);
      if (!node || !node->parentID) break;
      if (namesBelow(*node->parentID) >= 2) break;
      root = *node->parentID;
    }
    return root;
  }
};

std::unordered_map<std::int64_t, std::vector<std::int64_t>> childrenByParent(
    const std::vector<AXSnapshotNode>& nodes) {
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
  for (const auto& node : nodes) {
    if (node.parentID) children[*node.parentID].push_back(node.id);
  }
  return children;
}

// Every DOM class of the tile below `root`, each node visited once.
void collectTileClasses(std::int64_t root, const MeetPage& page,
                        const std::unordered_map<std::int64_t, std::vector<std::int64_t>>& children,
                        std::set<std::string>& classes) {
  std::vector<std::int64_t> stack = {root};
  std::unordered_set<std::int64_t> visited;
  while (!stack.empty()) {
    const auto id = stack.back();
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    if (const auto* node = nodeAt(page.nodesByID, id)) {
      for (const auto& name : node->domClasses) {
        if (!name.empty()) classes.insert(name);
      }
    }
    if (const auto below = children.find(id); below != children.end()) {
      stack.insert(stack.end(), below->second.rbegin(), below->second.rend());
    }
  }
}

}  // namespace

CallSpeakerFrame CallSpeakerParser::parseGoogleMeet(const std::vector<AXSnapshotNode>& nodes,
                                                    const std::optional<std::string>& windowTitle,
                                                    const std::set<std::string>& talkingClasses,
                                                    const std::set<std::string>& localIdentityKeys) {
  MeetPage page(nodes);
  CallSpeakerParserWork work;
  if (page.leftMeeting()) return work.frame(CallPlatform::googleMeet, false);
  page.findTitleKeys(windowTitle);

  std::unordered_set<std::int64_t> speakingNodeIDs;
  for (const auto& node : nodes) {
    const bool classMarked = !talkingClasses.empty() &&
                             std::any_of(node.domClasses.begin(), node.domClasses.end(),
                                         [&](const std::string& c) { return talkingClasses.contains(c); });
    const bool phraseMarked = (node.description && isSpeakingMarkerText(*node.description)) ||
                              (node.title && isSpeakingMarkerText(*node.title));
    if (!classMarked && !phraseMarked) continue;
    const AXSnapshotNode* marked = &node;
    for (int inserted = 0; marked && inserted < 12; ++inserted) {
      if (!speakingNodeIDs.insert(marked->id).second) break;
      marked = nodeAt(page.nodesByID, marked->parentID);
    }
  }

  page.findCandidates();
  page.findNamesByAncestor();
  page.findStatusContainers();

  std::vector<Candidate> hits;
  for (const auto& candidate : page.candidates) {
    const bool local = candidate.isSelf || localIdentityKeys.contains(candidate.key);
    if (!local && page.isGuestListEntry(candidate.nodeID)) continue;
    auto hit = candidate;
    hit.isSelf = local;
    if (local) {
      work.noteLocal(hit.name);
    } else {
      work.addParticipant(hit.name);
    }
    hits.push_back(std::move(hit));
  }

  for (const auto& hit : hits) {
    if (hit.isSelf || work.isLocal(hit.key)) continue;
    const auto* label = nodeAt(page.nodesByID, hit.nodeID);
    std::optional<std::int64_t> ancestor = label ? label->parentID : std::nullopt;
    for (int level = 0; ancestor && level < 7; ++level) {
      if (page.namesBelow(*ancestor) >= 2) break;
      if (speakingNodeIDs.contains(*ancestor)) {
        work.addSpeaker(hit.name);
        break;
      }
      const auto* node = nodeAt(page.nodesByID, ancestor);
      if (!node) break;
      ancestor = node->parentID;
    }
  }
  return work.frame(CallPlatform::googleMeet, hasUnlistedParticipantMarker(nodes, page.nodesByID));
}

std::map<std::string, std::set<std::string>> CallSpeakerParser::meetTileClassesByParticipant(
    const std::vector<AXSnapshotNode>& nodes, const std::optional<std::string>& windowTitle) {
  std::map<std::string, std::set<std::string>> result;
  MeetPage page(nodes);
  if (page.leftMeeting()) return result;
  page.findTitleKeys(windowTitle);
  page.findCandidates();
  if (page.candidates.empty()) return result;
  page.findNamesByAncestor();
  page.findStatusContainers();
  const auto children = childrenByParent(nodes);
  for (const auto& candidate : page.candidates) {
    if (page.isGuestListEntry(candidate.nodeID)) continue;
    const auto root = page.tileRoot(candidate.nodeID);
    if (!root) continue;
    std::set<std::string> classes;
    collectTileClasses(*root, page, children, classes);
    if (!classes.empty()) result[candidate.key].insert(classes.begin(), classes.end());
  }
  return result;
}

std::vector<std::string> CallSpeakerParser::sampleTileClasses(const std::vector<AXSnapshotNode>& nodes,
                                                              std::size_t limit) {
  std::vector<std::string> result;
  MeetPage page(nodes);
  for (const auto& node : nodes) {
    if (!page.isNameLabel(node)) continue;
    auto text = textOf(node.value);
    if (!text) text = textOf(node.title);
    if (!text) continue;
    if (const auto cleaned = cleanParticipantName(*text)) {
      page.candidates.push_back({node.id, cleaned->name, nameKey(cleaned->name), cleaned->isLocalUser});
    }
  }
  if (page.candidates.empty() || limit == 0) return result;
  page.findNamesByAncestor();
  std::vector<std::int64_t> stack;
  std::unordered_set<std::int64_t> roots;
  for (const auto& candidate : page.candidates) {
    if (const auto root = page.tileRoot(candidate.nodeID); root && roots.insert(*root).second)
      stack.push_back(*root);
  }
  const auto children = childrenByParent(nodes);
  std::unordered_set<std::int64_t> visited;
  std::unordered_set<std::string> seen;
  while (!stack.empty() && result.size() < limit) {
    const auto id = stack.back();
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    if (const auto* node = nodeAt(page.nodesByID, id)) {
      for (const auto& name : node->domClasses) {
        if (result.size() >= limit) break;
        if (!name.empty() && seen.insert(name).second) result.push_back(name);
      }
    }
    if (const auto below = children.find(id); below != children.end()) {
      stack.insert(stack.end(), below->second.begin(), below->second.end());
    }
  }
  return result;
}

}  // namespace murmelvane
