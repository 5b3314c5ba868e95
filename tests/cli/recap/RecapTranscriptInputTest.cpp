// The recap input built from transcript.md: timed entries, labels, inferred ends, the notes, the
// grouping and the WebVTT text, checked against a golden .recap-input.vtt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/recap/RecapInputVTT.h"
#include "core/recap/RecapTranscriptInput.h"
#include "core/recap/SpeakerAttribution.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

using Input = RecapTranscriptInput;
using Cue = RecapTranscriptCue;

std::string fixture(const std::string& name) {
  return testing::readFile(std::string(MURMELVANE_TEST_FIXTURES) + "/recap/" + name);
}

Cue cue(double start, double end, std::optional<std::string> label, std::string text) {
  return Cue{start, end, std::move(label), std::move(text)};
}

TEST(RecapTranscriptInput, GoldenRecapInputFromTranscript) {
  EXPECT_EQ(Input::condensedTranscriptForRecap(fixture("transcript.md"), std::nullopt, 12.0, 700),
            fixture("recap-input.vtt"));
}

TEST(RecapTranscriptInput, TranscriptWithoutTimedLinesIsItselfTrimmed) {
  EXPECT_EQ(
      Input::condensedTranscriptForRecap("\n  Just some notes.\nNo times.  \n\n", std::nullopt, 12, 700),
      "Just some notes.\nNo times.");
}

TEST(RecapTranscriptInput, WhatHoldsSpeech) {
  const std::string header =
      "# Transcript - 10-14-43\n\n**Generated:** 2026-03-18T10:20:00Z\n**Language:** es\n\n---\n" +
      SpeakerAttribution::transcriptHeader(std::nullopt, {"Ben Ode"}) + "\n\n---\n\n";
  struct Case {
    std::string transcript;
    bool speech;
  };
  const std::vector<Case> cases{
      {header, false},
      {header + "\n\n   \n", false},
      {"", false},
      {" \n\t\n", false},
      {header + "[00:03] Local: Hola.\n\n", true},
      {header + "Notes added by hand.\n", true},
      {"[00:00] Hi\n", true},
      {"Just some notes.", true},
      {"# Transcript - written by hand\n\n**Ana:** Hello there.\n", true},
      {fixture("transcript.md"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(Input::holdsSpeech(c.transcript), c.speech) << c.transcript;
}

TEST(RecapTranscriptInput, TimestampsAndEntryLines) {
  EXPECT_EQ(Input::parseTranscriptTimestamp("1:05"), 65.0);
  EXPECT_EQ(Input::parseTranscriptTimestamp("00:01:05"), 65.0);
  EXPECT_EQ(Input::parseTranscriptTimestamp("1:02:03"), 3723.0);
  EXPECT_EQ(Input::parseTranscriptTimestamp("1:2:3:4"), std::nullopt);

  const auto cues = Input::transcriptCues(
      "Preamble: never a cue\n**[00:01:05]** Alice: Hello\n**there**\n---\n\n[1:02:03] x\n[00:07]\n[00:08] "
      "**Bob:** hi");
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0], cue(65, 65, "Alice", "Alice: Hello\nthere"));
  EXPECT_EQ(cues[1], cue(3723, 3723, std::nullopt, "x"));
  // "[00:07]" alone opens an entry without text, which is dropped; "**Bob:**" loses its stars.
  EXPECT_EQ(cues[2], cue(8, 8, std::nullopt, "Bob:** hi"));
}

TEST(RecapTranscriptInput, SpeakerLabels) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"Alice: Hello", "Alice"},
      {"Remote 1: yes\nnext line", "Remote 1"},
      {"Alice:", "Alice"},
      {"https://example.org is down", std::nullopt},
      {"HTTP: 500", std::nullopt},
      {"12: x", std::nullopt},
      {"Note:x", std::nullopt},
      {": nobody", std::nullopt},
      {"no colon here", std::nullopt},
      {std::string(61, 'a') + ": too long", std::nullopt},
      {std::string(60, 'a') + ": fits", std::string(60, 'a')},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(Input::recapSpeakerLabel(body), expected) << body;
}

TEST(RecapTranscriptInput, InferredEndsStopAtTheNextCueOrTheLimit) {
  const auto cues = Input::transcriptCuesWithInferredEndTimes("[00:00] a\n[00:05] b\n[00:04] c\n", 12);
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0].end, 5);
  EXPECT_EQ(cues[1].end, 5);  // the next cue starts earlier: the end stays at the start
  EXPECT_EQ(cues[2].end, 16);
}

