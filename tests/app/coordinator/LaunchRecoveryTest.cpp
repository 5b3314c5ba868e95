// label: unit
// The order of the coordinator's launch work (the walk of the library first): each step starts only once the one before has said
// it is done (also when it says so later), and a step nobody supplied is skipped.
#include "app/coordinator/LaunchRecovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murmelvane::app {
namespace {

TEST(LaunchRecovery, EachStepWaitsForTheOneBefore) {
  std::vector<std::string> order;
  std::function<void()> keyCheckEnded;
  LaunchRecovery::Steps steps;
  // The walk of the library comes first: every step after it reads it.
  steps.walkLibrary = [&](std::function<void()> next) {
    order.push_back("walk");
    next();
  };
  steps.finishInterruptedDiscards = [&](std::function<void()> next) {
    order.push_back("discards");
    next();
  };
  steps.repairInterruptedCaptures = [&](std::function<void()> next) {
    order.push_back("repair");
    next();
  };
  steps.waitForGeminiKeyCheck = [&](std::function<void()> next) {
    order.push_back("key check");
    keyCheckEnded = std::move(next);  // still in flight
  };
  steps.recoverInterruptedSessions = [&](std::function<void()> next) {
    order.push_back("sweep");
    next();
  };
  bool done = false;
  LaunchRecovery::run(steps, [&] { done = true; });  // no sidecar step: skipped
  EXPECT_EQ(order, (std::vector<std::string>{"walk", "discards", "repair", "key check"}));
  EXPECT_FALSE(done);
  keyCheckEnded();
  EXPECT_EQ(order, (std::vector<std::string>{"walk", "discards", "repair", "key check", "sweep"}));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace murmelvane::app
