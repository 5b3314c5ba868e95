// The crash-safe WAV writer: samples and header on disk, header sizes kept current while writing,
// a failed write that leaves the file frame-aligned, and the reader reading it all back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <numeric>
#include <vector>

#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"
#include "platform/audio/WavWriter.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::int16_t> ramp(std::size_t count, int start = 0) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>((start + static_cast<int>(i)) % 30000);
  return samples;
}

class WavWriterTest : public ::testing::Test {
 protected:
  TempDir folder_;
};

TEST_F(WavWriterTest, WritesPcmThatReadsBackExactly) {
  const fs::path path = folder_.path() / "recording.wav";
  auto writer = WavWriter::create(path, 16000, 1);
  const auto first = ramp(1000);
  const auto second = ramp(365, 1000);
  writer->write(first);
  writer->write(second);
  EXPECT_EQ(writer->frameCount(), 1365u);
  writer->close();
  EXPECT_FALSE(writer->isOpen());

  const WavHeader header = WavFile::readHeader(path);
  EXPECT_EQ(header.formatCode, WavHeader::formatPCM);
  EXPECT_EQ(header.channels, 1);
  EXPECT_EQ(header.sampleRate, 16000u);
  EXPECT_EQ(header.bitsPerSample, 16);
  EXPECT_EQ(header.dataOffset, 44u);
  EXPECT_EQ(header.dataSize, 2730u);
  EXPECT_EQ(header.riffSize, 2730u + 36u);
  EXPECT_EQ(fs::file_size(path), 44u + 2730u);

  WavReader reader(path);
  std::vector<float> samples;
  ASSERT_EQ(reader.read(2000, samples), 1365u);
  for (std::size_t i = 0; i < 1365; ++i)
    ASSERT_FLOAT_EQ(samples[i], static_cast<float>(i % 30000) / 32768.0f);
}

TEST_F(WavWriterTest, HeaderCoversAllButTheLastHalfSecondWhileWriting) {
  const fs::path path = folder_.path() / "recording.wav";
  auto writer = WavWriter::create(path, 16000, 1);
  EXPECT_EQ(WavFile::readHeader(path).dataSize, 0u);
  const auto block = ramp(1365);
  std::uint64_t written = 0;
  for (int i = 0; i < 40; ++i) {
    writer->write(block);
    written += block.size();
    // What a process killed now would leave: the data is on disk, the header lags by < 0.5 s.
    const WavHeader header = WavFile::readHeader(path);
    EXPECT_EQ(fs::file_size(path), 44 + written * 2);
    EXPECT_LE(header.dataSize, written * 2);
    EXPECT_LT(written * 2 - header.dataSize, 16000u);  // 0.5 s of 16-bit mono
    EXPECT_EQ(header.riffSize, header.dataSize + 36);
  }
  writer->updateHeader();
  EXPECT_EQ(WavFile::readHeader(path).dataSize, written * 2);
}

TEST_F(WavWriterTest, StereoFramesAndPartialFramesIgnored) {
  const fs::path path = folder_.path() / "channels.wav";
  auto writer = WavWriter::create(path, 16000, 2);
  const std::vector<std::int16_t> interleaved{1, -1, 2, -2, 3};  // the odd last sample is no frame
  writer->write(interleaved);
  EXPECT_EQ(writer->frameCount(), 2u);
  writer.reset();  // the destructor closes
  const WavHeader header = WavFile::readHeader(path);
  EXPECT_EQ(header.channels, 2);
  EXPECT_EQ(header.blockAlign, 4);
  EXPECT_EQ(header.byteRate, 64000u);
  EXPECT_EQ(header.dataSize, 8u);
}

