// The third layer of the UI tests: real windows of a real process on a private X server, read and
// clicked as a person would. The process's accessibility tree is read over its accessibility bus
// (names, roles, positions) and dumped as text to diff against a reviewed fixture; clicks go
// through XTest at an element's centre; window hints are read with xcb; screenshots are taken from
// the X server, light and dark, into the artifacts folder.
#pragma once

#include <sys/types.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/AccessibleDesktop.h"

namespace murmelvane::testing::ui {

// What a window asks of the window manager.
struct WindowHints {
  std::vector<std::string> types;   // _NET_WM_WINDOW_TYPE without its prefix: "UTILITY", "NORMAL"…
  std::vector<std::string> states;  // _NET_WM_STATE without its prefix: "ABOVE", "STICKY"…
  std::optional<bool> acceptsInput;  // WM_HINTS input, when the window sets it
  std::optional<bool> decorated;     // _MOTIF_WM_HINTS decorations, when the window sets them
  std::string title;                 // _NET_WM_NAME
  std::optional<std::uint32_t> desktop;   // _NET_WM_DESKTOP (0xFFFFFFFF: every workspace)
  std::optional<std::uint32_t> userTime;  // _NET_WM_USER_TIME (0: not to be focused when mapped)
  std::optional<std::uint32_t> transientFor;  // WM_TRANSIENT_FOR: the window it belongs to
};

// The states of an element a screen reader reads (AT-SPI's numbers).
enum class AccessibleState : int {
  active = 1,
  checked = 4,
  editable = 7,
  enabled = 8,
  focusable = 11,
  focused = 12,
  selectable = 22,
  selected = 23,
  sensitive = 24,
  showing = 25,
  visible = 30,
  checkable = 41,
};

// One element of an accessibility tree, with its position on the screen.
struct AccessibleNode {
  std::string role;
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  int windowX = 0, windowY = 0;             // in its window
  bool showing = false;
  std::uint64_t states = 0;  // a bit for each AccessibleState
  // Where the element lives on the accessibility bus, to act on it.
  std::string busName, path;
  std::vector<AccessibleNode> children;

  bool is(AccessibleState state) const { return (states >> static_cast<int>(state)) & 1u; }
};

// Each timeout below is what a quiet machine needs with room to spare; the waits stretch it by
// patience() (support/TestEnvironment.h) on a busy one.
class RealWindows {
 public:
  // A desktop of its own (Xvfb of this size) with the test session's bus and accessibility bus.
  explicit RealWindows(int width = 1920, int height = 1080);
  // A desktop with these options (a session bus of its own, say, where a test's tray host lives);
  // accessibility is read in either case.
  explicit RealWindows(AccessibleDesktopOptions options);
  ~RealWindows();

  bool isRunning() const { return desktop_.isRunning(); }
  const AccessibleDesktop& desktop() const { return desktop_; }

  // The environment of a program under test: this X server and accessibility bus, the xcb
  // platform with accessibility on, the software renderer, the Basic style, DejaVu only, UTC,
  // scale 1. `extra` entries ("NAME=value") are added.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;
  // Starts the program in that environment, talked to line by line.
  std::unique_ptr<LineProcess> launch(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& extra = {}) const;

  // The process's window with this title once it is there; 0 when none came within the timeout.
  std::uint32_t windowTitled(pid_t pid, const std::string& title, int timeoutMilliseconds = 30000) const;
  // Whether the window is gone (or goes within the timeout).
  bool windowGone(pid_t pid, std::uint32_t window, int timeoutMilliseconds = 20000) const;
  // The process's top-level windows once it has one (waits up to the timeout).
  std::vector<std::uint32_t> waitForWindows(pid_t pid, int timeoutMilliseconds = 20000) const;
  WindowHints hints(std::uint32_t window) const;
  // The window's size as the X server has it.
  std::pair<int, int> size(std::uint32_t window) const;
  // The window's top-left corner on the screen.
  std::pair<int, int> position(std::uint32_t window) const;
  // Whether window `upper` lies above window `lower` in the stacking order (both children of the
  // root, as there is no window manager).
  bool isAbove(std::uint32_t upper, std::uint32_t lower) const;
  // A plain window of another client at that place, mapped on top of the others while it lives.
  class OtherWindow {
   public:
    OtherWindow(const std::string& display, int x, int y, int width, int height);
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    std::uint32_t id() const { return window_; }

