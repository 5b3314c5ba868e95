// The alarm panel's window: made on its first showing and kept (hidden by ordering it out), 380
// wide and at least 60 high, its height the content's with its top edge kept, 12 in from the top
// right corner of the anchor screen's usable area unless the person moved it (remembered until it
// is hidden). It floats above the other windows on every workspace, shown without taking the focus
// from what the person types into, then asks for the keyboard as an alert does each time it comes
// up or is asked for (Return presses its "OK", Escape puts it away), and gives the keyboard back
// when it goes.
//
// Threading: main thread.
#pragma once

#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>

#include "app/kit/FloatingPanelSupport.h"
#include "platform/Lifeline.h"

namespace murmelvane::app {

class DesktopChanges;
class PanelTimers;
class PanelScreenSource;

class RecordingAlarmPanelController {
 public:
  static constexpr double width = 380;
  static constexpr double minimumHeight = 60;
  static constexpr double margin = 12;
  // Moves reported this long after the controller's own frame change are its own.
  static constexpr std::chrono::milliseconds ownMoveWindow{350};

  RecordingAlarmPanelController(PanelTimers* timers, const PanelScreenSource* screens);
  ~RecordingAlarmPanelController();
  RecordingAlarmPanelController(const RecordingAlarmPanelController&) = delete;
  RecordingAlarmPanelController& operator=(const RecordingAlarmPanelController&) = delete;

  // Where the window comes from (the application's QML engine); until it is given, and when it
  // gives none, the panel is only decided, not shown.
  void setMakePanel(std::function<std::shared_ptr<OverlayPanel>()> makePanel);
  // Shows, refreshes or hides the panel; `forceShow` shows it whatever is wanted and places and
  // raises it again even when it is already visible.
  void update(bool wanted, bool forceShow);
  // A visible panel is placed (unless moved) and raised again; a hidden one stays hidden.
  void reassert();
  // Re-asserts the panel at the desktop's screen and workspace changes.
  void watch(DesktopChanges& changes);
  // Lets the window go (before the QML engine it was made in goes).
  void dropPanel();

  bool userMoved() const { return userMoved_; }
  bool isVisible() const { return panel_ && panel_->isVisible(); }
  std::shared_ptr<OverlayPanel> panel() const { return panel_; }

 private:
  bool makePanelIfNeeded();
  void positionPanel();
  void fitToContent();
  void setFrame(const QRectF& frame);
  void raise();

  PanelTimers& timers_;
  const PanelScreenSource& screens_;
  std::function<std::shared_ptr<OverlayPanel>()> makePanel_;
  std::shared_ptr<OverlayPanel> panel_;
  platform::Lifeline lifeline_;
  std::shared_ptr<void> reassertion_;
  bool userMoved_ = false;
  std::chrono::milliseconds ownMovesUntil_{-1};
};

}  // namespace murmelvane::app
