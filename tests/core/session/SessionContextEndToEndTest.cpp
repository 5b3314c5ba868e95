// A session whose metadata.json holds only the legacy calendar event: people edited as the tool's
// people command does, the recap going stale, and the recap texts rendered from the result.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContextRenderer.h"
#include "core/session/SessionContextStore.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

using murmelvane::MeetingParticipant;
using murmelvane::ParticipantSource;
using murmelvane::SessionContext;
using murmelvane::SessionContextRenderer;
using murmelvane::SessionContextStore;
using murmelvane::SpeakerAttribution;
using murmelvane::platform::Json;
using murmelvane::platform::JsonFile;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;

namespace {

const std::filesystem::path fixtures =
    std::filesystem::path(MURMELVANE_TEST_FIXTURES) / "core" / "session-context";

TEST(SessionContextEndToEnd, LegacyEventEditedStoredAndRendered) {
  ScopedEnvironment tz("TZ", "Europe/Berlin");
  murmelvane::platform::TempDir session;
  const auto metadataPath = session.path() / "metadata.json";
  std::filesystem::copy_file(fixtures / "legacy-calendar-metadata.json", metadataPath);

  const Json original = JsonFile::readValue(metadataPath);
  const auto legacy = SessionContextStore::context(original);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->revision, 1);
  EXPECT_EQ(legacy->participants.size(), 4u);
  EXPECT_FALSE(SessionContextStore::isRecapStale(original));

  // Each people command is one read, change, store and write.
  const auto accountDomain = legacy->accountDomain();
  EXPECT_TRUE(SessionContextStore::updateContext(session.path(), [&](SessionContext& context) {
    const auto person = MeetingParticipant::parse("Zoe Park <zoe@acme.io>", accountDomain, std::nullopt,
                                                  ParticipantSource::manual);
    return person && context.upsert(*person);
  }));
  EXPECT_FALSE(SessionContextStore::isRecapStale(JsonFile::readValue(metadataPath)));
  EXPECT_TRUE(SessionContextStore::updateContext(
      session.path(), [](SessionContext& context) { return context.detach("Luis.Vega@partner.example"); }));

  Json metadata = JsonFile::readValue(metadataPath);
  EXPECT_TRUE(SessionContextStore::isRecapStale(metadata));
  Json comparable = metadata;
  Json& manualSource = comparable["meetingContext"]["sources"][1];
  ASSERT_TRUE(manualSource.contains("updatedAt"));
  EXPECT_TRUE(SessionContextStore::parseDate(manualSource["updatedAt"].get<std::string>()));
  manualSource.erase("updatedAt");
  EXPECT_EQ(comparable, JsonFile::readValue(fixtures / "metadata-after-edits.json"));

  const auto context = SessionContextStore::context(metadata);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->revision, 2);
  EXPECT_EQ(SessionContextRenderer::promptSection(*context, std::nullopt),
            readFile(fixtures / "prompt-section.txt"));
  EXPECT_EQ(SessionContextRenderer::recapHeader(*context, context->startDate, "Fallback title"),
            readFile(fixtures / "recap-header.txt"));
  EXPECT_EQ(SpeakerAttribution::transcriptHeader(context->localSpeaker(), context->remoteParticipants()),
            readFile(fixtures / "speaker-hints.txt"));

  // A recap written from the new revision is current again.
  metadata["ai"]["contextRevision"] = context->revision;
  EXPECT_FALSE(SessionContextStore::isRecapStale(metadata));
}

}  // namespace