TEST_F(WavWriterTest, AShortWriteIsUndoneSoTheFileStaysFrameAligned) {
  const fs::path path = folder_.path() / "recording.wav";
  auto writer = WavWriter::create(path, 16000, 1);
  writer->write(ramp(100));

  // A file-size limit makes the kernel accept part of the next block and refuse the rest, as a
  // full disk does.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 44 + 200 + 101;  // room for 50.5 more frames
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(writer->write(ramp(100)), WavWriterError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(writer->frameCount(), 100u);
  EXPECT_EQ(fs::file_size(path), 44u + 200u);
  writer->write(ramp(10, 100));
  writer->close();
  WavReader reader(path);
  std::vector<float> samples;
  ASSERT_EQ(reader.read(1000, samples), 110u);
  EXPECT_FLOAT_EQ(samples[109], 109 / 32768.0f);
  EXPECT_THROW(writer->write(ramp(1)), WavWriterError);
}

TEST_F(WavWriterTest, AWriterDurableAsItGoesSyncsWhatItWroteWithoutBeingAsked) {
  const fs::path path = folder_.path() / "recording.wav";
  auto writer = WavWriter::create(path, 16000, 1, WavWriter::Durability::asItGoes);
  // Less than the header's own half-second step: only a sync brings the header up to it.
  writer->write(ramp(3000));
  EXPECT_TRUE(murmelvane::testing::eventually([&] { return writer->durableFrameCount() == 3000; },
                                              4 * WavWriter::syncInterval))
      << writer->durableFrameCount();
  EXPECT_EQ(WavFile::readHeader(path).dataSize, 6000u);
  writer->write(ramp(500, 3000));
  writer->close();
  EXPECT_EQ(writer->durableFrameCount(), 3500u);
  EXPECT_EQ(WavFile::readHeader(path).dataSize, 7000u);
}

TEST_F(WavWriterTest, AWriterDurableAtCloseCountsNothingDurableUntilItClosesOrSyncs) {
  const fs::path path = folder_.path() / "clip.wav";
  auto writer = WavWriter::create(path, 16000, 1);
  writer->write(ramp(1000));
  EXPECT_EQ(writer->durableFrameCount(), 0u);
  ASSERT_TRUE(writer->sync());
  EXPECT_EQ(writer->durableFrameCount(), 1000u);
  EXPECT_EQ(WavFile::readHeader(path).dataSize, 2000u);
  writer->write(ramp(24));
  writer->close();
  EXPECT_EQ(writer->durableFrameCount(), 1024u);
  EXPECT_FALSE(writer->sync());
}

// After a failed sync the kernel counts the pages it covered as clean whether they reached the disk
// or not, and the next sync succeeds without them: the stand-in sync loses the audio written so far
// (zeros where it was) and fails once, as a disk whose store filled up and got room back does.
TEST_F(WavWriterTest, AudioWhoseSyncFailedCountsAsKeptOnlyOnceWrittenAgainAndSynced) {
  const fs::path path = folder_.path() / "recording.wav";
  std::atomic<int> calls = 0;
  auto loseOnce = [&](int fd) {
    if (++calls != 1) return ::fdatasync(fd);
    const std::vector<char> zeros(6000, 0);
    const int other = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(::pwrite(other, zeros.data(), zeros.size(), 44), 6000);
    ::close(other);
    errno = EIO;
    return -1;
  };
  auto writer = WavWriter::create(path, 16000, 1, WavWriter::Durability::asItGoes, loseOnce);
  writer->write(ramp(3000));
  EXPECT_FALSE(writer->sync());
  EXPECT_EQ(writer->durableFrameCount(), 0u) << "nothing reached the disk";
  EXPECT_THROW(writer->write(ramp(100)), WavWriterError) << "a disk whose sync failed takes nothing new";
  ASSERT_TRUE(writer->sync());
  EXPECT_EQ(writer->durableFrameCount(), 3000u);
  writer->write(ramp(500, 3000));
  writer->close();
  EXPECT_EQ(writer->durableFrameCount(), 3500u);

  // What is counted as kept is the audio, not the zeros the failed sync left.
  WavReader reader(path);
  std::vector<float> samples;
  ASSERT_EQ(reader.read(4000, samples), 3500u);
  for (std::size_t i = 0; i < 3500; ++i)
    ASSERT_FLOAT_EQ(samples[i], static_cast<float>(i % 30000) / 32768.0f) << "frame " << i;
}

TEST_F(WavWriterTest, CannotCreateInAMissingFolder) {
  EXPECT_THROW(WavWriter::create(folder_.path() / "missing" / "a.wav", 16000, 1), WavWriterError);
  EXPECT_THROW(WavWriter::create(folder_.path() / "a.wav", 0, 1), WavWriterError);
}

}  // namespace
}  // namespace murmelvane::platform