TEST(RecapTranscriptInput, NotesFromTheHeader) {
  EXPECT_EQ(
      Input::transcriptLanguageNote("**Language:** Spanish\n**Detected Languages:** Spanish, English\n"),
      "**Detected spoken language(s):** Spanish primary [Spanish, English]");
  EXPECT_EQ(Input::transcriptLanguageNote("**Language:** de\n**Detected Languages:** de (4)\n"),
            "**Detected spoken language:** de");
  EXPECT_EQ(Input::transcriptLanguageNote("**Language:** unknown\n"), std::nullopt);
  EXPECT_EQ(Input::transcriptLanguageNote("**Language:** en\n**Language:** UNKNOWN\n"),
            "**Detected spoken language:** en");  // an unknown value overrides nothing
  EXPECT_EQ(Input::transcriptLanguageNote("---\n**Language:** en\n"), std::nullopt);
  std::string late(20, '\n');
  EXPECT_EQ(Input::transcriptLanguageNote(late + "**Language:** en\n"), std::nullopt);

  EXPECT_EQ(Input::speakerAttributionNote("x\n## Speaker Attribution Hints\n  a  \n\nb\n---\nc"),
            "## Speaker Attribution Hints\na\nb");
  EXPECT_EQ(Input::speakerAttributionNote("no hints"), std::nullopt);
}

TEST(RecapTranscriptInput, RefreshedNoteTakesTheCurrentPeople) {
  const std::string transcript = fixture("transcript.md");
  EXPECT_EQ(Input::refreshedSpeakerAttributionNote(transcript, std::nullopt),
            Input::speakerAttributionNote(transcript));

  SessionContext context;
  context.title = "Budget";
  context.accountEmail = "ana@acme.test";
  context.participants = {MeetingParticipant{"Ana Ruiz", "ana@acme.test", ParticipantAffiliation::internal,
                                             ParticipantSource::calendar},
                          MeetingParticipant{"Bo Lind", "bo@other.test", ParticipantAffiliation::external,
                                             ParticipantSource::calendar}};
  const auto refreshed = Input::refreshedSpeakerAttributionNote(transcript, context);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(*refreshed,
            SpeakerAttribution::transcriptHeader(context.localSpeaker(), context.remoteParticipants()) +
                "\n**Call speaker detection:** Google Meet tiles matched 2 remote names." +
                "\n**Voice speaker diarization:** 1 remote voice found.");
  EXPECT_NE(refreshed->find("Bo Lind"), std::string::npos);
}

TEST(RecapTranscriptInput, GroupedCueBodies) {
  // One label opens the cue; the texts follow without theirs (the grouping is RecapCueGroupingTest's).
  EXPECT_EQ(Input::formatGroupedRecapCueBody({cue(0, 5, "Alice", "Alice: one"), cue(5, 10, "Alice", "Alice: two")}),
            "Alice: one two");
  EXPECT_EQ(Input::formatGroupedRecapCueBody({cue(13, 14, "Bob", "Bob: four")}), "Bob: four");
  EXPECT_EQ(Input::formatGroupedRecapCueBody({cue(14, 15, std::nullopt, "plain"), cue(15, 16, std::nullopt, "text")}),
            "plain text");
  EXPECT_EQ(Input::formatGroupedRecapCueBody({cue(0, 1, std::nullopt, std::string(900, 'x'))}).size(), 900u);

  // A label whose cues say nothing after it keeps the first text as it is.
  EXPECT_EQ(Input::formatGroupedRecapCueBody({cue(0, 1, "Alice", "Alice:"), cue(1, 2, "Alice", " Alice: ")}),
            "Alice:");
}

TEST(RecapInputVTT, TimestampFormatAndLayout) {
  EXPECT_EQ(RecapInputVTT::formatTimestamp(2.0625), "00:00:02.063");
  EXPECT_EQ(RecapInputVTT::formatTimestamp(0), "00:00:00.000");
  EXPECT_EQ(RecapInputVTT::formatTimestamp(3723), "01:02:03.000");
  EXPECT_EQ(RecapInputVTT::formatTimestamp(3725.457), "01:02:05.457");
  EXPECT_EQ(RecapInputVTT::formatTimestamp(-0.2), "00:00:00.000");
  EXPECT_EQ(RecapInputVTT::formatTimestamp(100 * 3600.0), "100:00:00.000");
  EXPECT_EQ(RecapInputVTT::document({}, {}), "WEBVTT\n");
  EXPECT_EQ(RecapInputVTT::document({}, {{1, 2, "Hi"}}), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n\n");
  EXPECT_EQ(RecapInputVTT::document({"a", "b"}, {{1, 2, "Hi"}}),
            "WEBVTT\n\nNOTE\na\nb\n\n00:00:01.000 --> 00:00:02.000\nHi\n\n");
}

}  // namespace
}  // namespace murmelvane::cli
