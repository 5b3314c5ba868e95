// Speaker hints: names made from addresses, the local speaker and the remote participants of a
// context, the identity line and the transcript header.
#include <gtest/gtest.h>

#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContext.h"

using murmelvane::MeetingParticipant;
using murmelvane::ParticipantAffiliation;
using murmelvane::ParticipantSource;
using murmelvane::SessionContext;
using murmelvane::SpeakerAttribution;
using LocalSpeaker = murmelvane::SpeakerAttribution::LocalSpeaker;

namespace {

using Opt = std::optional<std::string>;
using Strings = std::vector<std::string>;

MeetingParticipant person(Opt name, Opt email) {
  return MeetingParticipant{std::move(name), std::move(email), ParticipantAffiliation::unknown,
                            ParticipantSource::calendar};
}

TEST(SpeakerAttribution, NameInferredFromTheAddress) {
  struct Case {
    const char* email;
    Opt name;
  };
  const Case cases[] = {
      {"maria.garcia@x.io", "Maria Garcia"},
      {"JOHN_SMITH@x.io", "John Smith"},
      {"ana-maria.lopez@x.io", "Ana Maria Lopez"},
      {"\u00e9lodie..DURAND@x.io", "\u00c9lodie Durand"},
      {"jdoe@x.io", std::nullopt},
      {"", std::nullopt},
      {"@", std::nullopt},
      {"ana.lima", "Ana Lima"},
  };
  for (const auto& c : cases) {
    const auto speaker = LocalSpeaker::inferringName(c.email);
    EXPECT_EQ(speaker.name, c.name) << c.email;
    EXPECT_EQ(speaker.email, c.email);
  }
}

TEST(SpeakerAttribution, LocalSpeakerOfAContext) {
  SessionContext context;
  context.accountEmail = "maria.garcia@acme.io";
  context.participants = {person("Luis", "luis@acme.io"),
                          person("Mar\u00eda Garc\u00eda", "Maria.Garcia@ACME.io")};
  EXPECT_EQ(context.localSpeaker(), (LocalSpeaker{"Mar\u00eda Garc\u00eda", "Maria.Garcia@ACME.io"}));

  // A nameless first match stops the walk: the name comes from the account address.
  context.participants = {person(std::nullopt, "MARIA.GARCIA@acme.io"),
                          person("Someone", "maria.garcia@acme.io")};
  EXPECT_EQ(context.localSpeaker(), (LocalSpeaker{"Maria Garcia", "maria.garcia@acme.io"}));

  context.accountEmail = "mg@acme.io";
  context.participants.clear();
  EXPECT_EQ(context.localSpeaker(), (LocalSpeaker{std::nullopt, "mg@acme.io"}));

  context.accountEmail.reset();
  EXPECT_EQ(context.localSpeaker(), std::nullopt);
}

TEST(SpeakerAttribution, RemoteParticipantsLeaveOutTheAccount) {
  SessionContext context;
  context.participants = {person("Ana", "ana@acme.io"), person("Bo", std::nullopt),
                          person(std::nullopt, "me@acme.io"), person("Me Again", "ME@acme.io")};
  EXPECT_EQ(context.remoteParticipants(),
            (Strings{"Ana <ana@acme.io>", "Bo", "me@acme.io", "Me Again <ME@acme.io>"}));
  context.accountEmail = "Me@Acme.io";
  EXPECT_EQ(context.remoteParticipants(), (Strings{"Ana <ana@acme.io>", "Bo"}));
}

TEST(SpeakerAttribution, IdentityLine) {
  EXPECT_EQ(
      SpeakerAttribution::localIdentityLine(std::nullopt),
      "The recording account is unknown, so `Local` cannot be named. Use the name they are called in the "
      "conversation if one is used, otherwise a neutral phrasing such as \"the speaker\" \u2014 never write "
      "\"Local\" as if it were a person's name.");
  EXPECT_EQ(
      SpeakerAttribution::localIdentityLine(LocalSpeaker{"Ana Lima", "ana@acme.io"}),
      "`Local` is Ana Lima <ana@acme.io>. Write Ana Lima wherever that speaker is referred to; never write "
      "\"Local\" as if it were a person's name.");
  EXPECT_EQ(SpeakerAttribution::localIdentityLine(LocalSpeaker{"Ana Lima", std::nullopt}),
            "`Local` is Ana Lima. Write Ana Lima wherever that speaker is referred to; never write \"Local\" "
            "as if it "
            "were a person's name.");
  EXPECT_EQ(SpeakerAttribution::localIdentityLine(LocalSpeaker{std::nullopt, "mg@acme.io"}),
            "`Local` is the account mg@acme.io. Refer to them by the name they are called in the "
            "conversation if one "
            "is used, otherwise by a neutral phrasing such as \"the speaker\" \u2014 never write \"Local\" "
            "as if it "
            "were a person's name.");
  EXPECT_EQ(SpeakerAttribution::localIdentityLine(LocalSpeaker{}),
            "`Local` is the account recording this meeting. Refer to them by the name they are called in the "
            "conversation if one is used, otherwise by a neutral phrasing such as \"the speaker\" \u2014 "
            "never write "
            "\"Local\" as if it were a person's name.");
}

TEST(SpeakerAttribution, TranscriptHeader) {
  EXPECT_EQ(SpeakerAttribution::transcriptHeader(std::nullopt, {}),
            R"(## Speaker Attribution Hints
**Source:** Local/remote labels come from microphone vs system-audio activity in `.channels/activity.json`, not from voice identity.
**Label meaning:** `Local` = this computer's microphone/input side; `Remote` = system audio / other meeting participants; `Overlap` = both channels were active at similar levels.
**Local identity:** The recording account is unknown, so `Local` cannot be named. Use the name they are called in the conversation if one is used, otherwise a neutral phrasing such as "the speaker" — never write "Local" as if it were a person's name.)");

  const std::string withRemote =
      SpeakerAttribution::transcriptHeader(LocalSpeaker{"Bo", std::nullopt}, {"Ana", "Luis"});
  const std::string fifthLine = withRemote.substr(withRemote.rfind('\n') + 1);
  EXPECT_EQ(std::count(withRemote.begin(), withRemote.end(), '\n'), 4);
  EXPECT_EQ(fifthLine,
            "**Other participants:** Ana, Luis. Attribute `Remote` speech to one of them only when the "
            "transcript makes "
            "clear who spoke, or when they are the only other participant.");
  EXPECT_NE(withRemote.find("\n**Local identity:** `Local` is Bo. Write Bo wherever"), std::string::npos);
}

}  // namespace
