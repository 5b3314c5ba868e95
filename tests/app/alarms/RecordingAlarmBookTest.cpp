// The alarm vocabulary and book: legacy warning classification, the origin rules of raises and
// clears, acknowledgement, bulk removals, panel need, display order and the notification rule.
// label: unit
#include <gtest/gtest.h>

#include "app/alarms/RecordingAlarmBook.h"
#include "app/alarms/RecordingAlarmNotificationPolicy.h"
#include "app/audio/AudioRecorder.h"
#include "app/audio/RecorderWarning.h"

namespace murmelvane::app {
namespace {

using Code = RecordingAlarmCode;
using Severity = RecordingAlarmSeverity;
using Origin = RecordingAlarmOrigin;
using Book = RecordingAlarmBook;

platform::TimePoint at(int seconds) {
  return platform::TimePoint{std::chrono::seconds(1'800'000'000 + seconds)};
}

RecordingAlarmEvent raise(Code code, Severity severity, std::string detail, int seconds) {
  return RecordingAlarmEvent::raised(code, severity, std::move(detail), at(seconds));
}
RecordingAlarmEvent clear(Code code, int seconds) {
  return RecordingAlarmEvent::cleared(code, "over", at(seconds));
}

TEST(RecordingAlarmVocabularyTest, NamesTitlesAndLiveness) {
  EXPECT_EQ(recordingAlarmCodeFromName("microphoneStalled"), Code::microphoneStalled);
  EXPECT_FALSE(recordingAlarmCodeFromName("MicrophoneStalled"));
  EXPECT_FALSE(recordingAlarmCodeFromName(""));
  for (const Code code : allRecordingAlarmCodes)
    EXPECT_EQ(recordingAlarmCodeFromName(recordingAlarmCodeName(code)), code);
  EXPECT_EQ(recordingAlarmTitle(Code::systemAudioStalled), "The other participants are not being recorded");
  int informational = 0;
  for (const Code code : allRecordingAlarmCodes) informational += isLiveRecordingAlarm(code) ? 0 : 1;
  EXPECT_EQ(informational, 3);
  EXPECT_FALSE(isLiveRecordingAlarm(Code::previousRecordingInterrupted));
  EXPECT_FALSE(recordingAlarmSeverityFromRaw(3));
  EXPECT_EQ(recordingAlarmSeverityFromRaw(2), Severity::critical);
  EXPECT_LT(Severity::warning, Severity::critical);
  EXPECT_FALSE(Severity::critical < Severity::warning);
  EXPECT_FALSE(Severity::warning < Severity::warning);
}

TEST(RecordingAlarmVocabularyTest, LegacyWarningClassification) {
  struct Case {
    std::string text;
    Code code;
    Severity severity;
  };
  const Case cases[] = {
      {"Murmelvane is not writing audio to the file.", Code::fileWriteStalled, Severity::critical},
      {"Your microphone stopped sending audio 8 s ago.", Code::microphoneStalled, Severity::critical},
      {"Your microphone could not be recovered.", Code::microphoneUnrecoverable, Severity::critical},
      {"Switched to Built-in Audio.", Code::microphoneFallback, Severity::warning},
      {"Could not switch microphone: busy", Code::microphoneFallback, Severity::warning},
      {"No audible audio for 2 minutes; system audio is fine", Code::microphoneZeros, Severity::warning},
      {"switched to another device", Code::audioDropped, Severity::warning},
      {"The SYSTEM Audio stream ended", Code::systemAudioStalled, Severity::critical},
      {"The DISK is slow", Code::diskProblem, Severity::warning},
      {"", Code::audioDropped, Severity::warning},
      // The recorder's own texts: digital silence and device changes are no lost audio.
      {std::string(AudioRecorder::microphoneZerosWarningPrefix) + " while unmuted.", Code::microphoneZeros,
       Severity::warning},
      {std::string(RecorderWarning::microphoneMissingPrefix) + ". Recording with Built-in.",
       Code::microphoneFallback, Severity::warning},
      {std::string(RecorderWarning::microphoneChangedPrefix) + "USB to Built-in", Code::microphoneFallback,
       Severity::warning},
      {"USB Mic" + std::string(RecorderWarning::microphoneDisconnectedMarker) + "Built-in.",
       Code::microphoneFallback, Severity::warning},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordingAlarmEvent::classifyLegacyWarning(c.text),
              (RecordingAlarmEvent::Classification{c.code, c.severity}))
        << c.text;
  }
  const auto clears = RecordingAlarmEvent::legacyWarningsCleared("recovered", at(5));
  EXPECT_EQ(clears[0].code, Code::fileWriteStalled);
  EXPECT_EQ(clears[1].code, Code::microphoneStalled);
  EXPECT_EQ(clears[2].code, Code::microphoneUnrecoverable);
  for (const auto& event : clears) EXPECT_EQ(event.kind, RecordingAlarmEvent::Kind::cleared);
}

TEST(RecordingAlarmBookTest, OriginRulesForRaisesAndClears) {
  Book book;
  EXPECT_EQ(book.apply(clear(Code::microphoneStalled, 0), Origin::capture),
            Book::Change(Book::Ignored{"microphoneStalled is not active"}));

  ASSERT_TRUE(std::holds_alternative<Book::Raised>(
      book.apply(raise(Code::fileWriteStalled, Severity::critical, "x", 0), Origin::capture)));
  EXPECT_EQ(book.apply(clear(Code::fileWriteStalled, 1), Origin::legacy),
            Book::Change(Book::Ignored{"fileWriteStalled is cleared only by the capture layer"}));
  EXPECT_EQ(book.apply(raise(Code::fileWriteStalled, Severity::critical, "y", 1), Origin::legacy),
            Book::Change(Book::Ignored{"fileWriteStalled is reported by the capture layer"}));

  // A legacy alarm becomes the capture layer's at its first capture raise.
  const auto legacy =
      book.apply(raise(Code::microphoneStalled, Severity::critical, "legacy", 2), Origin::legacy);
  ASSERT_TRUE(std::holds_alternative<Book::Raised>(legacy));
  EXPECT_EQ(std::get<Book::Raised>(legacy).alarm.origin, Origin::legacy);
  const auto taken = book.apply(raise(Code::microphoneStalled, Severity::critical, "", 3), Origin::capture);
  ASSERT_TRUE(std::holds_alternative<Book::Updated>(taken));
  EXPECT_EQ(std::get<Book::Updated>(taken).alarm.origin, Origin::capture);
  EXPECT_EQ(std::get<Book::Updated>(taken).alarm.detail, "legacy");  // an empty detail keeps the earlier one
  EXPECT_EQ(std::get<Book::Updated>(taken).alarm.updatedAt, at(3));
  EXPECT_TRUE(
      std::holds_alternative<Book::Ignored>(book.apply(clear(Code::microphoneStalled, 4), Origin::legacy)));
  // The app is never blocked.
  const auto cleared = book.apply(clear(Code::microphoneStalled, 5), Origin::app);
  ASSERT_TRUE(std::holds_alternative<Book::Cleared>(cleared));
  EXPECT_EQ(std::get<Book::Cleared>(cleared).at, at(5));
  EXPECT_EQ(std::get<Book::Cleared>(cleared).alarm.raisedAt, at(2));
  EXPECT_FALSE(book.alarms().contains(Code::microphoneStalled));
}

TEST(RecordingAlarmBookTest, EscalationLosesTheAcknowledgementAndLoweringUpdates) {
  Book book;
  book.apply(raise(Code::diskProblem, Severity::warning, "low", 0), Origin::capture);
  book.acknowledge(Code::diskProblem);
  const auto worse = book.apply(raise(Code::diskProblem, Severity::critical, "full", 1), Origin::capture);
  ASSERT_TRUE(std::holds_alternative<Book::Escalated>(worse));
  EXPECT_FALSE(std::get<Book::Escalated>(worse).alarm.acknowledged);
  book.acknowledge(Code::diskProblem);
  const auto lower = book.apply(raise(Code::diskProblem, Severity::warning, "", 2), Origin::capture);
  ASSERT_TRUE(std::holds_alternative<Book::Updated>(lower));
  EXPECT_EQ(std::get<Book::Updated>(lower).alarm.severity, Severity::warning);
  EXPECT_TRUE(std::get<Book::Updated>(lower).alarm.acknowledged);
  EXPECT_FALSE(book.needsPanel());  // an acknowledged warning never keeps the panel up
}

TEST(RecordingAlarmBookTest, AcknowledgingRemovesOnlyWhatAlreadyHappened) {
  Book book;
  book.apply(raise(Code::audioDropped, Severity::critical, "gap", 0), Origin::capture);
  book.apply(raise(Code::microphoneStalled, Severity::critical, "stall", 1), Origin::capture);
  const auto dropped = book.acknowledge(Code::audioDropped);
  ASSERT_TRUE(std::holds_alternative<Book::Acknowledged>(dropped));
  EXPECT_TRUE(std::get<Book::Acknowledged>(dropped).removed);
  const auto stalled = book.acknowledge(Code::microphoneStalled);
  EXPECT_FALSE(std::get<Book::Acknowledged>(stalled).removed);
  EXPECT_TRUE(book.alarms().at(Code::microphoneStalled).acknowledged);
  EXPECT_TRUE(book.needsPanel());  // a critical live condition stays up
  EXPECT_EQ(book.acknowledge(Code::microphoneStalled), stalled);
  EXPECT_EQ(book.acknowledge(Code::audioDropped), Book::Change(Book::Ignored{"audioDropped is not active"}));

  Book dropout;
  dropout.apply(raise(Code::audioDropped, Severity::warning, "", 0), Origin::legacy);
  EXPECT_TRUE(dropout.needsPanel());
  EXPECT_FALSE(Book().needsPanel());
}

TEST(RecordingAlarmBookTest, BulkRemovalsAndDisplayOrder) {
  Book book;
  book.apply(raise(Code::previousRecordingInterrupted, Severity::critical, "cut", 0), Origin::app);
  book.apply(raise(Code::audioDropped, Severity::warning, "gap", 2), Origin::capture);
  book.apply(raise(Code::microphoneStalled, Severity::critical, "stall", 1), Origin::capture);
  Book copy = book;
  const auto live = book.removeLiveAlarms();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].code, Code::microphoneStalled);
  EXPECT_EQ(book.alarms().size(), 2u);
  const auto discarded = copy.removeAllButPreviousInterruption();
  ASSERT_EQ(discarded.size(), 2u);
  EXPECT_EQ(discarded[0].code, Code::microphoneStalled);  // oldest raisedAt first
  EXPECT_EQ(discarded[1].code, Code::audioDropped);

