// The recorder bar's window manager: show and hide, the presentation and its checks, the recovery
// of a bar that cannot be seen or is covered, and the bar's size and place.
#include "app/panels/OverlayWindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

using namespace std::chrono_literals;

const platform::Log& overlayLog() {
  static const platform::Log log("panels", "Overlay");
  return log;
}

// The bar takes typing in its tag and person fields only: a click on its buttons leaves the
// keyboard where the person was typing.
constexpr FloatingPanelConfig panelConfig{.takesKeys = true, .keysOnlyInFields = true};
constexpr std::array<std::chrono::milliseconds, 4> frontAssertionDelays{50ms, 250ms, 750ms, 1500ms};
constexpr std::array<std::chrono::milliseconds, 4> retryDelays{100ms, 350ms, 800ms, 1400ms};
constexpr std::chrono::milliseconds reshowFollowUp{120};
constexpr std::chrono::milliseconds animationStep{8};  // about 1/120 s
constexpr std::chrono::milliseconds anchoredResize{780};
constexpr std::chrono::milliseconds detachedShrink{420};

const char* truth(bool value) { return value ? "true" : "false"; }

std::string decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

bool near(const QRectF& a, const QRectF& b) {
  return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5 &&
         std::abs(a.height() - b.height()) < 0.5;
}

// The screen a rectangle lies most on: ties to the earlier screen, so one touching none gives the
// first; none only without screens.
std::optional<PanelScreen> screenWithLargestIntersection(const PanelScreenSource& source, const QRectF& rect) {
  std::optional<PanelScreen> best;
  double bestArea = -1;
  for (const PanelScreen& screen : source.screens()) {
    const QRectF overlap = rect.intersected(screen.frame);
    const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
    if (area > bestArea) {
      bestArea = area;
      best = screen;
    }
  }
  return best;
}

}  // namespace

