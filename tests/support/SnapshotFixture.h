// Call-window snapshots recorded as JSON trees of accessibility elements (AT-SPI role names, names,
// descriptions, values, states, object attributes, children), flattened as the walk flattens a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/speakers/AXSnapshotNode.h"
#include "platform/Json.h"

namespace murmelvane::testing {

struct SnapshotFixture {
  std::vector<AXSnapshotNode> nodes;
  std::optional<std::string> windowTitle;  // "windowTitle" of the file, when present

  // A file under tests/fixtures/core/callspeakers: {"windowTitle": …, "tree": {…}} or a bare tree.
  static SnapshotFixture load(const std::string& name);
  // Nodes numbered from 1 in depth-first order, each child after its parent.
  static std::vector<AXSnapshotNode> flatten(const platform::Json& tree);
};

}  // namespace murmelvane::testing
