// An accessibility tree written by the test: applications by pid, their windows and elements, with
// error codes and request counts, behind the interface the call-speaker tracker reads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility/AccessibilityTree.h"

namespace murmelvane::testing {

class ScriptedAccessibilityTree : public platform::AccessibilityTree {
 public:
  struct Node {
    std::string roleName;  // AT-SPI's name: "frame", "label", "document web"…
    std::string name;
    std::string description;
    std::optional<std::string> value;
    std::optional<std::string> url;
    std::vector<std::string> states;
    std::map<std::string, std::string> attributes;
    std::vector<int> children;  // node ids
    int errorCode = 0;          // a read of this node fails with it when not 0
  };

  // Adds a node and returns its id.
  int add(Node node);
  // Appends `child` to `parent`'s children.
  void attach(int parent, int child);
  // A labelled element under `parent`, in one call.
  int addChild(int parent, const std::string& roleName, const std::string& name = "",
               const std::map<std::string, std::string>& attributes = {});
  Node& node(int id) { return nodes_.at(id); }
  // A browser window of `pid` showing a Meet call page with one participant's tile; the window's
  // and the page's ids.
  std::pair<int, int> addMeetCallWindow(pid_t pid);
  // The application of a process, with its top-level windows (node ids).
  void setApplication(pid_t pid, std::vector<int> windows);
  void removeApplication(pid_t pid) { applications_.erase(pid); }
  void setAvailable(bool available) { available_ = available; }
  int reads() const { return reads_; }

  bool isAvailable() override { return available_; }
  std::optional<platform::AccessibilityElement> application(pid_t pid, int timeoutMilliseconds) override;
  int windows(const platform::AccessibilityElement& application,
              std::vector<platform::AccessibilityWindow>& out) override;
  int read(const platform::AccessibilityElement& element, platform::AccessibilityAttributes& out) override;
  int children(const platform::AccessibilityElement& element,
               std::vector<platform::AccessibilityElement>& out) override;
  int roleName(const platform::AccessibilityElement& element, std::string& out) override;

  static platform::AccessibilityElement element(int id) { return {"scripted", std::to_string(id), 250}; }

 private:
  const Node* find(const platform::AccessibilityElement& element) const;

  std::vector<Node> nodes_;
  std::map<pid_t, std::vector<int>> applications_;
  bool available_ = true;
  int reads_ = 0;
};

}  // namespace murmelvane::testing