OverlayWindowManager::OverlayWindowManager(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      timers_(options_.timers ? *options_.timers : PanelTimers::system()),
      screens_(options_.screens ? *options_.screens : PanelScreenSource::system()) {
  // The floating panels' re-assertion: a bar the person moved stays where it is.
  reassertion_ = FloatingPanelSupport::addReassertion([this](const std::string& reason) {
    if (!wantsVisible_ || !panel_) return;
    if (isTopAnchored_) positionPanel();
    verifyVisibility(reason);
  });
}

void OverlayWindowManager::watch(DesktopChanges& changes) {
  auto on = [this, &changes](auto signal, const char* reason, std::vector<std::chrono::milliseconds> delays,
                             bool refit) {
    connect(&changes, signal, this, [this, reason, delays, refit] { handleEnvironmentChange(reason, delays, refit); });
  };
  on(&DesktopChanges::screensChanged, "screen-parameters", {150ms, 600ms}, true);
  on(&DesktopChanges::applicationActivated, "app-became-active", {100ms}, false);
  on(&DesktopChanges::applicationDeactivated, "app-resigned-active", {100ms}, false);
  on(&DesktopChanges::workspaceChanged, "active-space", {150ms, 600ms}, false);
  on(&DesktopChanges::otherWindowActivated, "app-activated", {150ms}, false);
  on(&DesktopChanges::wokeUp, "system-did-wake", {200ms, 900ms}, true);
}

OverlayWindowManager::~OverlayWindowManager() {
  lifeline_.end();
  removeObservers();
}

void OverlayWindowManager::later(std::chrono::milliseconds delay, std::function<void()> work) {
  const platform::Lifeline::Ref alive = lifeline_.ref();
  timers_.after(delay, [alive, work = std::move(work)] {
    if (alive.isAlive()) work();
  });
}

void OverlayWindowManager::writeEvent(const std::string& name, const std::string& level,
                                      std::map<std::string, std::string> fields) const {
  if (options_.diagnostics) options_.diagnostics(name, level, fields);
}

void OverlayWindowManager::setWantsVisible(bool wants) {
  if (wantsVisible_ == wants) return;
  wantsVisible_ = wants;
  emit requestedVisibilityChanged();
}

void OverlayWindowManager::setHideBlockedReason(std::function<std::optional<std::string>()> reason) {
  hideBlockedReason_ = std::move(reason);
}

// --- the panel -------------------------------------------------------------------------------

void OverlayWindowManager::createPanel() {
  if (options_.makePanel) panel_ = options_.makePanel();
  if (!panel_) return;
  panel_->configure(panelConfig);
  installObservers();
}

void OverlayWindowManager::installObservers() {
  removeObservers();
  if (!panel_) return;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto whileHere = [alive, this](auto work) {
    return [alive, this, work] {
      if (alive.isAlive()) work(*this);
    };
  };
  panel_->onMoved = whileHere([](OverlayWindowManager& self) {
    // A move that the program did not make: the person dragged the bar away.
    if (!self.isChangingFrameProgrammatically_ && self.timers_.uptime() >= self.ignoreMoveNotificationsUntil_)
      self.isTopAnchored_ = false;
  });
  // A drag is the person's, whatever the program moved just before (a click that activates the
  // application re-places the bar): the bar stays where it is taken.
  panel_->onDragStarted = whileHere([](OverlayWindowManager& self) {
    self.stopAnimation();
    self.isTopAnchored_ = false;
    // A resize under way ends at once where the person holds the bar: the window still shows
    // all of the bar, and nothing moves it under the pointer.
    if (self.panel_) {
      const QRectF current = self.panel_->frame();
      self.setFrameNow(
          QRectF(current.topLeft(),
                 self.clampedContentSize(sanitizedContentSize(self.panel_->contentSize()), current)));
    }
  });
  panel_->onDoubleClicked = whileHere([](OverlayWindowManager& self) { self.snapBackToAnchor(); });
  panel_->onCoveredChanged = whileHere([](OverlayWindowManager& self) {
    if (!self.wantsVisible_ || self.isPerformingHardReorder_) return;
    if (!self.panel_ || !self.panel_->isVisible() || self.panel_->isCovered()) self.verifyVisibility("occlusion-changed");
  });
  panel_->onContentSizeChanged = whileHere([](OverlayWindowManager& self) {
    if (self.panel_) self.notchLeadingOffset_ = self.panel_->leadingWidth();
    self.applyContentSize();
  });
}

void OverlayWindowManager::removeObservers() {
  if (!panel_) return;
  panel_->onMoved = nullptr;
  panel_->onDragStarted = nullptr;
  panel_->onDoubleClicked = nullptr;
  panel_->onCoveredChanged = nullptr;
  panel_->onContentSizeChanged = nullptr;
}

// --- show, hide, toggle ----------------------------------------------------------------------

void OverlayWindowManager::show() {
  setWantsVisible(true);
  isTopAnchored_ = true;
  newRequest();
  const std::uint64_t request = requestId_;
  rebuildCount_ = 0;
  consecutiveOcclusionRecoveries_ = 0;
  isPerformingHardReorder_ = false;
  if (!panel_) createPanel();
  if (!panel_) {
    overlayLog().error("Failed to create panel");
    setWantsVisible(false);
    publishVisibility(false);
    return;
  }
  updateContent();
  positionPanel();
  presentPanel(true);
  scheduleVisibilityChecks(requestId_);
  startVisibilityWatchdog();
  publishVisibility(isPresentable());
  overlayLog().info("show requested. " + diagnosticState());
  if (!isVisible_) {
    overlayLog().error("Ordered front but not presentable, retrying. " + diagnosticState());
    retryPresentation(1, request);
  }
}

void OverlayWindowManager::hide() {
  setWantsVisible(false);
  isTopAnchored_ = true;
  isPerformingHardReorder_ = false;
  newRequest();
  stopVisibilityWatchdog();
  stopAnimation();
  if (panel_) panel_->orderOut();
  publishVisibility(false);
}

void OverlayWindowManager::dropPanel() {
  hide();
  removeObservers();
  panel_.reset();
}

void OverlayWindowManager::ensureVisible(const std::string& reason) {
  if (!wantsVisible_ || !panel_) return;
  verifyVisibility(reason);
  if (isPresentable()) return;
  retryPresentation(1, requestId_);
}

void OverlayWindowManager::toggleVisibility() {
  const bool shown = isPresentable() || (wantsVisible_ && isPerformingHardReorder_);
  if (shown) {
    if (hideBlockedReason_) {
      if (const auto refused = hideBlockedReason_()) {
        overlayLog().info("Hide refused: " + *refused);
        verifyVisibility("hide-refused-during-alarm");
        return;
      }
    }
    hide();
    return;
  }
  if (!panel_) {
    overlayLog().error("Toggle requested with no panel to show");
    return;
  }
  setWantsVisible(true);
  isTopAnchored_ = true;
  isPerformingHardReorder_ = false;
  newRequest();
  const std::uint64_t request = requestId_;
  rebuildCount_ = 0;
  consecutiveOcclusionRecoveries_ = 0;
  updateContent();
  positionPanel();
  presentPanel(true);
  scheduleVisibilityChecks(request);
  startVisibilityWatchdog();
  publishVisibility(isPresentable());
  if (!isVisible_) retryPresentation(1, request);
}

void OverlayWindowManager::snapBackToAnchor() {
  if (!panel_) return;
  isTopAnchored_ = true;
  positionPanel();
  presentPanel(false);
  overlayLog().info("Snapped back to the anchor screen");
}

// --- presentation ----------------------------------------------------------------------------

bool OverlayWindowManager::presentableIgnoringVisibility() const {
  if (!panel_) return false;
  if (isTopAnchored_) {
    if (const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_))
      return TopOverlayScreenGeometry::isMostlyOnScreen(panel_->frame(), anchor->frame,
                                                        QSizeF(minimumWidth, minimumHeight));
  }
  return FloatingPanelSupport::isPresentable(*panel_, minimumWidth, minimumHeight, screens_);
}

