// label: unit
// The call-speaker attributor: names from the call window checked against the calendar and the
// local user, the listed remote participants, the one-on-one rule and the speaker of a time range.
#include <gtest/gtest.h>

#include "core/speakers/CallSpeakerAttributor.h"
#include "core/speakers/CallSpeakerParser.h"

namespace murmelvane {
namespace {

using Sample = CallSpeakerFile::Sample;

CallSpeakerFile timeline(std::vector<Sample> samples,
                         std::optional<std::vector<std::string>> participants = std::nullopt) {
  CallSpeakerFile t;
  t.containsAudio = false;
  t.samples = std::move(samples);
  t.participants = std::move(participants);
  return t;
}

Sample sample(double t, std::optional<std::string> active, std::vector<std::string> participants = {}) {
  return {t, std::move(active), participants, std::nullopt, std::nullopt, std::nullopt};
}

TEST(CallSpeakerAttributor, DisplayFormsAndNameResolution) {
  EXPECT_EQ(CallSpeakerAttributor::displayName("Smith, John"), "John Smith");
  EXPECT_EQ(CallSpeakerAttributor::displayName("John Smith - Sales"), "John Smith");
  EXPECT_EQ(CallSpeakerAttributor::displayName("John - Sales"), "John - Sales");
  const std::vector<std::string> calendar = {"Ana Lima", "Ana Souza", "Bruno Costa"};
  auto resolve = [&](const char* label, std::set<std::string> local = {}, bool fuzzy = false) {
    return CallSpeakerAttributor::resolveName(label, calendar, local, {"budget review"}, fuzzy);
  };
  EXPECT_EQ(resolve("ana lima").name, "Ana Lima");
  EXPECT_EQ(resolve("Ana").name, "Ana");  // two calendar names start with it
  EXPECT_EQ(resolve("Bruno").name, "Bruno Costa");
  EXPECT_EQ(resolve("Lima Ana").name, "Ana Lima");  // the same words
  EXPECT_EQ(resolve("Carla Dias (Host)").name, "Carla Dias");
  EXPECT_FALSE(resolve("Budget Review").name);  // the meeting's title
  EXPECT_FALSE(resolve("Mute").name);
  EXPECT_FALSE(resolve("You").name);
  EXPECT_FALSE(resolve("Dana Reyes", {"dana reyes"}).name);
  const auto ambiguous = resolve("Dana Smith", {"dana"}, true);
  EXPECT_FALSE(ambiguous.name);
  EXPECT_TRUE(ambiguous.ambiguousFirstNameExclusion);
}

TEST(CallSpeakerAttributor, CalendarNamesLocalNamesAndOneOnOne) {
  const CallSpeakerAttributor a(timeline({}, std::vector<std::string>{"Ana Lima"}),
                                {"Ana Lima <ana@example.com>", "Dana Reyes"}, "Dana Reyes", {}, std::nullopt);
  EXPECT_EQ(a.canonicalRemoteNames(), (std::vector<std::string>{"Ana Lima"}));
  EXPECT_EQ(a.knownRemoteCount(), 1);
  EXPECT_EQ(a.resolvedRemoteParticipants(), (std::vector<std::string>{"Ana Lima"}));
  EXPECT_EQ(a.stableParticipantsForMetadata(), (std::vector<std::string>{"Ana Lima"}));
  EXPECT_TRUE(a.isOneOnOne());
  EXPECT_EQ(a.namedSpeaker(100, 101), "Ana Lima");
  // A bare address counts toward the known participants and never becomes a name.
  const CallSpeakerAttributor b(timeline({}, std::vector<std::string>{"Ana Lima"}),
                                {"Ana Lima", "bo@example.com"}, std::nullopt, {}, std::nullopt);
  EXPECT_EQ(b.knownRemoteCount(), 2);
  EXPECT_EQ(b.canonicalRemoteNames().size(), 1u);
  EXPECT_FALSE(b.isOneOnOne());
  // Two voices heard on the remote channel: not one-on-one either.
  const CallSpeakerAttributor c(timeline({}, std::vector<std::string>{"Ana Lima"}), {}, std::nullopt, {},
                                std::nullopt, 2);
  EXPECT_FALSE(c.isOneOnOne());
}

TEST(CallSpeakerAttributor, ListsParticipantsSeenInMoreThanOneSample) {
  const CallSpeakerAttributor a(
      timeline({sample(1, "Ana Lima", {"Ana Lima", "Bruno Costa"}), sample(2, std::nullopt, {"Ana Lima"}),
                sample(3, std::nullopt, {"Carla Dias"})}),
      {}, std::nullopt, {}, std::nullopt);
  EXPECT_EQ(a.resolvedRemoteParticipants(), (std::vector<std::string>{"Ana Lima"}));
}

TEST(CallSpeakerAttributor, SpeakerOfATimeRange) {
  // Ana from 1 s, Ben from 5 s, nobody from 9 s (shifted 0.75 s earlier for the window's lag).
  const CallSpeakerAttributor a(
      timeline({sample(1.75, "Ana Lima"), sample(5.75, "Ben Ode"), sample(9.75, std::nullopt),
                sample(20, "Ana Lima"), sample(30, "Ben Ode")}),
      {}, std::nullopt, {}, std::nullopt);
  EXPECT_EQ(a.namedSpeaker(1.2, 2.8), "Ana Lima");
  EXPECT_EQ(a.namedSpeaker(5.2, 6.8), "Ben Ode");
  EXPECT_FALSE(a.namedSpeaker(3.5, 4.5));  // a sample holds for 2 s at most
  EXPECT_FALSE(a.namedSpeaker(9.2, 9.9));  // the empty sample ended Ben's turn
  EXPECT_FALSE(a.namedSpeaker(2, 6));      // 1 s each of 4 s: no majority
  // A lone name over a 0.5 s range needs 0.35 s of cover.
  EXPECT_EQ(a.namedSpeaker(2.6, 3.1), "Ana Lima");   // 0.4 s
  EXPECT_FALSE(a.namedSpeaker(2.7, 3.2));            // 0.3 s
  EXPECT_EQ(a.namedSpeaker(-1, 0.1), std::nullopt);  // judged over 0 … 0.25 s, before anyone spoke
}

TEST(CallSpeakerParser, CleansLabelsAndFindsMeetTitles) {
  EXPECT_EQ(
      CallSpeakerParser::cleanParticipantName("  Ana\u00a0 Lima (Host, Presenting slides)\nmuted")->name,
      "Ana Lima");
  EXPECT_TRUE(CallSpeakerParser::cleanParticipantName("Dana Reyes (You)")->isLocalUser);
  EXPECT_EQ(CallSpeakerParser::cleanParticipantName("Ana Lima (Sales)")->name, "Ana Lima (Sales)");
  EXPECT_EQ(CallSpeakerParser::cleanParticipantName("Ana Lima - Presenting")->name, "Ana Lima");
  for (const char* noise :
       {"Turn on captions", "10:42 AM", "3 others", "abc-defg-hij", "x", "ana@example.com", "Ana joined"}) {
    EXPECT_FALSE(CallSpeakerParser::cleanParticipantName(noise)) << noise;
  }
  EXPECT_EQ(CallSpeakerParser::meetingTitle("Meet - Budget review - Google Chrome"), "Budget review");
  EXPECT_FALSE(CallSpeakerParser::meetingTitle("Meet - abc-defg-hij"));
  EXPECT_FALSE(CallSpeakerParser::meetingTitle("Inbox - Mail"));
  EXPECT_EQ(CallSpeakerAttributor::nameKey(" José Ñúñez "), "jose nunez");
}

}  // namespace
}  // namespace murmelvane
