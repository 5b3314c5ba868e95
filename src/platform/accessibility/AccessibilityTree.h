// The accessibility tree of other applications, as the call-window reader sees it: elements, the
// attributes it reads from them, and the error codes it counts. The Linux backend speaks AT-SPI2;
// tests may put a scripted tree behind the same interface.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::platform {

// One element of another application's tree. Plain value: copying it costs nothing and keeps no
// connection open. `timeoutMilliseconds` bounds every request made about it (and its children).
struct AccessibilityElement {
  std::string busName;
  std::string path;
  int timeoutMilliseconds = 250;

  bool operator==(const AccessibilityElement& other) const {
    return busName == other.busName && path == other.path;
  }
};

// Result codes of a request, in the numbering the reader's diagnostics count.
struct AccessibilityCode {
  static constexpr int success = 0;
  static constexpr int failure = -25200;
  static constexpr int invalidElement = -25202;
  static constexpr int cannotComplete = -25204;  // no answer within the timeout
  static constexpr int attributeUnsupported = -25205;
  static constexpr int notImplemented = -25208;
  static constexpr int apiDisabled = -25211;  // no accessibility bus
  static constexpr int noValue = -25212;
};

enum class MinimizeButtonState { present, missing, unknown };

// What one read of an element yields, in the accessibility bus's own terms: the role name as AT-SPI
// spells it ("push button", "label", "document web"…), the state names the reader uses
// ("editable"), and the object attributes (a browser puts a web element's DOM classes under "class").
struct AccessibilityAttributes {
  std::string roleName;
  std::string name;
  std::string description;
  std::optional<std::string> value;  // the text of labels, static texts, headings and paragraphs
  std::optional<std::string> url;    // web documents only
  std::vector<std::string> states;
  std::map<std::string, std::string> attributes;
  std::vector<AccessibilityElement> children;
};

// A top-level window of an application, with what discovery needs to rank it.
struct AccessibilityWindow {
  AccessibilityElement element;
  // "frame", "dialog", "window" (no title bar: a floating panel), or whatever role the toolkit
  // gives its top-level widget
  std::string roleName;
  std::string title;
  MinimizeButtonState minimizeButton = MinimizeButtonState::unknown;
  bool fullScreen = false;
};

// Threading: an implementation may be called from one thread at a time (the tracker's queue).
// No call blocks longer than the element's timeout per request.
class AccessibilityTree {
 public:
  virtual ~AccessibilityTree() = default;

  // Whether other applications' trees can be read at all.
  virtual bool isAvailable() = 0;
  // The application element of a process, or nullopt when the process exposes no tree.
  virtual std::optional<AccessibilityElement> application(pid_t pid, int timeoutMilliseconds) = 0;
  // The application's top-level windows (its children on the bus); returns a code of
  // AccessibilityCode.
  virtual int windows(const AccessibilityElement& application, std::vector<AccessibilityWindow>& out) = 0;
  // Everything the reader takes from one element (children included); returns a code.
  virtual int read(const AccessibilityElement& element, AccessibilityAttributes& out) = 0;
  // The children alone, and the role name alone, for the cheap shape of a window; return a code.
  virtual int children(const AccessibilityElement& element, std::vector<AccessibilityElement>& out) = 0;
  virtual int roleName(const AccessibilityElement& element, std::string& out) = 0;
};

}  // namespace murmelvane::platform
