// The views' QML engine, made on first use and ended when nothing of it is on screen.
#include "app/kit/ViewsEngine.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QWindow>

#include <utility>

#include "platform/IdleMemory.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

ViewsEngine::ViewsEngine(std::function<void(QQmlEngine&)> prepare, std::chrono::milliseconds settle, QObject* parent)
    : QObject(parent), prepare_(std::move(prepare)) {
  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(settle);
  connect(&settleTimer_, &QTimer::timeout, this, &ViewsEngine::endIfUnused);
}

ViewsEngine::~ViewsEngine() = default;

QQmlEngine& ViewsEngine::get() {
  settleTimer_.stop();
  if (!engine_) {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    if (prepare_) prepare_(*engine_);
  }
  // The caller makes its window now: it is watched once the event loop turns.
  QMetaObject::invokeMethod(this, &ViewsEngine::watchNewWindows, Qt::QueuedConnection);
  return *engine_;
}

QQmlEngine* ViewsEngine::current() const { return engine_.get(); }

void ViewsEngine::keep(std::function<bool()> letGo) { keepers_.push_back(std::move(letGo)); }

std::vector<QWindow*> ViewsEngine::windowsOfEngine() const {
  std::vector<QWindow*> windows;
  if (!engine_) return windows;
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (qmlEngine(window) == engine_.get()) windows.push_back(window);
  }
  return windows;
}

void ViewsEngine::watchNewWindows() {
  for (QWindow* window : windowsOfEngine()) {
    connect(window, &QWindow::visibleChanged, this, &ViewsEngine::windowVisibilityChanged, Qt::UniqueConnection);
    connect(window, &QObject::destroyed, this, &ViewsEngine::scheduleEnd, Qt::UniqueConnection);
  }
}

void ViewsEngine::windowVisibilityChanged(bool visible) {
  if (visible) {
    settleTimer_.stop();
  } else {
    scheduleEnd();
  }
}

void ViewsEngine::scheduleEnd() {
  if (engine_) settleTimer_.start();
}

void ViewsEngine::endIfUnused() {
  if (!engine_) return;
  watchNewWindows();
  for (QWindow* window : windowsOfEngine()) {
    if (window->isVisible()) return;
  }
  for (const auto& letGo : keepers_) {
    if (!letGo()) return;
  }
  // A closed window that waits for its deletion still belongs to the engine: its going asks again.
  if (!windowsOfEngine().empty()) return;
  engine_.reset();
  // What the engine's heaps and caches held goes back to the system, not only to the allocator,
  // and so do the views' code pages.
  releaseMemory();
}

void ViewsEngine::releaseMemoryIfIdle() {
  if (!engine_) releaseMemory();
}

void ViewsEngine::releaseMemory() {
  if (!releases_) releases_ = std::make_unique<platform::SerialQueue>("idle-memory");
  releases_->async([] { platform::releaseIdleMemory(); });
}

}  // namespace murmelvane::app
