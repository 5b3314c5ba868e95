// label: unit
// Meet's speaking-tile classes: what the detector learns from tile changes and the live channel
// activity, the configured classes, and their refresh from the update server.
#include <gtest/gtest.h>

#include "core/speakers/MeetDynamicTalkingClassDetector.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane {
namespace {
using Activity = platform::LiveAudioChannelActivity;
using Tiles = std::map<std::string, std::set<std::string>>;
using testing::FakeHttpServer;
using testing::FakeResponse;

TEST(MeetTalkingClassesTest, SingleTilePollCountsTogglesButNoSpread) {
  MeetDynamicTalkingClassDetector d;
  d.observe({{"ana", {"tile"}}}, {}, Activity::silence, false);
  d.observe({{"ana", {"tile", "x1"}}}, {}, Activity::silence, false);
  EXPECT_EQ(d.toggleCountByClass.at("x1"), 1);
  EXPECT_EQ(d.presentTileObservationsByClass.at("tile"), 2);
  EXPECT_EQ(d.totalTileObservations, 2);
  EXPECT_EQ(d.silencePollsObserved, 2);
  EXPECT_TRUE(d.singleTileExclusivePollsByClass.empty());
  EXPECT_TRUE(d.multiTilePollsPresentByClass.empty());
  // Nothing at all changes for an empty poll.
  const auto before = d.totalTileObservations;
  d.observe({}, {}, Activity::silence, false);
  EXPECT_EQ(d.totalTileObservations, before);
}

TEST(MeetTalkingClassesTest, AReturningTileIsComparedWithItsLastClasses) {
  MeetDynamicTalkingClassDetector d;
  d.observe({{"ana", {"a"}}, {"bob", {"b"}}}, {}, Activity::unknown, false);
  d.observe({{"bob", {"b"}}}, {}, Activity::unknown, false);
  d.observe({{"bob", {"b"}}}, {}, Activity::unknown, false);
  d.observe({{"ana", {"a", "z"}}, {"bob", {"b"}}}, {}, Activity::unknown, false);
  EXPECT_EQ(d.toggleCountByClass, (MeetDynamicTalkingClassDetector::Counts{{"z", 1}}));
}

TEST(MeetTalkingClassesTest, SpeechHitsByChannel) {
  MeetDynamicTalkingClassDetector d;
  // Local speech without the local tile in the poll counts nothing.
  d.observe({{"ana", {"s"}}, {"bob", {}}}, {"me"}, Activity::local, false);
  EXPECT_TRUE(d.localSpeechHitsByClass.empty());
  EXPECT_TRUE(d.wrongTileSpeechHitsByClass.empty());
  // Remote speech with no local keys: a class on exactly one tile is a remote hit.
  d.observe({{"ana", {"s"}}, {"bob", {}}}, {}, Activity::remote, false);
  EXPECT_EQ(d.remoteSpeechHitsByClass.at("s"), 1);
  // Local speech on the local tile; the remote tile's class is on the wrong side.
  d.observe({{"me", {"s"}}, {"bob", {"r"}}}, {"me"}, Activity::local, false);
  EXPECT_EQ(d.localSpeechHitsByClass.at("s"), 1);
  EXPECT_EQ(d.wrongTileSpeechHitsByClass.at("r"), 1);
  // Remote speech while only the local tile carries the class.
  d.observe({{"me", {"s"}}, {"bob", {}}}, {"me"}, Activity::remote, false);
  EXPECT_EQ(d.wrongTileSpeechHitsByClass.at("s"), 1);
}

// A class that moves from speaker to speaker, alone on one tile, while the remote channel speaks.
MeetDynamicTalkingClassDetector learnedSpeakingClass() {
  MeetDynamicTalkingClassDetector d;
  const std::vector<std::string> speakers = {"ana", "bob", "ana", "bob", "ana", "bob"};
  for (const auto& speaker : speakers) {
    Tiles tiles = {{"ana", {"tile"}}, {"bob", {"tile"}}, {"carla", {"tile"}}};
    tiles[speaker].insert("qs1");
    d.observe(tiles, {}, Activity::remote, false);
  }
  return d;
}

TEST(MeetTalkingClassesTest, LearnsAClassThatFollowsTheRemoteSpeaker) {
  const auto d = learnedSpeakingClass();
  EXPECT_EQ(d.discoveredTalkingClasses, std::set<std::string>{"qs1"});
  // Confirmed configured classes empty the learned set.
  auto confirmed = d;
  Tiles tiles = {{"ana", {"tile", "qs1"}}, {"bob", {"tile"}}, {"carla", {"tile"}}};
  confirmed.observe(tiles, {}, Activity::remote, true);
  EXPECT_TRUE(confirmed.discoveredTalkingClasses.empty());
}

TEST(MeetTalkingClassesTest, LearnedClassPresentDuringSilenceIsDisqualified) {
  auto d = learnedSpeakingClass();
  // Present in 2 of 5 silence polls: 0.4 is at least 0.35.
  for (int i = 0; i < 5; ++i) {
    Tiles tiles = {{"ana", {"tile"}}, {"bob", {"tile"}}, {"carla", {"tile"}}};
    if (i < 2) tiles["carla"].insert("qs1");
    d.observe(tiles, {}, Activity::silence, false);
  }
  EXPECT_TRUE(d.discoveredTalkingClasses.empty());
  EXPECT_TRUE(d.disqualifiedClasses.contains("qs1"));
}

TEST(MeetTalkingClassesTest, SpreadRuleAtSeventyPercent) {
  const auto run = [](int alone) {
    MeetDynamicTalkingClassDetector d;
    d.discoveredTalkingClasses = {"qs1"};
    d.singleTileExclusivePollsByClass["qs1"] = alone;
    d.multiTilePollsPresentByClass["qs1"] = 4;
    d.observe({{"ana", {"tile"}}}, {}, Activity::unknown, true);
    return d.disqualifiedClasses.contains("qs1");
  };
  EXPECT_TRUE(run(9));    // 9 of 13 alone
  EXPECT_FALSE(run(10));  // 10 of 14 alone
}

TEST(MeetTalkingClassesTest, TopToggleCountsInCountThenNameOrder) {
  MeetDynamicTalkingClassDetector d;
  d.toggleCountByClass = {{"abd", 5}, {"abc", 5}, {"one", 1}, {"xyz", 7}};
  EXPECT_EQ(d.topToggleCounts(1), (MeetDynamicTalkingClassDetector::Counts{{"xyz", 7}}));
  EXPECT_EQ(d.topToggleCounts(2), (MeetDynamicTalkingClassDetector::Counts{{"xyz", 7}, {"abc", 5}}));
  EXPECT_EQ(d.topToggleCounts(15).size(), 3u);
}

TEST(MeetTalkingClassesTest, ConfiguredClassesFromPreferences) {
  platform::TempDir folder;
  platform::Preferences preferences("test.meet-classes", folder.path());
  EXPECT_EQ(MeetTalkingClassConfig::configuredMeetTalkingClasses(preferences),
            (std::set<std::string>{"kssMZb", "v5h6Xc"}));
  preferences.setJson(MeetTalkingClassConfig::remoteKey,
                      platform::Json{"ab", " valid_class ", "bad class", 7});
  preferences.setJson(MeetTalkingClassConfig::localKey, platform::Json{"Local-1", std::string(33, 'x')});
  EXPECT_EQ(MeetTalkingClassConfig::configuredMeetTalkingClasses(preferences),
            (std::set<std::string>{"kssMZb", "v5h6Xc", "valid_class", "Local-1"}));
  EXPECT_EQ(MeetTalkingClassConfig::classesFromConfig(
                R"({"meetTalkingClasses": ["ab", " valid_class ", "bad class", ")" + std::string(33, 'y') +
                R"("]})"),
            std::vector<std::string>{"valid_class"});
  EXPECT_EQ(MeetTalkingClassConfig::classesFromConfig(R"({"meetTalkingClasses": ["ab"]})"), std::nullopt);
  EXPECT_EQ(MeetTalkingClassConfig::classesFromConfig(R"({"meetTalkingClasses": [1]})"), std::nullopt);
  EXPECT_EQ(MeetTalkingClassConfig::classesFromConfig("[]"), std::nullopt);
}

