// The floating panels' robustness machine: presentation, checks, retries, the one rebuild, the
// watchdog and the verification of a covered or lost panel.
#include "app/kit/FloatingPanelKeeper.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/kit/DesktopChanges.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::chrono::milliseconds, 4> keeperCheckDelays{50ms, 250ms, 750ms, 1500ms};
constexpr std::array<std::chrono::milliseconds, 4> keeperRetryDelays{100ms, 350ms, 800ms, 1400ms};

const char* keeperTruth(bool value) { return value ? "true" : "false"; }

}  // namespace

FloatingPanelKeeper::FloatingPanelKeeper(Options options)
    : options_(std::move(options)),
      timers_(options_.timers ? *options_.timers : PanelTimers::system()),
      screens_(options_.screens ? *options_.screens : PanelScreenSource::system()) {
  reassertion_ = FloatingPanelSupport::addReassertion([this](const std::string& reason) {
    if (!wantsVisible_ || !panel_) return;
    fitToContent();
    positionPanel();
    verifyVisibility(reason);
  });
}

FloatingPanelKeeper::~FloatingPanelKeeper() {
  lifeline_.end();
  if (panel_) {
    panel_->onCoveredChanged = nullptr;
    panel_->onContentSizeChanged = nullptr;
  }
}

void FloatingPanelKeeper::log(LogLevel level, const std::string& line) const {
  // A line given with its tag (a reason the caller wrote whole) keeps it once.
  const std::string text = line.rfind(options_.tag, 0) == 0 ? line : options_.tag + " " + line;
  if (options_.log) return options_.log(level, text);
  static const platform::Log panelsLog("panels", "Panels");
  if (level == LogLevel::error)
    panelsLog.error(text);
  else
    panelsLog.info(text);
}

void FloatingPanelKeeper::later(std::chrono::milliseconds delay, std::function<void()> work) {
  const platform::Lifeline::Ref alive = lifeline_.ref();
  timers_.after(delay, [alive, work = std::move(work)] {
    if (alive.isAlive()) work();
  });
}

void FloatingPanelKeeper::laterInRequest(std::chrono::milliseconds delay, std::function<void()> work) {
  const std::uint64_t request = requestId_;
  later(delay, [this, request, work = std::move(work)] {
    if (!wantsVisible_ || requestId_ != request) return;
    work();
  });
}

void FloatingPanelKeeper::checked() {
  if (onPresentabilityChecked) onPresentabilityChecked();
}

// --- the panel -------------------------------------------------------------------------------

void FloatingPanelKeeper::createPanel() {
  if (options_.makePanel) panel_ = options_.makePanel();
  if (!panel_) return;
  panel_->configure(options_.config);
  installObservers();
}

void FloatingPanelKeeper::installObservers() {
  if (!panel_) return;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  // A panel that became covered or was unmapped is looked at at once; one that became visible
  // again causes nothing.
  panel_->onCoveredChanged = [this, alive] {
    if (!alive.isAlive()) return;
    if (!wantsVisible_ || isPerformingHardReorder_) return;
    if (!panel_ || !panel_->isVisible() || panel_->isCovered()) verifyVisibility("occlusion-changed");
  };
  panel_->onContentSizeChanged = [this, alive] {
    if (!alive.isAlive()) return;
    if (!panel_) return;
    fitToContent();
    if (wantsVisible_) positionPanel();
  };
}

bool FloatingPanelKeeper::ensurePanel() {
  if (!panel_) createPanel();
  return panel_ != nullptr;
}

bool FloatingPanelKeeper::beginRequest() {
  wantsVisible_ = true;
  ++requestId_;
  rebuildCount_ = 0;
  consecutiveOcclusionRecoveries_ = 0;
  isPerformingHardReorder_ = false;
  if (!ensurePanel()) {
    log(LogLevel::error, "Failed to create panel");
    wantsVisible_ = false;
    return false;
  }
  startVisibilityWatchdog();
  return true;
}

void FloatingPanelKeeper::end() {
  wantsVisible_ = false;
  isPerformingHardReorder_ = false;
  ++requestId_;
  ++watchdogGeneration_;
  if (panel_) panel_->orderOut();
}

void FloatingPanelKeeper::dropPanel() {
  end();
  if (panel_) {
    panel_->onCoveredChanged = nullptr;
    panel_->onContentSizeChanged = nullptr;
  }
  panel_.reset();
}

