// The loopback listener a service's sign-in flow waits on: a newer flow replaces and cancels the
// older one, and the older flow's end never takes the newer flow's listener away.
// label: integration
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/google/CurrentLoopbackListener.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;
using Kind = LoopbackRedirectError::Kind;

std::shared_ptr<LoopbackRedirectListener> startedListener() {
  auto listener = std::make_shared<LoopbackRedirectListener>(LoopbackRedirectListener::Options{
      "state", "Done.", "Denied: ", std::nullopt, false, LoopbackRedirectListener::calendarPage});
  listener->start();
  return listener;
}

// Only for listeners expected cancelled: a live one would wait out the timeout.
std::optional<Kind> failureOfWait(LoopbackRedirectListener& listener) {
  try {
    listener.waitForRedirect(1s);
  } catch (const LoopbackRedirectError& error) {
    return error.kind();
  }
  return std::nullopt;
}

TEST(CurrentLoopbackListener, ANewFlowCancelsTheOldOneWhoseEndLeavesTheNewListenerInPlace) {
  CurrentLoopbackListener current;
  EXPECT_EQ(current.get(), nullptr);
  const auto first = startedListener();
  const auto second = startedListener();
  {
    current.replace(first);
    const CurrentLoopbackListener::Release firstFlow(current, first);
    current.replace(second);
    EXPECT_EQ(failureOfWait(*first), Kind::cancelled);
  }
  EXPECT_EQ(current.get(), second);
  { const CurrentLoopbackListener::Release secondFlow(current, second); }
  EXPECT_EQ(current.get(), nullptr);
  EXPECT_EQ(failureOfWait(*second), Kind::cancelled);
}

TEST(CurrentLoopbackListener, CancelEndsTheWaitingFlowAndForgetsIt) {
  CurrentLoopbackListener current;
  const auto flow = startedListener();
  current.replace(flow);
  current.cancel();
  EXPECT_EQ(current.get(), nullptr);
  EXPECT_EQ(failureOfWait(*flow), Kind::cancelled);
  current.cancel();  // nothing current: nothing happens
  EXPECT_EQ(current.get(), nullptr);
}

}  // namespace
}  // namespace murmelvane::platform
