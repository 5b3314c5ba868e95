// The live command's passes on a decoder of the test's own: each pass decodes only the audio not yet
// settled, the file takes the tool's layout, and a pass still decoding at the stop writes nothing.
// label: unit
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "cli/record/LiveTranscriptionPasses.h"
#include "platform/TempDir.h"
#include "platform/audio/LiveAudioBroadcaster.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sentences different enough that no quality check asks for a second decode.
const std::vector<std::string> sentences = {
    "Good morning and welcome.",    "The budget grew by nine percent.", "Hiring starts in April.",
    "Questions go to Maria.",       "We ship the beta on Friday.",      "Sales doubled in Quebec.",
    "Next review is in two weeks.", "Thanks, that is all for today.",
};

// Answers every decode with one segment per 2 s of the samples it got, the sentences in turn; with
// the gate closed it holds each decode until the pass is asked to stop, then answers all the same.
class SegmentingDecoder final : public platform::WhisperDecoder {
 public:
  explicit SegmentingDecoder(bool gated) : gated_(gated) {}
  const platform::WhisperTokenizer* tokenizer() const override { return nullptr; }
  bool isMultilingual() const override { return true; }
  platform::WhisperDecodeResult decode(std::span<const float> samples, const platform::WhisperDecodeOptions&,
                                       std::stop_token stop) const override {
    {
      std::unique_lock lock(mutex_);
      decodedSeconds_.push_back(static_cast<double>(samples.size()) / 16000.0);
      changed_.notify_all();
      if (gated_) changed_.wait(lock, stop, [] { return false; });
    }
    platform::WhisperDecodeResult result;
    result.language = "en";
    const double seconds = static_cast<double>(samples.size()) / 16000.0;
    for (double start = 0; start + 2 <= seconds + 1e-9; start += 2) {
      // As Whisper gives it: the text starts with the space before its first word.
      const auto one = testing::ScriptedWhisperDecoder::segmentResult(
          " " + sentences[static_cast<std::size_t>(counter_++) % sentences.size()], start, start + 2);
      result.segments.push_back(one.segments.front());
      result.text += one.text;
    }
    return result;
  }
  std::vector<double> decodedSeconds() const {
    std::lock_guard lock(mutex_);
    return decodedSeconds_;
  }
  void waitForDecodes(std::size_t count) const {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 60s, [&] { return decodedSeconds_.size() >= count; }));
  }

 private:
  const bool gated_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  mutable std::vector<double> decodedSeconds_;
  mutable int counter_ = 0;
};

class LiveTranscriptionPassesTest : public ::testing::Test {
 protected:
  LiveTranscriptionPasses::Settings settings() const {
    LiveTranscriptionPasses::Settings settings;
    settings.transcriptFile = folder_.path() / "live-transcript.md";
    settings.language = "en";
    settings.interval = 10ms;
    return settings;
  }
  void publish(double fromSecond, double seconds) {
    const auto samples = testing::tone(seconds, 0.3f);
    broadcaster_.publish(static_cast<std::int64_t>(fromSecond * 16000), std::span<const float>(samples));
  }
  // The updates reported so far, waiting for the given number.
  std::vector<LiveTranscriptionPasses::Update> waitForUpdates(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(reported_.wait_for(lock, 60s, [&] { return updates_.size() >= count; }));
    return updates_;
  }
  LiveTranscriptionPasses::Report report() {
    return [this](const LiveTranscriptionPasses::Update& update) {
      std::lock_guard lock(mutex_);
      updates_.push_back(update);
      reported_.notify_all();
    };
  }

  platform::TempDir folder_;
  platform::LiveAudioBroadcaster broadcaster_;
  std::mutex mutex_;
  std::condition_variable reported_;
  std::vector<LiveTranscriptionPasses::Update> updates_;
};

TEST_F(LiveTranscriptionPassesTest, EachPassDecodesOnlyTheAudioNotSettledYet) {
  SegmentingDecoder decoder(false);
  LiveTranscriptionPasses passes(decoder, settings(), report());
  passes.start(broadcaster_);
  publish(0, 10);
  auto updates = waitForUpdates(1);
  // Five segments: all but the newest two are settled (up to 6 s).
  ASSERT_EQ(updates[0].segments.size(), 5u);
  // What the live command prints and sends as events: the words without Whisper's leading space.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(updates[0].segments[i].text, sentences[i]);
  EXPECT_EQ(updates[0].previousCount, 0u);
  EXPECT_EQ(passes.segmentCount(), 5u);
  EXPECT_EQ(testing::readFile(folder_.path() / "live-transcript.md"),
            "[00:00] Good morning and welcome.\n\n[00:02] The budget grew by nine percent.\n\n"
            "[00:04] Hiring starts in April.\n\n[00:06] Questions go to Maria.\n\n"
            "[00:08] We ship the beta on Friday.\n\n");

  publish(10, 4);
  updates = waitForUpdates(2);
  passes.stop();
  // The second pass got 6 s … 14 s, not the recording from its start.
  const auto decoded = decoder.decodedSeconds();
  ASSERT_GE(decoded.size(), 2u);
  EXPECT_NEAR(decoded[0], 10, 0.01);
  EXPECT_NEAR(decoded[1], 8, 0.01);
  ASSERT_EQ(updates[1].segments.size(), 7u);
  EXPECT_EQ(updates[1].previousCount, 5u);
  EXPECT_EQ(updates[1].segments[3].text, "Sales doubled in Quebec.");
  EXPECT_DOUBLE_EQ(updates[1].segments[3].start, 6);
  EXPECT_DOUBLE_EQ(updates[1].segments.back().start, 12);
  EXPECT_EQ(passes.segmentCount(), 7u);
  EXPECT_FALSE(passes.transcribing());
}

TEST_F(LiveTranscriptionPassesTest, APassStillDecodingAtTheStopLeavesNoTrace) {
  SegmentingDecoder decoder(true);
  LiveTranscriptionPasses passes(decoder, settings(), report());
  testing::writeFile(folder_.path() / "live-transcript.md", "what the final pass wrote\n");
  passes.start(broadcaster_);
  publish(0, 10);
  decoder.waitForDecodes(1);
  EXPECT_TRUE(passes.transcribing());
  // The decoder answers once asked to stop; the answer must not reach the file or the counts.
  passes.stop();
  EXPECT_FALSE(passes.transcribing());
  EXPECT_EQ(passes.segmentCount(), 0u);
  EXPECT_TRUE(updates_.empty());
  EXPECT_EQ(testing::readFile(folder_.path() / "live-transcript.md"), "what the final pass wrote\n");
  passes.settle(3);
  EXPECT_EQ(passes.segmentCount(), 3u);
}

}  // namespace
}  // namespace murmelvane::cli