   private:
    void* connection_ = nullptr;
    std::uint32_t window_ = 0;
  };
  std::unique_ptr<OtherWindow> openOtherWindow(int x, int y, int width, int height) const;
  // Unmaps the window from a connection of the test's own, as another client (a window manager
  // minimising it) does; returns once the X server has done it.
  void unmapAsOtherClient(std::uint32_t window) const;
  // Whether the X server shows the window: mapped, with every window it lies in.
  bool isViewable(std::uint32_t window) const;
  // The window that has the keyboard focus (0 when none).
  std::uint32_t focusedWindow() const;
  // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
  void closeAsWindowManager(std::uint32_t window) const;
  // Moves and resizes the window as a person dragging it with a window manager would have it.
  void moveResize(std::uint32_t window, int x, int y, int width, int height) const;
  // The window as the X server shows it.
  QImage grab(std::uint32_t window) const;
  // Whether the window shows this colour 12 px in from its right edge and 6 px up from its bottom
  // (the page column's background in the main window), within 2 on each channel; waits up to 10 s.
  bool showsBackground(std::uint32_t window, const QColor& expected) const;
  // Screenshots of the window into the artifacts folder, light and dark: `setScheme` switches the
  // program's scheme and returns once it has drawn it.
  bool shoot(std::uint32_t window, const QString& surface, const QString& state,
             const std::function<bool(bool dark)>& setScheme) const;

  // The process's accessibility tree (its windows and everything in them), once it is there.
  std::optional<AccessibleNode> tree(pid_t pid, int timeoutMilliseconds = 20000) const;
  // The process's tree once `holds` is true of it, read again and again: a window is mapped before
  // its contents reach the accessibility bus, later still on a busy machine. Nothing when it does not
  // hold within what a quiet machine needs (`timeoutMilliseconds`), stretched with the machine.
  std::optional<AccessibleNode> waitForTree(pid_t pid, const std::function<bool(const AccessibleNode&)>& holds,
                                            int timeoutMilliseconds = 20000) const;
  // The tree once it holds a showing element with this role and name.
  std::optional<AccessibleNode> waitForElement(pid_t pid, const std::string& role, const std::string& name,
                                               int timeoutMilliseconds = 20000) const;
  // The process's tree as it is now, as text for a failure's message.
  std::string dumpNow(pid_t pid) const;
  // The tree as text, one element a line, indented by depth: role "name" [x,y w×h], positions in
  // the element's window and rounded to 4 px; elements not showing are left out.
  static std::string dump(const AccessibleNode& root);
  // The dump once two readings in a row agree (the window may still be laying itself out); empty
  // when the tree does not come. With `minimumX`, only the named elements showing at that x or
  // further right in their window, and those holding them (one page column of a window, say).
  std::string settledDump(pid_t pid, int minimumX = 0) const;
  // That part of a tree; nothing when no such element is in it.
  static std::optional<AccessibleNode> rightOf(const AccessibleNode& root, int minimumX);
  // The first showing element with this role and name, depth first.
  static std::optional<AccessibleNode> find(const AccessibleNode& root, const std::string& role,
                                            const std::string& name);
  // Clicks at the centre of that element through XTest; false when it is not there.
  bool click(pid_t pid, const std::string& role, const std::string& name) const;
  // The names of the actions the element offers on the accessibility bus ("Press", "Toggle"…).
  std::vector<std::string> actions(const AccessibleNode& element) const;
  // Does the element's action of this name as a screen reader does; false when the element does
  // not offer it or the call failed.
  bool doAction(const AccessibleNode& element, const std::string& action) const;
  // The element's text as the bus's Text interface gives it whole (GetText from 0 to the end);
  // nothing when the element offers no Text interface or the call failed.
  std::optional<std::string> text(const AccessibleNode& element) const;
  // Every text the bus gives of the element, each with where it came from ("Name", "Description",
  // "Text.GetText(0, -1)", "Text.GetTextAtOffset(0, 5)", "Value.CurrentValue", "Attributes[key]"…):
  // what any program on the bus can read of it.
  std::vector<std::pair<std::string, std::string>> textsOffered(const AccessibleNode& element) const;
  // The element's role as a screen reader takes it (AT-SPI's number, GetRole: 40 a password text,
  // 61 a text); the name in AccessibleNode::role is the bus's GetRoleName, which does not tell a
  // password text from a text. -1 when the call failed.
  int roleCode(const AccessibleNode& element) const;
  // The D-Bus interfaces the element offers ("org.a11y.atspi.Text"…).
  std::vector<std::string> interfaces(const AccessibleNode& element) const;
  // The path of the element's parent as the element itself says it (its Parent), which a screen
  // reader follows upwards; empty when the call failed.
  std::string parentPath(const AccessibleNode& element) const;
  // The element that has the keyboard focus in the process's windows, as a screen reader finds it
  // (the innermost showing element whose state says focused); nothing when none does.
  std::optional<AccessibleNode> focused(pid_t pid) const;
  static std::optional<AccessibleNode> focusedIn(const AccessibleNode& root);
  // Presses and releases a key (an X11 key symbol) through XTest, with these modifiers held.
  void press(unsigned long keySymbol, std::initializer_list<unsigned long> modifiers = {}) const;