  Book order;
  order.apply(raise(Code::microphoneFallback, Severity::warning, "", 10), Origin::capture);
  order.apply(raise(Code::fileWriteStalled, Severity::critical, "", 9), Origin::capture);
  order.apply(raise(Code::systemAudioStalled, Severity::critical, "", 5), Origin::capture);
  std::vector<Code> codes;
  for (const auto& alarm : order.orderedAlarms()) codes.push_back(alarm.code);
  EXPECT_EQ(codes,
            (std::vector<Code>{Code::fileWriteStalled, Code::systemAudioStalled, Code::microphoneFallback}));
}

TEST(RecordingAlarmNotificationPolicyTest, QuietPeriodCountsFromTheLastNotificationSent) {
  using Policy = RecordingAlarmNotificationPolicy;
  EXPECT_TRUE(Policy::shouldNotify(Severity::warning, std::nullopt, at(0)));
  const Policy::Sent sent{at(0), Severity::critical};
  EXPECT_FALSE(Policy::shouldNotify(Severity::critical, sent, at(120)));
  EXPECT_FALSE(Policy::shouldNotify(Severity::critical, sent, at(599)));
  EXPECT_TRUE(Policy::shouldNotify(Severity::critical, sent, at(600)));
  EXPECT_TRUE(Policy::shouldNotify(Severity::critical, Policy::Sent{at(0), Severity::warning}, at(30)));
  EXPECT_FALSE(Policy::shouldNotify(Severity::warning, sent, at(30)));
}

}  // namespace
}  // namespace murmelvane::app
