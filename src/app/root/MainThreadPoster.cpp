// Posting to the main thread through Qt's event loop.
#include "app/root/MainThreadPoster.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Log.h"
#include "platform/MainThread.h"

namespace murmelvane::app {

// The context while the poster lives; posting holds the mutex, so the context cannot go away
// between the check and the queued call.
struct PosterTarget {
  std::mutex mutex;
  QObject* context = nullptr;  // guarded by mutex
};

namespace {

// Qt's event queue orders a post before its run, but through locks the race detector cannot see.
// The post holds this mutex until Qt has queued the call, and the run takes it first, which shows
// the detector the same order (and costs an uncontended lock in every other build).
std::mutex handOffMutex;

void runLogged(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    platform::Log("shell", "MainThread").error(std::string("Work on the main thread threw: ") + error.what());
  } catch (...) {
    platform::Log("shell", "MainThread").error("Work on the main thread threw an unknown exception");
  }
}

}  // namespace

MainThreadPoster::MainThreadPoster(QObject* context) : target_(std::make_shared<PosterTarget>()) {
  target_->context = context;
  platform::MainThread::install([target = target_](std::function<void()> work) {
    std::lock_guard lock(target->mutex);
    if (target->context == nullptr) {
      // Shut down meanwhile (the poster is uninstalled by now): the pumpable queue keeps it.
      platform::MainThread::post(std::move(work));
      return;
    }
    std::lock_guard handOff(handOffMutex);
    QMetaObject::invokeMethod(
        target->context,
        [work = std::move(work)] {
          // Read no capture before this: the posting thread wrote them.
          { std::lock_guard handedOver(handOffMutex); }
          runLogged(work);
        },
        Qt::QueuedConnection);
  });
}

MainThreadPoster::~MainThreadPoster() {
  // Uninstalled first, so a worker that still holds this poster and finds the context gone
  // reaches the pumpable queue, not this poster again.
  platform::MainThread::install(nullptr);
  std::lock_guard lock(target_->mutex);
  target_->context = nullptr;
}

}  // namespace murmelvane::app