  // Follows a process's keyboard focus as a screen reader does between readings of the whole tree:
  // it asks the focusable elements of the last reading for their state, and reads the whole tree
  // again only when none of them has the focus (a page or a window came, say). Reading the whole
  // tree takes seconds; asking a page's controls takes a fraction of one.
  class FocusFollower {
   public:
    FocusFollower(const RealWindows& windows, pid_t pid);
    ~FocusFollower();
    FocusFollower(const FocusFollower&) = delete;
    FocusFollower& operator=(const FocusFollower&) = delete;

    // The innermost element that says it has the focus, once one does and (with `unlike`) once it
    // is another element than that one: a key's effect takes a moment. Nothing when the time ran
    // out first.
    std::optional<AccessibleNode> focused(const AccessibleNode* unlike = nullptr, int timeoutMilliseconds = 10000);
    // Presses a key (with modifiers) and returns the element that has the focus after it, once the
    // focus left `from`.
    std::optional<AccessibleNode> afterKey(const AccessibleNode& from, unsigned long keySymbol,
                                           std::initializer_list<unsigned long> modifiers = {},
                                           int timeoutMilliseconds = 10000);

   private:
    struct Bus;
    std::optional<AccessibleNode> askCandidates();
    const RealWindows& windows_;
    pid_t pid_;
    std::unique_ptr<Bus> bus_;
    std::vector<AccessibleNode> candidates_;
  };
  // What a screen reader hears from a process as it happens: the accessibility bus's events that
  // tell it of a moved focus, a changed state, a changed selection and a window that became the
  // active one, from the moment this is made.
  // It registers for them with the bus's registry as a screen reader does; an application sends
  // events only while someone has, so make it before the application starts.
  struct AccessibleEvent {
    std::string kind;    // the signal: "StateChanged", "Focus", "SelectionChanged", "Activate"…
    std::string detail;  // its first argument ("focused", "selected" for a state)
    int value = 0;       // its second (1 when the state came, 0 when it went)
    std::string text;    // its fourth when that is a text (the window's title for "Activate")
    std::string busName, path;  // the element it tells of

    bool concerns(const AccessibleNode& element) const {
      return busName == element.busName && path == element.path;
    }
  };
  class EventListener {
   public:
    explicit EventListener(const RealWindows& windows);
    ~EventListener();
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    bool isListening() const;
    // The process's events heard since the last `forget`, once `holds` is true of them; nothing
    // when it did not hold within what a quiet machine needs, stretched with the machine.
    std::optional<std::vector<AccessibleEvent>> waitFor(
        pid_t pid, const std::function<bool(const std::vector<AccessibleEvent>&)>& holds,
        int timeoutMilliseconds = 10000);
    // Forgets the events heard so far (those on their way are heard first).
    void forget();
    static std::string describe(const std::vector<AccessibleEvent>& events);

   private:
    struct Bus;
    void hear();
    std::unique_ptr<Bus> bus_;
  };
  // Turns the mouse wheel down over the process's first window (two thirds across, half way down,
  // where a page scrolls), as a person scrolls, until that element lies inside the window; false
  // when it never does.
  bool scrollTo(pid_t pid, const std::string& role, const std::string& name) const;
  // Turns the wheel the same way until the page moves no further, so that a dump taken next does
  // not depend on how far the last turns of a scrollTo happened to carry it; false when it never
  // stops.
  bool scrollToEnd(pid_t pid) const;
  // Whether a heading with this text shows in the process's windows, at `minimumX` or further
  // right in its window, within the timeout (stretched with the machine).
  bool showsHeading(pid_t pid, const std::string& title, int minimumX = 0, int timeoutMilliseconds = 20000) const;
  // Whether the pixel `fromRight` and `fromBottom` pixels in from the window's bottom right corner,
  // as the X server shows it, has this colour (each channel within 2), within 10 s.
  bool cornerColorIs(std::uint32_t window, int fromRight, int fromBottom, const QColor& expected) const;

 private:
  void reportStayingWindow(pid_t pid, std::uint32_t window) const;
  AccessibleDesktop desktop_;
};

// Compares a text with its fixture (tests/fixtures/ui/<name>); with MURMELVANE_UPDATE_UI_FIXTURES=1
// rewrites the fixture instead. The failure message shows the lines that differ.
void expectMatchesFixture(const std::string& text, const std::string& name);

}  // namespace murmelvane::testing::ui
