// The recording's write queue: blocks handed over return at once and reach the file in order, what
// the disk refuses is reported with its reason, and a disk that does not answer for longer than
// the memory holds loses only the blocks beyond it. The disk that stops answering is an ext4 disk
// of its own, frozen (in a private mount namespace, as root).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TempDir.h"
#include "platform/audio/WavReader.h"
#include "platform/audio/WavWriteQueue.h"
#include "support/PrivateMounts.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::FailingDisk;

std::vector<std::int16_t> numbered(std::size_t count, int start) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>((start + static_cast<int>(i)) % 30000);
  return samples;
}

std::vector<std::int16_t> readBack(const fs::path& path) {
  WavReader reader(path);
  std::vector<float> samples;
  reader.read(static_cast<std::size_t>(reader.frameCount()), samples);
  std::vector<std::int16_t> values;
  for (const float sample : samples)
    values.push_back(static_cast<std::int16_t>(std::lround(sample * 32768.0f)));
  return values;
}

TEST(WavWriteQueue, WritesEveryBlockInOrderAndReportsWhatTheFileTook) {
  TempDir folder;
  const fs::path path = folder.path() / "recording.wav";
  std::mutex lock;
  std::uint64_t reported = 0;
  WavWriteQueue queue(WavWriter::create(path, 16000, 1, WavWriter::Durability::asItGoes),
                      [&](const WavWriteQueue::Written& written) {
                        EXPECT_FALSE(written.error);
                        std::lock_guard guard(lock);
                        reported += written.frames;
                      });
  for (int block = 0; block < 50; ++block) {
    EXPECT_EQ(queue.position(), static_cast<std::uint64_t>(block) * 320);
    ASSERT_TRUE(queue.append(numbered(320, block * 320)));
  }
  queue.close();
  EXPECT_EQ(reported, 16000u);
  EXPECT_EQ(queue.framesLost(), 0u);
  EXPECT_EQ(queue.framesRefused(), 0u);
  EXPECT_EQ(queue.file().durableFrameCount(), 16000u);
  EXPECT_EQ(readBack(path), numbered(16000, 0));
}

// The child half: runs only inside the namespace the test below makes.
TEST(WavWriteQueueFrozenDiskChild, KeepsWhatMemoryHoldsAndLosesOnlyWhatLiesBeyond) {
  const auto disk = FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the frozen-disk test";
  const fs::path path = disk->mountPoint / "recording.wav";
  // Room for one second of audio.
  WavWriteQueue queue(WavWriter::create(path, 16000, 1, WavWriter::Durability::asItGoes), {}, 1.0);
  ASSERT_TRUE(queue.append(numbered(8000, 0)));
  queue.drain();
  std::atomic<bool> thawed = false;
  {
    const FailingDisk::Frozen frozen(*disk);
    ASSERT_TRUE(frozen.held());
    // While the disk does not answer, three seconds are handed over: the first one waits in
    // memory, the rest is lost, and no hand-over waits for the disk.
    std::uint64_t lost = 0;
    for (int block = 0; block < 30; ++block) {
      if (!queue.append(numbered(1600, 8000 + block * 1600))) lost += 1600;
    }
    EXPECT_FALSE(thawed.load());
    EXPECT_GE(lost, 30000u);
    EXPECT_LE(lost, 32000u);
    EXPECT_EQ(queue.framesLost(), lost);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GT(queue.secondsWaitingForDisk(), 0.3) << "a write is under way and waits for the disk";
  }
  thawed = true;
  queue.close();
  const auto kept = readBack(path);
  ASSERT_EQ(kept.size(), 8000u + 48000u - queue.framesLost());
  EXPECT_EQ(kept, numbered(kept.size(), 0)) << "what memory held follows on without a gap";
}

TEST(WavWriteQueueFrozenDisk, ADiskThatDoesNotAnswerLosesOnlyWhatMemoryCannotHold) {
  TempDir base;
  const auto ran = FailingDisk::runChild(
      "WavWriteQueueFrozenDiskChild.KeepsWhatMemoryHoldsAndLosesOnlyWhatLiesBeyond", base.path());
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  murmelvane::testing::expectChildPassed(*ran);
}

}  // namespace
}  // namespace murmelvane::platform
