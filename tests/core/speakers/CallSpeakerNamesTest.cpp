// label: unit
// Participant-name rules, counts and phone callers, meeting codes, titles and links, title shapes.
#include <gtest/gtest.h>

#include "core/speakers/CallSpeakerParser.h"

namespace murmelvane {
namespace {
using P = CallSpeakerParser;

TEST(CallSpeakerNamesTest, CleansLabelsIntoNames) {
  struct Case {
    const char* label;
    std::optional<std::string> name;
    bool local;
    bool annotated;
  };
  const std::vector<Case> cases = {
      {"Ana Gómez (Host, You)", "Ana Gómez", true, true},
      {"Ana Gómez (Marketing)", "Ana Gómez (Marketing)", false, false},
      {"Bob (Host)(You)", "Bob", true, true},
      {"You", "You", true, true},
      {"(You)", std::nullopt, false, false},
      {"Carla Souza - presenting", "Carla Souza", false, true},
      {"Dana\u00a0Ray\nspeaking now", "Dana Ray", false, false},
      {"  Eli   Moss  ", "Eli Moss", false, false},
      {"Fay Lin (Presenting slides)", "Fay Lin", false, true},
  };
  for (const auto& c : cases) {
    const auto cleaned = P::cleanParticipantName(c.label);
    ASSERT_EQ(cleaned.has_value(), c.name.has_value()) << c.label;
    if (!cleaned) continue;
    EXPECT_EQ(cleaned->name, *c.name) << c.label;
    EXPECT_EQ(cleaned->isLocalUser, c.local) << c.label;
    EXPECT_EQ(cleaned->hadAnnotation, c.annotated) << c.label;
  }
}

TEST(CallSpeakerNamesTest, RejectsInterfaceTextAsNames) {
  for (const char* label : {"Mute", "Leave call", "Turn on captions", "Dana joined", "3 others", "10:30",
                            "10:30 PM", "10:30 p.m.", "a.m.", "PM", "abc-defg-hij", "ana@example.com",
                            "one two three four five six seven", "Salir de la llamada", "Reacted with 👍",
                            "https://meet.google.com/abc", "Mute (Ctrl+D)", "Ana?", "A"}) {
    EXPECT_FALSE(P::cleanParticipantName(label).has_value()) << label;
  }
  for (const char* label : {"Ana", "José Ñúñez", "O'Brien Jr.", "李小龙", "one two three four five six"}) {
    EXPECT_TRUE(P::cleanParticipantName(label).has_value()) << label;
  }
}

TEST(CallSpeakerNamesTest, NameKeysFoldCaseAccentsAndSpaces) {
  EXPECT_EQ(P::nameKey("José Ñúñez "), P::nameKey("jose nunez"));
  EXPECT_NE(P::nameKey("Ana"), P::nameKey("Anna"));
}

TEST(CallSpeakerNamesTest, CountsAndPhoneCallers) {
  for (const char* label : {"+3", "2 others", "3 personas más", "Participants (12)", "12 people",
                            "Phone user 1", "+1 (415) 555-0100", "Dial-in caller"}) {
    EXPECT_TRUE(P::isCountOrPhoneLabel(label)) << label;
  }
  for (const char* label : {"Participants (2)", "2 people", "Ana: +3", "Ana", "", "+0", "Room 2"}) {
    EXPECT_FALSE(P::isCountOrPhoneLabel(label)) << label;
  }
  EXPECT_FALSE(P::isCountOrPhoneLabel(std::string(81, '1')));
}

TEST(CallSpeakerNamesTest, MeetCodes) {
  EXPECT_TRUE(P::isMeetCode("ABC-defg-HIJ"));
  EXPECT_TRUE(P::isMeetCode("abc--defg-hij"));
  EXPECT_FALSE(P::isMeetCode("abc-defg-hijk"));
  EXPECT_FALSE(P::isMeetCode("ab1-defg-hij"));
}

TEST(CallSpeakerNamesTest, MeetCodeInTitlesMustStandOnItsOwn) {
  EXPECT_EQ(P::meetCode("Meet - ABC-DEFG-HIJ - Google Chrome"), "abc-defg-hij");
  EXPECT_EQ(P::meetCode("abc-defg-hij"), "abc-defg-hij");
  EXPECT_EQ(P::meetCode("(xyz-abcd-efg)"), "xyz-abcd-efg");
  // Longer hyphenated words hold a code-shaped run but no code.
  EXPECT_EQ(P::meetCode("state-of-the-art-release-plan"), std::nullopt);
  EXPECT_EQ(P::meetCode("pre-post-war-era notes"), std::nullopt);
  EXPECT_EQ(P::meetCode("xabc-defg-hij"), std::nullopt);
  EXPECT_EQ(P::meetCode("abc-defg-hij-k"), std::nullopt);
  EXPECT_EQ(P::meetCode("abc-defg-hij2"), std::nullopt);
  EXPECT_EQ(P::meetURL("ABC-defg-hij"), "https://meet.google.com/abc-defg-hij");
}

TEST(CallSpeakerNamesTest, MeetingTitlesFromMeetWindowTitles) {
  EXPECT_EQ(P::meetingTitle("Meet - Weekly sync - Google Chrome"), "Weekly sync");
  EXPECT_EQ(P::meetingTitle("Meet \u2013 Weekly sync - Camera and microphone recording - Google Chrome"),
            "Weekly sync");
  EXPECT_EQ(P::meetingTitle("Meet: Plan - Q3 - Chromium"), "Plan - Q3");
  EXPECT_EQ(P::meetingTitle("Meet - abc-defg-hij"), std::nullopt);
  EXPECT_EQ(P::meetingTitle("Weekly sync - Google Chrome"), std::nullopt);
  EXPECT_EQ(P::meetingTitle("Meet - X"), std::nullopt);
  EXPECT_EQ(P::meetingTitle("   "), std::nullopt);
}

TEST(CallSpeakerNamesTest, PlatformFromMeetingLinks) {
  struct Case {
    const char* link;
    std::optional<CallPlatform> platform;
  };
  const std::vector<Case> cases = {
      {"https://meet.google.com/abc-defg-hij", CallPlatform::googleMeet},
      {"https://meet.google.com/abc-defg-hij?authuser=1", CallPlatform::googleMeet},
      {"https://meet.google.com", std::nullopt},
      {"https://meet.google.com/", std::nullopt},
      {"https://meet.google.com/landing", std::nullopt},
      {"https://meet.google.com/about/", std::nullopt},
      {"meet.google.com/abc-defg-hij", CallPlatform::googleMeet},
      {"https://teams.microsoft.com/l/meetup-join/x", CallPlatform::teams},
      {"https://teams.live.com/meet/123", CallPlatform::teams},
      {"https://example.zoom.us/j/123456789", CallPlatform::zoom},
      {"https://app.zoom.us/wc/home", CallPlatform::zoom},
      {"https://zoom.us/pricing", std::nullopt},
      {"https://acme.webex.com/meet/ana", CallPlatform::webex},
      {"https://example.com/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(P::platformFromMeetingURL(c.link), c.platform) << c.link;
}

TEST(CallSpeakerNamesTest, PlatformFromWindowTitles) {
  EXPECT_EQ(P::platformFromWindowTitle("Google Meet", false), std::nullopt);
  EXPECT_EQ(P::platformFromWindowTitle("Google Meet", true), CallPlatform::googleMeet);
  EXPECT_EQ(P::platformFromWindowTitle("Google Meet - Online video calls and meetings", false), std::nullopt);
  EXPECT_EQ(P::platformFromWindowTitle("Google Meet - Online video calls and meetings", true),
            CallPlatform::googleMeet);
  EXPECT_EQ(P::platformFromWindowTitle(" ABC-defg-hij ", false), CallPlatform::googleMeet);
  EXPECT_EQ(P::platformFromWindowTitle("Meet - Weekly sync - Google Chrome", false),
            CallPlatform::googleMeet);
  EXPECT_EQ(P::platformFromWindowTitle("Zoom Meeting", false), CallPlatform::zoom);
  EXPECT_EQ(P::platformFromWindowTitle("Chat | Microsoft Teams", false), CallPlatform::teams);
  EXPECT_EQ(P::platformFromWindowTitle("Cisco Webex Meetings", false), CallPlatform::webex);
  EXPECT_EQ(P::platformFromWindowTitle("Inbox - Mail", false), std::nullopt);
  EXPECT_FALSE(P::isGenericMeetHomeTitle("google meet - abc-defg-hij"));
}

TEST(CallSpeakerNamesTest, TitleShapesKeepNoText) {
  EXPECT_EQ(P::windowTitleShape("   "), "<empty>");
  EXPECT_EQ(P::windowTitleShape("ABC-DEFG-HIJ"), "<meet-code>");
  EXPECT_EQ(P::windowTitleShape("Meet - abc-defg-hij - Google Chrome"),
            "<35 chars; starts \"Meet - \"; contains meet-code; browser suffix>");
  EXPECT_EQ(P::windowTitleShape("Salary review for Ana"), "<21 chars>");
  // An unrelated window's entry names the application and the shape, never the title.
  const auto entry = P::unmatchedWindowEntry("chromium", "Re: confidential offer for Ana - Gmail - Chromium");
  EXPECT_EQ(entry, "chromium: <49 chars; browser suffix>");
  EXPECT_EQ(entry.find("confidential"), std::string::npos);
}

TEST(CallSpeakerNamesTest, RawNodeHintsDescribeNodesWithoutTheirText) {
  AXSnapshotNode chat;
  chat.id = 1;
  chat.role = "AXStaticText";
  chat.value = "Ana: the password is hunter2";
  chat.domClasses = {"msg", "oIy2qc", "x", "y"};
  AXSnapshotNode empty;
  empty.id = 2;
  empty.role = "AXGroup";
  AXSnapshotNode button = chat;
  button.id = 3;
  const auto hints = P::rawNodeHints({chat, empty, button}, 20);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], "AXStaticText: value(28 chars) [cls:msg,oIy2qc,x]");
  EXPECT_TRUE(P::rawNodeHints({chat}, 0).empty());
}

TEST(CallSpeakerNamesTest, MergingFramesOfTwoWindows) {
  const CallSpeakerFrame main{CallPlatform::googleMeet, "Ana", {"Ana", "Bob"}, std::nullopt, false};
  const CallSpeakerFrame floating{CallPlatform::zoom, "Carla", {"bob", "Dana"}, "Eve", true};
  const auto merged = main.merged(floating);
  EXPECT_EQ(merged.platform, CallPlatform::googleMeet);
  EXPECT_EQ(merged.participants, (std::vector<std::string>{"Ana", "Bob", "Dana", "Carla"}));
  EXPECT_EQ(merged.activeSpeaker, "Carla");
  EXPECT_EQ(merged.localName, "Eve");
  EXPECT_TRUE(merged.hasUnlistedRemoteParticipants);
  // The second window decides the speaker, also when it marks nobody.
  const CallSpeakerFrame silent{CallPlatform::googleMeet, std::nullopt, {}, std::nullopt, false};
  EXPECT_EQ(main.merged(silent).activeSpeaker, std::nullopt);
}

}  // namespace
}  // namespace murmelvane
