// How work posted from any thread reaches the application's main thread: Qt's event loop.
#pragma once

#include <memory>

class QObject;

namespace murmelvane::app {

// While it lives, platform::MainThread posts through Qt's event loop: work runs on the thread of
// `context` (the GUI thread), in posting order, as a queued call; work that throws is logged and
// the loop goes on. Create it on the GUI thread, which becomes MainThread's main thread, and
// destroy it before `context`: from then on posts go to the pumpable queue again, so a worker
// finishing during shutdown never reaches a destroyed object.
class MainThreadPoster {
 public:
  explicit MainThreadPoster(QObject* context);
  ~MainThreadPoster();
  MainThreadPoster(const MainThreadPoster&) = delete;
  MainThreadPoster& operator=(const MainThreadPoster&) = delete;

 private:
  std::shared_ptr<struct PosterTarget> target_;
};

}  // namespace murmelvane::app
