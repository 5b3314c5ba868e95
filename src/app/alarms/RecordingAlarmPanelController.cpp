// The alarm panel's window: when it is made, shown, placed, sized and hidden.
#include "app/alarms/RecordingAlarmPanelController.h"

#include <algorithm>
#include <cmath>

#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"

namespace murmelvane::app {

namespace {

using namespace std::chrono_literals;

constexpr FloatingPanelConfig alarmPanelConfig{.takesKeys = true};

}  // namespace

RecordingAlarmPanelController::RecordingAlarmPanelController(PanelTimers* timers, const PanelScreenSource* screens)
    : timers_(timers ? *timers : PanelTimers::system()),
      screens_(screens ? *screens : PanelScreenSource::system()) {
  reassertion_ = FloatingPanelSupport::addReassertion([this](const std::string&) { reassert(); });
}

RecordingAlarmPanelController::~RecordingAlarmPanelController() {
  lifeline_.end();
  if (panel_) panel_->onMoved = nullptr;
}

void RecordingAlarmPanelController::setMakePanel(std::function<std::shared_ptr<OverlayPanel>()> makePanel) {
  makePanel_ = std::move(makePanel);
}

bool RecordingAlarmPanelController::makePanelIfNeeded() {
  if (panel_) return true;
  if (makePanel_) panel_ = makePanel_();
  if (!panel_) return false;
  panel_->configure(alarmPanelConfig);
  const platform::Lifeline::Ref alive = lifeline_.ref();
  // A move the controller did not make is the person's: the panel stays where it was put.
  panel_->onMoved = [this, alive] {
    if (!alive.isAlive()) return;
    if (timers_.uptime() > ownMovesUntil_) userMoved_ = true;
  };
  panel_->onContentSizeChanged = [this, alive] {
    if (!alive.isAlive()) return;
    if (isVisible()) fitToContent();
  };
  return true;
}

void RecordingAlarmPanelController::dropPanel() {
  if (panel_) {
    panel_->onMoved = nullptr;
    panel_->onContentSizeChanged = nullptr;
    panel_->orderOut();
  }
  panel_.reset();
  userMoved_ = false;
}

void RecordingAlarmPanelController::setFrame(const QRectF& frame) {
  if (!panel_ || panel_->frame() == frame) return;
  ownMovesUntil_ = timers_.uptime() + ownMoveWindow;
  panel_->setFrame(frame);
}

void RecordingAlarmPanelController::positionPanel() {
  if (!panel_) return;
  auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!anchor) return;  // no screen: it is shown where it was
  const QRectF visible = anchor->visibleFrame;
  const QRectF frame = panel_->frame();
  setFrame(QRectF(visible.right() - frame.width() - margin, visible.top() + margin, frame.width(), frame.height()));
}

void RecordingAlarmPanelController::fitToContent() {
  if (!panel_) return;
  const QRectF frame = panel_->frame();
  const double content = panel_->contentSize().height();
  const double height = std::max(std::isfinite(content) ? content : minimumHeight, minimumHeight);
  if (std::abs(frame.height() - height) <= 0.5 && std::abs(frame.width() - width) <= 0.5) return;
  // The top edge stays where it is.
  setFrame(QRectF(frame.x(), frame.y(), width, height));
}

void RecordingAlarmPanelController::raise() {
  panel_->configure(alarmPanelConfig);
  panel_->orderFront();
}

void RecordingAlarmPanelController::update(bool wanted, bool forceShow) {
  if (!wanted && !forceShow) {
    if (panel_) panel_->orderOut();
    userMoved_ = false;
    return;
  }
  if (!makePanelIfNeeded()) return;
  fitToContent();
  if (!panel_->isVisible() || forceShow) {
    if (!userMoved_) positionPanel();
    raise();
    // Reached from the keyboard as it comes: Return and Escape answer it, a screen reader reads it.
    panel_->takeKeyboard();
  }
  // The content's size settles after its first layout: fitted again at the next turn.
  const platform::Lifeline::Ref alive = lifeline_.ref();
  std::weak_ptr<OverlayPanel> weakPanel = panel_;
  timers_.after(0ms, [this, alive, weakPanel] {
    if (!alive.isAlive()) return;
    if (auto shown = weakPanel.lock(); shown && shown == panel_ && shown->isVisible()) fitToContent();
  });
}

void RecordingAlarmPanelController::reassert() {
  if (!panel_ || !panel_->isVisible()) return;
  if (!userMoved_) positionPanel();
  raise();
}

void RecordingAlarmPanelController::watch(DesktopChanges& changes) {
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto again = [this, alive] {
    if (alive.isAlive()) reassert();
  };
  QObject::connect(&changes, &DesktopChanges::screensChanged, &changes, again);
  QObject::connect(&changes, &DesktopChanges::workspaceChanged, &changes, again);
}

}  // namespace murmelvane::app
