// The views' QML engine: made when the first window, panel or alert is shown, over the context's
// engine objects, and ended once nothing made in it is left on screen, so that a tray that shows
// nothing holds no views, no compiled components and no script heap. The next view makes it again.
// Before it ends, the floating panels that are no longer wanted let go of their hidden windows
// (through the hands given with `keep`); a panel still wanted keeps it, and so does any window of
// it that is still visible or not yet deleted.
// When it ends, and when asked while none lives (the launch work settled), what the application no
// longer uses goes back to the system (platform/IdleMemory.h), on a worker of its own.
//
// Threading: main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;
class QWindow;

namespace murmelvane::platform {
class SerialQueue;
}

namespace murmelvane::app {

class ViewsEngine : public QObject {
 public:
  // How long nothing of the engine has to be on screen before it ends: a window closed and opened
  // again at once, or a panel re-ordered, does not make it anew.
  static constexpr std::chrono::milliseconds defaultSettle{1000};

  // `prepare` readies each new engine before its first view (the import path, the views' context).
  explicit ViewsEngine(std::function<void(QQmlEngine&)> prepare, std::chrono::milliseconds settle = defaultSettle,
                       QObject* parent = nullptr);
  ~ViewsEngine() override;
  ViewsEngine(const ViewsEngine&) = delete;
  ViewsEngine& operator=(const ViewsEngine&) = delete;

  // The engine, made now when there is none.
  QQmlEngine& get();
  // The engine while it lives, else null (nothing is made).
  QQmlEngine* current() const;
  // Asked before the engine ends, when none of its windows is visible: lets go of what the caller
  // made in it and returns true, or returns false to keep the engine (a panel still wanted).
  void keep(std::function<bool()> letGo);
  // Whether an end is due (nothing on screen, waiting for the settle time).
  bool isEndPending() const { return settleTimer_.isActive(); }
  // Gives idle memory back now if no engine lives (nothing is on screen); else its end will.
  void releaseMemoryIfIdle();

 private:
  std::vector<QWindow*> windowsOfEngine() const;
  void watchNewWindows();
  void windowVisibilityChanged(bool visible);
  void scheduleEnd();
  void endIfUnused();
  void releaseMemory();

  std::function<void(QQmlEngine&)> prepare_;
  std::unique_ptr<QQmlEngine> engine_;
  std::vector<std::function<bool()>> keepers_;
  QTimer settleTimer_;
  std::unique_ptr<platform::SerialQueue> releases_;
};

}  // namespace murmelvane::app
