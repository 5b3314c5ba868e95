// A worker's handle keeps the object it reaches: the object's Keeper ends it only once every handle
// is gone, and one held past the Keeper's patience ends it itself as the last one goes.
#include "platform/Kept.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

// Says when it ends, and what it held then.
struct Probe {
  explicit Probe(std::atomic<int>& ends) : ends(ends) {}
  ~Probe() { ++ends; }
  std::atomic<int>& ends;
  int uses = 0;
};

TEST(KeptTest, TheKeepersEndWaitsUntilTheWorkersHandleIsGone) {
  std::atomic<int> ends = 0;
  Keeper<Probe> keeper(std::make_unique<Probe>(ends));
  std::promise<void> ending;
  std::promise<void> worked;
  std::thread worker([handle = keeper.handle(), ending = ending.get_future(), &worked]() mutable {
    ending.wait();
    // The owner is ending meanwhile: the object is still here for the handle.
    for (int i = 0; i < 1000; ++i) ++handle->uses;
    worked.set_value();
    const Kept<Probe> last = std::move(handle);
    EXPECT_EQ(last->uses, 1000);
  });
  std::thread owner([&keeper, &ending] {
    ending.set_value();
    keeper.reset();
  });
  owner.join();
  // The end returned only once the worker had let its handle go.
  EXPECT_EQ(worked.get_future().wait_for(0s), std::future_status::ready);
  EXPECT_EQ(ends, 1);
  worker.join();
  EXPECT_FALSE(keeper);
  EXPECT_FALSE(keeper.handle());
}

TEST(KeptTest, AHandleHeldPastThePatienceEndsTheObjectAsItGoes) {
  std::atomic<int> ends = 0;
  auto keeper = std::make_unique<Keeper<Probe>>(std::make_unique<Probe>(ends), 20ms);
  Kept<Probe> held = keeper->handle();
  Kept<const Probe> widened = held;
  keeper.reset();
  // The owner has gone; the object has not.
  EXPECT_EQ(ends, 0);
  ++held->uses;
  EXPECT_EQ(widened->uses, 1);
  held = Kept<Probe>();
  EXPECT_EQ(ends, 0);
  widened = Kept<const Probe>();
  EXPECT_EQ(ends, 1);
}

// An owner that must not wait long ends the object within a patience of its own: a handle still out
// then is told (and the object stays for it, the Keeper's own patience not spent); once none is, it
// ends at once.
TEST(KeptTest, AnEndWithinAShortPatienceTellsTheHandlesStillOut) {
  std::atomic<int> ends = 0;
  Keeper<Probe> keeper(std::make_unique<Probe>(ends), 60s);
  Kept<Probe> held = keeper.handle();
  Kept<Probe> copy = held;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keeper.endWithin(50ms), 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the Keeper's own patience was waited out";
  EXPECT_TRUE(keeper);
  EXPECT_EQ(ends, 0);
  ++held->uses;

  // Let go on another thread, whether before or while the end waits for them.
  std::thread worker(
      [handles = std::make_pair(std::move(held), std::move(copy))]() mutable { handles = {}; });
  EXPECT_EQ(keeper.endWithin(60s), 0u);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(keeper);
  EXPECT_EQ(keeper.endWithin(0s), 0u);
  worker.join();
}

TEST(KeptTest, CopiesAndMovesCountAsTheHandlesTheyAre) {
  std::atomic<int> ends = 0;
  Keeper<Probe> keeper(std::make_unique<Probe>(ends), 20ms);
  Kept<Probe> first = keeper.handle();
  Kept<Probe> copy = first;
  Kept<Probe> moved = std::move(first);
  EXPECT_FALSE(first);  // NOLINT: a moved-from handle is empty
  EXPECT_THROW(*first, std::logic_error);
  EXPECT_EQ(moved.get(), copy.get());
  copy = moved;
  moved = Kept<Probe>();
  // One handle is still out: the end leaves the object to it.
  keeper.reset(std::make_unique<Probe>(ends));
  EXPECT_EQ(ends, 0);
  EXPECT_NE(keeper.get(), copy.get());
  copy = keeper.handle();
  EXPECT_EQ(ends, 1);
  copy = Kept<Probe>();
  keeper.reset();
  EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace murmelvane::platform
