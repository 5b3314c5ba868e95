// Loading recorded call-window snapshots.
#include "support/SnapshotFixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace murmelvane::testing {
using platform::Json;

namespace {

std::string stringOr(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void walk(const Json& element, std::optional<std::int64_t> parent, std::vector<AXSnapshotNode>& nodes) {
  AccessibleElementInfo info;
  info.role = stringOr(element, "role");
  info.name = stringOr(element, "name");
  info.description = stringOr(element, "description");
  if (const auto value = element.find("value"); value != element.end() && value->is_string())
    info.value = value->get<std::string>();
  if (const auto states = element.find("states"); states != element.end())
    info.states = states->get<std::vector<std::string>>();
  if (const auto attributes = element.find("attributes"); attributes != element.end()) {
    for (const auto& [key, value] : attributes->items()) info.attributes[key] = value.get<std::string>();
  }
  const auto id = static_cast<std::int64_t>(nodes.size()) + 1;
  nodes.push_back(AXSnapshotNode::fromAccessible(id, parent, info));
  if (const auto children = element.find("children"); children != element.end()) {
    for (const auto& child : *children) walk(child, id, nodes);
  }
}

}  // namespace

std::vector<AXSnapshotNode> SnapshotFixture::flatten(const Json& tree) {
  std::vector<AXSnapshotNode> nodes;
  walk(tree, std::nullopt, nodes);
  return nodes;
}

SnapshotFixture SnapshotFixture::load(const std::string& name) {
  const auto path = std::filesystem::path(MURMELVANE_TEST_FIXTURES) / "core" / "callspeakers" / name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  const auto json = Json::parse(text.str());
  SnapshotFixture fixture;
  if (json.contains("tree")) {
    fixture.nodes = flatten(json.at("tree"));
    if (json.contains("windowTitle")) fixture.windowTitle = json.at("windowTitle").get<std::string>();
  } else {
    fixture.nodes = flatten(json);
  }
  return fixture;
}

}  // namespace murmelvane::testing
