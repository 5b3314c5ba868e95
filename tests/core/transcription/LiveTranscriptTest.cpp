// Live transcription's text: windows folded into confirmed and provisional segments, the segment
// filter with its script rule, the backup file's text, and the audio buffer the windows come from.
#include <gtest/gtest.h>

#include <vector>

#include "core/transcription/LiveAudioBuffer.h"
#include "core/transcription/LiveTranscript.h"

namespace murmelvane {
namespace {

platform::WhisperChunkResult window(std::vector<std::tuple<double, double, std::string>> segments) {
  platform::WhisperChunkResult result;
  for (auto& [start, end, text] : segments) {
    platform::WhisperTimedSegment segment;
    segment.start = start;
    segment.end = end;
    segment.text = text;
    result.segments.push_back(segment);
  }
  return result;
}

TEST(LiveTranscriptTest, AllButTheNewestTwoSegmentsAreConfirmedAndRepeatsAreKeptOnce) {
  LiveTranscript transcript;
  EXPECT_TRUE(transcript.merge({window({{0, 4, "Good morning everyone."}, {4, 8, "Let us start."}})}, 0));
  EXPECT_TRUE(transcript.confirmedSegments().empty());
  ASSERT_EQ(transcript.pendingSegments().size(), 2u);

  // The next window overlaps the first: times are shifted by its start.
  EXPECT_TRUE(transcript.merge({window({{0, 4, "Good morning everyone."},
                                        {4, 8, "Let us start."},
                                        {8, 12, "First the budget."},
                                        {12, 16, "Then hiring plans."}})},
                               0));
  ASSERT_EQ(transcript.confirmedSegments().size(), 2u);
  EXPECT_EQ(transcript.confirmedSegments()[0].text, "Good morning everyone.");
  EXPECT_DOUBLE_EQ(transcript.lastConfirmedEndSeconds(), 8);
  ASSERT_EQ(transcript.pendingSegments().size(), 2u);
  EXPECT_EQ(transcript.pendingSegments()[0].text, "First the budget.");

  // Segments that end before the confirmed end never come back; a repeat (case apart) of the last
  // confirmed one within a second is confirmed only once.
  EXPECT_TRUE(transcript.merge({window({{-10, 0.5, "Let us start."},
                                        {0.5, 4.5, "first the BUDGET."},
                                        {4.5, 8, "Then hiring plans."},
                                        {8, 12, "Questions?"},
                                        {12, 14, "None."}})},
                               7.6));
  const auto& confirmed = transcript.confirmedSegments();
  ASSERT_EQ(confirmed.size(), 4u);
  EXPECT_EQ(confirmed[2].text, "first the BUDGET.");
  EXPECT_DOUBLE_EQ(confirmed[2].start, 8.1);
  EXPECT_EQ(confirmed[3].text, "Then hiring plans.");

  // A window without anything new changes nothing.
  const auto before = transcript.pendingSegments();
  EXPECT_FALSE(transcript.merge({window({{0, 3, "Questions?"}})}, 10));
  EXPECT_FALSE(transcript.merge({}, 30));
  EXPECT_EQ(transcript.pendingSegments(), before);

  transcript.clear();
  EXPECT_TRUE(transcript.confirmedSegments().empty());
  EXPECT_TRUE(transcript.pendingSegments().empty());
  EXPECT_DOUBLE_EQ(transcript.lastConfirmedEndSeconds(), 0);
}

TEST(LiveTranscriptTest, TheSegmentFilter) {
  struct Case {
    std::string text;
    std::string language;
    bool unusable;
  };
  const std::vector<Case> cases = {
      {"Good morning, everyone.", "", false},
      {" a ", "", true},
      {"no no no no no no no no", "", true},
      {"aaaa", "", true},
      {"abab", "", true},
      {"Thanks for watching!", "en", true},  // a known hallucination on silence
      // Chinese, Japanese and Arabic speech is kept under automatic detection and for its own
      // languages; only a user who set a language written otherwise has it filtered out.
      {"我们今天讨论预算和招聘计划。", "", false},
      {"我们今天讨论预算和招聘计划。", "zh", false},
      {"今日は予算について話しましょう。", "ja", false},
      {"سنناقش الميزانية اليوم", "", false},
      {"سنناقش الميزانية اليوم", "ar", false},
      {"我们今天讨论预算和招聘计划。", "en", true},
      {"سنناقش الميزانية اليوم", "de", true},
      {"Budget 预算 review today", "en", false},
  };
  for (const auto& [text, language, unusable] : cases)
    EXPECT_EQ(LiveTranscript::isUnusableSegmentText(text, language), unusable) << text << " / " << language;

  LiveTranscript japanese("ja");
  EXPECT_TRUE(japanese.merge({window({{0, 3, "今日は予算について話しましょう。"}})}, 0));
  LiveTranscript english("en");
  EXPECT_FALSE(english.merge({window({{0, 3, "今日は予算について話しましょう。"}})}, 0));
}

TEST(LiveTranscriptTest, BackupTextListsConfirmedThenProvisionalSegments) {
  LiveTranscript transcript;
  LiveTranscript::BackupHeader header;
  header.status = "Recording";
  header.updatedAt = platform::TimePoint{};
  header.modelName = "base";
  const std::string empty = transcript.backupText(header);
  EXPECT_NE(empty.find("# Live Transcript Backup\n\n**Status:** Recording\n**Started:** unknown\n"),
            std::string::npos);
  EXPECT_NE(empty.find("**Model:** Whisper base (local)\n**Window:** 45s every 30s\n"), std::string::npos);
  EXPECT_NE(empty.find("_No transcript content has been confirmed yet._\n"), std::string::npos);
  EXPECT_EQ(empty.find("Last Live Error"), std::string::npos);

  transcript.merge(
      {window({{1, 4, "One two three."}, {3605, 3608, "  Four five six. "}, {3608, 3610, "Seven eight."}})},
      0);
  header.lastError = "decoder stopped";
  const std::string text = transcript.backupText(header);
  EXPECT_NE(
      text.find("---\n**Last Live Error:** decoder stopped\n## Confirmed Transcript\n\n[00:01] One two "
                "three.\n\n## Provisional Tail\n\n[1:00:05] Four five six.\n\n[1:00:08] Seven eight.\n\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("_No transcript"), std::string::npos);
}

TEST(LiveTranscriptTest, TheToolsLayoutIsOneBracketedLinePerSegment) {
  EXPECT_EQ(LiveTranscript::segmentListText({}), "");
  LiveTranscript transcript;
  transcript.merge(
      {window({{59.9, 61, " One two three. "}, {3600, 3602, "Four five six."}, {3725.5, 3727, "Seven."}})},
      0);
  ASSERT_EQ(transcript.segments().size(), 3u);
  EXPECT_EQ(LiveTranscript::segmentListText(transcript.segments()),
            "[00:59] One two three.\n\n[1:00:00] Four five six.\n\n[1:02:05] Seven.\n\n");
}

TEST(LiveTranscriptTest, EitherProgramsFileIsReadForItsSegmentLines) {
  LiveTranscript transcript;
  LiveTranscript::BackupHeader header;
  header.status = "Recording";
  header.modelName = "base";
  const std::string headerOnly = transcript.backupText(header);
  transcript.merge({window({{1, 4, "One."}, {5, 6, "Two."}, {7, 8, "Three."}})}, 0);
  struct Case {
    const char* name;
    std::string text;
    bool holdsSegments;
  };
  const Case cases[] = {
      {"the application's backup", transcript.backupText(header), true},
      {"the application's backup before any text", headerOnly, false},
      {"the tool's list", LiveTranscript::segmentListText(transcript.segments()), true},
      {"the tool's list without a line break", "[1:00:05] Late words.", true},
      {"no time after the bracket", "[note] not a segment\n", false},
      {"a bracket inside a line", "See [00:01] later\n", false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LiveTranscript::hasSegmentLines(c.text), c.holdsSegments);
  }
}

TEST(LiveAudioBufferTest, WindowsComeOnlyWhenEnoughAndSomethingNewArrived) {
  constexpr std::size_t second = LiveAudioBuffer::sampleRate;
  LiveAudioBuffer buffer;
  auto append = [&](std::size_t seconds, float firstValue) {
    std::vector<float> samples(seconds * second);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = firstValue + static_cast<float>(i / second);
    buffer.append(samples);
  };
  append(29, 0);
  EXPECT_FALSE(buffer.takeWindow());
  append(1, 29);
  auto first = buffer.takeWindow();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->samples.size(), 30 * second);
  EXPECT_EQ(first->firstSample, 0);
  EXPECT_FALSE(buffer.takeWindow());  // nothing new since

  // Only the newest 45 s go into a window, and its position counts every sample appended.
  append(30, 30);
  auto second_ = buffer.takeWindow();
  ASSERT_TRUE(second_);
  EXPECT_EQ(second_->samples.size(), 45 * second);
  EXPECT_EQ(second_->firstSample, static_cast<std::int64_t>(15 * second));
  EXPECT_FLOAT_EQ(second_->samples.front(), 15);
  EXPECT_FLOAT_EQ(second_->samples.back(), 59);

  // The buffer never holds more than 120 s, and after a window at most 90 s.
  append(100, 60);
  EXPECT_EQ(buffer.bufferedSamples(), 120 * second);
  ASSERT_TRUE(buffer.takeWindow());
  EXPECT_EQ(buffer.bufferedSamples(), 90 * second);
  EXPECT_EQ(buffer.totalSamplesReceived(), static_cast<std::int64_t>(160 * second));

  buffer.reset();
  EXPECT_EQ(buffer.bufferedSamples(), 0u);
  EXPECT_EQ(buffer.totalSamplesReceived(), 0);
  EXPECT_FALSE(buffer.takeWindow());
}

TEST(LiveAudioBufferTest, WindowsFollowTheChunksPositionsOnTheSourcesTimeline) {
  constexpr std::int64_t second = LiveAudioBuffer::sampleRate;
  LiveAudioBuffer buffer;
  auto chunk = [](std::int64_t seconds, float value) {
    return std::vector<float>(static_cast<std::size_t>(seconds * second), value);
  };

  // The first chunk after a reset sets where the buffer sits: here 10 minutes into the recording.
  buffer.append(600 * second, chunk(30, 1));
  auto window = buffer.takeWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->firstSample, 600 * second);

  // Lost samples are held as silence, so every sample of a window keeps its place on the timeline.
  buffer.append(640 * second, chunk(5, 2));
  window = buffer.takeWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(45 * second));
  EXPECT_EQ(window->firstSample, 600 * second);
  EXPECT_FLOAT_EQ(window->samples[static_cast<std::size_t>(29 * second)], 1);
  EXPECT_FLOAT_EQ(window->samples[static_cast<std::size_t>(30 * second)], 0);
  EXPECT_FLOAT_EQ(window->samples[static_cast<std::size_t>(40 * second)], 2);

