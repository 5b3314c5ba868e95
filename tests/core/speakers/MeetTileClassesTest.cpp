// label: unit
// The Meet page parser's tile rules and the readers of participant tile classes.
#include <gtest/gtest.h>

#include "core/speakers/CallSpeakerParser.h"
#include "support/SnapshotFixture.h"

namespace murmelvane {
namespace {
using P = CallSpeakerParser;
using testing::SnapshotFixture;
using Json = platform::Json;

Json text(const std::string& name) {
  return {{"role", "static"}, {"name", name}};
}
Json section(std::vector<Json> children, const std::string& classes = "",
             const std::string& description = "") {
  Json s = {{"role", "section"}, {"children", children}};
  if (!classes.empty()) s["attributes"] = {{"class", classes}};
  if (!description.empty()) s["description"] = description;
  return s;
}
std::vector<AXSnapshotNode> page(std::vector<Json> children,
                                 const std::string& title = "Meet - Weekly sync") {
  return SnapshotFixture::flatten({{"role", "document web"}, {"name", title}, {"children", children}});
}

TEST(MeetTileClassesTest, SpeakingPhraseMarksTheTileSharingTheName) {
  const auto nodes = page({section({section({text("Ana Núñez")}), section({}, "", "Ana Núñez is speaking")}),
                           section({text("Bob Stone")})});
  const auto read = P::parseGoogleMeet(nodes, std::nullopt, {}, {});
  EXPECT_EQ(read.activeSpeaker, "Ana Núñez");
  EXPECT_EQ(read.participants, (std::vector<std::string>{"Ana Núñez", "Bob Stone"}));
}

TEST(MeetTileClassesTest, TalkingClassOnAContainerOfTwoNamesMarksNeither) {
  const auto nodes = page({section({section({text("Ana")}), section({text("Bob")})}, "kssMZb")});
  const auto read = P::parseGoogleMeet(nodes, std::nullopt, {"kssMZb"}, {});
  EXPECT_EQ(read.activeSpeaker, std::nullopt);
  EXPECT_EQ(read.participants.size(), 2u);
}

TEST(MeetTileClassesTest, MeetingTitleIsNoParticipantUnlessMarkedLocal) {
  const auto nodes = page({section({text("Weekly sync")}), section({text("Ana")})});
  EXPECT_EQ(P::parseGoogleMeet(nodes, "Meet: Weekly sync - Google Chrome", {}, {}).participants,
            std::vector<std::string>{"Ana"});
  // Taken from the page's own title too.
  EXPECT_EQ(P::parseGoogleMeet(nodes, std::nullopt, {}, {}).participants, std::vector<std::string>{"Ana"});
  const auto untitled = page({section({text("Weekly sync")})}, "Google Meet");
  EXPECT_EQ(P::parseGoogleMeet(untitled, std::nullopt, {}, {}).participants,
            std::vector<std::string>{"Weekly sync"});
}

TEST(MeetTileClassesTest, GuestListEntriesAreNoParticipantsButTilesAre) {
  const auto nodes =
      page({section({section({text("Ana Núñez")}), text("Optional")}), section({text("Ana Núñez")}, "tile"),
            section({section({text("Bob Stone")}), text("Maybe")})});
  const auto read = P::parseGoogleMeet(nodes, std::nullopt, {}, {});
  EXPECT_EQ(read.participants, std::vector<std::string>{"Ana Núñez"});
  const auto tiles = P::meetTileClassesByParticipant(nodes, std::nullopt);
  EXPECT_EQ(tiles.count("bob stone"), 0u);
}

TEST(MeetTileClassesTest, LocalIdentityKeysNameTheLocalUser) {
  const auto nodes = page({section({text("Ana Núñez")}, "kssMZb"), section({text("Bob")})});
  const auto read = P::parseGoogleMeet(nodes, std::nullopt, {"kssMZb"}, {"ana nunez"});
  EXPECT_EQ(read.localName, "Ana Núñez");
  EXPECT_EQ(read.participants, std::vector<std::string>{"Bob"});
  EXPECT_EQ(read.activeSpeaker, std::nullopt);
}

TEST(MeetTileClassesTest, TileClassesPerParticipant) {
  const auto nodes =
      page({section({section({section({text("Ana")}, "name a1")}, "tile t1 kssMZb"),
                     section({section({text("Bob")}, "name")}, "tile t2"),
                     section({text("Carla"), text("Dario")}, "row"), section({text("You")}, "self")},
                    "grid")});
  const auto tiles = P::meetTileClassesByParticipant(nodes, std::nullopt);
  EXPECT_EQ(tiles.at("ana"), (std::set<std::string>{"a1", "kssMZb", "name", "t1", "tile"}));
  EXPECT_EQ(tiles.at("bob"), (std::set<std::string>{"name", "t2", "tile"}));
  // A row of two names has no tile; the local user's own tile is kept under the local label's key.
  EXPECT_EQ(tiles.count("carla"), 0u);
  EXPECT_EQ(tiles.at("you"), std::set<std::string>{"self"});
  EXPECT_EQ(tiles.count("grid"), 0u);
}

TEST(MeetTileClassesTest, LeftMeetingGivesNothing) {
  const auto fixture = SnapshotFixture::load("meet-left.json");
  EXPECT_TRUE(P::meetTileClassesByParticipant(fixture.nodes, fixture.windowTitle).empty());
  const auto read = P::parseGoogleMeet(fixture.nodes, fixture.windowTitle, {"kssMZb"}, {});
  EXPECT_TRUE(read.participants.empty());
  EXPECT_FALSE(read.hasUnlistedRemoteParticipants);
}

TEST(MeetTileClassesTest, SampleTileClassesIsBoundedAndDistinct) {
  std::vector<Json> tiles;
  for (int i = 0; i < 12; ++i) {
    const auto n = std::to_string(i);
    tiles.push_back(
        section({section({text("Person " + std::string(1, static_cast<char>('A' + i)))}, "shared c" + n)},
                "tile d" + n + " e" + n));
  }
  const auto nodes = page({section(tiles, "grid")});
  const auto sample = P::sampleTileClasses(nodes, 25);
  EXPECT_EQ(sample.size(), 25u);
  EXPECT_EQ(std::set<std::string>(sample.begin(), sample.end()).size(), sample.size());
  EXPECT_TRUE(std::find(sample.begin(), sample.end(), "grid") == sample.end());
  EXPECT_TRUE(P::sampleTileClasses(page({}), 25).empty());
}

TEST(MeetTileClassesTest, FixtureTilesFeedTheDetector) {
  const auto fixture = SnapshotFixture::load("meet-call.json");
  const auto tiles = P::meetTileClassesByParticipant(fixture.nodes, fixture.windowTitle);
  EXPECT_EQ(tiles.at("hana ito"), (std::set<std::string>{"XEazBc", "kssMZb", "nameplate", "oZRSLe", "tile"}));
  EXPECT_EQ(tiles.at("ivan petrov"), (std::set<std::string>{"XEazBc", "nameplate", "oZRSLe", "tile"}));
  EXPECT_EQ(tiles.count("lena vogt"), 0u);
}

}  // namespace
}  // namespace murmelvane
