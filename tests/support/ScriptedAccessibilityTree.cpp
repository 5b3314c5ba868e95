// A scripted accessibility tree.
#include "support/ScriptedAccessibilityTree.h"

#include <string>

namespace murmelvane::testing {

using platform::AccessibilityCode;
using platform::AccessibilityElement;

int ScriptedAccessibilityTree::add(Node node) {
  nodes_.push_back(std::move(node));
  return static_cast<int>(nodes_.size()) - 1;
}

void ScriptedAccessibilityTree::attach(int parent, int child) {
  nodes_.at(parent).children.push_back(child);
}

int ScriptedAccessibilityTree::addChild(int parent, const std::string& roleName, const std::string& name,
                                        const std::map<std::string, std::string>& attributes) {
  Node node;
  node.roleName = roleName;
  node.name = name;
  node.attributes = attributes;
  if (roleName == "label" || roleName == "static" || roleName == "heading") node.value = name;
  const int id = add(std::move(node));
  attach(parent, id);
  return id;
}

std::pair<int, int> ScriptedAccessibilityTree::addMeetCallWindow(pid_t pid) {
  Node window;
  window.roleName = "frame";
  window.name = "Meet - abc-defg-hij - Google Chrome";
  const int windowID = add(window);
  const int page = addChild(windowID, "document web", "Meet - abc-defg-hij");
  node(page).url = "https://meet.google.com/abc-defg-hij";
  addChild(page, "label", "Ana Núñez");
  setApplication(pid, {windowID});
  return {windowID, page};
}

void ScriptedAccessibilityTree::setApplication(pid_t pid, std::vector<int> windows) {
  applications_[pid] = std::move(windows);
}

const ScriptedAccessibilityTree::Node* ScriptedAccessibilityTree::find(
    const AccessibilityElement& element) const {
  if (element.busName != "scripted") return nullptr;
  const int id = std::stoi(element.path);
  if (id < 0 || id >= static_cast<int>(nodes_.size())) return nullptr;
  return &nodes_[static_cast<std::size_t>(id)];
}

std::optional<AccessibilityElement> ScriptedAccessibilityTree::application(pid_t pid,
                                                                           int timeoutMilliseconds) {
  if (!available_ || !applications_.contains(pid)) return std::nullopt;
  return AccessibilityElement{"scripted-app", std::to_string(pid), timeoutMilliseconds};
}

int ScriptedAccessibilityTree::windows(const AccessibilityElement& application,
                                       std::vector<platform::AccessibilityWindow>& out) {
  out.clear();
  const auto app = applications_.find(static_cast<pid_t>(std::stoi(application.path)));
  if (application.busName != "scripted-app" || app == applications_.end())
    return AccessibilityCode::invalidElement;
  for (int id : app->second) {
    platform::AccessibilityWindow window;
    window.element = element(id);
    window.roleName = nodes_.at(id).roleName;
    window.title = nodes_.at(id).name;
    out.push_back(std::move(window));
  }
  return AccessibilityCode::success;
}

int ScriptedAccessibilityTree::read(const AccessibilityElement& element,
                                    platform::AccessibilityAttributes& out) {
  out = {};
  reads_ += 1;
  const Node* node = find(element);
  if (node == nullptr) return AccessibilityCode::invalidElement;
  if (node->errorCode != 0) return node->errorCode;
  out.roleName = node->roleName;
  out.name = node->name;
  out.description = node->description;
  out.value = node->value;
  out.url = node->url;
  out.states = node->states;
  out.attributes = node->attributes;
  for (int child : node->children) out.children.push_back(ScriptedAccessibilityTree::element(child));
  return AccessibilityCode::success;
}

int ScriptedAccessibilityTree::children(const AccessibilityElement& element,
                                        std::vector<AccessibilityElement>& out) {
  out.clear();
  const Node* node = find(element);
  if (node == nullptr) return AccessibilityCode::invalidElement;
  for (int child : node->children) out.push_back(ScriptedAccessibilityTree::element(child));
  return AccessibilityCode::success;
}

int ScriptedAccessibilityTree::roleName(const AccessibilityElement& element, std::string& out) {
  const Node* node = find(element);
  if (node == nullptr) return AccessibilityCode::invalidElement;
  out = node->roleName;
  return AccessibilityCode::success;
}

}  // namespace murmelvane::testing
