// The session title prompt in its two forms and the cleaning of a reply.
#include "core/recap/SessionTitlePrompt.h"

#include <gtest/gtest.h>

namespace murmelvane {
namespace {

TEST(SessionTitlePrompt, TranscriptFormWithAndWithoutContext) {
  const std::string bare = SessionTitlePrompt::forTranscript("Hello", std::nullopt);
  EXPECT_TRUE(
      bare.starts_with("Generate a short, descriptive folder name for this meeting recording.\n\nRules:\n"));
  EXPECT_NE(bare.find("Examples of BAD titles:\n- Meeting with Company (invented or too generic)\n"),
            std::string::npos);
  EXPECT_TRUE(
      bare.ends_with("Here is the meeting content:\n\n\nHello\n\nReply with ONLY the title, nothing else."));

  SessionContext context;
  context.title = "Kickoff";
  context.revision = 1;
  MeetingParticipant external;
  external.name = "Zoe";
  external.email = "zoe@client.test";
  external.affiliation = ParticipantAffiliation::external;
  context.participants = {external};
  const std::string with = SessionTitlePrompt::forTranscript("\n\n" + std::string(5000, 'x'), context);
  EXPECT_NE(
      with.find(
          "Here is the meeting content:\n\nCalendar event title: Kickoff\nCalendar account domain: unknown\n"
          "Same-domain attendees: none listed\nOther attendees: Zoe <zoe@client.test>\n"
          "Organization guidance: "),
      std::string::npos);
  EXPECT_NE(with.find("domains.\n\n\n\n" + std::string(3998, 'x') + "\n\nReply with ONLY"), std::string::npos)
      << "4,000 characters, leading blank lines kept";

  const std::string tool = SessionTitlePrompt::forContent("Content");
  EXPECT_EQ(tool.find("Examples of BAD titles"), std::string::npos);
  EXPECT_TRUE(
      tool.ends_with("Here is the meeting content:\n\nContent\n\nReply with ONLY the title, nothing else."));
}

TEST(SessionTitlePrompt, Cleaning) {
  using Trim = SessionTitlePrompt::QuoteTrimming;
  EXPECT_EQ(SessionTitlePrompt::cleanTitle(std::string("\"Acme - Kickoff\"\nbecause"), Trim::once),
            "Acme - Kickoff");
  EXPECT_EQ(SessionTitlePrompt::cleanTitle(std::string("\nTitle"), Trim::once), std::nullopt);
  EXPECT_EQ(SessionTitlePrompt::cleanTitle(std::string("\"\"''"), Trim::once), std::nullopt);
  EXPECT_EQ(SessionTitlePrompt::cleanTitle(std::string("\" \""), Trim::once), " ");
  EXPECT_EQ(SessionTitlePrompt::cleanTitle(std::string("\" \""), Trim::untilStable), std::nullopt);
  EXPECT_EQ(SessionTitlePrompt::cleanTitle(std::nullopt, Trim::once), std::nullopt);
}

}  // namespace
}  // namespace murmelvane