TEST(MeetTalkingClassesTest, RefreshAtMostEverySixHoursKeepingTheListOnFailure) {
  FakeHttpServer server;
  server.on("GET", "/meet-config.json",
            FakeResponse::json(200, R"({"meetTalkingClasses": ["Abc12", "no good"]})"));
  testing::ScopedEnvironment base(MeetTalkingClassConfig::baseURLVariable, server.baseURL());
  platform::TempDir folder;
  platform::Preferences preferences("test.meet-refresh", folder.path());
  platform::FakeClock clock;
  platform::HttpClient http;
  EXPECT_EQ(MeetTalkingClassConfig::refreshIfDue(preferences, http, clock),
            std::vector<std::string>{"Abc12"});
  EXPECT_EQ(preferences.arrayValue(MeetTalkingClassConfig::remoteKey), platform::Json{"Abc12"});
  // Not again before six hours, whatever the outcome.
  clock.advance(std::chrono::seconds(21599));
  EXPECT_EQ(MeetTalkingClassConfig::refreshIfDue(preferences, http, clock), std::nullopt);
  EXPECT_EQ(server.requests().size(), 1u);
  // A failing server leaves the stored list, and its attempt also waits six hours.
  server.on("GET", "/meet-config.json", FakeResponse::text(500, "down"));
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(MeetTalkingClassConfig::refreshIfDue(preferences, http, clock), std::nullopt);
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(preferences.arrayValue(MeetTalkingClassConfig::remoteKey), platform::Json{"Abc12"});
  clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(MeetTalkingClassConfig::refreshIfDue(preferences, http, clock), std::nullopt);
  EXPECT_EQ(server.requests().size(), 2u);
  // A list with no valid entry stores nothing.
  server.on("GET", "/meet-config.json", FakeResponse::json(200, R"({"meetTalkingClasses": ["x"]})"));
  clock.advance(std::chrono::hours(7));
  EXPECT_EQ(MeetTalkingClassConfig::refreshIfDue(preferences, http, clock), std::nullopt);
  EXPECT_EQ(preferences.arrayValue(MeetTalkingClassConfig::remoteKey), platform::Json{"Abc12"});
}

}  // namespace
}  // namespace murmelvane