bool OverlayWindowManager::isPresentable() const {
  return panel_ && panel_->isVisible() && presentableIgnoringVisibility();
}

void OverlayWindowManager::presentPanel(bool forceFront) {
  if (!panel_) return;
  if (!presentableIgnoringVisibility()) positionPanel();
  FloatingPanelSupport::presentManaged(
      {lifeline_.ref(), panel_, wantsVisible_, requestId_, isPerformingHardReorder_, lastOrderInTime_},
      panelConfig, forceFront, [this] { publishVisibility(wantsVisible_ && isPresentable()); }, timers_);
}

void OverlayWindowManager::publishVisibility(bool visible) {
  if (visible == isVisible_) return;
  isVisible_ = visible;
  emit visibilityChanged();
}

void OverlayWindowManager::publish() {
  if (!isPerformingHardReorder_) publishVisibility(isPresentable());
}

// --- checks, retries, rebuild, verification ---------------------------------------------------

void OverlayWindowManager::scheduleVisibilityChecks(std::uint64_t request) {
  for (std::size_t step = 0; step < frontAssertionDelays.size(); ++step) {
    later(frontAssertionDelays[step], [this, request, step] {
      if (!wantsVisible_ || requestId_ != request) return;
      verifyVisibility("front-assertion-" + std::to_string(step + 1));
    });
  }
}

void OverlayWindowManager::startVisibilityWatchdog() {
  ++watchdogGeneration_;
  FloatingPanelSupport::repeatWhileGeneration(
      watchdogGeneration_, watchdogInterval, lifeline_.ref(), [this] { verifyVisibility("watchdog"); },
      timers_);
}

void OverlayWindowManager::retryPresentation(int attempt, std::uint64_t request) {
  if (attempt <= static_cast<int>(retryDelays.size())) {
    later(retryDelays[static_cast<std::size_t>(attempt - 1)], [this, attempt, request] {
      if (!wantsVisible_ || requestId_ != request) return;
      positionPanel();
      presentPanel(true);
      publish();
      if (!isVisible_ && !isPerformingHardReorder_) retryPresentation(attempt + 1, request);
    });
    return;
  }
  if (!wantsVisible_ || requestId_ != request) return;
  if (isPresentable()) return;
  overlayLog().error("Not presentable after " + std::to_string(retryDelays.size()) + " retries; rebuilding. " +
                     diagnosticState());
  const QRectF frame = panel_ ? panel_->frame() : QRectF();
  writeEvent("overlay_not_presentable", "error",
             {{"retries", std::to_string(retryDelays.size())},
              {"screens", std::to_string(screens_.screens().size())},
              {"topAnchored", truth(isTopAnchored_)},
              {"frameW", FloatingPanelSupport::wholeNumberText(frame.width())},
              {"frameH", FloatingPanelSupport::wholeNumberText(frame.height())},
              {"rebuildCount", std::to_string(rebuildCount_)}});
  rebuildPanel(request);
}

