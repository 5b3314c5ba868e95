// A diagnostic aid: for some seconds, a strip across the top of the anchor screen showing the
// camera housing the floating panels are placed around, or that the screen reports none (always
// so on this desktop). It ignores the pointer, never takes the keyboard and stays above the other
// windows; a second show redraws it and starts its time again.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QQmlEngine;
class QQuickWindow;

namespace murmelvane::app {

class PanelScreenSource;
class PanelTimers;

class NotchDebugOverlayWindowManager {
 public:
  NotchDebugOverlayWindowManager(QQmlEngine& engine, PanelTimers& timers, const PanelScreenSource& screens);
  ~NotchDebugOverlayWindowManager();

  // Shows the strip for `seconds` (finite, not negative); nothing without an anchor screen.
  void show(double seconds);
  void hide();

  // The screen-geometry diagnostic of the Advanced page: the anchor screen's geometry report goes
  // to `copy` (the clipboard), then the strip shows for diagnosticSeconds. Returns the report, or
  // nullopt (and does nothing) without an anchor screen.
  static constexpr double diagnosticSeconds = 20;
  std::optional<std::string> copyGeometryAndShow(const std::function<void(const std::string& report)>& copy);

  // The strip's height: 70 below the top inset of a housing, at least 100.
  static double stripHeight(double topInset);
  // The notice shown when the screen reports no housing.
  static constexpr const char* noNotchNotice = "No notch reported by the screen";

  QQuickWindow* window() const { return window_.data(); }

 private:
  QQmlEngine& engine_;
  PanelTimers& timers_;
  const PanelScreenSource& screens_;
  QPointer<QQuickWindow> window_;
  std::uint64_t showing_ = 0;  // which show the pending auto-hide belongs to
};

}  // namespace murmelvane::app
