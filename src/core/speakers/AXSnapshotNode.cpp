// Snapshot nodes from accessibility-bus elements, and the role vocabulary the parsers read.
#include "core/speakers/AXSnapshotNode.h"

#include <algorithm>
#include <utility>

#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

namespace {

std::optional<std::string> present(std::string_view text) {
  if (Text::isBlank(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

AXSnapshotNode::Role AXSnapshotNode::roleFromAccessible(std::string_view atspiRole, bool editable) {
  static const std::vector<std::pair<std::string_view, std::string_view>> roles = {
      {"label", "AXStaticText"},
      {"static", "AXStaticText"},
      {"caption", "AXStaticText"},
      {"heading", "AXHeading"},
      {"frame", "AXWindow"},
      {"window", "AXWindow"},
      {"dialog", "AXWindow"},
      {"document web", "AXWebArea"},
      {"document frame", "AXWebArea"},
      {"menu", "AXMenu"},
      {"popup menu", "AXMenu"},
      {"menu bar", "AXMenuBar"},
      {"tool bar", "AXToolbar"},
      {"entry", "AXTextField"},
      {"password text", "AXTextField"},
      {"editbar", "AXTextField"},
      {"push button", "AXButton"},
      {"button", "AXButton"},
      {"toggle button", "AXButton"},
      {"push button menu", "AXMenuButton"},
      {"combo box", "AXPopUpButton"},
      {"page tab", "AXTab"},
      {"link", "AXLink"},
      {"check box", "AXCheckBox"},
      {"radio button", "AXRadioButton"},
      {"table cell", "AXCell"},
      {"table row", "AXRow"},
      {"list item", "AXRow"},
      {"tree item", "AXRow"},
      {"menu item", "AXMenuItem"},
      {"list", "AXList"},
      {"list box", "AXList"},
      {"table", "AXTable"},
      {"tree table", "AXTable"},
      {"image", "AXImage"},
      {"scroll pane", "AXScrollArea"},
  };
  if (atspiRole == "text" || atspiRole == "paragraph") {
    // Toolkits use "text" for both read-only text and entry fields; only the editable state tells them apart.
    return {editable ? "AXTextArea" : "AXStaticText", std::nullopt};
  }
  if (atspiRole == "notification" || atspiRole == "alert") return {"AXGroup", "AXNotification"};
  if (atspiRole == "landmark" || atspiRole == "navigation") return {"AXGroup", std::nullopt};
  for (const auto& [name, role] : roles) {
    if (name == atspiRole) return {std::string(role), std::nullopt};
  }
  return {"AXGroup", std::nullopt};
}

AXSnapshotNode AXSnapshotNode::fromAccessible(std::int64_t id, std::optional<std::int64_t> parentID,
                                              const AccessibleElementInfo& element) {
  AXSnapshotNode node;
  node.id = id;
  node.parentID = parentID;
  const bool editable =
      std::find(element.states.begin(), element.states.end(), "editable") != element.states.end();
  auto role = roleFromAccessible(Text::lowercased(Text::trim(element.role)), editable);
  node.role = std::move(role.role);
  node.subrole = std::move(role.subrole);
  node.title = present(element.name);
  node.description = present(element.description);
  if (element.value) node.value = present(*element.value);
  if (const auto classes = element.attributes.find("class"); classes != element.attributes.end()) {
    for (const auto& piece : Text::split(Text::replaceAll(classes->second, "\t", " "), " ")) {
      const auto name = Text::trim(piece);
      if (!name.empty() &&
          std::find(node.domClasses.begin(), node.domClasses.end(), name) == node.domClasses.end())
        node.domClasses.push_back(name);
    }
  }
  return node;
}

AXSnapshotIndex indexSnapshot(const std::vector<AXSnapshotNode>& nodes) {
  AXSnapshotIndex index;
  index.reserve(nodes.size());
  for (const auto& node : nodes) index.emplace(node.id, &node);
  return index;
}

}  // namespace murmelvane