void OverlayWindowManager::rebuildPanel(std::uint64_t request) {
  if (!wantsVisible_ || requestId_ != request) return;
  if (rebuildCount_ != 0) {
    overlayLog().error("Already rebuilt once for this request; leaving it to the watchdog. " + diagnosticState());
    return;
  }
  rebuildCount_ = 1;
  stopAnimation();
  removeObservers();
  isPerformingHardReorder_ = false;
  if (panel_) panel_->orderOut();
  panel_.reset();
  createPanel();
  if (!panel_) {
    overlayLog().error("Rebuild failed to create a panel");
    return;
  }
  updateContent();
  positionPanel();
  presentPanel(true);
  publishVisibility(isPresentable());
  overlayLog().info("Rebuilt panel. " + diagnosticState());
  if (isVisible_) return;
  newRequest();
  retryPresentation(1, requestId_);
}

void OverlayWindowManager::verifyVisibility(const std::string& reason) {
  if (!wantsVisible_ || !panel_ || isPerformingHardReorder_) return;
  if (!isPresentable()) {
    overlayLog().error("Not presentable while requested; re-showing (" + reason + "). " + diagnosticState());
    positionPanel();
    presentPanel(true);
    publish();
    const std::uint64_t request = requestId_;
    later(reshowFollowUp, [this, request] {
      if (!wantsVisible_ || requestId_ != request || isPerformingHardReorder_) return;
      if (isPresentable()) return;
      positionPanel();
      presentPanel(true);
      publish();
    });
    return;
  }
  if (needsRepositioning_) positionPanel();
  bool forceFront = false;
  if (timers_.uptime() - lastOrderInTime_ <= occlusionGracePeriod) {
    // Just ordered in: the desktop may not have told its new stacking yet.
  } else if (!panel_->isCovered()) {
    if (consecutiveOcclusionRecoveries_ > 0) {
      overlayLog().info("Visible again after " + std::to_string(consecutiveOcclusionRecoveries_) +
                        " occlusion recoveries (" + reason + ")");
      consecutiveOcclusionRecoveries_ = 0;
    }
  } else {
    const int count = ++consecutiveOcclusionRecoveries_;
    const std::string screens = std::to_string(screens_.screens().size());
    if (count == 1) {
      overlayLog().error("Ordered in but occluded; re-ordering hard (" + reason + "). " + diagnosticState());
      writeEvent("overlay_occluded", "warn", {{"reason", reason}, {"recoveries", "1"}, {"screens", screens}});
    } else if (count == 3 && rebuildCount_ == 0) {
      overlayLog().error("Still occluded after 3 recoveries; rebuilding panel (" + reason + "). " + diagnosticState());
      writeEvent("overlay_occluded_rebuild", "warn", {{"reason", reason}, {"recoveries", "3"}, {"screens", screens}});
      rebuildPanel(requestId_);
      return;
    } else if (count == 5) {
      overlayLog().error("Still occluded after " + std::to_string(count) +
                         " recoveries — another window above the others is covering the overlay. " +
                         diagnosticState());
      writeEvent("overlay_occluded_persistent", "error",
                 {{"reason", reason}, {"recoveries", std::to_string(count)}, {"screens", screens}});
    }
    forceFront = true;
  }
  presentPanel(forceFront);
  publish();
}

void OverlayWindowManager::handleEnvironmentChange(const std::string& reason,
                                                   const std::vector<std::chrono::milliseconds>& settleDelays,
                                                   bool refitContent) {
  if (!wantsVisible_) return;
  if (refitContent) applyContentSize();
  if (isTopAnchored_) positionPanel();
  verifyVisibility(reason);
  const std::uint64_t request = requestId_;
  for (const auto delay : settleDelays) {
    later(delay, [this, request, reason, refitContent] {
      if (!wantsVisible_ || requestId_ != request) return;
      if (refitContent) applyContentSize();
      if (isTopAnchored_) positionPanel();
      verifyVisibility(reason + "-settled");
    });
  }
}

