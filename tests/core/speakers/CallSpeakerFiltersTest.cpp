// label: unit
// The snapshot filters: areas without participant tiles, controls, speaking markers, unlisted
// participants and guest-list entries.
#include <gtest/gtest.h>

#include "core/speakers/CallSpeakerParser.h"

namespace murmelvane {
namespace {
using P = CallSpeakerParser;
using Nodes = std::vector<AXSnapshotNode>;

AXSnapshotNode node(std::int64_t id, std::optional<std::int64_t> parent, std::string role,
                    std::optional<std::string> title = std::nullopt) {
  AXSnapshotNode n;
  n.id = id;
  n.parentID = parent;
  n.role = std::move(role);
  n.title = std::move(title);
  return n;
}

// A chain: node 1 has `top`'s role, each next node is the child of the one before.
Nodes chain(std::string top, std::size_t depth, std::string leaf = "AXStaticText") {
  Nodes nodes = {node(1, std::nullopt, std::move(top))};
  for (std::size_t i = 2; i <= depth; ++i)
    nodes.push_back(node(static_cast<std::int64_t>(i), i - 1, "AXGroup"));
  nodes.push_back(node(static_cast<std::int64_t>(depth + 1), depth, std::move(leaf)));
  return nodes;
}

TEST(CallSpeakerFiltersTest, NonTileAreas) {
  struct Case {
    const char* what;
    Nodes nodes;
    std::int64_t probe;
    bool inside;
  };
  auto notification = node(2, 1, "AXGroup");
  notification.subrole = "AXNotification";
  auto describedPanel = node(2, 1, "AXGroup");
  describedPanel.description = "Chat with everyone";
  const std::vector<Case> cases = {
      {"toolbar parent", chain("AXToolbar", 1), 2, true},
      {"text field itself", {node(1, std::nullopt, "AXTextField")}, 1, true},
      {"menu bar far up", chain("AXMenuBar", 23), 24, true},
      {"toolbar 24 levels up", chain("AXToolbar", 24), 25, false},
      {"web area ends the walk",
       {node(1, std::nullopt, "AXToolbar"), node(2, 1, "AXWebArea"), node(3, 2, "AXStaticText", "Ana")},
       3,
       false},
      {"notification subrole",
       {node(1, std::nullopt, "AXWindow"), notification, node(3, 2, "AXStaticText")},
       3,
       true},
      {"side panel by name",
       {node(1, std::nullopt, "AXWindow"), node(2, 1, "AXGroup", "Mensajes"), node(3, 2, "AXStaticText")},
       3,
       true},
      {"side panel by phrase",
       {node(1, std::nullopt, "AXWindow"), describedPanel, node(3, 2, "AXStaticText")},
       3,
       true},
      {"ordinary tile",
       {node(1, std::nullopt, "AXWindow"), node(2, 1, "AXGroup", "Ana"), node(3, 2, "AXStaticText")},
       3,
       false},
      {"missing node", {}, 7, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(P::isInsideNonTileArea(c.probe, indexSnapshot(c.nodes)), c.inside) << c.what;
  }
}

TEST(CallSpeakerFiltersTest, ControlAncestorsWithinThreeLevels) {
  const auto button = [](std::size_t depth) { return chain("AXButton", depth); };
  EXPECT_TRUE(P::hasControlAncestor(2, indexSnapshot(button(1))));
  EXPECT_TRUE(P::hasControlAncestor(4, indexSnapshot(button(3))));
  EXPECT_FALSE(P::hasControlAncestor(5, indexSnapshot(button(4))));
  // The node's own role does not count.
  const Nodes self = {node(1, std::nullopt, "AXGroup"), node(2, 1, "AXButton", "Ana")};
  EXPECT_FALSE(P::hasControlAncestor(2, indexSnapshot(self)));
  const Nodes root = {node(1, std::nullopt, "AXLink")};
  EXPECT_FALSE(P::hasControlAncestor(1, indexSnapshot(root)));
}

TEST(CallSpeakerFiltersTest, SpeakingMarkersAndSidePanelLabels) {
  for (const char* text : {"Ana is speaking", "HABLANDO", "Orador activo", "  Active Speaker ", "正在讲话"}) {
    EXPECT_TRUE(P::isSpeakingMarkerText(text)) << text;
  }
  for (const char* text : {"habla", "Ana", "esta falando", ""}) {
    EXPECT_EQ(P::isSpeakingMarkerText(text), std::string_view(text) == "esta falando") << text;
  }
  EXPECT_TRUE(P::isSidePanelLabel(std::string("Chat")));
  EXPECT_TRUE(P::isSidePanelLabel(std::string("Meeting chat with everyone")));
  EXPECT_TRUE(P::isSidePanelLabel(std::string("Lista de invitados")));
  EXPECT_TRUE(P::isSidePanelLabel(std::string("También invitados")));
  EXPECT_FALSE(P::isSidePanelLabel(std::nullopt));
  EXPECT_FALSE(P::isSidePanelLabel(std::string()));
  EXPECT_FALSE(P::isSidePanelLabel(std::string("Ana Núñez")));
}

TEST(CallSpeakerFiltersTest, UnlistedParticipantMarkersOutsideSidePanels) {
  Nodes inChat = {node(1, std::nullopt, "AXWindow"), node(2, 1, "AXGroup", "Chat"),
                  node(3, 2, "AXStaticText", "+3")};
  EXPECT_FALSE(P::hasUnlistedParticipantMarker(inChat, indexSnapshot(inChat)));
  Nodes inTile = {node(1, std::nullopt, "AXWindow"), node(2, 1, "AXGroup"), node(3, 2, "AXStaticText")};
  inTile[2].value = "4 others";
  EXPECT_TRUE(P::hasUnlistedParticipantMarker(inTile, indexSnapshot(inTile)));
}

TEST(CallSpeakerFiltersTest, GuestListEntries) {
  const Nodes nodes = {node(1, std::nullopt, "AXWebArea"), node(2, 1, "AXGroup"), node(3, 2, "AXGroup"),
                       node(4, 3, "AXGroup"), node(5, 4, "AXStaticText", "Ana")};
  const auto index = indexSnapshot(nodes);
  P::NameKeysByAncestor names = {{4, {"ana"}}, {3, {"ana"}}, {2, {"ana", "bob"}}};
  EXPECT_TRUE(P::isInStatusContainer(5, index, names, {3}));
  // An ancestor above two names ends the walk before the container.
  EXPECT_FALSE(P::isInStatusContainer(5, index, names, {2}));
  names[3] = {"ana", "bob"};
  EXPECT_FALSE(P::isInStatusContainer(5, index, names, {3}));
  // A container four levels up is never examined.
  const P::NameKeysByAncestor single = {{4, {"ana"}}, {3, {"ana"}}, {2, {"ana"}}, {1, {"ana"}}};
  EXPECT_FALSE(P::isInStatusContainer(5, index, single, {1}));
}

}  // namespace
}  // namespace murmelvane
