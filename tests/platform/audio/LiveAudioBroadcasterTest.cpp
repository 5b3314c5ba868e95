// Live audio fan-out: every consumer sees every chunk in order with its position, and a removed
// consumer is never called again, also while chunks arrive from another thread.
#include "platform/audio/LiveAudioBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace murmelvane::platform {
namespace {

TEST(LiveAudioBroadcasterTest, ConsumersGetEveryChunkWithItsPosition) {
  LiveAudioBroadcaster source;
  std::vector<std::int64_t> positions;
  std::vector<float> samples;
  const auto token = source.addConsumer([&](std::int64_t first, std::span<const float> chunk) {
    positions.push_back(first);
    samples.insert(samples.end(), chunk.begin(), chunk.end());
  });
  // A throwing consumer does not keep the others from their chunks.
  const auto throwing =
      source.addConsumer([](std::int64_t, std::span<const float>) { throw std::runtime_error("bad"); });
  const std::vector<float> a = {0.1f, 0.2f}, b = {0.3f};
  source.publish(0, a);
  source.publish(2, b);
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(samples, (std::vector<float>{0.1f, 0.2f, 0.3f}));

  source.removeConsumer(token);
  source.removeConsumer(throwing);
  source.removeConsumer(999);
  source.publish(3, b);
  EXPECT_EQ(positions.size(), 2u);
  EXPECT_FALSE(source.hasConsumers());
}

TEST(LiveAudioBroadcasterTest, SixteenBitChunksArriveAsFloats) {
  LiveAudioBroadcaster source;
  const std::vector<std::int16_t> chunk = {0, 16384, -32768, 32767};
  source.publish(7, std::span<const std::int16_t>(chunk));  // nobody listens: nothing to do
  std::vector<float> samples;
  std::int64_t position = -1;
  source.addConsumer([&](std::int64_t first, std::span<const float> floats) {
    position = first;
    samples.assign(floats.begin(), floats.end());
  });
  source.publish(7, std::span<const std::int16_t>(chunk));
  EXPECT_EQ(position, 7);
  EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}));
}

TEST(LiveAudioBroadcasterTest, NoCallReachesAConsumerAfterItsRemovalReturns) {
  LiveAudioBroadcaster source;
  std::atomic<bool> removed = false;
  std::atomic<int> lateCalls = 0;
  const auto token = source.addConsumer([&](std::int64_t, std::span<const float>) {
    if (removed) ++lateCalls;
  });
  std::atomic<bool> stop = false;
  std::thread audio([&] {
    const std::vector<float> chunk(160, 0.0f);
    for (std::int64_t position = 0; !stop; position += 160) source.publish(position, chunk);
  });
  std::this_thread::yield();
  source.removeConsumer(token);
  removed = true;
  stop = true;
  audio.join();
  EXPECT_EQ(lateCalls, 0);
}

}  // namespace
}  // namespace murmelvane::platform