// --- size and place --------------------------------------------------------------------------

QSizeF OverlayWindowManager::sanitizedContentSize(const QSizeF& size) {
  const double width = std::max(std::isfinite(size.width()) ? size.width() : minimumWidth, minimumWidth);
  const double height = std::max(std::isfinite(size.height()) ? size.height() : minimumHeight, minimumHeight);
  const QSizeF sanitized(width, height);
  const bool same = sanitized.width() == size.width() && sanitized.height() == size.height();
  if (!same)
    overlayLog().error("The content reported " + decimal(size.width()) + "x" + decimal(size.height()) + "; using " +
                       decimal(width) + "x" + decimal(height));
  return sanitized;
}

double OverlayWindowManager::easedProgress(double progress, bool cosine) {
  if (!(progress > 0)) return 0;
  const double x = std::min(progress, 1.0);
  if (cosine) return (1 - std::cos(x * std::numbers::pi)) / 2;
  return x * x * x * (x * (6 * x - 15) + 10);
}

void OverlayWindowManager::updateContent() {
  if (!panel_) {
    overlayLog().error("updateContent skipped: no panel");
    return;
  }
  notchLeadingOffset_ = panel_->leadingWidth();
  QSizeF size = sanitizedContentSize(panel_->contentSize());
  if (const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_))
    size.setWidth(std::min(size.width(), TopOverlayScreenGeometry(*anchor).anchoredMaximumWidth()));
  setFrameNow(QRectF(panel_->frame().topLeft(), size));
}

QSizeF OverlayWindowManager::clampedContentSize(const QSizeF& size, const QRectF& currentFrame) const {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (isTopAnchored_ && anchor)
    return {std::min(size.width(), TopOverlayScreenGeometry(*anchor).anchoredMaximumWidth()), size.height()};
  auto screen = screenWithLargestIntersection(screens_, currentFrame);
  if (!screen) screen = anchor;
  if (!screen) return size;
  return {std::min(size.width(), std::max(screen->visibleFrame.width() - 24, minimumWidth)), size.height()};
}

QPointF OverlayWindowManager::clampedOrigin(const QRectF& wanted, const QRectF& fallback) const {
  auto screen = screenWithLargestIntersection(screens_, wanted);
  if (!screen) screen = screenWithLargestIntersection(screens_, fallback);
  if (!screen) screen = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!screen) return wanted.topLeft();
  const QRectF inside = screen->visibleFrame.adjusted(8, 8, -8, -8);
  const double x = std::min(std::max(wanted.x(), inside.left()), std::max(inside.left(), inside.right() - wanted.width()));
  const double y = std::min(std::max(wanted.y(), inside.top()), std::max(inside.top(), inside.bottom() - wanted.height()));
  return {x, y};
}

void OverlayWindowManager::applyContentSize() {
  if (!panel_) return;
  const QRectF current = panel_->frame();
  const QSizeF size = clampedContentSize(sanitizedContentSize(panel_->contentSize()), current);
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (isTopAnchored_ && anchor) {
    const QRectF target(TopOverlayScreenGeometry(*anchor).topAnchoredOrigin(size, notchLeadingOffset_), size);
    if (target == current) return;
    if (panel_->isVisible())
      animateFrame(target, true, anchoredResize);
    else
      setFrameNow(target);
    return;
  }
  // Detached: around its horizontal centre, its top edge kept, inside the screen it is on.
  const QRectF wanted(current.center().x() - size.width() / 2, current.top(), size.width(), size.height());
  const QRectF target(clampedOrigin(wanted, current), size);
  const bool growing = size.width() > current.width() + 0.5 || size.height() > current.height() + 0.5;
  if (target == current) return;
  if (panel_->isVisible())
    animateFrame(target, growing, growing ? anchoredResize : detachedShrink);
  else
    setFrameNow(target);
}

