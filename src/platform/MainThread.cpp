// The main thread's poster and the pumpable queue used where no event loop runs.
#include "platform/MainThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Log.h"

namespace murmelvane::platform {

namespace {

struct MainThreadState {
  std::mutex mutex;
  std::condition_variable posted;
  std::shared_ptr<MainThread::Poster> poster;
  std::thread::id mainThread;
  std::deque<std::function<void()>> queue;
};

// Never destroyed: pool threads may still post while the process exits.
MainThreadState& mainThreadState() {
  static MainThreadState* instance = [] {
    auto* created = new MainThreadState;
    created->mainThread = std::this_thread::get_id();
    return created;
  }();
  return *instance;
}

// Static initialisation runs on the thread that starts the process, which is the main thread
// until install() says otherwise.
const bool mainThreadRecorded = (mainThreadState(), true);

}  // namespace

void MainThread::install(Poster poster) {
  MainThreadState& s = mainThreadState();
  std::lock_guard lock(s.mutex);
  s.poster = poster ? std::make_shared<Poster>(std::move(poster)) : nullptr;
  s.mainThread = std::this_thread::get_id();
}

void MainThread::post(std::function<void()> work) {
  MainThreadState& s = mainThreadState();
  std::shared_ptr<Poster> poster;
  {
    std::lock_guard lock(s.mutex);
    poster = s.poster;
    if (!poster) {
      s.queue.push_back(std::move(work));
      s.posted.notify_all();
      return;
    }
  }
  (*poster)(std::move(work));
}

bool MainThread::isCurrent() {
  (void)mainThreadRecorded;
  MainThreadState& s = mainThreadState();
  std::lock_guard lock(s.mutex);
  return s.mainThread == std::this_thread::get_id();
}

int MainThread::pump() {
  MainThreadState& s = mainThreadState();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(s.mutex);
    batch.swap(s.queue);
  }
  int ran = 0;
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& error) {
      Log("platform", "MainThread").error(std::string("Work on the main thread threw: ") + error.what());
    } catch (...) {
      Log("platform", "MainThread").error("Work on the main thread threw an unknown exception");
    }
    work = nullptr;
    ++ran;
  }
  return ran;
}

bool MainThread::pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  using namespace std::chrono;
  // Conditions that another thread makes true without posting are seen at this interval.
  constexpr auto recheck = milliseconds(20);
  MainThreadState& s = mainThreadState();
  const auto deadline = steady_clock::now() + milliseconds(std::max(timeoutMilliseconds, 0));
  for (;;) {
    if (done()) return true;
    const int ran = pump();
    if (done()) return true;
    if (steady_clock::now() >= deadline) return false;
    if (ran > 0) continue;
    std::unique_lock lock(s.mutex);
    s.posted.wait_until(lock, std::min(deadline, steady_clock::now() + recheck),
                        [&] { return !s.queue.empty(); });
  }
}

void MainThread::resetForTesting() {
  MainThreadState& s = mainThreadState();
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(s.mutex);
    s.poster = nullptr;
    s.mainThread = std::this_thread::get_id();
    dropped.swap(s.queue);
  }
}

}  // namespace murmelvane::platform