// --- size and place --------------------------------------------------------------------------

QSizeF FloatingPanelKeeper::fittedSize(const QSizeF& size) const {
  const QSizeF minimum = options_.minimumSize;
  double largest = options_.widthWithoutScreen;
  if (const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_))
    largest = TopOverlayScreenGeometry(*anchor).anchoredMaximumWidth();
  const double width = std::isfinite(size.width()) ? size.width() : minimum.width();
  const double height = std::isfinite(size.height()) ? size.height() : minimum.height();
  return {std::min(std::max(width, minimum.width()), std::max(largest, minimum.width())),
          std::max(height, minimum.height())};
}

void FloatingPanelKeeper::fitToContent() {
  if (!panel_) return;
  const QRectF frame = panel_->frame();
  const QSizeF size = fittedSize(panel_->contentSize());
  if (std::abs(frame.width() - size.width()) <= 0.5 && std::abs(frame.height() - size.height()) <= 0.5) return;
  panel_->setFrame(QRectF(frame.topLeft(), size));
}

void FloatingPanelKeeper::positionPanel() {
  if (!panel_) return;
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!anchor) return;
  const QRectF frame = panel_->frame();
  const QPointF origin = TopOverlayScreenGeometry(*anchor).topAnchoredOrigin(frame.size());
  if (frame.topLeft() != origin) panel_->setFrame(QRectF(origin, frame.size()));
}

// --- presentation ----------------------------------------------------------------------------

bool FloatingPanelKeeper::isPresentable() const {
  if (!panel_ || !panel_->isVisible()) return false;
  if (const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_))
    return TopOverlayScreenGeometry::isMostlyOnScreen(panel_->frame(), anchor->frame, options_.minimumSize);
  return FloatingPanelSupport::isPresentable(*panel_, options_.minimumSize.width(), options_.minimumSize.height(),
                                             screens_);
}

void FloatingPanelKeeper::present(bool forceFront) {
  if (!panel_) return;
  if (const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
      anchor && !TopOverlayScreenGeometry::isMostlyOnScreen(panel_->frame(), anchor->frame, options_.minimumSize))
    positionPanel();
  FloatingPanelSupport::presentManaged(
      {lifeline_.ref(), panel_, wantsVisible_, requestId_, isPerformingHardReorder_, lastOrderInTime_},
      options_.config, forceFront, [this] { checked(); }, timers_);
}

// --- checks, retries, rebuild, verification ---------------------------------------------------

void FloatingPanelKeeper::scheduleVisibilityChecks() {
  for (std::size_t step = 0; step < keeperCheckDelays.size(); ++step)
    laterInRequest(keeperCheckDelays[step], [this, step] { verifyVisibility("front-assertion-" + std::to_string(step + 1)); });
}

void FloatingPanelKeeper::startVisibilityWatchdog() {
  ++watchdogGeneration_;
  FloatingPanelSupport::repeatWhileGeneration(
      watchdogGeneration_, watchdogInterval, lifeline_.ref(), [this] { verifyVisibility("watchdog"); },
      timers_);
}

void FloatingPanelKeeper::startRetries() { retryPresentation(1, requestId_); }

void FloatingPanelKeeper::retryPresentation(int attempt, std::uint64_t request) {
  if (attempt <= retryCount) {
    later(keeperRetryDelays[static_cast<std::size_t>(attempt - 1)], [this, attempt, request] {
      if (!wantsVisible_ || requestId_ != request || isPerformingHardReorder_) return;
      fitToContent();
      positionPanel();
      present(true);
      checked();
      if (isPresentable() || isPerformingHardReorder_) return;
      retryPresentation(attempt + 1, request);
    });
    return;
  }
  if (!wantsVisible_ || requestId_ != request) return;
  if (isPresentable()) return;
  log(LogLevel::error,
      "Not presentable after " + std::to_string(retryCount) + " retries; rebuilding. " + diagnosticState());
  rebuildPanel(request);
}

