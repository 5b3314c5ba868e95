// The accessibility snapshot walk: a call window flattened breadth-first into snapshot nodes within
// the node, depth, queue and time budgets, leaving out subtrees that never hold participant names;
// and the diagnostic shape of a window whose page could not be read.
#include <algorithm>
#include <map>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "core/speakers/CallSpeakerParser.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::AccessibilityCode;
using platform::AccessibilityElement;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

constexpr std::size_t maxQueuedItems = 2400;

AccessibleElementInfo elementInfo(const platform::AccessibilityAttributes& attributes) {
  AccessibleElementInfo info;
  info.role = attributes.roleName;
  info.name = attributes.name;
  info.description = attributes.description;
  info.value = attributes.value;
  info.states = attributes.states;
  info.attributes = attributes.attributes;
  return info;
}

bool isLeftOut(const AXSnapshotNode& node, const std::string& roleName, bool skipBrowserChrome) {
  static const std::set<std::string> alwaysLeftOut = {"AXMenuBar", "AXMenu",      "AXScrollBar",
                                                      "AXToolbar", "AXTextField", "AXTextArea"};
  if (alwaysLeftOut.contains(node.role) || roleName == "scroll bar") return true;
  if (skipBrowserChrome && (node.role == "AXTabGroup" || node.role == "AXOutline" ||
                            roleName == "page tab list" || roleName == "tree"))
    return true;
  return node.subrole == "AXNotification";
}

// What a window is, in the words the diagnostics use.
std::optional<std::string> windowSubrole(const std::string& roleName) {
  if (roleName == "frame") return "AXStandardWindow";
  if (roleName == "dialog") return "AXDialog";
  if (roleName == "window") return "AXFloatingWindow";
  return std::nullopt;
}

}  // namespace

CallSpeakerTracker::Snapshot CallSpeakerTracker::snapshot(const std::vector<AccessibilityElement>& roots,
                                                          std::uint64_t generation, SteadyTime deadline,
                                                          bool skipBrowserChrome) {
  Snapshot result;
  if (generation == 0) return result;
  struct QueueItem {
    AccessibilityElement element;
    std::optional<std::int64_t> parentID;
    std::int64_t depth = 0;
  };
  std::vector<QueueItem> queue;
  for (const auto& root : roots) queue.push_back({root, std::nullopt, 0});
  std::int64_t nextID = 0;
  for (std::size_t next = 0; next < queue.size(); ++next) {
    if (!generationIsActive(generation)) break;
    if (static_cast<std::int64_t>(result.nodes.size()) >= maxNodesPerPoll || monotonicNow() >= deadline) {
      result.truncated = true;
      break;
    }
    const QueueItem item = queue[next];
    platform::AccessibilityAttributes attributes;
    const int code = environment_.tree->read(item.element, attributes);
    recordAXError(code);
    if (code != AccessibilityCode::success) continue;

    AXSnapshotNode node = AXSnapshotNode::fromAccessible(nextID, item.parentID, elementInfo(attributes));
    if (isLeftOut(node, platform::Text::lowercased(attributes.roleName), skipBrowserChrome)) continue;
    // Side panels (chat, people lists) repeat names that are not tiles; a root itself is still read.
    if (item.depth >= 1 && (CallSpeakerParser::isSidePanelLabel(node.title) ||
                            CallSpeakerParser::isSidePanelLabel(node.description)))
      continue;
    if (node.role != "AXStaticText" && node.role != "AXHeading") node.value.reset();
    if (!node.domClasses.empty()) result.domClassNodeCount += 1;
    nextID += 1;
    const std::int64_t id = node.id;
    result.nodes.push_back(std::move(node));

    if (item.depth >= maxTreeDepth) continue;
    for (const auto& child : attributes.children) {
      // Items still waiting, not those already visited.
      if (queue.size() - next - 1 >= maxQueuedItems) {
        result.truncated = true;
        return result;
      }
      queue.push_back({child, id, item.depth + 1});
    }
  }
  return result;
}

std::string CallSpeakerTracker::windowShape(const AccessibilityElement& window, std::uint64_t generation,
                                            SteadyTime deadline) {
  std::string roleName;
  environment_.tree->roleName(window, roleName);
  const auto subrole = windowSubrole(platform::Text::lowercased(roleName));
  // AT-SPI says nothing of a minimize button.
  const std::string minimize = "unknown";

  std::map<std::string, int> roleCounts;
  int counted = 0;
  std::vector<AccessibilityElement> level{window};
  for (int depth = 0; depth < 2; ++depth) {
    std::vector<AccessibilityElement> nextLevel;
    for (const auto& element : level) {
      std::vector<AccessibilityElement> children;
      recordAXError(environment_.tree->children(element, children));
      if (children.size() > 20) children.resize(20);
      for (const auto& child : children) {
        if (counted >= 40 || !generationIsActive(generation) || monotonicNow() >= deadline) break;
        std::string role;
        environment_.tree->roleName(child, role);
        const std::string mapped =
            role.empty() ? "?"
                         : AXSnapshotNode::roleFromAccessible(platform::Text::lowercased(role), false).role;
        roleCounts[mapped] += 1;
        counted += 1;
        nextLevel.push_back(child);
      }
    }
    level = std::move(nextLevel);
  }
  std::string roles;
  for (const auto& [role, count] : roleCounts) {
    if (!roles.empty()) roles += ",";
    roles += role + "\u00d7" + std::to_string(count);
  }
  return "subrole=" + subrole.value_or("none") + " minimize=" + minimize + " roles=" + roles;
}

}  // namespace murmelvane::app
