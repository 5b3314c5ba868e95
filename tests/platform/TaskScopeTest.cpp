// The owner of background work: a stop reaches the work of every scope under the one stopped, a join
// waits for all of it (queued work, a successor started by a worker, the work of a child handle that
// already went), and only once what the work captured is gone; a deadline ends a join that work
// overruns; results reach an owner only while it lives.
#include "platform/TaskScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/MainThread.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

// Runs until it is asked to stop.
std::function<void(std::stop_token)> workUntilStopped(std::atomic<int>& running, std::atomic<int>& ended) {
  return [&running, &ended](std::stop_token stop) {
    ++running;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    ++ended;
  };
}

class TaskScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThread::resetForTesting(); }
  void TearDown() override { MainThread::resetForTesting(); }
};

TEST_F(TaskScopeTest, AStopReachesTheWorkOfEveryScopeBelowAndTheJoinWaitsForAllOfIt) {
  TaskRoot root;
  EXPECT_TRUE(root.isFinished());
  TaskScope page = root.child();
  TaskScope section = page.child();
  TaskScope sibling = root.child();
  std::atomic<int> running = 0, ended = 0;
  for (TaskScope* scope : std::initializer_list<TaskScope*>{&root, &page, &section})
    scope->run(workUntilStopped(running, ended));
  std::atomic<int> siblingRunning = 0, siblingEnded = 0;
  sibling.run(workUntilStopped(siblingRunning, siblingEnded));
  while (running < 3 || siblingRunning < 1) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(root.isFinished());
  EXPECT_FALSE(section.isFinished());

  // A stop of the page reaches its section's work, not its parent's nor its sibling's.
  page.requestStop();
  page.join();
  EXPECT_TRUE(section.stopRequested());
  EXPECT_FALSE(root.stopRequested());
  EXPECT_EQ(ended, 2);
  EXPECT_TRUE(page.isFinished());
  EXPECT_FALSE(root.isFinished());

  root.requestStop();
  EXPECT_TRUE(sibling.stopRequested());
  root.join();
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(siblingEnded, 1);
  // A scope made under a stopped one starts stopped, and its work sees it.
  TaskScope late = root.child();
  EXPECT_TRUE(late.stopRequested());
  std::promise<bool> sawStop;
  late.run([&sawStop](std::stop_token stop) { sawStop.set_value(stop.stop_requested()); });
  EXPECT_TRUE(sawStop.get_future().get());
}

TEST_F(TaskScopeTest, TheJoinWaitsForWorkAChildHandleLeftAndForASuccessorStartedAsWorkEnds) {
  TaskRoot root;
  std::atomic<bool> release = false, successorRan = false;
  {
    TaskScope page = root.child();
    page.run([&release, &successorRan, successor = page.child()](std::stop_token) mutable {
      while (!release) std::this_thread::sleep_for(1ms);
      successor.run([&successorRan](std::stop_token) {
        std::this_thread::sleep_for(20ms);
        successorRan = true;
      });
    });
  }  // the page is gone; its work is still the root's
  EXPECT_FALSE(root.isFinished());
  std::thread releaser([&release] { release = true; });
  root.join();
  releaser.join();
  EXPECT_TRUE(successorRan);
  EXPECT_TRUE(root.isFinished());
}

TEST_F(TaskScopeTest, WorkIsCountedWhileQueuedAndUntilWhatItCapturedIsGone) {
  // Every shared worker is held, so the scope's work waits in the queue.
  std::promise<void> unblock;
  const std::shared_future<void> released = unblock.get_future().share();
  std::atomic<unsigned> holding = 0;
  std::vector<Tasks::Handle> busy;
  for (unsigned i = 0; i < Tasks::poolSize(); ++i)
    busy.push_back(Tasks::run([released, &holding](std::stop_token) {
      ++holding;
      released.wait();
    }));
  while (holding < Tasks::poolSize()) std::this_thread::yield();

  TaskRoot root;
  std::atomic<bool> ran = false, captureGone = false;
  std::shared_ptr<int> capture(new int(0), [&captureGone](int* value) {
    std::this_thread::sleep_for(20ms);
    delete value;
    captureGone = true;
  });
  root.child().run([&ran, capture = std::move(capture)](std::stop_token) { ran = true; });
  EXPECT_FALSE(root.isFinished());
  // The deadline ends a join the queued work overruns, and what it waits with runs meanwhile.
  int calls = 0;
  EXPECT_FALSE(root.joinUntil(std::chrono::steady_clock::now() + 30ms, [&calls] { ++calls; }));
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(ran);

  unblock.set_value();
  EXPECT_TRUE(root.joinUntil(std::chrono::steady_clock::now() + 60s));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(captureGone);
  for (const auto& handle : busy) handle.wait();
}

TEST_F(TaskScopeTest, AHandleStopsItsOwnWorkAloneAndARootStopsAndJoinsAsItEnds) {
  std::atomic<int> running = 0, ended = 0;
  std::optional<TaskRoot> root(std::in_place);
  Tasks::Handle first = root->run(workUntilStopped(running, ended));
  root->run(workUntilStopped(running, ended));
  while (running < 2) std::this_thread::sleep_for(1ms);
  first.requestStop();
  first.wait();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(root->isFinished());
  root.reset();
  EXPECT_EQ(ended, 2);
}

TEST_F(TaskScopeTest, AResultReachesItsOwnerOnTheMainThreadOnlyWhileTheOwnerLives) {
  TaskRoot root;
  Lifeline owner;
  std::optional<int> delivered;
  root.run<int>(
      owner.ref(), [](std::stop_token) { return 7; },
      [&delivered](int value) {
        EXPECT_TRUE(MainThread::isCurrent());
        delivered = value;
      });
  root.join();
  EXPECT_FALSE(delivered);  // posted, not yet run
  EXPECT_TRUE(MainThread::pumpUntil([&] { return delivered.has_value(); }));
  EXPECT_EQ(delivered, 7);

  auto gone = std::make_unique<Lifeline>();
  bool late = false;
  root.run<int>(
      gone->ref(), [](std::stop_token) { return 1; }, [&late](int) { late = true; });
  root.join();
  gone.reset();
  MainThread::pump();
  EXPECT_FALSE(late);
}

}  // namespace
}  // namespace murmelvane::platform
