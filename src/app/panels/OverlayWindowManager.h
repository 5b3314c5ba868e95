// The recorder's floating bar: one manager that owns its panel, shows and hides it for the
// coordinator, publishes whether it can be seen, and keeps it there: above the other windows, at
// the top of the anchor screen (or where the person dragged it), re-checked after a show, every
// two seconds and at every change of the desktop, re-ordered hard when another window covers it,
// rebuilt once when nothing else brings it back.
//
// Every delayed step carries the request it was made for; a new show, a hide or a rebuild that
// stays unpresentable starts a new request, which ends the steps of the earlier one.
//
// Threading: main thread (every call, every delayed step, the panel's notices).
#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/kit/FloatingPanelSupport.h"
#include "platform/Lifeline.h"

namespace murmelvane::app {

class DesktopChanges;
class PanelTimers;
class PanelScreenSource;

class OverlayWindowManager : public QObject, public RecorderOverlayPort {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The recorder bar's manager is made by the application")
  Q_PROPERTY(bool isVisible READ isVisible NOTIFY visibilityChanged FINAL)
  Q_PROPERTY(bool isRequestedVisible READ isRequestedVisible NOTIFY requestedVisibilityChanged FINAL)

 public:
  using DiagnosticsEvent =
      std::function<void(const std::string& event, const std::string& level, const std::map<std::string, std::string>&)>;
  struct Options {
    // Makes the bar's window; null when it cannot be made.
    std::function<std::shared_ptr<OverlayPanel>()> makePanel;
    PanelTimers* timers = nullptr;                // the application's when null
    const PanelScreenSource* screens = nullptr;   // the application's when null
    DiagnosticsEvent diagnostics;                 // nothing is written when empty
  };

  static constexpr double minimumWidth = 240;
  static constexpr double minimumHeight = 32;
  static constexpr std::chrono::milliseconds occlusionGracePeriod{600};
  static constexpr std::chrono::milliseconds watchdogInterval{2000};
  static constexpr std::chrono::milliseconds programmaticMoveWindow{350};

  explicit OverlayWindowManager(Options options, QObject* parent = nullptr);
  ~OverlayWindowManager() override;

  // The coordinator's side.
  void show() override;
  void hide() override;
  void ensureVisible(const std::string& reason) override;
  bool isVisible() const override { return isVisible_; }
  bool isRequestedVisible() const override { return wantsVisible_; }
  void setHideBlockedReason(std::function<std::optional<std::string>()> reason) override;

  // The bar's own hide button: hides it unless a recording problem keeps it up; shows it again
  // when it was hidden.
  Q_INVOKABLE void toggleVisibility();
  // The bar's double click: back to its place at the top of the anchor screen.
  Q_INVOKABLE void snapBackToAnchor();

  // A change of the desktop: the screens, this application's activation, the workspace, another
  // application's activation, a wake. Re-fits the content when asked, re-places an anchored bar,
  // verifies it now and again after each delay with the reason followed by "-settled".
  void handleEnvironmentChange(const std::string& reason, const std::vector<std::chrono::milliseconds>& settleDelays,
                               bool refitContent);
  // Follows the desktop's changes with the settle delays each one needs.
  void watch(DesktopChanges& changes);
  // Re-shows a bar that cannot be seen, re-orders a covered one; the steps' and the watchdog's check.
  void verifyVisibility(const std::string& reason);
  // Hides the bar and lets its window go (before the QML engine it was made in goes).
  void dropPanel();
  // The bar's size follows its content.
  void applyContentSize();

  bool isPresentable() const;
  bool isTopAnchored() const { return isTopAnchored_; }
  int rebuildCount() const { return rebuildCount_; }
  int consecutiveOcclusionRecoveries() const { return consecutiveOcclusionRecoveries_; }
  bool needsRepositioning() const { return needsRepositioning_; }
  std::shared_ptr<OverlayPanel> panel() const { return panel_; }
  // The state appended to the log lines: wants, visible, presentable, occluded, frame, anchoring,
  // screens, the anchor screen's and the focused window's screen's names.
  std::string diagnosticState() const;

  // The content's size with a width or height that is not finite replaced (240, 32) and both at
  // least that; a correction is logged.
  static QSizeF sanitizedContentSize(const QSizeF& size);
  static double easedProgress(double progress, bool cosine);

 signals:
  void visibilityChanged();
  void requestedVisibilityChanged();

 private:
  void setWantsVisible(bool wants);
  void newRequest() { ++requestId_; }
  void createPanel();
  void installObservers();
  void removeObservers();
  void updateContent();
  void positionPanel();
  void presentPanel(bool forceFront);
  void publishVisibility(bool visible);
  void publish();
  void scheduleVisibilityChecks(std::uint64_t request);
  void startVisibilityWatchdog();
  void stopVisibilityWatchdog() { ++watchdogGeneration_; }
  void retryPresentation(int attempt, std::uint64_t request);
  void rebuildPanel(std::uint64_t request);
  bool presentableIgnoringVisibility() const;
  void performProgrammaticFrameChange(const std::function<void()>& change);
  void setFrameNow(const QRectF& frame);
  void animateFrame(const QRectF& target, bool cosine, std::chrono::milliseconds duration);
  void stopAnimation() { ++animationGeneration_; }
  // Whether a frame animation is under way: its steps run for the generation it started with.
  bool isAnimating() const { return animatingGeneration_ == animationGeneration_; }
  QSizeF clampedContentSize(const QSizeF& size, const QRectF& currentFrame) const;
  QPointF clampedOrigin(const QRectF& wanted, const QRectF& fallback) const;
  void writeEvent(const std::string& name, const std::string& level, std::map<std::string, std::string> fields) const;
  // Runs `work` after `delay` while this manager exists.
  void later(std::chrono::milliseconds delay, std::function<void()> work);

  Options options_;
  PanelTimers& timers_;
  const PanelScreenSource& screens_;
  platform::Lifeline lifeline_;
  std::shared_ptr<void> reassertion_;

  std::shared_ptr<OverlayPanel> panel_;
  std::function<std::optional<std::string>()> hideBlockedReason_;
  bool isVisible_ = false;
  bool wantsVisible_ = false;
  bool isTopAnchored_ = true;
  bool isChangingFrameProgrammatically_ = false;
  int programmaticFrameChangeDepth_ = 0;
  std::chrono::milliseconds ignoreMoveNotificationsUntil_{0};
  std::uint64_t requestId_ = 0;
  std::optional<double> notchLeadingOffset_;
  bool needsRepositioning_ = false;
  int rebuildCount_ = 0;
  bool isPerformingHardReorder_ = false;
  int consecutiveOcclusionRecoveries_ = 0;
  std::chrono::milliseconds lastOrderInTime_{0};
  std::uint64_t watchdogGeneration_ = 0;
  std::uint64_t animationGeneration_ = 0;
  std::uint64_t animatingGeneration_ = ~std::uint64_t{0};  // the running animation's (none: never equal)
};

}  // namespace murmelvane::app
