// What every floating panel shares on the desktop: one way of being configured (above the other
// windows, on every workspace), the test whether it can be seen, the presentation that re-checks
// it and re-orders it hard when it is covered (also as a panel manager's, on the manager's request
// state), a manager's watchdog, the re-assertion of all panels after the application's windows
// change, and the short text of its frame in log lines.
//
// Threading: main thread (the panels and their steps); frameDescription's numbers from any thread.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Lifeline.h"

class QWindow;

namespace murmelvane::app {

class PanelTimers;
class PanelScreenSource;

// How a panel is kept: every floating panel stays above the other windows, on every workspace,
// out of the task switcher; one that takes typing still does not take the focus when shown.
struct FloatingPanelConfig {
  bool takesKeys = false;
  // A panel that takes keys only for its text fields (the recorder bar's tag and person fields):
  // a click on it leaves the keyboard where it was, as a floating panel that does not activate
  // does; it takes the keyboard while a person works in one of its fields and gives it back
  // when they turn to something else of it with the pointer.
  bool keysOnlyInFields = false;
  bool operator==(const FloatingPanelConfig&) const = default;
};

// One floating panel's window as the desktop shows it.
class FloatingPanel {
 public:
  virtual ~FloatingPanel() = default;
  // Puts the panel into the floating state, changing only what differs.
  virtual void configure(const FloatingPanelConfig& config) = 0;
  // Mapped (ordered in).
  virtual bool isVisible() const = 0;
  // Ordered in, but another window above it covers part of it.
  virtual bool isCovered() const = 0;
  virtual QRectF frame() const = 0;
  // Maps the panel without taking the focus and raises it above the other windows.
  virtual void orderFront() = 0;
  // Unmaps it without closing it.
  virtual void orderOut() = 0;
  // Asks for the keyboard once the panel is on screen, as an alert does (a window manager that
  // prevents focus stealing may refuse); when the panel is ordered out with the keyboard, the
  // keyboard goes back to the window of ours that had it (or, for a panel that takes keys only in
  // its fields, to another program's window that had it). A panel that takes no keys ignores it.
  virtual void takeKeyboard() {}
};

// A floating panel whose size follows its content (the recorder bar, the alarm panel, the dictation
// strip), and which tells when it was moved, when its covering changed and when its content asks for
// another size.
class OverlayPanel : public FloatingPanel {
 public:
  virtual void setFrame(const QRectF& frame) = 0;
  // The size the content would take.
  virtual QSizeF contentSize() const = 0;
  // The width of the content's part before the camera housing, when it reports one.
  virtual std::optional<double> leadingWidth() const { return std::nullopt; }

  // Set by the manager.
  std::function<void()> onMoved;
  // The person began to drag the bar; double-clicked it.
  std::function<void()> onDragStarted;
  std::function<void()> onDoubleClicked;
  std::function<void()> onCoveredChanged;
  std::function<void()> onContentSizeChanged;
};

struct FloatingPanelSupport {
  // "x,y wxh" of the window's frame, each number cut toward zero ("512,1045 520x72"). A number
  // that is not finite is written 0, and one beyond the integer range as that range's end.
  static std::string frameDescription(const QWindow& window);
  static std::string frameDescription(const QRectF& frame);
  static std::string frameDescription(double x, double y, double width, double height);
  // One number of a frame as such text.
  static std::string wholeNumberText(double value);

  // Asks the window manager to show the window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF):
  // set before the window is mapped, announced to the root window once it is. Does nothing off X11.
  static void showOnAllDesktops(QWindow& window);

  // Asks for the keyboard for a window shown without activation (so that its _NET_WM_USER_TIME
  // stays 0): through the window manager (_NET_ACTIVE_WINDOW) when there is one, which may refuse
  // it to prevent focus stealing, else from the X server. Call it once the window is exposed.
  // Off X11 the window is simply activated.
  static void requestKeyboard(QWindow& window);
  // What has the keyboard now, as X names it: `followsPointer` when the keys go to the window under
  // the pointer (a display without a window manager, or one whose focus follows the pointer), else
  // the X window that has them; 0 when none does, or off X11.
  static constexpr std::uint32_t followsPointer = 1;  // X's PointerRoot
  static std::uint32_t keyboardHolder();
  // Gives the keyboard back to what keyboardHolder() named: to the pointer again, or to that X
  // window (another program's) while the display still shows it, through the window manager when
  // there is one, on the person's behalf, else from the X server. Does nothing off X11.
  static void giveKeyboardTo(std::uint32_t holder);

