// The serial queue, the main thread's pumpable queue, the worker pool, the fake clock and the steady
// timeline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/Tasks.h"

using namespace std::chrono_literals;
using murmelvane::platform::FakeClock;
using murmelvane::platform::MainThread;
using murmelvane::platform::SerialQueue;
using murmelvane::platform::Tasks;

namespace {

// Waits (bounded) until the predicate holds; a fault shows as a failed expectation, not a hang.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// How many of this process's threads carry the name.
int threadsNamed(const std::string& name) {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) ++count;
  }
  return count;
}

}  // namespace

TEST(SerialQueue, RunsWorkInOrderOnOneThreadOfItsOwn) {
  SerialQueue queue("test.order");
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::vector<bool> current;
  for (int i = 0; i < 200; ++i) {
    queue.async([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      current.push_back(queue.isCurrent());
    });
  }
  queue.sync([] {});
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  for (bool isCurrent : current) EXPECT_TRUE(isCurrent);
  EXPECT_FALSE(queue.isCurrent());
  EXPECT_EQ(queue.name(), "test.order");
}

// A queue that has had nothing to do lets its thread go; work after that starts another, and
// delayed work keeps the thread until it has run, however long the delay.
TEST(SerialQueue, AnIdleQueueLetsItsThreadGoAndLaterWorkStartsAnother) {
  SerialQueue queue("test.idle");
  EXPECT_EQ(threadsNamed("test.idle"), 0) << "no thread before any work";
  queue.sync([] {});
  EXPECT_EQ(threadsNamed("test.idle"), 1);
  ASSERT_TRUE(eventually([] { return threadsNamed("test.idle") == 0; }, SerialQueue::idleThreadLifetime + 10s));

  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> alwaysCurrent = true;
  std::promise<void> delayedRan;
  queue.after(SerialQueue::idleThreadLifetime + 1s, [&] {
    alwaysCurrent = alwaysCurrent && queue.isCurrent();
    delayedRan.set_value();
  });
  for (int i = 0; i < 50; ++i) {
    queue.async([&, i] {
      alwaysCurrent = alwaysCurrent && queue.isCurrent();
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  queue.sync([] {});
  EXPECT_EQ(threadsNamed("test.idle"), 1);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  }
  EXPECT_EQ(delayedRan.get_future().wait_for(SerialQueue::idleThreadLifetime + 10s), std::future_status::ready);
  EXPECT_TRUE(alwaysCurrent);
  EXPECT_EQ(threadsNamed("test.idle"), 1);
}

TEST(SerialQueue, SyncFromInsideRunsInlineAndSyncRethrows) {
  SerialQueue queue("test.sync");
  std::vector<std::string> steps;
  queue.sync([&] {
    queue.async([&] { steps.push_back("queued later"); });
    queue.sync([&] { steps.push_back("inline"); });  // would deadlock if it waited for the queue
    steps.push_back("outer end");
  });
  queue.sync([] {});
  EXPECT_EQ(steps, (std::vector<std::string>{"inline", "outer end", "queued later"}));

  EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);

  // Work that throws asynchronously is logged; the queue goes on.
  std::atomic<bool> ranAfter{false};
  queue.async([] { throw std::runtime_error("async boom"); });
  queue.async([&] { ranAfter = true; });
  queue.sync([] {});
  EXPECT_TRUE(ranAfter);
}

TEST(SerialQueue, DelayedWorkRunsInDueOrderAndJoinsTheFifo) {
  SerialQueue queue("test.after");
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](std::string what) {
    return [&, what] {
      std::lock_guard lock(mutex);
      order.push_back(what);
    };
  };
  // The gate keeps the order independent of how quickly this thread gets through the calls.
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  queue.async([opened] { opened.wait(); });
  auto late = queue.after(80ms, record("late"));
  auto early = queue.after(5ms, record("early"));
  queue.async(record("now"));
  gate.set_value();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 3;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
  EXPECT_FALSE(late.isCancelled());
}