void OverlayWindowManager::animateFrame(const QRectF& target, bool cosine, std::chrono::milliseconds duration) {
  stopAnimation();
  if (!panel_) return;
  const QRectF start = panel_->frame();
  const auto startTime = timers_.uptime();
  if (near(start, target)) {
    setFrameNow(target);
    return;
  }
  const std::uint64_t generation = ++animationGeneration_;
  animatingGeneration_ = generation;
  std::weak_ptr<OverlayPanel> weakPanel = panel_;
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, generation, weakPanel, start, target, startTime, cosine, duration,
           weakStep = std::weak_ptr<std::function<void()>>(step)] {
    auto again = weakStep.lock();
    later(animationStep, [this, generation, weakPanel, start, target, startTime, cosine, duration, again] {
      if (generation != animationGeneration_ || weakPanel.lock() != panel_ || !panel_) return;
      const double progress =
          std::clamp(static_cast<double>((timers_.uptime() - startTime).count()) / static_cast<double>(duration.count()),
                     0.0, 1.0);
      const double eased = easedProgress(progress, cosine);
      if (progress >= 1) {
        stopAnimation();
        setFrameNow(target);
        return;
      }
      setFrameNow(QRectF(start.x() + (target.x() - start.x()) * eased, start.y() + (target.y() - start.y()) * eased,
                         start.width() + (target.width() - start.width()) * eased,
                         start.height() + (target.height() - start.height()) * eased));
      if (again) (*again)();
    });
  };
  (*step)();
}

void OverlayWindowManager::setFrameNow(const QRectF& frame) {
  // Setting the frame it has moves nothing, so it opens no window in which the person's own moves
  // would be taken for ours (a click that activates the application re-places the bar first).
  if (!panel_ || panel_->frame() == frame) return;
  performProgrammaticFrameChange([&] { panel_->setFrame(frame); });
}

void OverlayWindowManager::positionPanel() {
  if (!panel_) return;
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!anchor) {
    needsRepositioning_ = true;
    overlayLog().error("No anchor screen geometry available; deferring placement. " + diagnosticState());
    return;
  }
  needsRepositioning_ = false;
  const bool wasResizing = isAnimating();
  stopAnimation();
  isTopAnchored_ = true;
  const QSizeF size = panel_->frame().size();
  const QPointF origin = TopOverlayScreenGeometry(*anchor).topAnchoredOrigin(size, notchLeadingOffset_);
  setFrameNow(QRectF(origin, size));
  // A placement in the middle of a resize (the application's activation by a click on the bar
  // that opened a row re-places it) goes on resizing from the new place: left where it stopped,
  // the window kept the size it had reached, a row it had opened outside it.
  if (wasResizing) applyContentSize();
}

void OverlayWindowManager::performProgrammaticFrameChange(const std::function<void()>& change) {
  ignoreMoveNotificationsUntil_ = std::max(ignoreMoveNotificationsUntil_, timers_.uptime() + programmaticMoveWindow);
  ++programmaticFrameChangeDepth_;
  isChangingFrameProgrammatically_ = true;
  change();
  programmaticFrameChangeDepth_ = std::max(programmaticFrameChangeDepth_ - 1, 0);
  // The window ends with this step unless a later change extended it. (The step itself comes when
  // the window is over; its timer may read the clock a millisecond short of it.)
  const auto until = ignoreMoveNotificationsUntil_;
  later(programmaticMoveWindow, [this, until] {
    if (programmaticFrameChangeDepth_ == 0 && until >= ignoreMoveNotificationsUntil_)
      isChangingFrameProgrammatically_ = false;
  });
}

std::string OverlayWindowManager::diagnosticState() const {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  std::string focus = "none";
  if (qGuiApp != nullptr)
    if (QWindow* focused = QGuiApplication::focusWindow(); focused != nullptr && focused->screen() != nullptr)
      focus = focused->screen()->name().toStdString();
  const bool uncovered = panel_ && panel_->isVisible() && !panel_->isCovered();
  return std::string("wants=") + truth(wantsVisible_) + " visible=" + truth(panel_ && panel_->isVisible()) +
         " presentable=" + truth(isPresentable()) + " occluded=" + truth(!uncovered) +
         " frame=" + (panel_ ? FloatingPanelSupport::frameDescription(panel_->frame()) : std::string("no-panel")) +
         " topAnchored=" + truth(isTopAnchored_) + " screens=" + std::to_string(screens_.screens().size()) +
         " mainDisplay=" + (anchor ? anchor->name : std::string("none")) + " focus=" + focus;
}

}  // namespace murmelvane::app
