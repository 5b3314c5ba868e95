#include "app/kit/PanelTimers.h"

#include <QCoreApplication>
#include <QTimer>

namespace murmelvane::app {

namespace {

class QtPanelTimers : public PanelTimers {
 public:
  std::chrono::milliseconds uptime() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    // Precise timers: the re-checks are a few tens of milliseconds apart.
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
  }
};

}  // namespace

PanelTimers& PanelTimers::system() {
  static QtPanelTimers timers;
  return timers;
}

}  // namespace murmelvane::app
