// The robustness machine of a floating panel that hangs from the top of the anchor screen (the
// meeting alert, the dictation strip): a wanted flag with a request number that ends the delayed
// work of an earlier request, checks after a show, retries while the panel cannot be seen, one
// rebuild per request, a two-second watchdog, a hard re-order of a covered panel after a grace
// period (a rebuild at the third covered check in a row), the desktop's changes with their settle
// delays, and the shared re-assertion of all floating panels. The panel's size follows its
// content within the keeper's bounds, centred at the top of the anchor screen.
//
// Threading: main thread (every call, every delayed step, the panel's notices).
#pragma once

#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/FloatingPanelSupport.h"
#include "platform/Lifeline.h"

namespace murmelvane::app {

class DesktopChanges;
class PanelTimers;
class PanelScreenSource;

class FloatingPanelKeeper {
 public:
  enum class LogLevel { info, error };
  struct Options {
    // "[MeetingAlert]", "[DictationOverlay]": the lines' prefix.
    std::string tag;
    // Makes the panel's window; null when it cannot be made.
    std::function<std::shared_ptr<OverlayPanel>()> makePanel;
    FloatingPanelConfig config;
    // The smallest size a panel is judged presentable with, and the least it is given.
    QSizeF minimumSize{320, 32};
    // The widest it may be without an anchor screen.
    double widthWithoutScreen = 760;
    PanelTimers* timers = nullptr;               // the application's when null
    const PanelScreenSource* screens = nullptr;  // the application's when null
    // Where the lines go; the application's log when empty.
    std::function<void(LogLevel, const std::string&)> log;
    // A visible panel is put back in its place at every verification (a drag is undone).
    bool repositionWhenVerifying = true;
  };

  static constexpr std::chrono::milliseconds occlusionGracePeriod{600};
  static constexpr std::chrono::milliseconds watchdogInterval{2000};
  static constexpr int retryCount = 4;

  explicit FloatingPanelKeeper(Options options);
  ~FloatingPanelKeeper();
  FloatingPanelKeeper(const FloatingPanelKeeper&) = delete;
  FloatingPanelKeeper& operator=(const FloatingPanelKeeper&) = delete;

  // Runs when the visibility as published changes, and after each step that may have changed
  // whether the panel can be seen.
  std::function<void()> onPresentabilityChecked;

  // A new request: the counters start again and the watchdog runs; a panel is made when there is
  // none. False when no panel could be made.
  bool beginRequest();
  // Makes the panel when there is none (the request goes on). False when none could be made.
  bool ensurePanel();
  // Orders the panel in (placed first when it could not be seen where it is); with `forceFront` a
  // covered one is re-ordered hard.
  void present(bool forceFront);
  // The checks at 0.05, 0.25, 0.75 and 1.5 s of the current request.
  void scheduleVisibilityChecks();
  // The four retries of a panel that cannot be seen, then one rebuild.
  void startRetries();
  // No longer wanted: the delayed work ends, the panel is ordered out (and kept).
  void end();
  // The panel's size follows its content; place it at the top of the anchor screen.
  void fitToContent();
  void positionPanel();
  void verifyVisibility(const std::string& reason);
  void handleEnvironmentChange(const std::string& reason, const std::vector<std::chrono::milliseconds>& settleDelays,
                               bool refit);
  void watch(DesktopChanges& changes);
  // Lets the panel's window go (before the QML engine it was made in goes).
  void dropPanel();

  bool wantsVisible() const { return wantsVisible_; }
  bool isPresentable() const;
  bool isPerformingHardReorder() const { return isPerformingHardReorder_; }
  int rebuildCount() const { return rebuildCount_; }
  int consecutiveOcclusionRecoveries() const { return consecutiveOcclusionRecoveries_; }
  std::uint64_t requestId() const { return requestId_; }
  std::shared_ptr<OverlayPanel> panel() const { return panel_; }
  // "wants=… visible=… presentable=… occluded=… frame=… screens=… mainDisplay=…"
  std::string diagnosticState() const;
  // The panel's size for a content of `size`: at least the minimum, at most the anchor screen's
  // visible span less 16 (never below 320), a side that is not finite replaced by the minimum.
  QSizeF fittedSize(const QSizeF& size) const;
  PanelTimers& timers() const { return timers_; }
  const PanelScreenSource& screens() const { return screens_; }
  // Runs `work` after `delay` while this keeper exists and the request is still the current one.
  void laterInRequest(std::chrono::milliseconds delay, std::function<void()> work);
  void log(LogLevel level, const std::string& line) const;

 private:
  void createPanel();
  void installObservers();
  void scheduleVisibilityChecks(std::uint64_t request);
  void startVisibilityWatchdog();
  void retryPresentation(int attempt, std::uint64_t request);
  void rebuildPanel(std::uint64_t request);
  void checked();
  void later(std::chrono::milliseconds delay, std::function<void()> work);

  Options options_;
  PanelTimers& timers_;
  const PanelScreenSource& screens_;
  platform::Lifeline lifeline_;
  std::shared_ptr<void> reassertion_;

  std::shared_ptr<OverlayPanel> panel_;
  bool wantsVisible_ = false;
  std::uint64_t requestId_ = 0;
  int rebuildCount_ = 0;
  int consecutiveOcclusionRecoveries_ = 0;
  bool isPerformingHardReorder_ = false;
  std::chrono::milliseconds lastOrderInTime_{0};
  std::uint64_t watchdogGeneration_ = 0;
};

}  // namespace murmelvane::app
