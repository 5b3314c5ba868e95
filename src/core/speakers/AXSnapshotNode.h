// One element of a call window's accessibility snapshot: the flat record the parsers read. The walk
// numbers the elements and links each to its parent, so the list is the window's tree in walk order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace murmelvane {

// What the accessibility bus tells about one element, before it becomes a snapshot node: the role
// name as AT-SPI spells it ("push button", "label", "document web"…), the element's name and
// description, its text or value, its state names ("editable"…) and its object attributes (a browser
// puts an element's DOM classes under "class").
struct AccessibleElementInfo {
  std::string role;
  std::string name;
  std::string description;
  std::optional<std::string> value;
  std::vector<std::string> states;
  std::map<std::string, std::string> attributes;
};

struct AXSnapshotNode {
  std::int64_t id = 0;
  std::optional<std::int64_t> parentID;
  // The parsers speak one role vocabulary ("AXStaticText", "AXButton", "AXWebArea"…) whatever the
  // toolkit; fromAccessible translates the bus's role names into it.
  std::string role;
  std::optional<std::string> subrole;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> value;
  std::vector<std::string> domClasses;

  bool operator==(const AXSnapshotNode&) const = default;

  // The node for one element of the walk; empty texts become absent.
  static AXSnapshotNode fromAccessible(std::int64_t id, std::optional<std::int64_t> parentID,
                                       const AccessibleElementInfo& element);
  // The role and subrole in the parsers' vocabulary for an AT-SPI role name.
  struct Role {
    std::string role;
    std::optional<std::string> subrole;
  };
  static Role roleFromAccessible(std::string_view atspiRole, bool editable);
};

using AXSnapshotIndex = std::unordered_map<std::int64_t, const AXSnapshotNode*>;

// The nodes by id; a repeated id keeps its first node.
AXSnapshotIndex indexSnapshot(const std::vector<AXSnapshotNode>& nodes);

}  // namespace murmelvane
