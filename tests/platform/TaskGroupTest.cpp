// An owner's group of workers: a stop reaches every running worker, and the wait returns only once
// every worker has ended, a successor added by a worker as it ends included.
#include "platform/TaskGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

// Runs until it is asked to stop.
std::function<void(std::stop_token)> untilStopped(std::atomic<int>& running, std::atomic<int>& ended) {
  return [&running, &ended](std::stop_token stop) {
    ++running;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    ++ended;
  };
}

TEST(TaskGroup, AStopReachesEveryWorkerAndTheWaitOutlastsThemAll) {
  TaskGroup group;
  EXPECT_TRUE(group.isFinished());
  std::atomic<int> running = 0, ended = 0;
  for (int i = 0; i < 2; ++i) group.add(Tasks::run(untilStopped(running, ended)));
  while (running < 2) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(group.isFinished());

  group.requestStop();
  group.wait();
  EXPECT_EQ(ended, 2);
  EXPECT_TRUE(group.isFinished());
}

TEST(TaskGroup, TheWaitCoversASuccessorAddedByAWorkerAsItEnds) {
  TaskGroup group;
  std::atomic<bool> release = false, successorRan = false;
  group.add(Tasks::run([&](std::stop_token) {
    while (!release) std::this_thread::sleep_for(1ms);
    group.add(Tasks::run([&](std::stop_token) {
      std::this_thread::sleep_for(20ms);
      successorRan = true;
    }));
  }));
  std::thread releaser([&] { release = true; });
  group.wait();
  releaser.join();
  EXPECT_TRUE(successorRan);
}

}  // namespace
}  // namespace murmelvane::platform