void FloatingPanelKeeper::rebuildPanel(std::uint64_t request) {
  if (!wantsVisible_ || requestId_ != request) return;
  if (rebuildCount_ != 0) {
    log(LogLevel::error, "Already rebuilt once; leaving recovery to watchdog. " + diagnosticState());
    return;
  }
  rebuildCount_ = 1;
  isPerformingHardReorder_ = false;
  if (panel_) {
    panel_->onCoveredChanged = nullptr;
    panel_->onContentSizeChanged = nullptr;
    panel_->orderOut();
  }
  panel_.reset();
  createPanel();
  if (!panel_) {
    log(LogLevel::error, "Rebuild failed to create a panel");
    checked();
    return;
  }
  fitToContent();
  positionPanel();
  present(true);
  log(LogLevel::info, "Rebuilt panel. " + diagnosticState());
  checked();
  if (isPresentable()) return;
  // The steps still pending for the old panel end with the old request.
  ++requestId_;
  retryPresentation(1, requestId_);
}

void FloatingPanelKeeper::verifyVisibility(const std::string& reason) {
  if (!wantsVisible_ || !panel_ || isPerformingHardReorder_) return;
  if (!isPresentable()) {
    log(LogLevel::error, "Not presentable while requested; re-showing (" + reason + "). " + diagnosticState());
    fitToContent();
    positionPanel();
    present(true);
    checked();
    return;
  }
  if (options_.repositionWhenVerifying) positionPanel();
  if (timers_.uptime() - lastOrderInTime_ <= occlusionGracePeriod) {
    // Just ordered in: the desktop may not have told its new stacking yet.
    present(false);
    checked();
    return;
  }
  if (!panel_->isCovered()) {
    consecutiveOcclusionRecoveries_ = 0;
    present(false);
    checked();
    return;
  }
  const int count = ++consecutiveOcclusionRecoveries_;
  if (count == 3 && rebuildCount_ == 0) {
    log(LogLevel::error,
        "Still occluded after 3 recoveries; rebuilding panel (" + reason + "). " + diagnosticState());
    rebuildPanel(requestId_);
    return;
  }
  if (count == 1)
    log(LogLevel::error, "Ordered in but occluded; re-ordering hard (" + reason + "). " + diagnosticState());
  present(true);
  checked();
}

void FloatingPanelKeeper::handleEnvironmentChange(const std::string& reason,
                                                  const std::vector<std::chrono::milliseconds>& settleDelays,
                                                  bool refit) {
  if (!wantsVisible_) return;
  auto step = [this, refit](const std::string& why) {
    if (refit) fitToContent();
    positionPanel();
    verifyVisibility(why);
  };
  step(reason);
  for (const auto delay : settleDelays) laterInRequest(delay, [step, reason] { step(reason + "-settled"); });
}

void FloatingPanelKeeper::watch(DesktopChanges& changes) {
  auto on = [this, &changes](auto signal, const char* reason, std::vector<std::chrono::milliseconds> delays,
                             bool refit) {
    QObject::connect(&changes, signal, &changes, [this, alive = lifeline_.ref(), reason, delays, refit] {
      if (alive.isAlive()) handleEnvironmentChange(reason, delays, refit);
    });
  };
  on(&DesktopChanges::screensChanged, "screen-parameters", {150ms, 600ms}, true);
  on(&DesktopChanges::applicationActivated, "app-became-active", {100ms}, false);
  on(&DesktopChanges::applicationDeactivated, "app-resigned-active", {100ms}, false);
  on(&DesktopChanges::workspaceChanged, "active-space", {150ms, 600ms}, false);
  on(&DesktopChanges::otherWindowActivated, "app-activated", {150ms}, false);
  on(&DesktopChanges::wokeUp, "screens-did-wake", {150ms, 800ms}, true);
}

std::string FloatingPanelKeeper::diagnosticState() const {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  const bool uncovered = panel_ && panel_->isVisible() && !panel_->isCovered();
  return std::string("wants=") + keeperTruth(wantsVisible_) + " visible=" + keeperTruth(panel_ && panel_->isVisible()) +
         " presentable=" + keeperTruth(isPresentable()) + " occluded=" + keeperTruth(!uncovered) +
         " frame=" + (panel_ ? FloatingPanelSupport::frameDescription(panel_->frame()) : std::string("no-panel")) +
         " screens=" + std::to_string(screens_.screens().size()) +
         " mainDisplay=" + (anchor ? anchor->name : std::string("none"));
}

}  // namespace murmelvane::app