  // Whether the display shows the window: on X11 whether it is mapped with all its ancestors
  // (viewable), which another client's unmap (a window manager minimising it, say) takes away while
  // Qt still counts the window visible; elsewhere whether Qt shows it.
  static bool isViewable(const QWindow& window);

  // Maps again a window Qt counts shown that another client unmapped, above the others as Qt first
  // asked (a window manager that took the window back drops that state). Qt is left to hear of the
  // mapping from the display: its own show would not map a window it counts mapped. Does nothing
  // off X11.
  static void mapAgain(QWindow& window);

  // Whether the desktop lets us tell a covered window (X11).
  static bool canTellCovered();
  // Whether a mapped window higher in the desktop's stacking order overlaps the window; false when
  // that cannot be told.
  static bool isCovered(const QWindow& window);
  // Raises the window above the others (and asks again that it stays above).
  static void raise(QWindow& window);

  // Whether a panel laid out for at least the given size (one unit of tolerance) has a quarter of
  // itself, or 1200 square units, on some screen.
  static bool isPresentable(const FloatingPanel& panel, double minimumWidth, double minimumHeight,
                            const PanelScreenSource& screens);

  static constexpr std::chrono::milliseconds recheckDelay{50};
  static constexpr std::chrono::milliseconds hardReorderGap{20};
  static constexpr std::chrono::milliseconds hardReorderRecheck{80};

  // Configures the panel and orders it to the front. Without `forceFront` an already visible panel
  // is left at that (false); else, or when it was not visible, it is checked again 50 ms later,
  // ordered to the front once more if `stillWanted` says so. With `forceFront` a visible but
  // covered panel is re-ordered hard: out, and in again 20 ms later if still wanted, checked at
  // 80 ms; `hardReorder` hears true at the start and false once it is back (also when it is not).
  // The delayed steps hold the panel weakly. True when steps were scheduled.
  static bool present(const std::shared_ptr<FloatingPanel>& panel, const FloatingPanelConfig& config, bool forceFront,
                      std::function<bool()> stillWanted, std::function<void(bool)> hardReorder, PanelTimers& timers);

  // What a panel manager's presentation reads and writes of its own: the manager's members, so
  // touched only while `alive` says the manager is there.
  struct ManagedPresentation {
    platform::Lifeline::Ref alive;
    const std::shared_ptr<OverlayPanel>& panel;  // the manager's panel now (a rebuild replaces it)
    const bool& wantsVisible;
    const std::uint64_t& requestId;
    bool& isPerformingHardReorder;
    std::chrono::milliseconds& lastOrderInTime;
  };
  // present() for the manager's panel as it is now: the delayed steps go on only while the manager
  // is there, still wants the panel shown in the same request and still holds that panel. A hard
  // re-order is marked in `isPerformingHardReorder` while it runs; its end stamps `lastOrderInTime`
  // and runs `reordered`, and a presentation that scheduled steps stamps it at once.
  static void presentManaged(const ManagedPresentation& managed, const FloatingPanelConfig& config,
                             bool forceFront, std::function<void()> reordered, PanelTimers& timers);
  // A panel manager's watchdog: `check` every `interval` while the manager is there and `generation`
  // (the manager's member) still holds the value it has now; moving it on stops the watchdog.
  static void repeatWhileGeneration(const std::uint64_t& generation, std::chrono::milliseconds interval,
                                    platform::Lifeline::Ref alive, std::function<void()> check,
                                    PanelTimers& timers);

  // A panel manager's pass of the re-assertion, given the reason; registered for as long as the
  // returned token is kept.
  using Reassertion = std::function<void(const std::string& reason)>;
  [[nodiscard]] static std::shared_ptr<void> addReassertion(Reassertion pass);
  // Re-asserts every floating panel now, and again 150 ms and 600 ms later with the reason followed
  // by "-settled", when the window manager may have re-stacked them after the application's windows
  // changed ("activation-accessory", "activation-regular").
  static void reassertFloatingPanels(const std::string& reason, PanelTimers& timers);
  static void reassertFloatingPanelsOnce(const std::string& reason);
};

}  // namespace murmelvane::app
