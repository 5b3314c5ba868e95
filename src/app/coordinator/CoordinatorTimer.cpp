// Delayed work of the coordinator's parts.
#include "app/coordinator/CoordinatorTimer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace murmelvane::app {

std::function<void()> runAfter(QObject* owner, const CoordinatorScheduler& scheduler, platform::Lifeline::Ref alive,
                               std::chrono::milliseconds delay, std::function<void()> work) {
  std::function<void()> guarded = [alive = std::move(alive), work = std::move(work)] {
    if (alive.isAlive()) work();
  };
  if (scheduler) return scheduler(delay, std::move(guarded));
  auto* timer = new QTimer(owner);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, guarded] {
    guarded();
    timer->deleteLater();
  });
  timer->start(delay);
  QPointer<QTimer> weakTimer(timer);
  return [weakTimer] {
    if (weakTimer) {
      weakTimer->stop();
      weakTimer->deleteLater();
    }
  };
}

}  // namespace murmelvane::app
