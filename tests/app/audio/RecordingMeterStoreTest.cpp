// The meter store's throttle on a clock moved by hand: a burst after a quiet time is published at
// once and once more an interval later with its last values; a steady stream is published about
// ten times a second; rates below one give a second; muting clears only the microphone meter; a
// publication that changes nothing tells nobody, and one queued for a store that is gone does
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/audio/RecordingMeterStore.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time moved by hand; the publications run when it reaches them.
class ManualMeterTiming {
 public:
  RecordingMeterStore::Timing timing() {
    RecordingMeterStore::Timing timing;
    timing.now = [this] { return now_; };
    timing.publishAfter = [this](Clock::duration delay, std::function<void()> work) {
      pending_.push_back({now_ + delay, std::move(work)});
    };
    return timing;
  }
  void advance(Clock::duration by) {
    const auto until = now_ + by;
    while (true) {
      auto next = std::min_element(pending_.begin(), pending_.end(),
                                   [](const Pending& a, const Pending& b) { return a.due < b.due; });
      if (next == pending_.end() || next->due > until) break;
      Pending due = std::move(*next);
      pending_.erase(next);
      now_ = std::max(now_, due.due);
      due.work();
    }
    now_ = until;
  }
  Clock::time_point now() const { return now_; }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  struct Pending {
    Clock::time_point due;
    std::function<void()> work;
  };
  Clock::time_point now_ = Clock::time_point(1000s);
  std::vector<Pending> pending_;
};

struct Publication {
  Clock::time_point at;
  RecordingMeterSnapshot snapshot;
};

class RecordingMeterStoreTest : public ::testing::Test {
 protected:
  void make(double rate) {
    store_ = std::make_unique<RecordingMeterStore>(rate, time_.timing());
    store_->setObserver([this](const RecordingMeterSnapshot& snapshot) {
      publications_.push_back({time_.now(), snapshot});
    });
  }

  ManualMeterTiming time_;
  std::unique_ptr<RecordingMeterStore> store_;
  std::vector<Publication> publications_;
};

TEST_F(RecordingMeterStoreTest, ABurstAfterAQuietTimeIsPublishedAtOnceAndOnceMoreWithItsLastValues) {
  make(10);
  time_.advance(1s);
  for (int i = 1; i <= 6; ++i) {
    store_->update(0.1 * i, 0.1 * i, 0.05 * i, 0.05 * i);
    if (i == 1) time_.advance(0ms);  // the first one goes out right away
    time_.advance(10ms);
  }
  time_.advance(2s);
  ASSERT_EQ(publications_.size(), 2u);
  EXPECT_DOUBLE_EQ(publications_[0].snapshot.mixed.average, 0.1);
  EXPECT_EQ(publications_[1].at - publications_[0].at, Clock::duration(100ms));
  EXPECT_DOUBLE_EQ(publications_[1].snapshot.mixed.peak, 0.6);
  EXPECT_DOUBLE_EQ(publications_[1].snapshot.microphone.average, 0.3);
  EXPECT_EQ(time_.pendingCount(), 0u) << "nothing more is queued until new levels come";
}

TEST_F(RecordingMeterStoreTest, UpdatesEveryTenMillisecondsForASecondArePublishedAboutTenTimes) {
  make(10);
  for (int i = 0; i < 100; ++i) {
    store_->update(0.001 * (i + 1), 0, 0, 0);
    time_.advance(10ms);
  }
  time_.advance(1s);
  EXPECT_GE(publications_.size(), 9u);
  EXPECT_LE(publications_.size(), 11u);
  for (std::size_t i = 1; i < publications_.size(); ++i)
    EXPECT_GE(publications_[i].at - publications_[i - 1].at, Clock::duration(100ms)) << "publication " << i;
  EXPECT_DOUBLE_EQ(publications_.back().snapshot.mixed.average, 0.1) << "the newest values last";
}

TEST_F(RecordingMeterStoreTest, RatesBelowOneGiveOneSecondAndTheRecordersRateATenth) {
  struct Row {
    double rate;
    Clock::duration interval;
  };
  for (const Row& row : {Row{10, 100ms}, Row{1, 1s}, Row{0.5, 1s}, Row{0, 1s}, Row{-4, 1s}}) {
    RecordingMeterStore store(row.rate, time_.timing());
    EXPECT_EQ(store.minimumPublishInterval(), row.interval) << "rate " << row.rate;
  }
}

TEST_F(RecordingMeterStoreTest, MutingClearsOnlyTheMicrophoneMeter) {
  make(10);
  store_->update(0.5, 0.7, 0.4, 0.6);
  time_.advance(0ms);
  store_->clearMicrophoneLevel();
  time_.advance(200ms);
  ASSERT_EQ(publications_.size(), 2u);
  const RecordingMeterSnapshot& muted = publications_.back().snapshot;
  EXPECT_EQ(muted.mixed, (RecordingMeterSnapshot::Level{0.5, 0.7}));
  EXPECT_EQ(muted.microphone, (RecordingMeterSnapshot::Level{0, 0}));
  EXPECT_EQ(store_->published(), muted);
}

TEST_F(RecordingMeterStoreTest, RepeatedValuesNotifyNobodyAndAGoneStoresPublicationDoesNothing) {
  make(10);
  store_->update(0.2, 0.3, 0.2, 0.3);
  time_.advance(0ms);
  store_->update(0.2, 0.3, 0.2, 0.3);
  time_.advance(500ms);
  EXPECT_EQ(publications_.size(), 1u) << "the same values again tell nobody";

  store_->update(0.9, 0.9, 0.9, 0.9);
  ASSERT_EQ(time_.pendingCount(), 1u);
  store_.reset();
  time_.advance(1s);  // runs the queued publication of a store that is gone
  EXPECT_EQ(publications_.size(), 1u);
}

}  // namespace
}  // namespace murmelvane::app