  // A chunk that repeats positions replaces what was held there.
  buffer.append(643 * second, chunk(2, 3));
  window = buffer.takeWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->firstSample, 600 * second);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(45 * second));
  EXPECT_FLOAT_EQ(window->samples[static_cast<std::size_t>(42 * second)], 2);
  EXPECT_FLOAT_EQ(window->samples[static_cast<std::size_t>(43 * second)], 3);
  EXPECT_FLOAT_EQ(window->samples.back(), 3);

  // A gap longer than the buffer holds leaves only the new audio, at its own place.
  buffer.append(3600 * second, chunk(31, 4));
  window = buffer.takeWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(31 * second));
  EXPECT_EQ(window->firstSample, 3600 * second);
  EXPECT_FLOAT_EQ(window->samples.front(), 4);

  // Appending without a position continues right after the last chunk.
  buffer.append(chunk(1, 5));
  window = buffer.takeWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->firstSample, 3600 * second);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(32 * second));
  EXPECT_EQ(buffer.totalSamplesReceived(), (30 + 5 + 2 + 31 + 1) * second);
}

// A follower with a short minimum gets text sooner, and a window that starts where the settled text
// ends holds only what is still open: a long recording never makes a pass decode more.
TEST(LiveAudioBufferTest, WindowsFromTheSettledEndHoldOnlyOpenAudio) {
  constexpr std::int64_t second = LiveAudioBuffer::sampleRate;
  LiveAudioBuffer buffer(static_cast<std::size_t>(2 * second));
  auto chunk = [](std::int64_t seconds, float value) {
    return std::vector<float>(static_cast<std::size_t>(seconds * second), value);
  };
  buffer.append(0, chunk(1, 1));
  EXPECT_FALSE(buffer.takeWindow(0));
  buffer.append(chunk(4, 2));
  auto window = buffer.takeWindow(0);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->firstSample, 0);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(5 * second));

  // Settled up to 4 s: the next window starts there.
  buffer.append(chunk(5, 3));
  window = buffer.takeWindow(4 * second);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->firstSample, 4 * second);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(6 * second));
  EXPECT_FLOAT_EQ(window->samples.front(), 2);

  // Less open audio than the minimum: no window yet, and the new audio still counts later.
  buffer.append(chunk(1, 4));
  EXPECT_FALSE(buffer.takeWindow(10 * second));
  buffer.append(chunk(1, 5));
  window = buffer.takeWindow(10 * second);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->firstSample, 10 * second);
  EXPECT_EQ(window->samples.size(), static_cast<std::size_t>(2 * second));

  // Settled text far behind (a slow decoder): never more than the newest 45 s.
  buffer.append(chunk(100, 6));
  window = buffer.takeWindow(0);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->samples.size(), LiveAudioBuffer::windowSamples);
  EXPECT_EQ(window->firstSample, 112 * second - static_cast<std::int64_t>(LiveAudioBuffer::windowSamples));
}

}  // namespace
}  // namespace murmelvane
