// label: unit
// The call-window parsers on recorded snapshots of each call application, and the rules they share.
#include <array>

#include <gtest/gtest.h>

#include "core/speakers/CallSpeakerParser.h"
#include "support/SnapshotFixture.h"

namespace murmelvane {
namespace {
using testing::SnapshotFixture;
using Nodes = std::vector<AXSnapshotNode>;

struct FixtureCase {
  const char* file;
  CallPlatform platform;
  std::set<std::string> talkingClasses;
  std::set<std::string> localIdentityKeys;
  CallSpeakerFrame expected;
};

CallSpeakerFrame frame(CallPlatform platform, std::optional<std::string> speaker,
                       std::vector<std::string> participants, std::optional<std::string> localName,
                       bool unlisted) {
  return {platform, std::move(speaker), std::move(participants), std::move(localName), unlisted};
}

class RecordedWindows : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RecordedWindows, ReadsParticipantsSpeakerAndLocalName) {
  const auto& c = GetParam();
  const auto fixture = SnapshotFixture::load(c.file);
  const auto read = CallSpeakerParser::parse(c.platform, fixture.nodes,
                                             {fixture.windowTitle, c.talkingClasses, c.localIdentityKeys});
  EXPECT_EQ(read.platform, c.expected.platform);
  EXPECT_EQ(read.participants, c.expected.participants);
  EXPECT_EQ(read.activeSpeaker, c.expected.activeSpeaker);
  EXPECT_EQ(read.localName, c.expected.localName);
  EXPECT_EQ(read.hasUnlistedRemoteParticipants, c.expected.hasUnlistedRemoteParticipants);
  // What every frame promises: names once each by key, never the local user, the speaker listed.
  std::set<std::string> keys;
  for (const auto& name : read.participants)
    EXPECT_TRUE(keys.insert(CallSpeakerParser::nameKey(name)).second) << name;
  if (read.localName) {
    EXPECT_FALSE(keys.contains(CallSpeakerParser::nameKey(*read.localName)));
  }
  if (read.activeSpeaker) {
    EXPECT_TRUE(keys.contains(CallSpeakerParser::nameKey(*read.activeSpeaker)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    CallApps, RecordedWindows,
    ::testing::Values(
        // Toolbar and menu labels are ignored although they look like speaking labels; "Ana, James" is
        // no participant entry (no entry word stands alone in "James"); a button with an annotated
        // name is no participant in this application.
        FixtureCase{"zoom-meeting.json",
                    CallPlatform::zoom,
                    {},
                    {},
                    frame(CallPlatform::zoom, "Bob Stone", {"Bob Stone", "Carla Souza"}, "Ana Núñez", false)},
        // Speaking suffix in a description, role entries, an annotated button, the chat panel left out,
        // a phone caller.
        FixtureCase{"teams-meeting.json",
                    CallPlatform::teams,
                    {},
                    {},
                    frame(CallPlatform::teams, "Dana Ray", {"Dana Ray", "Eli Moss", "Fay Lin", "Gus Hale"},
                          "Ana Núñez", true)},
        FixtureCase{
            "webex-meeting.json",
            CallPlatform::webex,
            {},
            {},
            frame(CallPlatform::webex, "Jon Park", {"Iris Cole", "Jon Park", "Kim Ode"}, "Ana Núñez", true)},
        // The talking class on Hana's tile; Ivan's name inside a button is no candidate; the meeting
        // title, the guest list and the chat are no participants.
        FixtureCase{
            "meet-call.json",
            CallPlatform::googleMeet,
            {"kssMZb"},
            {"ana nunez"},
            frame(CallPlatform::googleMeet, "Hana Ito", {"Hana Ito", "Ivan Petrov"}, "Ana Núñez", true)},
        // Without the talking class nobody speaks, and the local name is unknown.
        FixtureCase{"meet-call.json",
                    CallPlatform::googleMeet,
                    {},
                    {},
                    frame(CallPlatform::googleMeet, std::nullopt, {"Hana Ito", "Ivan Petrov", "Ana Núñez"},
                          std::nullopt, true)},
        // After leaving, the page yields nothing, not even the count.
        FixtureCase{"meet-left.json",
                    CallPlatform::googleMeet,
                    {"kssMZb"},
                    {},
                    frame(CallPlatform::googleMeet, std::nullopt, {}, std::nullopt, false)}));

// A small snapshot written inline: (id, parent, role, title).
AXSnapshotNode parserNode(std::int64_t id, std::optional<std::int64_t> parent, std::string role,
                    std::optional<std::string> title = std::nullopt, std::vector<std::string> classes = {}) {
  AXSnapshotNode n;
  n.id = id;
  n.parentID = parent;
  n.role = std::move(role);
  n.title = std::move(title);
  n.domClasses = std::move(classes);
  return n;
}

Nodes labels(std::string role, std::vector<std::string> texts) {
  Nodes nodes = {parserNode(1, std::nullopt, "AXWindow", "Call")};
  std::int64_t id = 2;
  for (auto& text : texts) nodes.push_back(parserNode(id++, 1, role, text));
  return nodes;
}

TEST(CallSpeakerParserTest, EmptySnapshotGivesAnEmptyFrameOfTheCalledPlatform) {
  for (const auto platform :
       {CallPlatform::zoom, CallPlatform::googleMeet, CallPlatform::teams, CallPlatform::webex}) {
    const auto read = CallSpeakerParser::parse(platform, {});
    EXPECT_EQ(read, frame(platform, std::nullopt, {}, std::nullopt, false));
  }
}

struct LabelCase {
  const char* what;
  std::vector<std::string> texts;
  std::string role;
  // Expected for Zoom, Teams, Webex.
  std::array<CallSpeakerFrame, 3> expected;
};

TEST(CallSpeakerParserTest, LabelShapesAcrossTheCallApplications) {
  const auto z = [](auto... a) { return frame(CallPlatform::zoom, a...); };
  const auto t = [](auto... a) { return frame(CallPlatform::teams, a...); };
  const auto w = [](auto... a) { return frame(CallPlatform::webex, a...); };
  using S = std::optional<std::string>;
  using L = std::vector<std::string>;
  const S none;
  const std::vector<LabelCase> cases = {
      {"speaking prefix",
       {"Talking: Ana Núñez"},
       "AXStaticText",
       {z(S("Ana Núñez"), L{"Ana Núñez"}, none, false), t(S("Ana Núñez"), L{"Ana Núñez"}, none, false),
        w(S("Ana Núñez"), L{"Ana Núñez"}, none, false)}},
      {"empty prefix",
       {"Talking:"},
       "AXStaticText",
       {z(none, L{}, none, false), t(none, L{}, none, false), w(none, L{}, none, false)}},
      {"speaking suffix",
       {"Ana Núñez is speaking"},
       "AXStaticText",
       {z(none, L{}, none, false), t(S("Ana Núñez"), L{"Ana Núñez"}, none, false),
        w(S("Ana Núñez"), L{"Ana Núñez"}, none, false)}},
      {"status entry",
       {"Ana Núñez, Host, muted"},
       "AXStaticText",
       {z(none, L{"Ana Núñez"}, none, false), t(none, L{"Ana Núñez"}, none, false),
        w(none, L{"Ana Núñez"}, none, false)}},
      {"organizer entry",
       {"Ana Núñez, Organizer"},
       "AXStaticText",
       {z(none, L{}, none, false), t(none, L{"Ana Núñez"}, none, false),
        w(none, L{"Ana Núñez"}, none, false)}},
      {"speaking entry",
       {"Ana Núñez, muted, speaking"},
       "AXStaticText",
       {z(S("Ana Núñez"), L{"Ana Núñez"}, none, false), t(S("Ana Núñez"), L{"Ana Núñez"}, none, false),
        w(S("Ana Núñez"), L{"Ana Núñez"}, none, false)}},
      {"self entry",
       {"Ana Núñez, me, unmuted"},
       "AXStaticText",
       {z(none, L{}, S("Ana Núñez"), false), t(none, L{}, S("Ana Núñez"), false),
        w(none, L{}, S("Ana Núñez"), false)}},
      {"annotated button",
       {"Ana Núñez (Guest)"},
       "AXButton",
       {z(none, L{}, none, false), t(none, L{"Ana Núñez"}, none, false),
        w(none, L{"Ana Núñez"}, none, false)}},
      {"local speaker",
       {"Talking: Ana", "Ana (You)"},
       "AXStaticText",
       {z(none, L{}, S("Ana"), false), t(none, L{}, S("Ana"), false), w(none, L{}, S("Ana"), false)}},
      {"two speakers",
       {"Talking: Ana", "Talking: Bob"},
       "AXStaticText",
       {z(none, L{"Ana", "Bob"}, none, false), t(none, L{"Ana", "Bob"}, none, false),
        w(none, L{"Ana", "Bob"}, none, false)}},
      // A prefix whose rest is no name: no fragment of the label becomes a name.
      {"prefix rejected then suffix",
       {"Talking: 10:30 Ana is speaking"},
       "AXStaticText",
       {z(none, L{}, none, false), t(none, L{}, none, false), w(none, L{}, none, false)}},
      {"bare self word, then a name",
       {"You", "Ana (You)"},
       "AXStaticText",
       {z(none, L{}, S("Ana"), false), t(none, L{}, S("Ana"), false), w(none, L{}, S("Ana"), false)}},
      {"one participant in two forms",
       {"Ana Núñez (Guest)", "ana nunez (Guest)"},
       "AXStaticText",
       {z(none, L{"Ana Núñez"}, none, false), t(none, L{"Ana Núñez"}, none, false),
        w(none, L{"Ana Núñez"}, none, false)}},
      {"overflow count, no names",
       {"+2"},
       "AXStaticText",
       {z(none, L{}, none, true), t(none, L{}, none, true), w(none, L{}, none, true)}},
  };
  for (const auto& c : cases) {
    const auto nodes = labels(c.role, c.texts);
    EXPECT_EQ(CallSpeakerParser::parseZoom(nodes), c.expected[0]) << c.what;
    EXPECT_EQ(CallSpeakerParser::parseTeams(nodes), c.expected[1]) << c.what;
    EXPECT_EQ(CallSpeakerParser::parseWebex(nodes), c.expected[2]) << c.what;
  }
}

TEST(CallSpeakerParserTest, EntryWordsMatchWholeWordsOnly) {
  EXPECT_TRUE(CallSpeakerParser::containsZoomStatusWord("me"));
  EXPECT_TRUE(CallSpeakerParser::containsZoomStatusWord("video off"));
  EXPECT_TRUE(CallSpeakerParser::containsZoomStatusWord("Co-Host"));
  EXPECT_FALSE(CallSpeakerParser::containsZoomStatusWord("James"));
  EXPECT_FALSE(CallSpeakerParser::containsZoomStatusWord("Claudio"));
  EXPECT_FALSE(CallSpeakerParser::containsZoomStatusWord("Yolanda"));
  EXPECT_TRUE(CallSpeakerParser::containsTeamsRoleWord("In this meeting"));
  EXPECT_FALSE(CallSpeakerParser::containsTeamsRoleWord("Guesta"));
  // "Ana, James" is a list of two people, not Ana with a status; neither becomes a participant here.
  const auto nodes = labels("AXStaticText", {"Ana, James"});
  EXPECT_TRUE(CallSpeakerParser::parseZoom(nodes).participants.empty());
  EXPECT_TRUE(CallSpeakerParser::parseWebex(nodes).participants.empty());
}

TEST(CallSpeakerParserTest, SplitsOnlyTopLevelCommas) {
  EXPECT_EQ(CallSpeakerParser::splitTopLevelCommas("Ana Núñez (Host, me), muted, video off"),
            (std::vector<std::string>{"Ana Núñez (Host, me)", "muted", "video off"}));
  EXPECT_EQ(CallSpeakerParser::splitTopLevelCommas(" a ,, b) , (c"),
            (std::vector<std::string>{"a", "b)", "(c"}));
  EXPECT_TRUE(CallSpeakerParser::splitTopLevelCommas(" , ").empty());
}

TEST(CallSpeakerParserTest, LabelsInMenusToolbarsAndSidePanelsAreIgnored) {
  Nodes nodes = {parserNode(1, std::nullopt, "AXWindow", "Call"),  parserNode(2, 1, "AXMenu"),
                 parserNode(3, 2, "AXStaticText", "Talking: Ana"), parserNode(4, 1, "AXGroup", "Meeting chat"),
                 parserNode(5, 4, "AXStaticText", "Bob (Guest)"),  parserNode(6, 4, "AXStaticText", "+4")};
  for (const auto platform : {CallPlatform::zoom, CallPlatform::teams, CallPlatform::webex}) {
    EXPECT_EQ(CallSpeakerParser::parse(platform, nodes),
              frame(platform, std::nullopt, {}, std::nullopt, false));
  }
}

}  // namespace
}  // namespace murmelvane
