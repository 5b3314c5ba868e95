// label: unit
// Snapshot nodes from accessibility-bus elements: the role vocabulary, texts and DOM classes.
#include <gtest/gtest.h>

#include "core/speakers/AXSnapshotNode.h"

namespace murmelvane {
namespace {

TEST(AXSnapshotNodeTest, RolesOfTheBusInTheParsersVocabulary) {
  struct Case {
    const char* role;
    bool editable;
    const char* expected;
    std::optional<std::string> subrole;
  };
  const std::vector<Case> cases = {
      {"label", false, "AXStaticText", std::nullopt},
      {"static", false, "AXStaticText", std::nullopt},
      {"text", false, "AXStaticText", std::nullopt},
      {"text", true, "AXTextArea", std::nullopt},
      {"entry", false, "AXTextField", std::nullopt},
      {"heading", false, "AXHeading", std::nullopt},
      {"frame", false, "AXWindow", std::nullopt},
      {"document web", false, "AXWebArea", std::nullopt},
      {"tool bar", false, "AXToolbar", std::nullopt},
      {"popup menu", false, "AXMenu", std::nullopt},
      {"push button", false, "AXButton", std::nullopt},
      {"page tab", false, "AXTab", std::nullopt},
      {"list item", false, "AXRow", std::nullopt},
      {"table cell", false, "AXCell", std::nullopt},
      {"notification", false, "AXGroup", "AXNotification"},
      {"section", false, "AXGroup", std::nullopt},
      {"something new", false, "AXGroup", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto role = AXSnapshotNode::roleFromAccessible(c.role, c.editable);
    EXPECT_EQ(role.role, c.expected) << c.role;
    EXPECT_EQ(role.subrole, c.subrole) << c.role;
  }
}

TEST(AXSnapshotNodeTest, ElementBecomesANode) {
  AccessibleElementInfo element;
  element.role = "Push Button";
  element.name = "Mute";
  element.description = "  ";
  element.value = "";
  element.attributes = {{"class", " tile  kssMZb\ttile "}, {"tag", "div"}};
  const auto node = AXSnapshotNode::fromAccessible(7, 3, element);
  EXPECT_EQ(node.id, 7);
  EXPECT_EQ(node.parentID, 3);
  EXPECT_EQ(node.role, "AXButton");
  EXPECT_EQ(node.title, "Mute");
  EXPECT_EQ(node.description, std::nullopt);
  EXPECT_EQ(node.value, std::nullopt);
  EXPECT_EQ(node.domClasses, (std::vector<std::string>{"tile", "kssMZb"}));
  // A repeated id keeps its first node in the index.
  AXSnapshotNode other = node;
  other.role = "AXGroup";
  const std::vector<AXSnapshotNode> nodes = {node, other};
  EXPECT_EQ(indexSnapshot(nodes).at(7)->role, "AXButton");
}

}  // namespace
}  // namespace murmelvane
