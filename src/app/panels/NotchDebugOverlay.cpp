#include "app/panels/NotchDebugOverlay.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/kit/FloatingPanelSupport.h"
#include "app/kit/PanelTimers.h"
#include "app/kit/TopOverlayScreenGeometry.h"
#include "platform/Log.h"

void qml_register_types_Murmelvane();

namespace murmelvane::app {

namespace {

const platform::Log& notchLog() {
  static const platform::Log log("panels", "NotchDebug");
  return log;
}

}  // namespace

NotchDebugOverlayWindowManager::NotchDebugOverlayWindowManager(QQmlEngine& engine, PanelTimers& timers,
                                                               const PanelScreenSource& screens)
    : engine_(engine), timers_(timers), screens_(screens) {}

NotchDebugOverlayWindowManager::~NotchDebugOverlayWindowManager() { delete window_.data(); }

double NotchDebugOverlayWindowManager::stripHeight(double topInset) { return std::max(topInset + 70, 100.0); }

void NotchDebugOverlayWindowManager::show(double seconds) {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!anchor) return;
  const TopOverlayScreenGeometry geometry(*anchor);
  const double height = stripHeight(geometry.safeAreaInsets.top);
  if (window_.isNull()) {
    [[maybe_unused]] volatile auto registration = &qml_register_types_Murmelvane;
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/NotchDebugOverlayView.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (window == nullptr) {
      notchLog().error("the strip's view did not load: " + component.errorString().toStdString());
      return;
    }
    made.release();
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // Above the others, through the pointer, never focused.
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                     Qt::WindowTransparentForInput);
    window->setProperty("_q_showWithoutActivating", true);
    window_ = window;
  }
  window_->setProperty("notchRect", geometry.notchRect ? QVariant(*geometry.notchRect) : QVariant());
  window_->setGeometry(static_cast<int>(geometry.screenFrame.x()), static_cast<int>(geometry.screenFrame.y()),
                       static_cast<int>(geometry.screenFrame.width()), static_cast<int>(height));
  FloatingPanelSupport::showOnAllDesktops(*window_);
  window_->show();
  FloatingPanelSupport::raise(*window_);

  // A later show starts the time again; this one's end then does nothing.
  const std::uint64_t current = ++showing_;
  const double wait = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  QPointer<QQuickWindow> shown = window_;
  timers_.after(std::chrono::milliseconds(static_cast<long long>(std::llround(std::min(wait, 86'400.0) * 1000))),
                [this, current, shown] {
                  if (!shown.isNull() && current == showing_) hide();
                });
}

std::optional<std::string> NotchDebugOverlayWindowManager::copyGeometryAndShow(
    const std::function<void(const std::string& report)>& copy) {
  const auto anchor = TopOverlayScreenGeometry::anchorScreen(screens_);
  if (!anchor) return std::nullopt;
  const std::string report = TopOverlayScreenGeometry(*anchor).diagnosticsDescription();
  if (copy) copy(report);
  show(diagnosticSeconds);
  return report;
}

void NotchDebugOverlayWindowManager::hide() {
  ++showing_;
  if (window_) window_->hide();
}

}  // namespace murmelvane::app