TEST(SerialQueue, CancelledDelayedWorkNeverStarts) {
  SerialQueue queue("test.cancel");
  // Hold the queue so that the delayed work falls due and waits in line behind the gate; then
  // cancel every other item from another thread. Only the others may run.
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  std::promise<void> holding;
  queue.async([&holding, opened] {
    holding.set_value();
    opened.wait();
  });
  holding.get_future().wait();
  constexpr int count = 200;
  std::vector<SerialQueue::Cancellable> handles(count);
  std::vector<std::atomic<bool>> ran(count);
  for (int i = 0; i < count; ++i) {
    handles[i] = queue.after(std::chrono::milliseconds(i % 3), [&ran, i] { ran[i] = true; });
  }
  std::this_thread::sleep_for(10ms);  // all due now (not required for the outcome)
  std::thread([&] {
    for (int i = 0; i < count; i += 2) handles[i].cancel();
  }).join();
  gate.set_value();
  std::promise<void> marker;
  queue.after(5ms, [&] { marker.set_value(); });
  ASSERT_EQ(marker.get_future().wait_for(10s), std::future_status::ready);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(ran[i].load(), i % 2 == 1) << "item " << i;
    EXPECT_EQ(handles[i].isCancelled(), i % 2 == 0) << "item " << i;
  }

  // Cancelling long before it is due: never runs, and what it captured is released at once.
  auto captured = std::make_shared<int>(7);
  std::weak_ptr<int> watch = captured;
  std::atomic<bool> farRan{false};
  auto far = queue.after(50ms, [&farRan, captured] { farRan = true; });
  captured.reset();
  EXPECT_FALSE(watch.expired());
  far.cancel();
  far.cancel();  // idempotent
  EXPECT_TRUE(watch.expired());
  std::this_thread::sleep_for(100ms);
  queue.sync([] {});
  EXPECT_FALSE(farRan);

  SerialQueue::Cancellable empty;
  empty.cancel();
  EXPECT_FALSE(empty.isCancelled());
}

TEST(SerialQueue, DestructionRunsQueuedWorkAndDropsDelayedWork) {
  std::atomic<int> ran{0};
  std::atomic<bool> delayedRan{false};
  auto captured = std::make_shared<int>(1);
  std::weak_ptr<int> watch = captured;
  {
    SerialQueue queue("test.destroy");
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    queue.async([opened] { opened.wait(); });
    for (int i = 0; i < 50; ++i) queue.async([&] { ++ran; });
    queue.after(1h, [&delayedRan, captured] { delayedRan = true; });
    captured.reset();
    gate.set_value();
  }
  EXPECT_EQ(ran, 50);
  EXPECT_FALSE(delayedRan);
  EXPECT_TRUE(watch.expired());
}

TEST(SerialQueue, MayBeDestroyedByItsOwnWork) {
  auto queue = std::make_unique<SerialQueue>("test.self");
  std::promise<void> finished;
  SerialQueue* raw = queue.get();
  raw->async([&] {
    queue.reset();
    finished.set_value();
  });
  ASSERT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(queue, nullptr);
}

class MainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThread::resetForTesting(); }
  void TearDown() override { MainThread::resetForTesting(); }
};

TEST_F(MainThreadTest, PumpRunsPostedWorkOnTheCallingThread) {
  EXPECT_TRUE(MainThread::isCurrent());
  std::thread([] { EXPECT_FALSE(MainThread::isCurrent()); }).join();

  std::vector<int> order;
  std::vector<bool> onMain;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      MainThread::post([&, i] {
        order.push_back(i);
        onMain.push_back(MainThread::isCurrent());
      });
    }
  });
  poster.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the main thread pumps
  // Work posted by pumped work waits for the next pump.
  MainThread::post([&] { MainThread::post([&] { order.push_back(99); }); });
  MainThread::post([] { throw std::runtime_error("pumped boom"); });
  EXPECT_EQ(MainThread::pump(), 5);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(MainThread::pump(), 1);
  EXPECT_EQ(order.back(), 99);
  EXPECT_EQ(MainThread::pump(), 0);
}

TEST_F(MainThreadTest, PumpUntilWaitsForPostedWorkAndTimesOut) {
  bool delivered = false;
  std::thread worker([] {
    std::this_thread::sleep_for(30ms);
    MainThread::post([] {});
  });
  std::thread worker2([&] {
    std::this_thread::sleep_for(60ms);
    MainThread::post([&] { delivered = true; });
  });
  EXPECT_TRUE(MainThread::pumpUntil([&] { return delivered; }, 10000));
  worker.join();
  worker2.join();

  EXPECT_FALSE(MainThread::pumpUntil([] { return false; }, 30));

  // A condition made true by another thread without posting is still seen.
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    flag = true;
  });
  EXPECT_TRUE(MainThread::pumpUntil([&] { return flag.load(); }, 10000));
  setter.join();
}

