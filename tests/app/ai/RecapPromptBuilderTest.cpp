// The application's recap prompt, compared whole: placeholders, the wrapped transcript, the calendar
// block with the local speaker, the glossary and the transcript notes before the final trigger.
#include "app/ai/RecapPromptBuilder.h"

#include <gtest/gtest.h>

#include "core/recap/RecapPrompt.h"
#include "core/session/SessionContextRenderer.h"
#include "core/transcription/Glossary.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;

class RecapPromptBuilderTest : public ::testing::Test {
 protected:
  RecapPromptBuilder builder(const std::string& templateText) {
    testing::writeFile(prompts_, Json{{"active", "t"}, {"t", templateText}}.dump());
    return RecapPromptBuilder(
        {PromptTemplateStore(prompts_, std::nullopt, [](const std::string&) {}), [this] { return glossary_; },
         [this](const std::string& email) { return email == "me@acme.test" ? directoryName_ : std::nullopt; },
         [this] { return fullName_; }, [this](const std::string& line) { lines_.push_back(line); }});
  }
  SessionContext context() const {
    SessionContext context;
    context.title = "Budget";
    context.accountEmail = "me@acme.test";
    context.revision = 2;
    MeetingParticipant zoe;
    zoe.name = "Zoe";
    zoe.email = "zoe@client.test";
    zoe.affiliation = ParticipantAffiliation::external;
    context.participants = {zoe};
    return context;
  }

  testing::TemporaryHome home_;
  fs::path prompts_ = home_.path() / "prompts.json";
  std::string glossary_;
  std::optional<std::string> directoryName_;
  std::string fullName_;
  std::vector<std::string> lines_;
};

TEST_F(RecapPromptBuilderTest, TranscriptPromptWhole) {
  glossary_ = "# comment\nAcme\nacme\nZoe Q\n";
  directoryName_ = "Mia Me";
  const SessionContext meeting = context();
  const BuiltRecapPrompt built =
      builder(
          "In {{ outputLanguage }}:\n{{ input }}\n{{ PrintCalendarEventInfo(calendarEventInfo) "
          "}}\n<final_trigger>\nGo.")
          .buildRecapPrompt(std::string("Ana: {{ outputLanguage }} stays"), meeting);

  const std::string calendar = SessionContextRenderer::promptSection(
      meeting, SpeakerAttribution::LocalSpeaker{"Mia Me", "me@acme.test"});
  const std::string expected = "In the same language as the transcript:\nAna: {{ outputLanguage }} stays\n" +
                               calendar + Glossary::promptSection({"Acme", "Zoe Q"}) + "\n" +
                               RecapPrompt::transcriptNotes() + "\n\n<final_trigger>\nGo.";
  EXPECT_EQ(built.prompt, expected);
  EXPECT_EQ(built.migrationNotice, std::nullopt);
  EXPECT_EQ(lines_, (std::vector<std::string>{"📖 Glossary: 2 terms loaded"}));
}

TEST_F(RecapPromptBuilderTest, AudioPromptAndTheBuiltInTemplate) {
  const BuiltRecapPrompt audio =
      builder("{{ input }} in {{ outputLanguage }}").buildRecapPrompt(std::nullopt, std::nullopt);
  EXPECT_EQ(audio.prompt,
            "The meeting audio is attached as a file in this request. in the same language as the audio");

  testing::writeFile(prompts_, "{}");
  const RecapPromptBuilder fallback({PromptTemplateStore(prompts_, std::nullopt, [](const std::string&) {}),
                                     [] { return std::string(); },
                                     [](const std::string&) { return std::optional<std::string>(); },
                                     [] { return std::string(); }, [](const std::string&) {}});
  EXPECT_EQ(fallback.buildRecapPrompt(std::string("words"), std::nullopt).prompt,
            "<transcript>\nwords\n</transcript>\n\n" + std::string(PromptTemplateStore::fallbackTemplate) +
                RecapPrompt::transcriptNotes());
}

TEST_F(RecapPromptBuilderTest, TheLocalSpeakerOfTheCalendarBlock) {
  const auto speaker = [&](SessionContext meeting) { return builder("x").promptLocalSpeaker(meeting); };
  SessionContext meeting = context();
  fullName_ = "  Sys User ";
  EXPECT_EQ(speaker(meeting), (SpeakerAttribution::LocalSpeaker{"Sys User", "me@acme.test"}));
  directoryName_ = "Dir Name";
  EXPECT_EQ(speaker(meeting), (SpeakerAttribution::LocalSpeaker{"Dir Name", "me@acme.test"}));
  MeetingParticipant me;
  me.name = "Own Name";
  me.email = "ME@acme.test";
  me.affiliation = ParticipantAffiliation::internal;
  meeting.participants.push_back(me);
  EXPECT_EQ(speaker(meeting)->name, "Own Name");
}

}  // namespace
}  // namespace murmelvane::app