TEST_F(MainThreadTest, InstalledPosterReceivesWorkAndResetDropsPending) {
  MainThread::post([] { FAIL() << "pending work must be dropped by resetForTesting"; });
  MainThread::resetForTesting();
  EXPECT_EQ(MainThread::pump(), 0);

  std::vector<std::function<void()>> received;
  std::thread installer([&] {
    MainThread::install([&](std::function<void()> work) { received.push_back(std::move(work)); });
    EXPECT_TRUE(MainThread::isCurrent());
  });
  installer.join();
  EXPECT_FALSE(MainThread::isCurrent());
  bool ran = false;
  MainThread::post([&] { ran = true; });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(MainThread::pump(), 0);
  received.front()();
  EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, TasksStopThroughTheirTokenAndPostResultsToTheMainThread) {
  EXPECT_GE(Tasks::poolSize(), 2u);
  EXPECT_GE(Tasks::poolSize(), std::thread::hardware_concurrency());

  std::atomic<bool> sawStop{false};
  auto looping = Tasks::run([&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    sawStop = true;
  });
  EXPECT_FALSE(looping.isFinished());
  looping.requestStop();
  looping.wait();
  EXPECT_TRUE(looping.isFinished());
  EXPECT_TRUE(sawStop);

  std::optional<std::string> result;
  bool doneOnMain = false;
  std::thread::id workerThread;
  auto handle = Tasks::run<std::string>(
      [&](std::stop_token) {
        workerThread = std::this_thread::get_id();
        return std::string("transcript");
      },
      [&](std::string value) {
        doneOnMain = MainThread::isCurrent();
        result = std::move(value);
      });
  ASSERT_TRUE(MainThread::pumpUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, "transcript");
  EXPECT_TRUE(doneOnMain);
  EXPECT_NE(workerThread, std::this_thread::get_id());
  handle.wait();  // the result is posted from inside the work, just before it returns
  EXPECT_TRUE(handle.isFinished());

  Tasks::Handle empty;
  empty.requestStop();
  empty.wait();
  EXPECT_TRUE(empty.isFinished());
}

TEST(Tasks, ThrowingWorkIsContainedAndThePoolRunsInParallel) {
  auto failing = Tasks::run([](std::stop_token) { throw std::runtime_error("task boom"); });
  failing.wait();
  EXPECT_TRUE(failing.isFinished());

  // Every pool thread must be able to hold a task at the same time.
  const unsigned size = Tasks::poolSize();
  std::mutex mutex;
  std::condition_variable arrived;
  unsigned count = 0;
  bool allArrived = false;
  std::vector<Tasks::Handle> handles;
  for (unsigned i = 0; i < size; ++i) {
    handles.push_back(Tasks::run([&](std::stop_token) {
      std::unique_lock lock(mutex);
      if (++count == size) {
        allArrived = true;
        arrived.notify_all();
      }
      arrived.wait_for(lock, 10s, [&] { return allArrived; });
    }));
  }
  for (auto& handle : handles) handle.wait();
  EXPECT_TRUE(allArrived);
}

// The pool's threads end when they have had nothing to do for a while, and the next work starts
// them again.
TEST(Tasks, IdlePoolThreadsEndAndLaterWorkStartsThemAgain) {
  Tasks::run([](std::stop_token) {}).wait();
  EXPECT_GE(threadsNamed("murmelvane-task"), 1);
  ASSERT_TRUE(eventually([] { return threadsNamed("murmelvane-task") == 0; }, Tasks::idleThreadLifetime + 10s));
  std::atomic<int> ran = 0;
  std::vector<Tasks::Handle> handles;
  for (int i = 0; i < 20; ++i) handles.push_back(Tasks::run([&](std::stop_token) { ++ran; }));
  for (auto& handle : handles) handle.wait();
  EXPECT_EQ(ran, 20);
  EXPECT_LE(threadsNamed("murmelvane-task"), static_cast<int>(Tasks::poolSize()));
}

TEST(FakeClock, MovesOnlyWhenTold) {
  FakeClock clock;
  const auto wall = clock.now();
  const auto steady = clock.monotonicNow();
  EXPECT_EQ(clock.now(), wall);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now() - wall, 1500ms);
  EXPECT_EQ(clock.monotonicNow() - steady, 1500ms);
  clock.set(wall - 1h);  // the user turns the clock back: monotonic time does not follow
  EXPECT_EQ(clock.now(), wall - 1h);
  EXPECT_EQ(clock.monotonicNow() - steady, 1500ms);

  auto& system = murmelvane::platform::Clock::system();
  const auto first = system.monotonicNow();
  EXPECT_LE(first, system.monotonicNow());
}

// The steady timeline measures what the wall clock's steps do not change, and dates its moments by
// the wall clock as it reads now.
TEST(SteadyTimeline, MeasuresWhatAStepOfTheWallClockDoesNotChange) {
  FakeClock clock;
  const murmelvane::platform::SteadyTimeline timeline(clock);
  const auto start = timeline.now();
  EXPECT_EQ(start, clock.now());
  EXPECT_EQ(timeline.date(start), clock.now());
  clock.advance(6s);
  clock.set(clock.now() - 1h);  // the network corrects the clock
  clock.advance(4s);
  EXPECT_EQ(timeline.now() - start, 10s);
  // Ten seconds ago by the wall clock as it reads now, whatever it read then.
  EXPECT_EQ(timeline.date(start), clock.now() - 10s);
  EXPECT_EQ(timeline.moment(clock.now() - 10s), start);
  clock.set(clock.now() + 2h);
  EXPECT_EQ(timeline.now() - start, 10s);
  EXPECT_EQ(timeline.date(timeline.now()), clock.now());
}
